#ifndef ORVWFSFEATUREWRITER_H
#define ORVWFSFEATUREWRITER_H

#include <QByteArray>
#include <QStringList>

#include <memory>

#include "types/orvrectangle.h"
#include "crs/orvcoordinatereferencesystem.h"

class OrvCoordinateTransform;
class OrvFeature;
class OrvFields;
class OrvGeometry;

/**
 * Writes the features of GetFeature, one at a time, as a GML 2 or GML 3
 * feature collection or as GeoJSON.
 */
class OrvWfsFeatureWriter
{
  public:
    enum Format
    {
      Gml2,
      Gml3,
      GeoJson,
    };

    //! The format an OUTPUTFORMAT names (\a version's default when empty); false when it names none.
    static bool formatFromName( const QString &name, const QString &version, Format &format );

    /**
     * The geometry written for a feature whose geometry is \a geometry,
     * transformed by \a transform when given: null when there is none, it is
     * empty, it cannot be transformed or a coordinate of it is not finite
     * (no reader of GML or JSON takes one), so that the feature is written
     * without a geometry and the rest of the answer stays readable.
     */
    static std::unique_ptr<OrvGeometry> writableGeometry( const OrvGeometry *geometry, const OrvCoordinateTransform *transform );

    OrvWfsFeatureWriter( Format format, int precision, const QString &describeUrl );
    ~OrvWfsFeatureWriter();

    /**
     * The CRS of the geometries written next, named \a srsName in GML (its
     * authority id when empty). A URN or URL name of a CRS whose first axis
     * is the latitude (northing) has coordinates written in that order.
     */
    void setCrs( const OrvCoordinateReferenceSystem &crs, const QString &srsName );

    //! Whether the geometries written next are written as their multi type (a single part as a collection of one).
    void setMultiType( bool multi ) { mMultiType = multi; }

    //! The Content-Type of an answer in \a format (of features, or of their schema for GML).
    static QString contentType( Format format );
    QString contentType() const { return contentType( mFormat ); }
    /**
     * Appends the start of the collection; for GML \a numberOfFeatures
     * (when not negative) is written with a time stamp as WFS 1.1.0 does,
     * and a GML 2 collection is bounded by the box of the geometries
     * written before (write() may come first, into another array).
     */
    void begin( QByteArray &out, long numberOfFeatures = -1 ) const;
    /**
     * Appends \a feature of the feature type \a typeName (an XML name) with
     * the attributes \a attributes (indexes into \a fields, whose XML names
     * are \a propertyNames); its geometry transformed by \a transform when
     * given.
     */
    void write( QByteArray &out, const QString &typeName, const OrvFeature &feature, const OrvFields &fields, const QStringList &propertyNames, const QList<int> &attributes,
                bool withGeometry, const OrvCoordinateTransform *transform ) const;
    void end( QByteArray &out ) const;

  private:
    Format mFormat;
    OrvCoordinateReferenceSystem mCrs;
    QString mSrsName;
    bool mLatitudeFirst = false;
    bool mMultiType = false;
    int mPrecision;
    QString mDescribeUrl;
    mutable bool mFirst = true;
    mutable OrvRectangle mBounds;
    mutable bool mHasBounds = false;
};

#endif
