#ifndef ORVIMAGEOPERATION_H
#define ORVIMAGEOPERATION_H

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

#include "runtime/orvo_core_export.h"

class OrvVectorColorRampV2;

/**
 * Operations on images that the paint effects are made of: grayscale,
 * brightness and contrast, hue and saturation with colorizing, opacity,
 * colour overlay, a distance transform coloured by a ramp, two blurs,
 * flipping and finding or cropping the non-transparent part of an image.
 *
 * Operations that return nothing change the image they are given (its
 * format is kept).
 */
class ORVO_CORE_EXPORT OrvImageOperation
{
  public:
    enum GrayscaleMode
    {
      GrayscaleLightness, //!< (max + min) / 2 of the channels
      GrayscaleLuminosity, //!< 0.21 red + 0.72 green + 0.07 blue
      GrayscaleAverage, //!< the mean of the channels
      GrayscaleOff //!< the image is left alone
    };

    enum FlipType
    {
      FlipHorizontal,
      FlipVertical
    };

    //! Settings of distanceTransform(); the ramp is not owned.
    struct DistanceTransformProperties
    {
      //! True: shade the transparent part by its distance to the opaque part; false: the opaque part by its distance to its edge.
      bool shadeExterior = true;
      //! True: the ramp spans the largest distance found; false: it spans spread pixels.
      bool useMaxDistance = true;
      double spread = 10.0;
      OrvVectorColorRampV2 *ramp = nullptr;
    };

    static void convertToGrayscale( QImage &image, GrayscaleMode mode = GrayscaleLuminosity );
    //! Adds \a brightness (-255 to 255) to each channel and scales its distance from mid-grey by \a contrast (1 leaves it).
    static void adjustBrightnessContrast( QImage &image, int brightness, double contrast );
    //! Scales the saturation by \a saturation (0 grey, 1 unchanged), after moving hue and saturation towards \a colorizeColor by \a colorizeStrength (0 to 1) when it is valid.
    static void adjustHueSaturation( QImage &image, double saturation, const QColor &colorizeColor = QColor(), double colorizeStrength = 1.0 );
    //! Multiplies the opacity of every pixel by \a factor (0 to 1).
    static void multiplyOpacity( QImage &image, double factor );
    //! Gives every pixel \a color, keeping the pixel's alpha.
    static void overlayColor( QImage &image, const QColor &color );
    //! Replaces the image by its distance transform coloured by the ramp of \a properties (left alone without a ramp).
    static void distanceTransform( QImage &image, const DistanceTransformProperties &properties );
    //! A fast blur of \a radius pixels (three box blurs); \a alphaOnly blurs the alpha channel only.
    static void stackBlur( QImage &image, int radius, bool alphaOnly = false );
    //! A new image: \a image blurred by a gaussian kernel of \a radius pixels (sigma radius / 3).
    static QImage *gaussianBlur( QImage &image, int radius );
    static void flipImage( QImage &image, FlipType type );
    //! The bounds of the pixels that are not fully transparent, grown to at least \a minSize (centred on the image when \a center).
    static QRect nonTransparentImageRect( const QImage &image, QSize minSize = QSize(), bool center = false );
    //! A copy of the part of \a image that nonTransparentImageRect() gives.
    static QImage cropTransparent( const QImage &image, QSize minSize = QSize(), bool center = false );
};

#endif
