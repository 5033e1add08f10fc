#ifndef ORVWMSMAPRENDERER_H
#define ORVWMSMAPRENDERER_H

#include <QImage>
#include <QStringList>

#include "server/orvservicecontext.h"

class OrvWMSConfigParser;
class OrvWmsMapRequest;

/**
 * Draws the map of a GetMap request: the layers in the styles asked for,
 * with the request's opacities, selections and filters and the access
 * control's subsets and filters applied while it draws, on the request's
 * background, then the project's overlays.
 */
class OrvWmsMapRenderer
{
  public:
    OrvWmsMapRenderer( const OrvServiceContext &context, const OrvWMSConfigParser &parser );

    /**
     * The image of \a map with the published layers \a names (bottom
     * first) in \a styles; \a opaque when the image's format has no
     * transparency (TRANSPARENT is then not followed).
     */
    QImage render( OrvWmsMapRequest &map, const QStringList &names, const QStringList &styles, bool opaque ) const;

  private:
    const OrvServiceContext &mContext;
    const OrvWMSConfigParser &mParser;
};

#endif
