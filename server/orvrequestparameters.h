#ifndef ORVREQUESTPARAMETERS_H
#define ORVREQUESTPARAMETERS_H

#include <QColor>
#include <QMap>
#include <QStringList>

#include "runtime/orvtypes.h"
#include "types/orvrectangle.h"
#include "crs/orvcoordinatereferencesystem.h"
#include "server/orvrequestlimits.h"

/**
 * The parameters of one OGC request (names upper-cased), read and checked
 * the same way for every service: numbers are finite and within their
 * range, boxes have four finite numbers with the minimum below the maximum
 * on both axes, lists of names stay within the request limits. A value
 * that cannot be used throws an OrvMapServiceException
 * ("MissingParameterValue" for a required one that is absent,
 * "InvalidParameterValue" otherwise).
 */
class OrvRequestParameters
{
  public:
    //! The image formats of the map service.
    enum ImageFormat
    {
      Png,
      Png8,
      Jpeg,
      Pdf,
      UnknownFormat,
    };

    OrvRequestParameters() = default;
    OrvRequestParameters( const QMap<QString, QString> &parameters, const OrvRequestLimits &limits );

    const OrvRequestLimits &limits() const { return mLimits; }
    const QMap<QString, QString> &map() const { return mParameters; }

    //! The text of \a name; empty when absent.
    QString value( const QString &name ) const { return mParameters.value( name ); }
    //! Whether \a name is given with a value.
    bool has( const QString &name ) const { return !mParameters.value( name ).isEmpty(); }
    //! The text of \a name; "MissingParameterValue" when it is absent.
    QString required( const QString &name ) const;
    //! The text of \a name, which holds a document (XML or a request body): at most /Request/MaxBodySize characters.
    QString document( const QString &name ) const;

    //! A finite number of \a name from \a min to \a max; \a def when absent.
    double number( const QString &name, double def, double min = -1e308, double max = 1e308 ) const;
    //! An integer of \a name from \a min to \a max; \a def when absent.
    int integer( const QString &name, int def, int min, int max ) const;
    //! A required image size (WIDTH, HEIGHT...): a positive integer up to \a max.
    int size( const QString &name, int max ) const;
    //! DPI=, from 1 to /WMS/MaxDpi; \a def when absent.
    double dpi( double def ) const;
    //! TRUE (in any case) for \a name.
    bool flag( const QString &name ) const;
    //! A colour given as 0xRRGGBB or #RRGGBB; \a def when absent.
    QColor color( const QString &name, const QColor &def ) const;

    /**
     * A box "minx,miny,maxx,maxy" of \a name; "MissingParameterValue" when
     * absent. Where \a crsName is given, a fifth value naming the box's CRS
     * is accepted and returned through it (empty when there is none).
     */
    OrvRectangle box( const QString &name, QString *crsName = nullptr ) const;

    //! A CRS of \a name (an OGC name: "EPSG:4326", a URN...); invalid when absent, \a code when unknown.
    OrvCoordinateReferenceSystem crs( const QString &name, const QString &code = QStringLiteral( "InvalidParameterValue" ) ) const;

    //! The comma-separated values of \a name, trimmed, empty ones dropped.
    QStringList list( const QString &name ) const;
    //! The comma-separated values of \a name, trimmed, empty ones kept in their place (STYLES: one a layer).
    QStringList positional( const QString &name ) const;
    //! The comma-separated names of \a name (layers, feature types...), at most /Request/MaxLayers of them.
    QStringList names( const QString &name ) const;
    //! The comma-separated integers of \a name, each from \a min to \a max.
    QList<int> integers( const QString &name, int min, int max ) const;
    //! Feature ids listed in \a text (comma-separated), which \a name gave.
    static OrvFeatureIds featureIds( const QString &name, const QString &text );
    //! "layer:value;layer2:value2" of \a name (FILTER, SELECTION) by layer, at most /Request/MaxLayers layers.
    QMap<QString, QString> perLayer( const QString &name ) const;

    //! The image format of \a name; PNG when absent.
    ImageFormat imageFormat( const QString &name ) const;

  private:
    //! A finite number of \a text, \a name the parameter it came from.
    static double finite( const QString &name, const QString &text );
    void checkCount( const QString &name, int count ) const;

    QMap<QString, QString> mParameters;
    OrvRequestLimits mLimits;
};

#endif
