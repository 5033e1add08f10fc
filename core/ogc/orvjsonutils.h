#ifndef ORVJSONUTILS_H
#define ORVJSONUTILS_H

#include <QList>
#include <QVariant>

#include "orvcoordinatereferencesystem.h"
#include "orvfeature.h"
#include "orvfields.h"
#include "orvo_core_export.h"

class QTextCodec;

/**
 * Writes features as GeoJSON: a Feature per feature, with its id, its
 * geometry (null when it has none; transformed from the source CRS to
 * WGS 84 when one is set) and its attributes (all, those listed,
 * less those excluded) plus extra properties; exportFeatures() wraps them
 * in a FeatureCollection. Values are written through QJsonDocument, so
 * every string is escaped; numbers JSON cannot hold (NaN, infinities) are
 * written as null.
 */
class ORVO_CORE_EXPORT OrvJSONExporter
{
  public:
    explicit OrvJSONExporter( int precision = 17 );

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
