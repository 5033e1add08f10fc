#ifndef ORVWMSLEGEND_H
#define ORVWMSLEGEND_H

#include <QImage>

#include "server/orvservicecontext.h"

class OrvWMSConfigParser;

/**
 * Draws the legend of a GetLegendGraphic request: the published layers of
 * LAYER (or LAYERS) with the project's legend fonts and sizes, at the
 * request's DPI.
 */
class OrvWmsLegend
{
  public:
    OrvWmsLegend( const OrvServiceContext &context, const OrvWMSConfigParser &parser );

    QImage render() const;

    //! The largest width and height of a legend image.
    static const int MAX_SIZE = 4096;

  private:
    const OrvServiceContext &mContext;
    const OrvWMSConfigParser &mParser;
};

#endif
