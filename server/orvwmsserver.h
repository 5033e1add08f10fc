#ifndef ORVWMSSERVER_H
#define ORVWMSSERVER_H

#include <QImage>
#include <QStringList>

#include "crs/orvcoordinatereferencesystem.h"
#include "server/orvservicecontext.h"
#include "types/orvrectangle.h"

class OrvMapSettings;
class OrvWMSConfigParser;

/**
 * The map service (WMS 1.1.1 and 1.3.0) for one request: GetCapabilities,
 * GetMap, GetFeatureInfo, GetLegendGraphic, GetStyles, GetStyle and
 * DescribeLayer. What it reads of the project goes through the WMS
 * configuration parser's virtual operations.
 */
class OrvWmsServer
{
  public:
    explicit OrvWmsServer( OrvServiceContext &context );
    void executeRequest();

    //! The largest width and height of a map when the project sets none.
    static const int DEFAULT_MAX_SIZE = 4096;
    //! The most features GetFeatureInfo answers with per layer.
    static const int MAX_FEATURE_COUNT = 1000;

  private:
    void getCapabilities();
    void getMap();
    void getFeatureInfo();
    void getLegendGraphic();
    void getStyles();
    void describeLayer();
    void getPrint();

    QString version() const;
    //! The CRS of the request (CRS= for 1.3.0, SRS= for 1.1.1), which the project must publish.
    OrvCoordinateReferenceSystem requestCrs() const;
    //! BBOX= in map coordinates (easting first), \a crs's axis order of 1.3.0 undone.
    OrvRectangle requestExtent( const OrvCoordinateReferenceSystem &crs ) const;
    //! WIDTH= or HEIGHT=, bounded by \a limit.
    int imageSize( const QString &name, double limit ) const;
    //! The published layer names of LAYERS= (or \a parameter).
    QStringList layerNames( const QString &parameter = QStringLiteral( "LAYERS" ) ) const;
    //! Map settings of GetMap and GetFeatureInfo; \a layerIds the layers drawn (first on top).
    void mapSettings( OrvMapSettings &settings, const QStringList &names, const QStringList &styles, QStringList &layerIds ) const;
    //! Sends \a image as PNG, 8-bit PNG or JPEG.
    void sendImage( const QImage &image, OrvRequestParameters::ImageFormat format );

    OrvServiceContext &mContext;
    OrvWMSConfigParser *mParser = nullptr;
};

#endif
