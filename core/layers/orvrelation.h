#ifndef ORVRELATION_H
#define ORVRELATION_H

#include <QDomDocument>
#include <QDomNode>
#include <QList>
#include <QPair>
#include <QString>

#include "orvo_core_export.h"

class OrvMapLayer;

/**
 * A relation between a referencing layer and a referenced layer, joined
 * through pairs of fields (referencing field, referenced field).
 *
 * The layers are named by id and looked up in the layer registry whenever
 * they are asked for, so a relation never holds a layer that was removed:
 * a removed layer reads as null and the relation as invalid.
 */
class ORVO_CORE_EXPORT OrvRelation
{
  public:
    typedef QPair<QString, QString> FieldPair;

    OrvRelation() = default;

    //! A relation read from a "relation" element; invalid when the element is not one.
    static OrvRelation createFromXML( const QDomNode &node );
    void writeXML( QDomNode &node, QDomDocument &doc ) const;

    void setRelationId( const QString &id );
    void setRelationName( const QString &name ) { mRelationName = name; }
    void setReferencingLayer( const QString &id );
    void setReferencedLayer( const QString &id );
    void addFieldPair( const QString &referencingField, const QString &referencedField );

    QString id() const { return mRelationId; }
    QString name() const { return mRelationName; }
    QString referencingLayerId() const { return mReferencingLayerId; }
    QString referencedLayerId() const { return mReferencedLayerId; }
    //! The layer with the referencing layer id in the registry, else null.
    OrvMapLayer *referencingLayer() const;
    OrvMapLayer *referencedLayer() const;
    QList<FieldPair> fieldPairs() const { return mFieldPairs; }

    /**
     * Valid with an id, both layers registered, at least one field pair and
     * no empty field name. Checked again on every call, so a relation whose
     * layer was removed is invalid from then on.
     */
    bool isValid() const;

  protected:
    //! Kept for callers that refresh a relation after changing it; validity is always current.
    void updateRelationStatus() {}

  private:
    QString mRelationId;
    QString mRelationName;
    QString mReferencingLayerId;
    QString mReferencedLayerId;
    QList<FieldPair> mFieldPairs;
};

#endif
