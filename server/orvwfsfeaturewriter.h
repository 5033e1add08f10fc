#ifndef ORVWFSFEATUREWRITER_H
#define ORVWFSFEATUREWRITER_H

#include <QByteArray>
#include <QStringList>

#include "crs/orvcoordinatereferencesystem.h"

class OrvCoordinateTransform;
class OrvFeature;
class OrvFields;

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

    OrvWfsFeatureWriter( Format format, const OrvCoordinateReferenceSystem &crs, int precision, const QString &describeUrl );
    ~OrvWfsFeatureWriter();

    QString contentType() const;
    void begin( QByteArray &out ) const;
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
    int mPrecision;
    QString mDescribeUrl;
    mutable bool mFirst = true;
};

#endif
