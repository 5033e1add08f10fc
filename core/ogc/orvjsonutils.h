#ifndef ORVJSONUTILS_H
#define ORVJSONUTILS_H

#include <QList>
#include <QPointer>
#include <QVariant>

#include "crs/orvcoordinatereferencesystem.h"
#include "feature/orvfeature.h"
#include "feature/orvfields.h"
#include "runtime/orvo_core_export.h"

class QTextCodec;
class OrvVectorLayer;

/**
 * Writes features as GeoJSON: a Feature per feature, with its id, its
 * geometry (null when it has none; transformed from the source CRS to
 * WGS 84 when one is set) and its attributes (all, those listed,
 * less those excluded) plus extra properties; exportFeatures() wraps them
 * in a FeatureCollection. Values are written through QJsonDocument, so
 * every string is escaped; numbers JSON cannot hold (NaN, infinities) are
 * written as null.
 *
 * An exporter may be given the vector layer the features come from (it
 * does not own it): the layer's CRS becomes the source CRS, and with
 * includeRelated() each relation of the project that references the layer
 * adds a property named like the relation, the list of the attributes of
 * the feature's related features.
 */
class ORVO_CORE_EXPORT OrvJSONExporter
{
  public:
    explicit OrvJSONExporter( OrvVectorLayer *vectorLayer = nullptr, int precision = 17 );

    //! The layer the features come from; its CRS becomes the source CRS. Null for none.
    void setVectorLayer( OrvVectorLayer *vectorLayer );
    //! The layer given, null when none was or when it has been deleted.
    OrvVectorLayer *vectorLayer() const;

    void setPrecision( int precision ) { mPrecision = precision; }
    int precision() const { return mPrecision; }
    void setIncludeGeometry( bool includeGeometry ) { mIncludeGeometry = includeGeometry; }
    bool includeGeometry() const { return mIncludeGeometry; }
    void setIncludeAttributes( bool includeAttributes ) { mIncludeAttributes = includeAttributes; }
    bool includeAttributes() const { return mIncludeAttributes; }
    void setIncludeRelated( bool includeRelated ) { mIncludeRelatedAttributes = includeRelated; }
    bool includeRelated() const { return mIncludeRelatedAttributes; }
    void setAttributes( const QList<int> &attributes ) { mAttributeIndexes = attributes; }
    QList<int> attributes() const { return mAttributeIndexes; }
    void setExcludedAttributes( const QList<int> &attributes ) { mExcludedAttributeIndexes = attributes; }
    QList<int> excludedAttributes() const { return mExcludedAttributeIndexes; }
    void setSourceCrs( const OrvCoordinateReferenceSystem &crs ) { mCrs = crs; }
    OrvCoordinateReferenceSystem sourceCrs() const { return mCrs; }

    QString exportFeature( const OrvFeature &feature, const QVariantMap &extraProperties = QVariantMap(), const QVariant &id = QVariant() ) const;
    QString exportFeatures( const QList<OrvFeature> &features ) const;

  private:
    //! The properties of the features related to \a feature (see includeRelated()).
    QStringList relatedProperties( const OrvFeature &feature ) const;

    QPointer<QObject> mLayer;
    int mPrecision;
    QList<int> mAttributeIndexes;
    QList<int> mExcludedAttributeIndexes;
    bool mIncludeGeometry = true;
    bool mIncludeAttributes = true;
    bool mIncludeRelatedAttributes = false;
    OrvCoordinateReferenceSystem mCrs;
};

/**
 * JSON helpers: one value as JSON text, a feature's attributes as a JSON
 * object, and fields and features read from GeoJSON text.
 */
class ORVO_CORE_EXPORT OrvJSONUtils
{
  public:
    static QString encodeValue( const QVariant &value );
    //! The feature's attributes as an object, in field order.
    static QString exportAttributes( const OrvFeature &feature );
    //! The features of a GeoJSON Feature or FeatureCollection, with their attributes in the given fields.
    static QList<OrvFeature> stringToFeatureList( const QString &string, const OrvFields &fields, QTextCodec *encoding );
    //! The fields of the properties of a GeoJSON Feature or FeatureCollection.
    static OrvFields stringToFields( const QString &string, QTextCodec *encoding );
};

#endif
