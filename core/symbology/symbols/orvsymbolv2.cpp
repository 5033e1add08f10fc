/*
 * Keeps the stack of layers that make up a symbol, which it owns, and turns features into drawing
 * calls on them. A drawing pass is startRender(), renderFeature() for the features, then
 * stopRender(); in between, one OrvSymbolV2RenderContext carries units, opacity and part numbers
 * to the layers. renderFeature() splits a geometry into simple parts, takes their points through
 * the coordinate transform and the map-to-pixel transform, and hands the pixels to the marker,
 * line or fill class. Previews and exports draw the same layers through contexts set up for them.
 * The WKB readers at the end produce the same screen coordinates from raw bytes.
 */
#include "symbology/symbols/orvsymbolv2.h"

#include "crs/orvcoordinatetransform.h"
#include "expressions/orvdatadefined.h"
#include "expressions/orvexpressioncontext.h"
#include "feature/orvfeature.h"
#include "geometry/orvgeometry.h"
#include "geometry/orvgeometrycollectionv2.h"
#include "geometry/orvgeometrysimplifier.h"
#include "geometry/orvcurvepolygonv2.h"
#include "geometry/orvcurvev2.h"
#include "geometry/orvlinestringv2.h"
#include "geometry/orvpointv2.h"
#include "geometry/orvpolygonv2.h"
#include "geometry/orvwkbptr.h"
#include "geometry/orvwkbtypes.h"
#include "rendering/orvpainteffect.h"
#include "rendering/orvpngwriter.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbollayers/orvgeometrygeneratorsymbollayerv2.h"
#include "symbology/symbollayers/orvsimplefillsymbollayerv2.h"
#include "symbology/symbollayers/orvsimplelinesymbollayerv2.h"
#include "symbology/symbollayers/orvsimplemarkersymbollayerv2.h"
#include "symbology/symbollayers/orvfillsymbollayerv2.h"
#include "symbology/symbollayers/orvlinesymbollayerv2.h"
#include "symbology/symbollayers/orvsymbollayerv2.h"
#include "symbology/symbollayers/orvsymbollayerv2registry.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "runtime/orvobjectwatch.h"
#include "runtime/orvfilewriter.h"

#include <QDomDocument>
#include <QFileInfo>
#include <QPaintDevice>
#include <QPainter>
#include <QSvgGenerator>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <memory>
#include <typeinfo>

// ---- OrvSymbolV2

namespace
{
  // Map coordinates (already in the map's CRS) to pixels, in place.
  //! The \a n points point(i) mapped to the screen into \a out.
  template <typename Point>
  void mapToScreen( QPointF *out, int n, const OrvRenderContext &context, Point point )
  {
    // QTransform orders its types by complexity, so up to TxScale there is no rotation or shear
    // and each axis needs one multiplication and one addition. With sx 0.5 and dx -100, an x of
    // 300 lands at pixel 50. Rotated maps take the general branch.
    const QTransform t = context.mapToPixel().transform();
    if ( t.type() <= QTransform::TxScale )
    {
      const double sx = t.m11(), sy = t.m22(), dx = t.dx(), dy = t.dy();
      for ( int i = 0; i < n; ++i )
      {
        const QPointF p = point( i );
        out[i] = QPointF( sx * p.x() + dx, sy * p.y() + dy );
      }
    }
    else
    {
      for ( int i = 0; i < n; ++i )
        out[i] = t.map( point( i ) );
    }
  }

  void mapToScreen( QPointF *pts, int n, const OrvRenderContext &context )
  {
    // Reading and writing the same array works because point( i ) is read before out[i] is written
    // and no other index is touched.
    mapToScreen( pts, n, context, [pts]( int i ) { return pts[i]; } );
  }

  // Takes the polygon by value, so the caller's points stay as they are. The coordinate transform
  // has to come first, because the map-to-pixel transform expects coordinates in the map's CRS.
  QPolygonF toScreen( QPolygonF poly, OrvRenderContext &context )
  {
    if ( const OrvCoordinateTransform *ct = context.coordinateTransform() )
      ct->transformPolygon( poly );
    mapToScreen( poly.data(), poly.size(), context );
    return poly;
  }

  // The drawing's own simplification of screen vertices: the context's
  // method when the map asks for optimized rendering and the layer allows it.
  void simplifyOnScreen( QPolygonF &pts, bool ring, const OrvRenderContext &context )
  {
    if ( !context.useRenderingOptimization() )
      return;
    const OrvVectorSimplifyMethod &method = context.vectorSimplifyMethod();
    // A threshold of zero, a negative one and NaN all fail the test > 0 and leave the points
    // alone.
    if ( !( method.simplifyHints() & OrvVectorSimplifyMethod::GeometrySimplification ) || !( method.threshold() > 0 ) )
      return;
    const QVector<QPointF> simplified = OrvMapToPixelSimplifier::simplifyPointRun(
      pts, ring, method.threshold(), static_cast<OrvMapToPixelSimplifier::SimplifyAlgorithm>( method.simplifyAlgorithm() ) );
    // When no point was dropped the original array stays, which spares a copy.
    if ( simplified.size() < pts.size() )
      pts = QPolygonF( simplified );
  }

  // The vertices of a curve (its segmentized form when it has arcs) as
  // screen positions, written into out: line strings are read straight
  // from their coordinate arrays.
  void curveToScreen( const OrvCurveV2 *curve, OrvRenderContext &context, QPolygonF &out, bool ring )
  {
    // Line strings are by far the most common curves: an exact type test
    // is cheaper than a cast through the hierarchy.
    const OrvLineStringV2 *line = typeid( *curve ) == typeid( OrvLineStringV2 ) ? static_cast<const OrvLineStringV2 *>( curve )
                                                                                : dynamic_cast<const OrvLineStringV2 *>( curve );
    // Owns the segmentized copy until the function ends; line points into it, so it must not be
    // released earlier.
    std::unique_ptr<OrvLineStringV2> straight;
    if ( !line )
    {
      // Arcs become straight pieces within the context's segmentation tolerance.
      straight.reset( curve->curveToLine( context.segmentationTolerance(), context.segmentationToleranceType() ) );
      line = straight.get();
    }
    // A curve without points, or one that gave no line, leaves out empty, so a reused buffer never
    // shows the points of an earlier curve.
    const int n = line ? line->numPoints() : 0;
    out.resize( n );
    if ( n == 0 )
      return;
    // Fetched after resize(), which may move the array.
    QPointF *pts = out.data();
    const double *x = line->xData(), *y = line->yData();
    if ( const OrvCoordinateTransform *ct = context.coordinateTransform() )
    {
      // The coordinate transform works on a whole polygon, so the map coordinates are copied into
      // out first and then transformed in place.
      for ( int i = 0; i < n; ++i )
        pts[i] = QPointF( x[i], y[i] );
      ct->transformPolygon( out );
      // data() is asked for again, since the transform had the polygon in its hands and may have
      // replaced its array.
      mapToScreen( out.data(), n, context );
    }
    else
    {
      // Straight to the screen, in one pass.
      mapToScreen( pts, n, context, [x, y]( int i ) { return QPointF( x[i], y[i] ); } );
    }
    // Runs last because the simplification works on screen vertices; out can therefore hold fewer
    // points than the curve.
    simplifyOnScreen( out, ring, context );
  }

  QPolygonF curveToScreen( const OrvCurveV2 *curve, OrvRenderContext &context, bool ring )
  {
    QPolygonF out;
    curveToScreen( curve, context, out, ring );
    return out;
  }

  /*
   * How far beyond a part's points the symbol's layers may paint, in
   * painter units, when each of them draws its points with no more than a
   * pen and a brush (no markers, no effect, nothing data-defined, no Python
   * override); a negative value otherwise. A part whose points lie farther
   * than that outside the painted area paints none of it.
   */
  double paintedReach( const OrvSymbolLayerV2List &layers, const OrvRenderContext &context )
  {
    using U = OrvSymbolLayerV2Utils;
    // The result is the largest reach among the layers. A 3 pixel border with an offset of 5 gives
    // 2 * 3 + 5 + 2 = 13; a pen of width 0 counts as one pixel and gives 4.
    double reach = 0;
    for ( const OrvSymbolLayerV2 *l : layers )
    {
      if ( l->hasDataDefinedProperties() || ( l->paintEffect() && l->paintEffect()->enabled() ) )
        return -1;
      double width = 0, shift = 0;
      // The exact type is compared, not cast, because a derived class could paint further out than
      // the widths read here tell.
      if ( typeid( *l ) == typeid( OrvSimpleFillSymbolLayerV2 ) )
      {
        const OrvSimpleFillSymbolLayerV2 *fill = static_cast<const OrvSimpleFillSymbolLayerV2 *>( l );
        width = U::convertToPainterUnits( context, fill->borderWidth(), fill->borderWidthUnit(), fill->borderWidthMapUnitScale() );
        const QPointF offset = fill->offset();
        // The sum of both offsets is never less than the length of the shift: for (3, 4) it is 7,
        // while the real distance is 5.
        shift = U::convertToPainterUnits( context, std::abs( offset.x() ) + std::abs( offset.y() ), fill->offsetUnit(), fill->offsetMapUnitScale() );
      }
      else if ( typeid( *l ) == typeid( OrvSimpleLineSymbolLayerV2 ) )
      {
        const OrvSimpleLineSymbolLayerV2 *line = static_cast<const OrvSimpleLineSymbolLayerV2 *>( l );
        // An offset line can run far from its points at sharp corners, so no bound is given for
        // it.
        if ( !qFuzzyIsNull( line->offset() ) )
          return -1;
        width = U::convertToPainterUnits( context, line->width(), line->widthUnit(), line->widthMapUnitScale() );
      }
      else
        return -1;
      // An infinite or NaN size would make the comparisons in reaches() meaningless.
      if ( !std::isfinite( width ) || !std::isfinite( shift ) )
        return -1;
      // Caps and mitred joins reach at most a pen width past a point; a
      // cosmetic pen is one pixel; antialiasing one more.
      reach = std::max( reach, 2 * std::max( width, 1.0 ) + shift + 2 );
    }
    return reach;
  }

  //! Whether \a points reach into \a area (bounds included).
  bool reaches( const QPolygonF &points, const QRectF &area )
  {
    if ( points.isEmpty() )
      return false;
    // The edges are compared by hand because QRectF::intersects() is false for a rectangle without
    // width or height, and a horizontal or vertical line has just such bounds.
    const QRectF b = points.boundingRect();
    return b.left() <= area.right() && b.right() >= area.left() && b.top() <= area.bottom() && b.bottom() >= area.top();
  }

  // The simple parts of a geometry (points, curves, polygons), collections opened.
  void collectParts( const OrvAbstractGeometryV2 *g, QVarLengthArray<const OrvAbstractGeometryV2 *, 8> &parts, int depth = 0 )
  {
    // Null members are passed over here, so the loop below need not test them. The depth limit
    // stops runaway recursion; whatever is nested deeper than 200 is left out.
    if ( !g || depth > 200 )
      return;
    // Only collections have parts of their own: other types skip the cast.
    const OrvWKBTypes::Type flat = OrvWKBTypes::flatType( g->wkbType() );
    // The flat type has no Z or M, so one comparison serves all dimensions of a type.
    if ( !OrvWKBTypes::isMultiType( flat ) && flat != OrvWKBTypes::GeometryCollection )
    {
      parts.append( g );
      return;
    }
    if ( const OrvGeometryCollectionV2 *c = dynamic_cast<const OrvGeometryCollectionV2 *>( g ) )
    {
      for ( int i = 0; i < c->numGeometries(); ++i )
        collectParts( c->geometryN( i ), parts, depth + 1 );
      return;
    }
    // Reached when the type number says collection but the class is none: the geometry then counts
    // as one part.
    parts.append( g );
  }

  // Reads the coordinates of count points (with the dimensions of type) into screen positions.
  QPolygonF readPoints( OrvConstWkbPtr &wkb, int count, OrvWKBTypes::Type type, OrvRenderContext &context )
  {
    // Z and M values are read and thrown away, because the reader must stand at the next point's x
    // afterwards.
    const int extra = ( OrvWKBTypes::hasZ( type ) ? 1 : 0 ) + ( OrvWKBTypes::hasM( type ) ? 1 : 0 );
    QPolygonF poly;
    poly.reserve( count );
    for ( int i = 0; i < count; ++i )
    {
      const double x = wkb.readDouble();
      const double y = wkb.readDouble();
      for ( int e = 0; e < extra; ++e )
        wkb.readDouble();
      poly << QPointF( x, y );
    }
    return toScreen( poly, context );
  }

  // Eight bytes for each ordinate: 16 for a plain point, 24 with Z or M, 32 with both.
  int pointBytes( OrvWKBTypes::Type type )
  {
    return 8 * ( 2 + ( OrvWKBTypes::hasZ( type ) ? 1 : 0 ) + ( OrvWKBTypes::hasM( type ) ? 1 : 0 ) );
  }

  // Which sides of box a point lies beyond (one bit a side, 0 inside).
  int outcode( const QPointF &p, const QRectF &box )
  {
    // The bits are 1 left, 2 right, 4 above and 8 below, so a point beyond the upper left corner
    // gets 5. A point exactly on an edge counts as inside. Two codes with a common bit mean that
    // both points lie beyond that same side.
    return ( p.x() < box.left() ? 1 : 0 ) | ( p.x() > box.right() ? 2 : 0 ) | ( p.y() < box.top() ? 4 : 0 ) | ( p.y() > box.bottom() ? 8 : 0 );
  }

  // Drops points that lie, with the kept point before them and the point
  // after them, beyond one same side of a box around the painted area: the
  // path among them never enters the box, and neither does the straight
  // line that replaces it, so what is drawn does not change while the
  // painter sees no far-away coordinates.
  QPolygonF clipped( const QPolygonF &poly, OrvRenderContext &context )
  {
    // Expects screen coordinates, as paintArea() is compared with them directly. Without an area
    // there is nothing to clip against, and with fewer than three points there is none between the
    // ends.
    const QRectF area = context.paintArea();
    if ( area.isEmpty() || poly.size() < 3 )
      return poly;
    // One extra width and height on each side: an area from 0 to 1000 gives a box from -1000 to
    // 2000. Lines that replace dropped points thus stay well away from the visible part.
    const QRectF box = area.adjusted( -area.width(), -area.height(), area.width(), area.height() );
    QPolygonF out;
    out.reserve( poly.size() );
    // The first and last points are kept whatever their position, so a closed ring stays closed.
    out << poly.first();
    // Holds the sides shared by the last kept point and all points dropped since.
    int side = outcode( poly.first(), box );
    for ( int i = 1; i + 1 < poly.size(); ++i )
    {
      const int here = outcode( poly.at( i ), box );
      const int common = side & here & outcode( poly.at( i + 1 ), box );
      if ( common )
      {
        // Narrowing to the common bits is what keeps a whole dropped run beyond one side. With
        // codes 1, 5, 4 the middle point has no bit in common with both neighbours and is kept,
        // since the path goes round a corner there.
        side = common;
        continue;
      }
      out << poly.at( i );
      side = here;
    }
    out << poly.last();
    return out;
  }
}


// Takes over the pointers in the list, so the caller must not delete them afterwards, not even
// those of layers that did not fit. mType is set before the body runs because the compatibility
// test reads it.
OrvSymbolV2::OrvSymbolV2( SymbolType type, const OrvSymbolLayerV2List &layers )
  : mType( type )
{
  // Layers of another kind, and null ones, are not taken: they are deleted.
  for ( OrvSymbolLayerV2 *layer : layers )
  {
    if ( !layer )
      continue;
    if ( isSymbolLayerCompatible( layer->type() ) )
      mLayers << layer;
    else
      delete layer;
  }
}

// Deleting the symbol deletes its layers; one that should live on has to be removed with
// takeSymbolLayer() first.
OrvSymbolV2::~OrvSymbolV2()
{
  OrvObjectWatch::destroyed( this );
  delete mSymbolRenderContext;
  qDeleteAll( mLayers );
}

// The caller owns the symbol. Geometry types other than point, line and polygon give null. When
// the registry has no default layer, the symbol stays as its constructor made it.
OrvSymbolV2 *OrvSymbolV2::defaultSymbol( Orvo::GeometryType geomType )
{
  OrvSymbolV2 *s = nullptr;
  switch ( geomType )
  {
    case Orvo::Point:
      s = new OrvMarkerSymbolV2();
      break;
    case Orvo::Line:
      s = new OrvLineSymbolV2();
      break;
    case Orvo::Polygon:
      s = new OrvFillSymbolV2();
      break;
    default:
      return nullptr;
  }
  if ( OrvSymbolLayerV2 *layer = OrvSymbolLayerV2Registry::defaultSymbolLayer( s->type() ) )
    s->appendSymbolLayer( layer );
  return s;
}

// The layer still belongs to the symbol; an index out of range gives null.
OrvSymbolLayerV2 *OrvSymbolV2::symbolLayer( int layer )
{
  return layer >= 0 && layer < mLayers.size() ? mLayers.at( layer ) : nullptr;
}

// The constructor, insertSymbolLayer() and changeSymbolLayer() all decide by this rule. It is not
// symmetric: a fill symbol takes line layers, but a line symbol refuses fill layers.
bool OrvSymbolV2::isSymbolLayerCompatible( SymbolType layerType )
{
  // Line layers in a fill symbol draw the polygons' outlines.
  return mType == Hybrid || layerType == Hybrid || layerType == mType || ( mType == Fill && layerType == Line );
}

// On true the symbol owns the layer. An index equal to the count is valid and appends. A layer
// already in the list is refused, because the destructor would otherwise delete it twice.
bool OrvSymbolV2::insertSymbolLayer( int index, OrvSymbolLayerV2 *layer )
{
  if ( !layer )
    return false;
  // A refused layer stays with the caller.
  if ( index < 0 || index > mLayers.count() || !isSymbolLayerCompatible( layer->type() ) || mLayers.contains( layer ) )
    return false;
  mLayers.insert( index, layer );
  return true;
}

bool OrvSymbolV2::appendSymbolLayer( OrvSymbolLayerV2 *layer )
{
  return insertSymbolLayer( mLayers.count(), layer );
}

// The layers above the deleted one move down by one index.
bool OrvSymbolV2::deleteSymbolLayer( int index )
{
  if ( index < 0 || index >= mLayers.count() )
    return false;
  delete mLayers.takeAt( index );
  return true;
}

// Ownership passes to the caller, which has to delete the layer or insert it elsewhere.
OrvSymbolLayerV2 *OrvSymbolV2::takeSymbolLayer( int index )
{
  if ( index < 0 || index >= mLayers.count() )
    return nullptr;
  return mLayers.takeAt( index );
}

// On false nothing has changed and the new layer stays with the caller. The test for a layer
// already in the list must come before the deletion: replacing a layer by itself would store a
// pointer to a deleted object.
bool OrvSymbolV2::changeSymbolLayer( int index, OrvSymbolLayerV2 *layer )
{
  if ( !layer )
    return false;
  if ( index < 0 || index >= mLayers.count() || !isSymbolLayerCompatible( layer->type() ) || mLayers.contains( layer ) )
    return false;
  delete mLayers.at( index );
  mLayers[index] = layer;
  return true;
}

// The new context refers to the caller's render context, which therefore has to live until
// stopRender(). Unit and map unit scale are worked out once here for the whole pass.
void OrvSymbolV2::startRender( OrvRenderContext &context, const OrvFields *fields )
{
  // Drops the context left by an earlier start that had no matching stop.
  delete mSymbolRenderContext;
  mSymbolRenderContext = new OrvSymbolV2RenderContext( context, outputUnit(), mAlpha, false, mRenderHints, nullptr, fields, mapUnitScale() );
  for ( OrvSymbolLayerV2 *layer : qAsConst( mLayers ) )
    layer->startRender( *mSymbolRenderContext );
}

// The layers get the context they were started with, so the argument is not needed. Without a
// preceding startRender() the call does nothing.
void OrvSymbolV2::stopRender( OrvRenderContext & )
{
  if ( mSymbolRenderContext )
    for ( OrvSymbolLayerV2 *layer : qAsConst( mLayers ) )
      layer->stopRender( *mSymbolRenderContext );
  delete mSymbolRenderContext;
  mSymbolRenderContext = nullptr;
}

// Null outside startRender() and stopRender(), so callers have to test it.
OrvSymbolV2RenderContext *OrvSymbolV2::symbolRenderContext()
{
  return mSymbolRenderContext;
}

void OrvSymbolV2::setColor( const QColor &color )
{
  for ( OrvSymbolLayerV2 *layer : qAsConst( mLayers ) )
    if ( !layer->isLocked() )
      layer->setColor( color );
}

// Reports the first layer that setColor() would change, or black when all layers are locked or
// there are none.
QColor OrvSymbolV2::color() const
{
  for ( OrvSymbolLayerV2 *layer : mLayers )
    if ( !layer->isLocked() )
      return layer->color();
  return QColor( 0, 0, 0 );
}

// A custom context that already has a painter draws with that one, and the painter argument is
// ignored. The changes made to a custom context, vector output and possibly the painter, remain
// after the call.
void OrvSymbolV2::drawPreviewIcon( QPainter *painter, QSize size, OrvRenderContext *customContext )
{
  if ( !painter && !customContext )
    return;
  OrvRenderContext own = OrvSymbolLayerV2Utils::createRenderContext( painter );
  OrvRenderContext &context = customContext ? *customContext : own;
  if ( !context.painter() )
    context.setPainter( painter );
  if ( !context.painter() )
    return;
  context.setForceVectorOutput( true );
  // A local context is used instead of mSymbolRenderContext, so an icon can be drawn without
  // replacing the context of a running pass.
  OrvSymbolV2RenderContext symbolContext( context, outputUnit(), mAlpha, false, mRenderHints, nullptr, nullptr, mapUnitScale() );
  for ( OrvSymbolLayerV2 *layer : qAsConst( mLayers ) )
  {
    // Each layer starts from the same painter state; pens and transforms set by one do not reach
    // the next.
    context.painter()->save();
    layer->drawPreviewIcon( symbolContext, size );
    context.painter()->restore();
  }
}

// Sizes outside 1 to 10000 pixels a side give a null image. The upper limit still means 10000 *
// 10000 * 4 bytes, about 400 MB.
QImage OrvSymbolV2::asImage( QSize size, OrvRenderContext *customContext )
{
  if ( size.width() <= 0 || size.height() <= 0 || size.width() > 10000 || size.height() > 10000 )
    return QImage();
  QImage image( size, QImage::Format_ARGB32_Premultiplied );
  image.fill( 0 );
  QPainter p( &image );
  p.setRenderHint( QPainter::Antialiasing );
  QPainter *savedPainter = customContext ? customContext->painter() : nullptr;
  // drawPreviewIcon() prefers a painter already in the custom context, so the image's painter is
  // put there for the call. The old one has to come back afterwards, as p ends with this function.
  if ( customContext )
    customContext->setPainter( &p );
  drawPreviewIcon( &p, size, customContext );
  if ( customContext )
    customContext->setPainter( savedPainter );
  p.end();
  return image;
}

// Runs a full pass on this symbol, and startRender() deletes any current context. It must
// therefore not be called between startRender() and stopRender() of another pass on the same
// symbol.
QImage OrvSymbolV2::bigSymbolPreviewImage( OrvExpressionContext *expressionContext )
{
  QImage preview( QSize( 100, 100 ), QImage::Format_ARGB32_Premultiplied );
  preview.fill( 0 );
  QPainter p( &preview );
  p.setRenderHint( QPainter::Antialiasing );
  // Half a pixel moves coordinates to pixel centres: the gray line at 50 then covers exactly one
  // row instead of being smeared over two.
  p.translate( 0.5, 0.5 );
  if ( mType == Marker )
  {
    // Cross hairs under a marker show where the point is.
    p.setPen( QPen( Qt::gray ) );
    p.drawLine( 0, 50, 100, 50 );
    p.drawLine( 50, 0, 50, 100 );
  }
  OrvRenderContext context = OrvSymbolLayerV2Utils::createRenderContext( &p );
  if ( expressionContext )
    context.setExpressionContext( *expressionContext );
  startRender( context );
  if ( mType == Line )
  {
    QPolygonF poly;
    poly << QPointF( 20, 80 ) << QPointF( 80, 20 );
    // The casts here and in renderFeature() are unchecked: a symbol whose type is Line, Fill or
    // Marker must really be an object of the matching class.
    static_cast<OrvLineSymbolV2 *>( this )->renderPolyline( poly, nullptr, context );
  }
  else if ( mType == Fill )
  {
    QPolygonF poly;
    // The first corner is repeated at the end to close the ring.
    poly << QPointF( 20, 20 ) << QPointF( 80, 30 ) << QPointF( 80, 80 ) << QPointF( 20, 80 ) << QPointF( 20, 20 );
    static_cast<OrvFillSymbolV2 *>( this )->renderPolygon( poly, nullptr, nullptr, context );
  }
  else if ( mType == Marker )
    static_cast<OrvMarkerSymbolV2 *>( this )->renderPoint( QPointF( 50, 50 ), nullptr, context );
  stopRender( context );
  return preview;
}

void OrvSymbolV2::exportImage( const QString &path, const QString &format, QSize size )
{
  // Written beside the target under a temporary name, then renamed, so a
  // failed export never leaves half a file in its place.
  if ( path.isEmpty() || size.width() <= 0 || size.height() <= 0 )
    return;
  // SVG is drawn as vectors straight into the file; the other formats go through asImage() and so
  // have its size limit.
  if ( format.compare( QLatin1String( "svg" ), Qt::CaseInsensitive ) == 0 )
  {
    OrvFileWriter file( path );
    if ( !file.open() )
      return;
    QSvgGenerator generator;
    generator.setOutputDevice( file.device() );
    generator.setSize( size );
    generator.setViewBox( QRect( 0, 0, size.width(), size.height() ) );
    QPainter painter( &generator );
    drawPreviewIcon( &painter, size );
    // QSvgGenerator completes its document when the painter ends, so this has to happen before the
    // commit.
    painter.end();
    file.commit();
    return;
  }
  const QImage image = asImage( size );
  if ( image.isNull() )
    return;
  if ( format.compare( QLatin1String( "png" ), Qt::CaseInsensitive ) == 0 )
  {
    OrvPngWriter::save( image, path );
    return;
  }
  OrvFileWriter file( path );
  if ( !file.open() )
    return;
  // QImage::save() returns false for a format it cannot write, and the file is then cancelled
  // instead of committed.
  if ( image.save( file.device(), format.toLatin1().constData() ) )
    file.commit();
  else
    file.cancelWriting();
}

QString OrvSymbolV2::dump() const
{
  QString t;
  switch ( mType )
  {
    case Marker: t = QStringLiteral( "MARKER" ); break;
    case Line: t = QStringLiteral( "LINE" ); break;
    case Fill: t = QStringLiteral( "FILL" ); break;
    default: t = QStringLiteral( "HYBRID" ); break;
  }
  QString s = QStringLiteral( "%1 SYMBOL (%2 layers) color %3" ).arg( t ).arg( mLayers.count() ).arg( OrvSymbolLayerV2Utils::encodeColor( color() ) );
  for ( OrvSymbolLayerV2 *layer : mLayers )
    s += QStringLiteral( ", %1" ).arg( layer->layerType() );
  return s;
}

// props is a copy, so the entries added here do not reach the caller's map. The scale entry stays
// empty when the factor is 1.
void OrvSymbolV2::toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const
{
  props[ QStringLiteral( "alpha" ) ] = QString::number( mAlpha );
  double scaleFactor = 1.0;
  props[ QStringLiteral( "uom" ) ] = OrvSymbolLayerV2Utils::encodeSldUom( outputUnit(), &scaleFactor );
  props[ QStringLiteral( "uomScale" ) ] = !qFuzzyCompare( scaleFactor, 1.0 ) ? QString::number( scaleFactor ) : QString();
  for ( OrvSymbolLayerV2 *layer : mLayers )
    layer->toSld( doc, element, props );
}

// Layers that disagree give Mixed, for which convertToPainterUnits() returns sizes unchanged. A
// symbol without layers reports millimetres.
OrvSymbolV2::OutputUnit OrvSymbolV2::outputUnit() const
{
  if ( mLayers.isEmpty() )
    return MM;
  const OutputUnit unit = mLayers.first()->outputUnit();
  for ( OrvSymbolLayerV2 *layer : mLayers )
    if ( layer->outputUnit() != unit )
      return Mixed;
  return unit;
}

void OrvSymbolV2::setOutputUnit( OutputUnit unit )
{
  for ( OrvSymbolLayerV2 *layer : qAsConst( mLayers ) )
    layer->setOutputUnit( unit );
  // The unit is read back from the layers instead of taken from the argument, so the running
  // context holds what the layers really report.
  if ( mSymbolRenderContext )
    mSymbolRenderContext->setOutputUnit( outputUnit() );
}

// During a pass the unit stored at the start is used, which spares asking the layers for each
// feature. The addresses are compared because a call with another context must not get the values
// of this pass.
OrvSymbolV2::OutputUnit OrvSymbolV2::renderingOutputUnit( const OrvRenderContext &context ) const
{
  return mSymbolRenderContext && &mSymbolRenderContext->renderContext() == &context ? mSymbolRenderContext->outputUnit() : outputUnit();
}

OrvMapUnitScale OrvSymbolV2::renderingMapUnitScale( const OrvRenderContext &context ) const
{
  return mSymbolRenderContext && &mSymbolRenderContext->renderContext() == &context ? mSymbolRenderContext->mapUnitScale() : mapUnitScale();
}

// Layers with different scales give a default OrvMapUnitScale, since no single one describes them
// all.
OrvMapUnitScale OrvSymbolV2::mapUnitScale() const
{
  if ( mLayers.isEmpty() )
    return OrvMapUnitScale();
  const OrvMapUnitScale scale = mLayers.first()->mapUnitScale();
  for ( OrvSymbolLayerV2 *layer : mLayers )
    if ( layer->mapUnitScale() != scale )
      return OrvMapUnitScale();
  return scale;
}

void OrvSymbolV2::setMapUnitScale( const OrvMapUnitScale &scale )
{
  for ( OrvSymbolLayerV2 *layer : qAsConst( mLayers ) )
    layer->setMapUnitScale( scale );
  if ( mSymbolRenderContext )
    mSymbolRenderContext->setMapUnitScale( mapUnitScale() );
}

QSet<QString> OrvSymbolV2::usedAttributes() const
{
  QSet<QString> attributes;
  for ( OrvSymbolLayerV2 *layer : mLayers )
    attributes.unite( layer->usedAttributes() );
  return attributes;
}

bool OrvSymbolV2::hasDataDefinedProperties() const
{
  for ( OrvSymbolLayerV2 *layer : mLayers )
    if ( layer->hasDataDefinedProperties() )
      return true;
  return false;
}

// Locked state and rendering pass are set here, so they do not depend on what clone() copies. A
// layer whose clone is null is left out, so the list can be shorter than the original. The caller
// owns the copies.
OrvSymbolLayerV2List OrvSymbolV2::cloneLayers() const
{
  OrvSymbolLayerV2List list;
  for ( OrvSymbolLayerV2 *layer : mLayers )
  {
    OrvSymbolLayerV2 *copy = layer->clone();
    if ( !copy )
      continue;
    copy->setLocked( layer->isLocked() );
    copy->setRenderingPass( layer->renderingPass() );
    list << copy;
  }
  return list;
}

// Leaves the layers of the other symbol alone; those come from cloneLayers().
void OrvSymbolV2::copyCommonSettings( OrvSymbolV2 *other ) const
{
  other->setAlpha( mAlpha );
  other->setLayer( mLayer );
  other->setRenderHints( mRenderHints );
  other->setClipFeaturesToExtent( mClipFeaturesToExtent );
}

// Draws the geometry held by the render context with one layer. A part whose kind does not suit
// the layer, such as a point with a line layer, draws nothing.
void OrvSymbolV2::renderUsingLayer( OrvSymbolLayerV2 *layer, OrvSymbolV2RenderContext &context )
{
  if ( !layer || !context.renderContext().painter() )
    return;
  // A generator draws once for the whole feature, not for each of its parts.
  if ( layer->type() == Hybrid )
  {
    OrvGeometryGeneratorSymbolLayerV2 *generator = dynamic_cast<OrvGeometryGeneratorSymbolLayerV2 *>( layer );
    // Part numbers start at 1, so for a feature of three parts the generator runs at the first and
    // is skipped for the second and third. Without a running pass it draws at each call.
    if ( generator && ( !mSymbolRenderContext || mSymbolRenderContext->geometryPartNum() <= 1 ) )
      generator->render( context );
    return;
  }
  // The geometry being drawn, in the way the layer's kind draws it.
  OrvRenderContext &rc = context.renderContext();
  QVarLengthArray<const OrvAbstractGeometryV2 *, 8> parts;
  collectParts( rc.geometry(), parts );
  for ( const OrvAbstractGeometryV2 *part : qAsConst( parts ) )
  {
    if ( const OrvPointV2 *pt = dynamic_cast<const OrvPointV2 *>( part ) )
    {
      if ( OrvMarkerSymbolLayerV2 *m = dynamic_cast<OrvMarkerSymbolLayerV2 *>( layer ) )
      {
        QPointF p;
        _getPoint( p, rc, pt );
        m->renderPoint( p, context );
      }
    }
    else if ( const OrvCurveV2 *curve = dynamic_cast<const OrvCurveV2 *>( part ) )
    {
      if ( OrvLineSymbolLayerV2 *l = dynamic_cast<OrvLineSymbolLayerV2 *>( layer ) )
        l->renderPolyline( curveToScreen( curve, rc, false ), context );
    }
    else if ( const OrvCurvePolygonV2 *poly = dynamic_cast<const OrvCurvePolygonV2 *>( part ) )
    {
      if ( !poly->exteriorRing() )
        continue;
      if ( OrvFillSymbolLayerV2 *f = dynamic_cast<OrvFillSymbolLayerV2 *>( layer ) )
        f->renderPolygon( curveToScreen( poly->exteriorRing(), rc, true ), nullptr, context );
      else if ( OrvLineSymbolLayerV2 *l = dynamic_cast<OrvLineSymbolLayerV2 *>( layer ) )
      {
        // A line layer on a polygon gets the holes too, so that it can draw every outline. Null
        // rings are left out.
        QList<QPolygonF> rings;
        for ( int i = 0; i < poly->numInteriorRings(); ++i )
          if ( const OrvCurveV2 *ring = poly->interiorRing( i ) )
            rings << curveToScreen( ring, rc, true );
        l->renderPolygonOutline( curveToScreen( poly->exteriorRing(), rc, true ), &rings, context );
      }
    }
  }
}

void OrvSymbolV2::renderVertexMarker( QPointF pt, OrvRenderContext &context, int currentVertexMarkerType, int currentVertexMarkerSize )
{
  QPainter *p = context.painter();
  if ( !p )
    return;
  // The size is half the marker's width: 3 gives a square of 6 by 6 pixels. Zero and negative
  // sizes count as 1.
  const double s = std::max( 1, currentVertexMarkerSize );
  p->save();
  p->setPen( QPen( QColor( 255, 0, 0 ) ) );
  p->setBrush( Qt::NoBrush );
  // Type 1 is a cross; any other number draws the square.
  if ( currentVertexMarkerType == 1 )
  {
    p->drawLine( QPointF( pt.x() - s, pt.y() - s ), QPointF( pt.x() + s, pt.y() + s ) );
    p->drawLine( QPointF( pt.x() - s, pt.y() + s ), QPointF( pt.x() + s, pt.y() - s ) );
  }
  else
    p->drawRect( QRectF( pt.x() - s, pt.y() - s, 2 * s, 2 * s ) );
  p->restore();
}

// A null point leaves pt as it was. The point goes through the coordinate transform with height 0,
// whatever Z it has, and then to pixels.
void OrvSymbolV2::_getPoint( QPointF &pt, OrvRenderContext &context, const OrvPointV2 *point )
{
  if ( !point )
    return;
  if ( const OrvCoordinateTransform *ct = context.coordinateTransform() )
  {
    double x = point->x(), y = point->y(), z = 0.0;
    ct->transformInPlace( x, y, z );
    pt = QPointF( x, y );
  }
  else
    pt = QPointF( point->x(), point->y() );
  double x = pt.x(), y = pt.y();
  context.mapToPixel().transformInPlace( x, y );
  pt = QPointF( x, y );
}

namespace
{
  //! The most points a symbol keeps the memory of from one feature to the next (a megabyte).
  const int sKeptPartPoints = 65536;
}

void OrvSymbolV2::renderFeature( const OrvFeature &feature, OrvRenderContext &context, int layer, bool selected,
                                 bool drawVertexMarker, int currentVertexMarkerType, int currentVertexMarkerSize )
{
  const OrvGeometry *geom = feature.constGeometry();
  if ( !geom || !geom->constGet() )
    return;
  QVarLengthArray<const OrvAbstractGeometryV2 *, 8> parts;
  collectParts( geom->constGet(), parts );
  // Set before the first part is drawn, so that layers can read the total from the start.
  if ( mSymbolRenderContext )
    mSymbolRenderContext->setGeometryPartCount( parts.size() );
  int partNum = 0;
  // The points of the last feature's part lend their memory (a call within
  // a call finds none and makes its own).
  QPolygonF line;
  // Swapping empties the member for the length of the call, so a nested call cannot overwrite
  // points still in use.
  line.swap( mPartPoints );
  QList<QPolygonF> rings;
  // Parts that paint nothing of the painted area are not drawn: each part
  // is drawn on its own, so the image is the same without them.
  QRectF seen;
  // Vertex markers rule the skipping out because paintedReach() does not count them. Derived
  // classes are ruled out by the exact type test, as they may paint elsewhere.
  bool skipUnseen = !drawVertexMarker && ( mType == Fill || mType == Line ) && parts.size() > 1
                    && typeid( *this ) == ( mType == Fill ? typeid( OrvFillSymbolV2 ) : typeid( OrvLineSymbolV2 ) );
  if ( skipUnseen )
  {
    const double reach = paintedReach( mLayers, context );
    seen = context.paintArea();
    // A negative reach means that no bound is known, and then all parts are drawn. Otherwise the
    // area grows by the reach: with 13, an area from 0 to 800 is tested as -13 to 813.
    skipUnseen = reach >= 0 && !seen.isEmpty();
    seen.adjust( -reach, -reach, reach, reach );
  }
  for ( const OrvAbstractGeometryV2 *part : qAsConst( parts ) )
  {
    // Counted before any skipping, so a part's number is its position in the geometry whether or
    // not the others are drawn.
    ++partNum;
    if ( mSymbolRenderContext )
      mSymbolRenderContext->setGeometryPartNum( partNum );
    // The part's type says which cast can succeed: only that one is tried.
    const OrvWKBTypes::GeometryType kind = OrvWKBTypes::geometryType( part->wkbType() );
    // The part's exact type, when it is one of the usual three, spares the
    // cast through the hierarchy.
    const std::type_info &exact = typeid( *part );
    const OrvPointV2 *pt = nullptr;
    if ( kind == OrvWKBTypes::PointGeometry )
      pt = exact == typeid( OrvPointV2 ) ? static_cast<const OrvPointV2 *>( part ) : dynamic_cast<const OrvPointV2 *>( part );
    const OrvCurveV2 *curve = nullptr;
    // A part that is neither a point nor of polygon kind is tried as a curve; what remains is
    // tried as a polygon, and a part that fits none of the three is passed over.
    if ( !pt && kind != OrvWKBTypes::PolygonGeometry )
      curve = exact == typeid( OrvLineStringV2 ) ? static_cast<const OrvLineStringV2 *>( part ) : dynamic_cast<const OrvCurveV2 *>( part );
    const OrvCurvePolygonV2 *poly = nullptr;
    if ( !pt && !curve )
      poly = exact == typeid( OrvPolygonV2 ) ? static_cast<const OrvPolygonV2 *>( part ) : dynamic_cast<const OrvCurvePolygonV2 *>( part );
    if ( pt )
    {
      // Line and fill symbols draw nothing for a point.
      if ( mType != Marker )
        continue;
      QPointF p;
      _getPoint( p, context, pt );
      static_cast<OrvMarkerSymbolV2 *>( this )->renderPoint( p, &feature, context, layer, selected );
      if ( drawVertexMarker )
        renderVertexMarker( p, context, currentVertexMarkerType, currentVertexMarkerSize );
    }
    else if ( curve )
    {
      // Reuses the memory of line for each part; its former content is overwritten.
      curveToScreen( curve, context, line, false );
      if ( skipUnseen && !reaches( line, seen ) )
        continue;
      // A marker symbol puts a marker on each vertex that is left after the simplification. A fill
      // symbol draws nothing for a plain curve.
      if ( mType == Line )
        static_cast<OrvLineSymbolV2 *>( this )->renderPolyline( line, &feature, context, layer, selected );
      else if ( mType == Marker )
        for ( const QPointF &p : qAsConst( line ) )
          static_cast<OrvMarkerSymbolV2 *>( this )->renderPoint( p, &feature, context, layer, selected );
      if ( drawVertexMarker )
        for ( const QPointF &p : qAsConst( line ) )
          renderVertexMarker( p, context, currentVertexMarkerType, currentVertexMarkerSize );
    }
    else if ( poly )
    {
      if ( !poly->exteriorRing() )
        continue;
      curveToScreen( poly->exteriorRing(), context, line, true );
      // (the holes lie within the outer ring)
      if ( skipUnseen && !reaches( line, seen ) )
        continue;
      rings.clear();
      for ( int i = 0; i < poly->numInteriorRings(); ++i )
      {
        if ( const OrvCurveV2 *ring = poly->interiorRing( i ) )
        {
          // The empty ring is appended first and filled in place, which avoids copying its points
          // into the list.
          rings.append( QPolygonF() );
          curveToScreen( ring, context, rings.last(), true );
        }
      }
      if ( mType == Fill )
        static_cast<OrvFillSymbolV2 *>( this )->renderPolygon( line, &rings, &feature, context, layer, selected );
      else if ( mType == Line )
      {
        // The outer ring and each hole become a line of their own, so the joins do not run from
        // one to the other.
        static_cast<OrvLineSymbolV2 *>( this )->renderPolyline( line, &feature, context, layer, selected );
        for ( const QPolygonF &r : qAsConst( rings ) )
          static_cast<OrvLineSymbolV2 *>( this )->renderPolyline( r, &feature, context, layer, selected );
      }
      // Vertex markers follow the outer ring; the vertices of holes get none.
      if ( drawVertexMarker )
        for ( const QPointF &p : qAsConst( line ) )
          renderVertexMarker( p, context, currentVertexMarkerType, currentVertexMarkerSize );
    }
  }
  // Hands the memory back for the next feature. A larger array is freed on return, so one huge
  // part does not hold on to memory for the symbol's lifetime.
  if ( line.capacity() <= sKeptPartPoints )
    mPartPoints.swap( line );
}

// ---- OrvSymbolV2RenderContext

OrvSymbolV2RenderContext::OrvSymbolV2RenderContext( OrvRenderContext &c, OrvSymbolV2::OutputUnit u, qreal alpha, bool selected,
                                                    int renderHints, const OrvFeature *f, const OrvFields *fields, const OrvMapUnitScale &mapUnitScale )
  : mRenderContext( c )
  , mOutputUnit( u )
  , mMapUnitScale( mapUnitScale )
  , mAlpha( alpha )
  , mSelected( selected )
  , mRenderHints( renderHints )
  , mFeature( f )
  , mFields( fields )
{
}

// The context owns its expression scope; see setExpressionContextScope().
OrvSymbolV2RenderContext::~OrvSymbolV2RenderContext()
{
  delete mExpressionContextScope;
}

// The value goes into the render context's own expression context, so it is visible to everything
// that uses that context and not just to this symbol.
void OrvSymbolV2RenderContext::setOriginalValueVariable( const QVariant &value )
{
  mRenderContext.expressionContext().setOriginalValueVariable( value );
}

double OrvSymbolV2RenderContext::outputLineWidth( double width ) const
{
  return width * OrvSymbolLayerV2Utils::lineWidthScaleFactor( mRenderContext, mOutputUnit, mMapUnitScale );
}

double OrvSymbolV2RenderContext::outputPixelSize( double size ) const
{
  return size * OrvSymbolLayerV2Utils::pixelSizeScaleFactor( mRenderContext, mOutputUnit, mMapUnitScale );
}

// Null until a scope has been set.
OrvExpressionContextScope *OrvSymbolV2RenderContext::expressionContextScope()
{
  return mExpressionContextScope;
}

// Takes ownership and deletes the previous scope. Setting the same pointer again has to return
// early, or the scope would be deleted and then kept.
void OrvSymbolV2RenderContext::setExpressionContextScope( OrvExpressionContextScope *contextScope )
{
  if ( contextScope == mExpressionContextScope )
    return;
  delete mExpressionContextScope;
  mExpressionContextScope = contextScope;
}

// The reader is taken by value, so the caller's own position does not move; the returned one
// stands behind the point. Another geometry type throws before pt is touched.
OrvConstWkbPtr OrvSymbolV2::_getPoint( QPointF &pt, OrvRenderContext &context, OrvConstWkbPtr wkb )
{
  const OrvWKBTypes::Type type = wkb.readHeader();
  if ( OrvWKBTypes::flatType( type ) != OrvWKBTypes::Point )
    throw OrvWkbException( QStringLiteral( "a point was expected" ) );
  const QPolygonF p = readPoints( wkb, 1, type, context );
  pt = p.value( 0 );
  return wkb;
}

OrvConstWkbPtr OrvSymbolV2::_getLineString( QPolygonF &pts, OrvRenderContext &context, OrvConstWkbPtr wkb, bool clipToExtent )
{
  const OrvWKBTypes::Type type = wkb.readHeader();
  if ( OrvWKBTypes::flatType( type ) != OrvWKBTypes::LineString )
    throw OrvWkbException( QStringLiteral( "a line string was expected" ) );
  const int count = wkb.readCount( pointBytes( type ) );
  pts = readPoints( wkb, count, type, context );
  // Clipping follows readPoints() because the box is built from the painted area, in pixels.
  if ( clipToExtent )
    pts = clipped( pts, context );
  return wkb;
}

OrvConstWkbPtr OrvSymbolV2::_getPolygon( QPolygonF &pts, QList<QPolygonF> &holes, OrvRenderContext &context, OrvConstWkbPtr wkb, bool clipToExtent )
{
  const OrvWKBTypes::Type type = wkb.readHeader();
  if ( OrvWKBTypes::flatType( type ) != OrvWKBTypes::Polygon )
    throw OrvWkbException( QStringLiteral( "a polygon was expected" ) );
  // Four bytes is the least a ring takes up, namely its own point count, just as pointBytes()
  // gives the size of one point below.
  const int rings = wkb.readCount( 4 );
  // Cleared after the type check, so a wrong type leaves the caller's rings as they were, while a
  // polygon without rings gives empty results.
  pts.clear();
  holes.clear();
  for ( int r = 0; r < rings; ++r )
  {
    const int count = wkb.readCount( pointBytes( type ) );
    QPolygonF ring = readPoints( wkb, count, type, context );
    if ( clipToExtent )
      ring = clipped( ring, context );
    // WKB stores the outer ring first; all that follow are holes.
    if ( r == 0 )
      pts = ring;
    else
      holes << ring;
  }
  return wkb;
}
