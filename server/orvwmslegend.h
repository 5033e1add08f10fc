#ifndef ORVWMSLEGEND_H
#define ORVWMSLEGEND_H

#include <QImage>
#include <QList>

#include "server/orvservicecontext.h"

class OrvMapLayer;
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

    /**
     * The size in pixels of the legend of \a layers (drawn with their
     * current styles) at \a dpi; a service exception when it is larger than
     * MAX_SIZE.
     */
    static QSize imageSize( const OrvWMSConfigParser &parser, const QList<OrvMapLayer *> &layers, double dpi );

    //! The largest width and height of a legend image.
    static const int MAX_SIZE = 4096;

  private:
    //! Draws the legend of \a layers on a new image; with \a sizeOnly, only gives the image's size there.
    static QImage draw( const OrvWMSConfigParser &parser, const QList<OrvMapLayer *> &layers, double dpi, bool transparent, QSize *sizeOnly );

    const OrvServiceContext &mContext;
    const OrvWMSConfigParser &mParser;
};

#endif
