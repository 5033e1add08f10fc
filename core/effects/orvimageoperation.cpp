/*
 * Changes the pixels of images for the paint effects: colour adjustments, a distance transform,
 * blurs, flips and crops. The functions are static and keep no state between calls. The per-pixel
 * colour operations go through eachPixel(), which hands them straight ARGB and restores the
 * image's format, while the blurs work on premultiplied pixels so that transparent ones lend no
 * colour. stackBlur() repeats the cheap boxBlur(), whereas gaussianBlur() weighs every neighbour
 * and returns a new image that the caller must delete. cropTransparent() copies the rectangle that
 * nonTransparentImageRect() finds.
 */
#include "effects/orvimageoperation.h"

#include "symbology/symbollayers/orvshapeburstfillsymbollayerv2.h"
#include "symbology/symbols/orvvectorcolorrampv2.h"

#include <QVector>
#include <algorithm>
#include <cmath>

namespace
{
  // Runs op on every pixel of image as straight (not premultiplied) ARGB,
  // and gives the image its format back.
  template<typename Op>
  void eachPixel( QImage &image, Op op )
  {
    if ( image.isNull() )
      return;
    const QImage::Format format = image.format();
    QImage work = image.convertToFormat( QImage::Format_ARGB32 );
    for ( int y = 0; y < work.height(); ++y )
    {
      QRgb *line = reinterpret_cast<QRgb *>( work.scanLine( y ) );
      for ( int x = 0; x < work.width(); ++x )
        line[x] = op( line[x] );
    }
    image = format == QImage::Format_ARGB32 ? work : work.convertToFormat( format );
  }

  int clampChannel( double v )
  {
    // The clamp comes before the rounding, so 282.5 gives 255 and -3 gives 0. A value that is not
    // a number gives 0, because std::max keeps its first argument when the comparison fails.
    return static_cast<int>( std::lround( std::min( 255.0, std::max( 0.0, v ) ) ) );
  }

  // One pass of a box blur of radius r along rows (horizontal) or columns,
  // over the channels of premultiplied pixels given by the masks.
  void boxBlur( QImage &image, int r, bool horizontal, bool alphaOnly )
  {
    const int w = image.width(), h = image.height();
    const int outer = horizontal ? h : w;
    const int inner = horizontal ? w : h;
    // The window is the pixel itself and r neighbours on each side, so r = 2 averages 5 pixels.
    const int window = 2 * r + 1;
    QVector<int> ch[4];
    for ( QVector<int> &c : ch )
      c.resize( inner );
    // Alpha is channel 0, so that a loop over one channel handles alpha alone.
    const int shifts[4] = { 24, 16, 8, 0 };
    const int channels = alphaOnly ? 1 : 4;
    for ( int o = 0; o < outer; ++o )
    {
      auto pixel = [&]( int i ) -> QRgb & {
        // The lambda hides the direction: o picks the row or column and i walks along it, which
        // lets one loop serve both passes.
        return horizontal ? reinterpret_cast<QRgb *>( image.scanLine( o ) )[i] : reinterpret_cast<QRgb *>( image.scanLine( i ) )[o];
      };
      for ( int i = 0; i < inner; ++i )
      {
        const QRgb p = pixel( i );
        for ( int c = 0; c < channels; ++c )
          ch[c][i] = ( p >> shifts[c] ) & 0xff;
      }
      for ( int c = 0; c < channels; ++c )
      {
        // Pixels beyond the edge are transparent.
        int sum = 0;
        // The sum starts as the window around pixel 0, of which only the right half lies in the
        // image. The bound also covers lines shorter than the radius.
        for ( int i = 0; i <= std::min( r, inner - 1 ); ++i )
          sum += ch[c][i];
        // Results go to a separate vector because the sliding sum still has to subtract the old
        // values behind it.
        QVector<int> out( inner );
        for ( int i = 0; i < inner; ++i )
        {
          out[i] = sum / window;
          const int add = i + r + 1;
          const int remove = i - r;
          if ( add < inner )
            sum += ch[c][add];
          if ( remove >= 0 )
            sum -= ch[c][remove];
        }
        ch[c] = out;
      }
      for ( int i = 0; i < inner; ++i )
      {
        QRgb &p = pixel( i );
        if ( alphaOnly )
          p = ( p & 0x00ffffff ) | ( static_cast<QRgb>( ch[0][i] ) << 24 );
        else
          p = qRgba( ch[1][i], ch[2][i], ch[3][i], ch[0][i] );
      }
    }
  }
}

void OrvImageOperation::convertToGrayscale( QImage &image, GrayscaleMode mode )
{
  if ( mode == GrayscaleOff )
    return;
  eachPixel( image, [mode]( QRgb p ) {
    const int r = qRed( p ), g = qGreen( p ), b = qBlue( p );
    int gray = 0;
    switch ( mode )
    {
      case GrayscaleLightness:
        gray = ( std::max( { r, g, b } ) + std::min( { r, g, b } ) ) / 2;
        break;
      case GrayscaleLuminosity:
        // The weights add up to 1, so white stays 255. The colour (200, 100, 0) gives 42 + 72 + 0
        // = 114 here, and 100 in both other modes.
        gray = clampChannel( 0.21 * r + 0.72 * g + 0.07 * b );
        break;
      case GrayscaleAverage:
      default:
        gray = ( r + g + b ) / 3;
        break;
    }
    return qRgba( gray, gray, gray, qAlpha( p ) );
  } );
}

void OrvImageOperation::adjustBrightnessContrast( QImage &image, int brightness, double contrast )
{
  eachPixel( image, [brightness, contrast]( QRgb p ) {
    // The value 127.5 is the middle of 0 to 255 and is not moved by contrast. With contrast 1.5
    // and brightness 10, 100 becomes -27.5 * 1.5 + 127.5 + 10 = 96.25, stored as 96. Contrast 0
    // flattens every channel to the same grey.
    auto adjust = [&]( int v ) { return clampChannel( ( v - 127.5 ) * contrast + 127.5 + brightness ); };
    return qRgba( adjust( qRed( p ) ), adjust( qGreen( p ) ), adjust( qBlue( p ) ), qAlpha( p ) );
  } );
}

void OrvImageOperation::adjustHueSaturation( QImage &image, double saturation, const QColor &colorizeColor, double colorizeStrength )
{
  const bool colorize = colorizeColor.isValid();
  const double strength = std::min( 1.0, std::max( 0.0, colorizeStrength ) );
  // Qt reports a hue of -1 for greys, which is raised to 0; with a saturation of 0 the hue makes
  // no difference.
  const double colorizeHue = colorize ? std::max( 0.0, colorizeColor.hslHueF() ) : 0.0;
  const double colorizeSat = colorize ? colorizeColor.hslSaturationF() : 0.0;
  eachPixel( image, [=]( QRgb p ) {
    QColor c = QColor::fromRgb( p );
    double h = c.hslHueF(), s = c.hslSaturationF(), l = c.lightnessF();
    if ( h < 0 )
      h = 0;
    if ( colorize )
    {
      // Towards the colour's hue and saturation, keeping the lightness.
      QColor target = QColor::fromHslF( colorizeHue, colorizeSat, l );
      // The mix is made in RGB, not by hue, so the strength moves each channel in a straight line:
      // 0 keeps the pixel and 1 gives the target.
      QColor mixed = QColor::fromRgbF( c.redF() + ( target.redF() - c.redF() ) * strength,
                                       c.greenF() + ( target.greenF() - c.greenF() ) * strength,
                                       c.blueF() + ( target.blueF() - c.blueF() ) * strength );
      h = std::max( 0.0, mixed.hslHueF() );
      s = mixed.hslSaturationF();
      // The lightness is read again because a mix can differ from both its ends: half red and half
      // blue is (0.5, 0, 0.5), with lightness 0.25 instead of 0.5.
      l = mixed.lightnessF();
    }
    // The clamp keeps the saturation in the range fromHslF() accepts; 0.6 scaled by 2 gives 1, not
    // 1.2.
    s = std::min( 1.0, std::max( 0.0, s * saturation ) );
    const QColor out = QColor::fromHslF( h, s, l );
    // The alpha comes from the original pixel, as QColor::fromRgb() ignores it.
    return qRgba( out.red(), out.green(), out.blue(), qAlpha( p ) );
  } );
}

void OrvImageOperation::multiplyOpacity( QImage &image, double factor )
{
  const double f = std::min( 1.0, std::max( 0.0, factor ) );
  // A factor of 1 or more changes nothing, so the two format conversions are spared.
  if ( f >= 1.0 )
    return;
  eachPixel( image, [f]( QRgb p ) { return qRgba( qRed( p ), qGreen( p ), qBlue( p ), clampChannel( qAlpha( p ) * f ) ); } );
}

void OrvImageOperation::overlayColor( QImage &image, const QColor &color )
{
  // The alpha of the colour is not used; a half transparent red overlays like an opaque one.
  const QRgb rgb = color.rgb();
  eachPixel( image, [rgb]( QRgb p ) { return qRgba( qRed( rgb ), qGreen( rgb ), qBlue( rgb ), qAlpha( p ) ); } );
}

void OrvImageOperation::distanceTransform( QImage &image, const DistanceTransformProperties &properties )
{
  if ( image.isNull() || !properties.ramp )
    return;
  const int w = image.width(), h = image.height();
  const QImage src = image.convertToFormat( QImage::Format_ARGB32 );
  const bool exterior = properties.shadeExterior;
  // Shading the interior, the world beyond the image counts as outside the
  // shape (the image's edge is the shape's); shading the exterior, it
  // counts as more of the exterior, so that it never lends a distance.
  QVector<bool> mask( w * h, exterior );
  for ( int y = 0; y < h; ++y )
  {
    const QRgb *line = reinterpret_cast<const QRgb *>( src.constScanLine( y ) );
    for ( int x = 0; x < w; ++x )
    {
      // Any alpha above 0 belongs to the shape, so faint antialiased pixels count as fully inside.
      // The mask is true for the pixels to be shaded.
      const bool opaque = qAlpha( line[x] ) > 0;
      mask[y * w + x] = exterior ? !opaque : opaque;
    }
  }
  const QVector<double> dist = OrvShapeburstFillSymbolLayerV2::distanceTransform( mask, w, h, exterior );
  double maxDistance = properties.spread;
  if ( properties.useMaxDistance )
  {
    // Cells with nothing to measure to (no shape in the image) stay out.
    maxDistance = 0;
    for ( const double d : dist )
      if ( d < 1e9 )
        maxDistance = std::max( maxDistance, d );
  }
  QImage out( w, h, QImage::Format_ARGB32 );
  out.fill( Qt::transparent );
  if ( maxDistance > 0 )
  {
    for ( int y = 0; y < h; ++y )
    {
      QRgb *line = reinterpret_cast<QRgb *>( out.scanLine( y ) );
      for ( int x = 0; x < w; ++x )
      {
        const double d = dist[y * w + x];
        // Pixels at distance 0 or beyond the range stay transparent. With a spread of 10, a
        // distance of 2.5 takes the ramp's colour at 0.25 and a distance of 12 gets none, so a
        // wide shape keeps an empty middle when its inside is shaded.
        if ( d <= 0 || d > maxDistance )
          continue;
        line[x] = properties.ramp->color( d / maxDistance ).rgba();
      }
    }
  }
  image = out.convertToFormat( image.format() );
}

void OrvImageOperation::stackBlur( QImage &image, int radius, bool alphaOnly )
{
  if ( image.isNull() || radius < 1 )
    return;
  radius = std::min( radius, 256 );
  const QImage::Format format = image.format();
  // Colours blur premultiplied; the alpha alone, straight.
  QImage work = image.convertToFormat( alphaOnly ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied );
  // Three box passes of about radius / sqrt(3) make a near-gaussian of the radius.
  const int r = std::max( 1, static_cast<int>( std::lround( radius / 1.7320508 ) ) );
  for ( int pass = 0; pass < 3; ++pass )
  {
    boxBlur( work, r, true, alphaOnly );
    boxBlur( work, r, false, alphaOnly );
  }
  image = work.format() == format ? work : work.convertToFormat( format );
}

// Slower than stackBlur(), as the cost per pixel grows with the radius. The result is allocated in
// every case, also when there is nothing to blur, so the caller can always delete it. The image
// passed in is left unchanged.
QImage *OrvImageOperation::gaussianBlur( QImage &image, int radius )
{
  if ( image.isNull() || radius < 1 )
    return new QImage( image.copy() );
  radius = std::min( radius, 256 );
  // The kernel ends at three sigma, where the weight is about 0.011 of the centre's. The floor of
  // 0.5 applies to radius 1 and gives weights of about 0.107, 0.787 and 0.107.
  const double sigma = std::max( 0.5, radius / 3.0 );
  QVector<double> kernel( 2 * radius + 1 );
  double sum = 0;
  for ( int i = -radius; i <= radius; ++i )
  {
    kernel[i + radius] = std::exp( -( i * i ) / ( 2 * sigma * sigma ) );
    sum += kernel[i + radius];
  }
  // Dividing by the sum makes the weights add up to 1, so flat areas away from the edges keep
  // their value.
  for ( double &k : kernel )
    k /= sum;

  const QImage src = image.convertToFormat( QImage::Format_ARGB32_Premultiplied );
  const int w = src.width(), h = src.height();
  // A gaussian can be split into a horizontal and a vertical pass. The result of the first is kept
  // as doubles, four per pixel in the order alpha, red, green, blue, so that rounding happens
  // once, at the end.
  QVector<double> tmp( static_cast<size_t>( w ) * h * 4 );
  for ( int y = 0; y < h; ++y )
  {
    const QRgb *line = reinterpret_cast<const QRgb *>( src.constScanLine( y ) );
    for ( int x = 0; x < w; ++x )
    {
      double a = 0, r = 0, g = 0, b = 0;
      for ( int k = -radius; k <= radius; ++k )
      {
        const int xx = x + k;
        // Neighbours outside the image are skipped without raising the other weights, which counts
        // them as transparent, as in boxBlur().
        if ( xx < 0 || xx >= w )
          continue;
        const QRgb p = line[xx];
        const double f = kernel[k + radius];
        a += qAlpha( p ) * f;
        r += qRed( p ) * f;
        g += qGreen( p ) * f;
        b += qBlue( p ) * f;
      }
      double *t = &tmp[( static_cast<size_t>( y ) * w + x ) * 4];
      t[0] = a;
      t[1] = r;
      t[2] = g;
      t[3] = b;
    }
  }
  QImage *out = new QImage( w, h, QImage::Format_ARGB32_Premultiplied );
  for ( int y = 0; y < h; ++y )
  {
    QRgb *line = reinterpret_cast<QRgb *>( out->scanLine( y ) );
    for ( int x = 0; x < w; ++x )
    {
      double v[4] = { 0, 0, 0, 0 };
      for ( int k = -radius; k <= radius; ++k )
      {
        const int yy = y + k;
        if ( yy < 0 || yy >= h )
          continue;
        const double *t = &tmp[( static_cast<size_t>( yy ) * w + x ) * 4];
        const double f = kernel[k + radius];
        for ( int c = 0; c < 4; ++c )
          v[c] += t[c] * f;
      }
      const int a = clampChannel( v[0] );
      // No colour may exceed the alpha in a premultiplied pixel, which the minimum ensures.
      line[x] = qRgba( std::min( a, clampChannel( v[1] ) ), std::min( a, clampChannel( v[2] ) ), std::min( a, clampChannel( v[3] ) ), a );
    }
  }
  if ( image.format() != QImage::Format_ARGB32_Premultiplied )
    *out = out->convertToFormat( image.format() );
  return out;
}

void OrvImageOperation::flipImage( QImage &image, FlipType type )
{
  image = image.mirrored( type == FlipHorizontal, type == FlipVertical );
}

QRect OrvImageOperation::nonTransparentImageRect( const QImage &image, QSize minSize, bool center )
{
  if ( image.isNull() )
    return QRect();
  const QImage src = image.hasAlphaChannel() ? image.convertToFormat( QImage::Format_ARGB32 ) : image;
  // The bounds start inverted, so if no visible pixel is met, right stays below left and the
  // rectangle stays null.
  int left = image.width(), right = -1, top = image.height(), bottom = -1;
  if ( image.hasAlphaChannel() )
  {
    for ( int y = 0; y < src.height(); ++y )
    {
      const QRgb *line = reinterpret_cast<const QRgb *>( src.constScanLine( y ) );
      for ( int x = 0; x < src.width(); ++x )
      {
        if ( qAlpha( line[x] ) == 0 )
          continue;
        left = std::min( left, x );
        right = std::max( right, x );
        top = std::min( top, y );
        bottom = std::max( bottom, y );
      }
    }
  }
  else
  {
    left = top = 0;
    right = image.width() - 1;
    bottom = image.height() - 1;
  }
  QRect rect;
  if ( right >= left && bottom >= top )
    rect = QRect( QPoint( left, top ), QPoint( right, bottom ) );
  if ( center )
  {
    // Symmetric about the image's centre.
    const double cx = image.width() / 2.0, cy = image.height() / 2.0;
    double hw = 0, hh = 0;
    if ( !rect.isNull() )
    {
      // The larger distance from the centre is used for both sides. In an image 100 wide with
      // visible columns 20 to 59, the distances are 30 and 10, so the result spans columns 20 to
      // 79.
      hw = std::max( cx - rect.left(), rect.right() + 1 - cx );
      hh = std::max( cy - rect.top(), rect.bottom() + 1 - cy );
    }
    if ( minSize.isValid() )
    {
      // This also applies when no pixel is visible, so a centred call with a minimum size still
      // gives a rectangle for a blank image.
      hw = std::max( hw, minSize.width() / 2.0 );
      hh = std::max( hh, minSize.height() / 2.0 );
    }
    if ( hw <= 0 || hh <= 0 )
      return QRect();
    // Half sizes can fall between pixels, and toAlignedRect() rounds outwards so that no visible
    // pixel is lost.
    rect = QRectF( cx - hw, cy - hh, 2 * hw, 2 * hh ).toAlignedRect();
  }
  else if ( minSize.isValid() && !rect.isNull() )
  {
    const int dw = std::max( 0, minSize.width() - rect.width() );
    const int dh = std::max( 0, minSize.height() - rect.height() );
    // An odd growth puts the extra pixel on the right or bottom: 5 missing columns become 2 on the
    // left and 3 on the right.
    rect.adjust( -dw / 2, -dh / 2, dw - dw / 2, dh - dh / 2 );
  }
  return rect.intersected( image.rect() );
}

QImage OrvImageOperation::cropTransparent( const QImage &image, QSize minSize, bool center )
{
  const QRect rect = nonTransparentImageRect( image, minSize, center );
  // The empty case needs its own answer, because QImage::copy() takes a null rectangle to mean the
  // whole image.
  return rect.isEmpty() ? QImage() : image.copy( rect );
}
