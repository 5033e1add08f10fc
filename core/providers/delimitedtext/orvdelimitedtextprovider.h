#ifndef ORVDELIMITEDTEXTPROVIDER_H
#define ORVDELIMITEDTEXTPROVIDER_H

#include <memory>

#include <QMutex>

#include "providers/orvvectordataprovider.h"

class OrvDelimitedTextSource;

/**
 * Features read from a delimited text file (CSV, TSV). The data source is
 * a file URL with the reading options as its query:
 *
 *   file:///path.csv?type=csv&delimiter=,&xField=lon&yField=lat&crs=EPSG:4326
 *
 * Options: type (csv, or tsv for a tab delimiter), delimiter (the
 * characters that each end a field, "\t" for a tab: ";," splits at either;
 * a character given twice is refused, as a delimiter of several characters
 * in a row such as "::" is not supported), quote and escape (one character
 * each, both '"' by default), encoding (UTF-8 by default; any ASCII-compatible
 * encoding), useHeader (yes), skipLines (0), trimFields (no), detectTypes
 * (yes: integer, double, date and date-time columns are recognised, else
 * every column is a string), decimalPoint (the character of the decimal
 * point of numbers and coordinates, a point by default; with a comma, a
 * value such as 1,5 needs quotes or another delimiter, as the delimiter
 * splits first), xField and yField (point coordinates) or
 * wktField (geometries as WKT; the column is not an attribute), crs, and
 * subset (a filter expression).
 *
 * The provider is read-only: every edit reports failure and changes
 * nothing. The file is read when the provider opens it (fields, types,
 * count, extent, where each record starts); features are then streamed
 * from the file, and a spatial index is built on the first rectangle
 * request. A file whose size or time changed since is read again before
 * the next answer; sources and iterators already made keep the scan they
 * were made with.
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

  protected:
    //! The size and time of the file, which another program may write.
    QByteArray outsideDataStamp() const override;

  private:
    //! Reads the options of the URI and scans the file; null with an error pushed when it cannot.
    std::shared_ptr<OrvDelimitedTextSource> scan( const QString &uri );
    /**
     * The scan of the file as it is now (read again when the file changed),
     * with the subset string and the count of the features it keeps.
     */
    std::shared_ptr<OrvDelimitedTextSource> current( QString *subset = nullptr, long *count = nullptr ) const;
    bool readOnly();
    //! Counts the features of \a source that pass \a subset.
    static long countFeatures( const std::shared_ptr<OrvDelimitedTextSource> &source, const QString &subset );

    //! Guards the scan, the subset string and the count, which threads read while another changes them.
    mutable QMutex mStateMutex;
    mutable std::shared_ptr<OrvDelimitedTextSource> mSource;
    bool mValid = false;
    QString mSubsetString;
    mutable long mFeatureCount = 0;
};

#endif
