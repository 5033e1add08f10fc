#ifndef ORVRELATIONMANAGER_H
#define ORVRELATIONMANAGER_H

#include <QDomDocument>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "runtime/orvo_core_export.h"
#include "layers/orvrelation.h"

class OrvMapLayer;
class OrvProject;

/**
 * The relations of a project, kept by value and by id. Relations whose
 * referencing or referenced layer is removed from the layer registry are
 * removed with it. A manager made for a project reads its relations when
 * the project is read and writes them into every project document
 * ("relations" element).
 */
class ORVO_CORE_EXPORT OrvRelationManager : public QObject
{
    Q_OBJECT

  public:
    explicit OrvRelationManager( OrvProject *project = nullptr );

    //! Replaces every relation by \a relations.
    void setRelations( const QList<OrvRelation> &relations );
    QMap<QString, OrvRelation> relations() const { return mRelations; }
    //! Adds \a relation, replacing one with the same id; a relation without an id is refused.
    void addRelation( const OrvRelation &relation );
    void removeRelation( const QString &id );
    void removeRelation( const OrvRelation &relation ) { removeRelation( relation.id() ); }
    //! The relation with \a id, or an empty (invalid) relation.
    OrvRelation relation( const QString &id ) const { return mRelations.value( id ); }
    QList<OrvRelation> relationsByName( const QString &name ) const;
    void clear();

    /**
     * The relations whose referencing layer is \a layer (every relation for
     * null); with a \a fieldIdx other than -2, those whose referencing
     * fields include that field of the layer.
     */
    QList<OrvRelation> referencingRelations( OrvMapLayer *layer = nullptr, int fieldIdx = -2 ) const;
    //! The relations whose referenced layer is \a layer (every relation for null).
    QList<OrvRelation> referencedRelations( OrvMapLayer *layer = nullptr ) const;

    //! Reads the "relations" element of a project document; relations already there are replaced.
    void readRelations( const QDomDocument &doc );
    //! Writes a "relations" element under the root of a project document.
    void writeRelations( QDomDocument &doc ) const;

  signals:
    void relationsLoaded();
    void changed();

  private:
    void layersRemoved( const QStringList &layerIds );

    QMap<QString, OrvRelation> mRelations;
    QPointer<OrvProject> mProject;
};

#endif
