#ifndef ORVDELIMITEDTEXTPROVIDER_H
#define ORVDELIMITEDTEXTPROVIDER_H

#include <memory>

#include "providers/orvvectordataprovider.h"

class OrvDelimitedTextSource;

/**
 * Features read from a delimited text file (CSV, TSV). The data source is
 * a file URL with the reading options as its query:
 *
 *   file:///path.csv?type=csv&delimiter=,&xField=lon&yField=lat&crs=EPSG:4326
 *
 * Options: type (csv, or tsv for a tab delimiter), delimiter (one or more
 * characters, "\t" for a tab), quote and escape (one character each, both
 * '"' by default), encoding (UTF-8 by default; any ASCII-compatible
 * encoding), useHeader (yes), skipLines (0), trimFields (no), detectTypes
 * (yes: integer, double, date and date-time columns are recognised, else
 * every column is a string), xField and yField (point coordinates) or
 * wktField (geometries as WKT; the column is not an attribute), crs, and
 * subset (a filter expression).
 *
 * The provider is read-only: every edit reports failure and changes
 * nothing. The file is read once when the provider opens it (fields,
 * types, count, extent, where each record starts); features are then
 * streamed from the file, and a spatial index is built on the first
 * rectangle request.
 */
class OrvDelimitedTextProvider : public OrvVectorDataProvider
{
    Q_OBJECT

  public:
    explicit OrvDelimitedTextProvider( const QString &uri = QString() );
    ~OrvDelimitedTextProvider() override;

    OrvAbstractFeatureSource *featureSource() const override;
    QString storageType() const override;
    OrvFeatureIterator getFeatures( const OrvFeatureRequest &request ) override;
    Orvo::WkbType geometryType() const override;
    long featureCount() const override;
    OrvFields fields() const override;

    bool addFeatures( OrvFeatureList &flist ) override;
    bool deleteFeatures( const OrvFeatureIds &id ) override;
    bool addAttributes( const QList<OrvField> &attributes ) override;
    bool deleteAttributes( const OrvAttributeIds &attributes ) override;
    bool renameAttributes( const OrvFieldNameMap &renamedAttributes ) override;
    bool changeAttributeValues( const OrvChangedAttributesMap &attr_map ) override;
    bool changeGeometryValues( const OrvGeometryMap &geometry_map ) override;
    bool changeFeatures( const OrvChangedAttributesMap &attr_map, const OrvGeometryMap &geometry_map ) override;
    bool createSpatialIndex() override;
    int capabilities() const override;

    OrvCoordinateReferenceSystem crs() override;
    OrvRectangle extent() override;
    bool isValid() override { return mValid; }

    bool setSubsetString( const QString &subset, bool updateFeatureCount = true ) override;
    bool supportsSubsetString() override { return true; }
    QString subsetString() override { return mSubsetString; }

    QString name() const override;
    QString description() const override;

    static QString providerKey();
    static QString providerDescription();

  private:
    //! Reads the options of the URI and scans the file; false with an error pushed when it cannot.
    bool open( const QString &uri );
    bool readOnly();
    //! Counts the features that pass the subset string.
    long countFeatures() const;

    std::shared_ptr<OrvDelimitedTextSource> mSource;
    bool mValid = false;
    QString mSubsetString;
    long mFeatureCount = 0;
};

#endif
