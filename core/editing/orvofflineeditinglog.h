#ifndef ORVOFFLINEEDITINGLOG_H
#define ORVOFFLINEEDITINGLOG_H

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include "feature/orvfeature.h"
#include "feature/orvfield.h"
#include "geometry/orvgeometry.h"
#include "runtime/orvo_core_export.h"
#include "vector/orvvectorlayereditbuffer.h"

class OrvSqliteDatabase;
class OrvVectorLayer;

/**
 * The edits of an offline layer, kept in log tables of its offline
 * database: fields and features added, features removed, attribute values
 * and geometries changed. It watches the layer's commits once attached
 * (a child of the layer), and reads the log back for synchronisation.
 *
 * Feature ids of the offline copy are those of the source layer, so
 * removed and changed features are logged by id; added features are
 * logged by their offline id and read from the layer when they are sent.
 */
class ORVO_CORE_EXPORT OrvOfflineEditingLog : public QObject
{
    Q_OBJECT

  public:
    //! One logged change of an attribute value (by field name) or of a geometry.
    struct AttributeChange
    {
      OrvFeatureId fid;
      QString field;
      QVariant value;
    };
    struct GeometryChange
    {
      OrvFeatureId fid;
      OrvGeometry geometry;
    };

    //! The custom properties an offline layer carries.
    static const QString IsOfflineProperty;
    static const QString RemoteSourceProperty;
    static const QString RemoteProviderProperty;
    static const QString RemoteNameProperty;
    static const QString DatabaseProperty;
    static const QString KeyColumnProperty;
    static const QString TableProperty;

    //! Creates the log tables in \a db; false with \a error set when it cannot.
    static bool createTables( OrvSqliteDatabase &db, QString &error );
    //! Watches \a layer's commits, unless it is not an offline layer or is watched already.
    static void attach( OrvVectorLayer *layer );
    //! Whether \a layer is an offline copy.
    static bool isOfflineLayer( const OrvVectorLayer *layer );

    explicit OrvOfflineEditingLog( OrvVectorLayer *layer );

    QList<OrvField> addedFields( bool *ok ) const;
    QList<OrvFeatureId> addedFeatures( bool *ok ) const;
    QList<OrvFeatureId> removedFeatures( bool *ok ) const;
    QList<AttributeChange> attributeChanges( bool *ok ) const;
    QList<GeometryChange> geometryChanges( bool *ok ) const;
    //! Empties the layer's log, after its edits reached the source.
    bool clear( QString &error );

  signals:
    //! A commit could not be written to the log.
    void logFailed( const QString &message );

  private:
    void onAttributesAdded( const QString &layerId, const QList<OrvField> &fields );
    void onFeaturesAdded( const QString &layerId, const OrvFeatureList &features );
    void onFeaturesRemoved( const QString &layerId, const OrvFeatureIds &ids );
    void onAttributeValuesChanged( const QString &layerId, const OrvChangedAttributesMap &changes );
    void onGeometriesChanged( const QString &layerId, const OrvGeometryMap &changes );
    //! Opens the layer's offline database for writing; false with \a error set.
    bool open( OrvSqliteDatabase &db, QString &error ) const;
    //! Runs \a work in one transaction of the database; logs the failure.
    template <typename F> void write( const QString &what, F work );
    bool isAdded( OrvSqliteDatabase &db, OrvFeatureId fid ) const;

    OrvVectorLayer *mLayer;
    QString mPath;
    QString mKeyColumn;
    QString mTable;
};

#endif
