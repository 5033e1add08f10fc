#ifndef ORVWMSMAPREQUEST_H
#define ORVWMSMAPREQUEST_H

#include <QImage>
#include <QStringList>

#include "rendering/orvmapsettings.h"
#include "server/orvservicecontext.h"

class OrvWMSConfigParser;

/**
 * The map a GetMap or GetFeatureInfo request describes, read from its
 * parameters: the CRS (one the project publishes), the extent (BBOX in the
 * axis order of the version), the size within the project's limits, the
 * DPI, and the project's layers drawn for the published names.
 *
 * The box fills the image exactly, stretched when its shape differs from
 * the image's (pixels need not be square). Such a map is drawn with square
 * pixels at a render size of as many pixels as the image, covering the
 * box, and then scaled onto the image (fitted()).
 */
class OrvWmsMapRequest
{
  public:
    //! \a names the published layer (or group) names, bottom first; \a styles their styles.
    OrvWmsMapRequest( const OrvServiceContext &context, const OrvWMSConfigParser &parser, const QString &version,
                      const QStringList &names, const QStringList &styles );

    /**
     * The map's settings: its first layer is drawn on top. Their output
     * size is the render size, which differs from the image's size when
     * the box's shape is not the image's.
     */
    OrvMapSettings &settings() { return mSettings; }
    const OrvMapSettings &settings() const { return mSettings; }

    //! WIDTH x HEIGHT of the request.
    QSize imageSize() const { return mImageSize; }
    //! The map point at (\a x, \a y) of the image (pixel edges are whole numbers).
    OrvPoint imageToMap( double x, double y ) const;
    //! The width and height of one pixel of the image, in map units.
    double pixelWidth() const { return mBox.width() / mImageSize.width(); }
    double pixelHeight() const { return mBox.height() / mImageSize.height(); }
    //! \a rendered (drawn with settings()) as the image of the request: its box scaled onto imageSize().
    QImage fitted( const QImage &rendered ) const;

    //! The largest width and height of a map when the project sets none.
    static const int DEFAULT_MAX_SIZE = 4096;

  private:
    QSize renderSize() const;
    OrvCoordinateReferenceSystem crs( const OrvServiceContext &context, bool v130 ) const;

    OrvMapSettings mSettings;
    QSize mImageSize;
    OrvRectangle mBox;
};

#endif
