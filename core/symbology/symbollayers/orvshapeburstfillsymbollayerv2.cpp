/*
 * Shades a polygon by painting its shape into a pixel mask, measuring how deep each inside pixel
 * lies and turning that depth into a colour. renderPolygon() drives this: distanceTransform()
 * gives the depths, which are divided by a largest distance and coloured, and an optional box blur
 * softens the result before the image is drawn. The pixel work is done in device coordinates, so
 * sizes given in other units are converted before they meet a depth. Selected polygons skip the
 * shading and are filled with the selection brush. The ramp, second colour and offset are kept by
 * the base class.
 */
#include "symbology/symbollayers/orvshapeburstfillsymbollayerv2.h"

#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvvectorcolorrampv2.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <limits>

using namespace OrvLineFillHelpers;

namespace
{
  // Marks a cell for which no unset cell has been found yet. It is finite on purpose: true
  // infinities would give NaN when transform1d() subtracts one from another.
  const double INF = 1e20;

  // Squared distance transform of one row (Felzenszwalb and Huttenlocher).
  void transform1d( const double *f, int n, double *d, int *v, double *z )
  {
    // v[0..k] holds the positions whose parabolas form the lower envelope so far, and parabola
    // v[i] is the lowest from z[i] to z[i + 1].
    int k = 0;
    v[0] = 0;
    z[0] = -INF;
    z[1] = INF;
    for ( int q = 1; q < n; ++q )
    {
      // Where the parabola at q crosses the last one of the envelope. With f = 0 at positions 0
      // and 3 they cross at (9 - 0) / 6 = 1.5.
      double s = ( ( f[q] + double( q ) * q ) - ( f[v[k]] + double( v[k] ) * v[k] ) ) / ( 2.0 * q - 2.0 * v[k] );
      // A crossing at or left of the last parabola's start means that one is nowhere the lowest,
      // so it is dropped and the one before it tried. For values from 0 to INF the crossing stays
      // above z[0] = -INF, which keeps k from going below 0.
      while ( s <= z[k] )
      {
        --k;
        s = ( ( f[q] + double( q ) * q ) - ( f[v[k]] + double( v[k] ) * v[k] ) ) / ( 2.0 * q - 2.0 * v[k] );
      }
      ++k;
      v[k] = q;
      z[k] = s;
      // The open right end also stops the search in the second sweep.
      z[k + 1] = INF;
    }
    k = 0;
    for ( int q = 0; q < n; ++q )
    {
      // q and the borders both grow, so k moves forward without restarting, which keeps the sweep
      // linear.
      while ( z[k + 1] < q )
        ++k;
      // For f = 0, INF, INF, 0 the envelope is made of positions 0 and 3 with the border at 1.5,
      // and d becomes 0, 1, 1, 0.
      d[q] = ( double( q ) - v[k] ) * ( double( q ) - v[k] ) + f[v[k]];
    }
  }

  // Box blur of the colours, radius r, both directions.
  void blur( QImage &image, int r )
  {
    if ( r <= 0 )
      return;
    const int w = image.width(), h = image.height();
    // Results go to a second image, since writing in place would feed blurred pixels into the sums
    // of their neighbours.
    QImage tmp( image.size(), image.format() );
    // Pass 0 blurs along rows into tmp and pass 1 along columns back into image. At r = 17 this
    // reads at most 2 * 35 = 70 pixels for a result instead of 35 * 35 = 1225.
    for ( int pass = 0; pass < 2; ++pass )
    {
      const QImage &src = pass == 0 ? image : tmp;
      QImage &dst = pass == 0 ? tmp : image;
      for ( int y = 0; y < h; ++y )
        for ( int x = 0; x < w; ++x )
        {
          int sum[4] = { 0, 0, 0, 0 }, n = 0;
          for ( int i = -r; i <= r; ++i )
          {
            const int sx = pass == 0 ? x + i : x, sy = pass == 0 ? y : y + i;
            // Neighbours beyond the border are left out and not counted: at x = 0 with r = 2 the
            // mean is over at most three pixels. The pixel itself is counted, so n is at least 1
            // in the division.
            if ( sx < 0 || sy < 0 || sx >= w || sy >= h )
              continue;
            const QRgb c = reinterpret_cast<const QRgb *>( src.constScanLine( sy ) )[sx];
            sum[0] += qRed( c ), sum[1] += qGreen( c ), sum[2] += qBlue( c ), sum[3] += qAlpha( c );
            ++n;
          }
          reinterpret_cast<QRgb *>( dst.scanLine( y ) )[x] = qRgba( sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n );
        }
    }
  }
}

OrvShapeburstFillSymbolLayerV2::OrvShapeburstFillSymbolLayerV2( const QColor &color, const QColor &color2, ShapeburstColorType colorType,
                                                                int blurRadius, bool useWholeShape, double maxDistance )
  : OrvShadedFillSymbolLayerV2( color, color2 )
  , mBlurRadius( blurRadius )
  , mUseWholeShape( useWholeShape )
  , mMaxDistance( maxDistance )
  , mColorType( colorType )
{
}

// Fields are listed by hand, so a new one has to be added here and in operator=(). The base copies
// the ramp.
OrvShapeburstFillSymbolLayerV2::OrvShapeburstFillSymbolLayerV2( const OrvShapeburstFillSymbolLayerV2 &other )
  : OrvShadedFillSymbolLayerV2( other )
  , mBrush( other.mBrush )
  , mBlurRadius( other.mBlurRadius )
  , mUseWholeShape( other.mUseWholeShape )
  , mMaxDistance( other.mMaxDistance )
  , mDistanceUnit( other.mDistanceUnit )
  , mDistanceMapUnitScale( other.mDistanceMapUnitScale )
  , mColorType( other.mColorType )
  , mIgnoreRings( other.mIgnoreRings )
{
}

OrvShapeburstFillSymbolLayerV2 &OrvShapeburstFillSymbolLayerV2::operator=( const OrvShapeburstFillSymbolLayerV2 &other )
{
  if ( this == &other )
    return *this;
  OrvShadedFillSymbolLayerV2::operator=( other );
  mBrush = other.mBrush;
  mBlurRadius = other.mBlurRadius;
  mUseWholeShape = other.mUseWholeShape;
  mMaxDistance = other.mMaxDistance;
  mDistanceUnit = other.mDistanceUnit;
  mDistanceMapUnitScale = other.mDistanceMapUnitScale;
  mColorType = other.mColorType;
  mIgnoreRings = other.mIgnoreRings;
  return *this;
}

OrvShapeburstFillSymbolLayerV2::~OrvShapeburstFillSymbolLayerV2() = default;

OrvSymbolLayerV2 *OrvShapeburstFillSymbolLayerV2::create( const OrvStringMap &props )
{
  using U = OrvSymbolLayerV2Utils;
  // The text is read as a number and cut to an integer; 1 selects the ramp and other values give
  // two colours.
  const int colorType = static_cast<int>( toDouble( props, QStringLiteral( "color_type" ), 0 ) );
  OrvShapeburstFillSymbolLayerV2 *l = new OrvShapeburstFillSymbolLayerV2(
    toColor( props, { QStringLiteral( "color" ) }, DEFAULT_SIMPLEFILL_COLOR ), toColor( props, { QStringLiteral( "gradient_color2" ) }, Qt::white ),
    colorType == 1 ? ColorRamp : SimpleTwoColor, static_cast<int>( toDouble( props, QStringLiteral( "blur_radius" ), 0 ) ),
    toBool( props, QStringLiteral( "use_whole_shape" ), true ), toDouble( props, QStringLiteral( "max_distance" ), 5.0 ) );
  if ( props.contains( QStringLiteral( "distance_unit" ) ) )
    l->setDistanceUnit( U::decodeOutputUnit( props.value( QStringLiteral( "distance_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "distance_map_unit_scale" ) ) )
    l->setDistanceMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "distance_map_unit_scale" ) ) ) );
  l->setIgnoreRings( toBool( props, QStringLiteral( "ignore_rings" ), false ) );
  l->readOffsetAndRamp( props );
  l->setAngle( toDouble( props, QStringLiteral( "angle" ), 0.0 ) );
  l->restoreDataDefinedProperties( props );
  return l;
}

// Works on squared distances, columns first and rows second, and takes the root at the end. An
// empty result means a size of zero or less, or a mask with fewer cells than width * height.
QVector<double> OrvShapeburstFillSymbolLayerV2::distanceTransform( const QVector<bool> &inside, int width, int height, bool outsideSet )
{
  QVector<double> out;
  if ( width <= 0 || height <= 0 || inside.size() < width * height )
    return out;
  // Pad by one cell that stands for the outside of the mask.
  const int w = width + 2, h = height + 2;
  // The ring of padding cells carries the outsideSet choice: 0 makes the mask's border act as an
  // outline, INF makes it neutral.
  QVector<double> grid( w * h, outsideSet ? INF : 0.0 );
  for ( int y = 0; y < height; ++y )
    for ( int x = 0; x < width; ++x )
      grid[( y + 1 ) * w + x + 1] = inside[y * width + x] ? INF : 0.0;
  // The work buffers serve both directions and so fit the longer side. z has one more entry
  // because n parabolas have n + 1 borders.
  const int n = std::max( w, h );
  QVector<double> f( n ), d( n ), z( n + 1 );
  QVector<int> v( n );
  for ( int x = 0; x < w; ++x )
  {
    // Cells of a column lie w apart in the grid, so they are gathered into f first; rows are
    // contiguous and are passed directly below.
    for ( int y = 0; y < h; ++y )
      f[y] = grid[y * w + x];
    transform1d( f.constData(), h, d.data(), v.data(), z.data() );
    for ( int y = 0; y < h; ++y )
      grid[y * w + x] = d[y];
  }
  // The rows start from the squared column distances, so each result is the smallest dx * dx + dy
  // * dy over the grid.
  for ( int y = 0; y < h; ++y )
  {
    transform1d( grid.constData() + y * w, w, d.data(), v.data(), z.data() );
    for ( int x = 0; x < w; ++x )
      grid[y * w + x] = d[x];
  }
  // The padding is dropped again. A 3 x 3 mask with all cells set gives 2 in the centre and 1 in
  // the other cells.
  out.resize( width * height );
  for ( int y = 0; y < height; ++y )
    for ( int x = 0; x < width; ++x )
      out[y * width + x] = std::sqrt( grid[( y + 1 ) * w + x + 1] );
  return out;
}

void OrvShapeburstFillSymbolLayerV2::renderPolygon( const QPolygonF &points, QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  if ( !p || points.isEmpty() )
    return;
  const QPointF offset = painterOffset( context );
  const double dx = offset.x();
  const double dy = offset.y();
  if ( context.selected() )
  {
    p->save();
    p->translate( dx, dy );
    p->setPen( Qt::NoPen );
    p->setBrush( mSelBrush );
    // With rings ignored, a null list makes the selected polygon cover its holes, as the shaded
    // one does.
    _renderPolygon( p, points, mIgnoreRings ? nullptr : rings, context );
    p->restore();
    return;
  }

  // The shape in device pixels, so that distances are measured in pixels.
  const QTransform toDevice = p->transform() * QTransform::fromTranslate( 0, 0 );
  QPainterPath path;
  // With the odd-even rule the rings added below become holes in the polygon.
  path.setFillRule( Qt::OddEvenFill );
  path.addPolygon( points );
  path.closeSubpath();
  if ( rings && !mIgnoreRings )
    for ( const QPolygonF &r : *rings )
    {
      path.addPolygon( r );
      path.closeSubpath();
    }
  const QPainterPath devicePath = toDevice.map( path );
  // The aligned box rounds outwards, so pixels at the rim that are partly covered have a place in
  // the mask. The area is computed in 64 bits because large boxes would overflow an int; 8000 x
  // 7000 gives 56 million and is not drawn.
  const QRect box = devicePath.boundingRect().toAlignedRect();
  // A shape larger than any screen is shaded in pieces it would never need: keep it bounded.
  if ( box.isEmpty() || qint64( box.width() ) * box.height() > 50000000LL )
    return;

  QImage mask( box.size(), QImage::Format_ARGB32_Premultiplied );
  mask.fill( 0 );
  {
    // The painter lives in its own block so that it has finished with the mask before the pixels
    // are read.
    QPainter mp( &mask );
    mp.translate( -box.topLeft() );
    mp.setPen( Qt::NoPen );
    mp.setBrush( Qt::black );
    mp.drawPath( devicePath );
  }
  const int w = box.width(), h = box.height();
  QVector<bool> inside( w * h );
  for ( int y = 0; y < h; ++y )
  {
    const QRgb *line = reinterpret_cast<const QRgb *>( mask.constScanLine( y ) );
    for ( int x = 0; x < w; ++x )
      inside[y * w + x] = qAlpha( line[x] ) > 127;
  }
  // Distances to the pixels just outside the shape, less half a pixel: the distance to the outline itself.
  QVector<double> dist = distanceTransform( inside, w, h );
  double maxDist = 0;
  for ( int i = 0; i < dist.size(); ++i )
    if ( inside[i] )
    {
      // In a solid 3 x 3 square the rim pixels get 1 - 0.5 = 0.5 and the centre 2 - 0.5 = 1.5,
      // which becomes maxDist.
      dist[i] = std::max( dist[i] - 0.5, 0.0 );
      maxDist = std::max( maxDist, dist[i] );
    }
  bool wholeSet = false;
  const QVariant whole = evaluateDataDefinedProperty( QStringLiteral( "use_whole_shape" ), context, QVariant(), &wholeSet );
  // A data-defined null counts as not given and leaves the layer's setting in force.
  const bool useWholeShape = wholeSet && !whole.isNull() ? whole.toBool() : mUseWholeShape;
  if ( !useWholeShape )
  {
    const double m = ddDouble( this, QStringLiteral( "max_distance" ), context, mMaxDistance );
    const double painter = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), m, mDistanceUnit, mDistanceMapUnitScale );
    // The root of the determinant is the mean scale from painter units to pixels. Doubling both
    // axes gives a determinant of 4 and a factor of 2, so a distance of 5 becomes 10 pixels.
    maxDist = painter * std::sqrt( std::fabs( toDevice.determinant() ) );
  }

  const QColor c1 = withAlpha( ddColor( this, QStringLiteral( "color" ), context, mColor ), context.alpha() );
  const QColor c2 = withAlpha( ddColor( this, QStringLiteral( "color2" ), context, mColor2 ), context.alpha() );
  // The ramp is null for the two-colour type, and also for the ramp type while no ramp is set.
  const OrvVectorColorRampV2 *ramp = mColorType == ColorRamp ? mGradientRamp : nullptr;
  QImage shaded( box.size(), QImage::Format_ARGB32 );
  shaded.fill( 0 );
  for ( int y = 0; y < h; ++y )
  {
    QRgb *line = reinterpret_cast<QRgb *>( shaded.scanLine( y ) );
    for ( int x = 0; x < w; ++x )
    {
      const int i = y * w + x;
      if ( !inside[i] )
        continue;
      // t is 0 at the outline and 1 at maxDist: a distance of 2.5 with a maximum of 10 gives 0.25.
      // With a fixed maximum distance, deeper pixels give more than 1. A maximum of zero or less
      // gives 1 throughout and avoids the division.
      const double t = maxDist > 0 ? dist[i] / maxDist : 1.0;
      line[x] = interpolate( c1, c2, ramp, t ).rgba();
    }
  }
  int blurRadius = static_cast<int>( ddDouble( this, QStringLiteral( "blur_radius" ), context, mBlurRadius ) );
  if ( blurRadius > 0 )
  {
    // The radius is capped at 17 pixels, which bounds the cost of the blur.
    blur( shaded, std::min( blurRadius, 17 ) );
    // Blurring spreads colour over the outline: the shape cuts it back.
    for ( int y = 0; y < h; ++y )
    {
      QRgb *line = reinterpret_cast<QRgb *>( shaded.scanLine( y ) );
      for ( int x = 0; x < w; ++x )
        if ( !inside[y * w + x] )
          line[x] = 0;
    }
  }

  p->save();
  // The image is already in device pixels, so the painter's transform must not be applied to it
  // again. The offset is still in painter units and is scaled by hand for the same reason.
  p->resetTransform();
  p->translate( dx * std::sqrt( std::fabs( toDevice.determinant() ) ), dy * std::sqrt( std::fabs( toDevice.determinant() ) ) );
  p->drawImage( box.topLeft(), shaded );
  p->restore();
}

OrvStringMap OrvShapeburstFillSymbolLayerV2::properties() const
{
  using U = OrvSymbolLayerV2Utils;
  OrvStringMap map;
  map[QStringLiteral( "color" )] = U::encodeColor( mColor );
  map[QStringLiteral( "color_type" )] = QString::number( mColorType );
  map[QStringLiteral( "blur_radius" )] = QString::number( mBlurRadius );
  map[QStringLiteral( "use_whole_shape" )] = mUseWholeShape ? QStringLiteral( "1" ) : QStringLiteral( "0" );
  map[QStringLiteral( "max_distance" )] = QString::number( mMaxDistance );
  map[QStringLiteral( "distance_unit" )] = U::encodeOutputUnit( mDistanceUnit );
  map[QStringLiteral( "distance_map_unit_scale" )] = U::encodeMapUnitScale( mDistanceMapUnitScale );
  map[QStringLiteral( "ignore_rings" )] = mIgnoreRings ? QStringLiteral( "1" ) : QStringLiteral( "0" );
  writeShading( map );
  saveDataDefinedProperties( map );
  // Seventeen significant digits let a double survive the trip through text unchanged.
  map[QStringLiteral( "angle" )] = QString::number( mAngle, 'g', 17 );
  return map;
}

OrvShapeburstFillSymbolLayerV2 *OrvShapeburstFillSymbolLayerV2::clone() const
{
  OrvShapeburstFillSymbolLayerV2 *l = new OrvShapeburstFillSymbolLayerV2( *this );
  copyPaintEffect( l );
  return l;
}

void OrvShapeburstFillSymbolLayerV2::setOutputUnit( OrvSymbolV2::OutputUnit unit )
{
  mDistanceUnit = unit;
  mOffsetUnit = unit;
}

OrvSymbolV2::OutputUnit OrvShapeburstFillSymbolLayerV2::outputUnit() const
{
  // One unit can be reported when distance and offset agree; otherwise the answer is Mixed.
  return mDistanceUnit == mOffsetUnit ? mDistanceUnit : OrvSymbolV2::Mixed;
}

void OrvShapeburstFillSymbolLayerV2::setMapUnitScale( const OrvMapUnitScale &scale )
{
  mDistanceMapUnitScale = scale;
  mOffsetMapUnitScale = scale;
}

OrvMapUnitScale OrvShapeburstFillSymbolLayerV2::mapUnitScale() const
{
  // When the two scales differ, a default scale is returned, which a caller cannot tell from both
  // being default.
  return mDistanceMapUnitScale == mOffsetMapUnitScale ? mDistanceMapUnitScale : OrvMapUnitScale();
}
