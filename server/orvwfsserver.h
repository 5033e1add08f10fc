#ifndef ORVWFSSERVER_H
#define ORVWFSSERVER_H

#include "server/orvservicecontext.h"
#include "types/orvrectangle.h"

class OrvVectorLayer;

class OrvWFSProjectParser;

/**
 * The feature service (WFS 1.0.0 and 1.1.0) for one request.
 */
class OrvWfsServer
{
  public:
    explicit OrvWfsServer( OrvServiceContext &context );
    void executeRequest();

    //! The most features GetFeature answers with when the project sets no "WFS/MaxFeatures".
    static const int DEFAULT_MAX_FEATURES = 1000000;

  private:
    void getCapabilities();
    void describeFeatureType();
    void getFeature();
    QString version() const;
    //! BBOX= in \a layer's CRS.
    OrvRectangle requestBox( OrvVectorLayer *layer ) const;

    OrvServiceContext &mContext;
    OrvWFSProjectParser *mParser = nullptr;
};

#endif
