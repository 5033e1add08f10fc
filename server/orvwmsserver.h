#ifndef ORVWMSSERVER_H
#define ORVWMSSERVER_H

#include <QImage>

#include "server/orvrequestparameters.h"
#include "server/orvservicecontext.h"

class OrvWMSConfigParser;

/**
 * The map service (WMS 1.1.1 and 1.3.0) for one request: hands
 * GetCapabilities, GetMap, GetFeatureInfo, GetLegendGraphic, GetPrint,
 * GetStyles, GetStyle and DescribeLayer to the classes that answer them and
 * sends their answer. What it reads of the project goes through the WMS
 * configuration parser's virtual operations.
 */
class OrvWmsServer
{
  public:
    explicit OrvWmsServer( OrvServiceContext &context );
    void executeRequest();

  private:
    void getCapabilities();
    void getMap();
    void getFeatureInfo();
    void getLegendGraphic();
    void getStyles();
    void describeLayer();
    void getPrint();

    QString version() const;
    //! FORMAT= of an image; "InvalidFormat" for a format the service does not write.
    OrvRequestParameters::ImageFormat imageFormat() const;
    //! Sends \a image as PNG, 8-bit PNG or JPEG.
    void sendImage( const QImage &image, OrvRequestParameters::ImageFormat format );

    OrvServiceContext &mContext;
    OrvWMSConfigParser *mParser = nullptr;
};

#endif
