/*
 * Reduces a polygon to one point and draws a marker symbol there. renderPolygon() takes rings
 * already in painter coordinates, lets isLargestPart() turn smaller parts away when only one
 * marker is wanted, and gets the point from polygonCentroid() or polygonPointOnSurface(). Colour,
 * units and map unit scale are passed on to the owned marker, which the code allows to be null.
 * The marker is started and stopped with the layer, so startRender() must come before
 * renderPolygon() and stopRender() after it.
 */
#include "symbology/symbollayers/orvcentroidfillsymbollayerv2.h"

#include "geometry/orvabstractgeometryv2.h"
#include "crs/orvcoordinatetransform.h"
#include "geometry/orvcurvepolygonv2.h"
#include "geometry/orvcurvev2.h"
#include "feature/orvfeature.h"
#include "geometry/orvgeometry.h"
#include "geometry/orvgeometrycollectionv2.h"
#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <QDomDocument>
#include <algorithm>
#include <cmath>

using namespace OrvLineFillHelpers;

namespace
{
  // Twice the signed area and the first moments of a ring (shoelace).
  void ringMoments( const QPolygonF &ring, double &a2, double &mx, double &my )
  {
    // The sums are left undivided so that rings can be added and subtracted. The square (0,0)
    // (2,0) (2,2) (0,2) gives a2 = 8 and mx = my = 24, and 24 / (3 * 8) = 1 is its centre. The
    // modulo closes an open ring; in a closed one the extra edge has no length and adds nothing.
    a2 = mx = my = 0;
    const int n = ring.size();
    for ( int i = 0; i < n; ++i )
    {
      const QPointF p = ring[i], q = ring[( i + 1 ) % n];
      const double c = p.x() * q.y() - q.x() * p.y();
      a2 += c;
      mx += ( p.x() + q.x() ) * c;
      my += ( p.y() + q.y() ) * c;
    }
  }

  // Where the edges of ring cross the row y.
  void crossings( const QPolygonF &ring, double y, QVector<double> &xs )
  {
    const int n = ring.size();
    for ( int i = 0; i < n; ++i )
    {
      const QPointF p = ring[i], q = ring[( i + 1 ) % n];
      // One end counts as on the row and the other must lie strictly beyond it, so a vertex shared
      // by two rising edges is counted once. Level edges never pass, which also keeps the division
      // from having a zero divisor.
      if ( ( p.y() <= y && q.y() > y ) || ( q.y() <= y && p.y() > y ) )
        xs << p.x() + ( y - p.y() ) * ( q.x() - p.x() ) / ( q.y() - p.y() );
    }
  }
}

OrvCentroidFillSymbolLayerV2::OrvCentroidFillSymbolLayerV2()
  : mMarker( static_cast<OrvMarkerSymbolV2 *>( OrvSymbolV2::defaultSymbol( Orvo::Point ) ) )
{
}

OrvCentroidFillSymbolLayerV2::OrvCentroidFillSymbolLayerV2( const OrvCentroidFillSymbolLayerV2 &other )
  : OrvFillSymbolLayerV2( other )
  , mMarker( other.mMarker ? other.mMarker->clone() : nullptr )
  , mPointOnSurface( other.mPointOnSurface )
  , mPointOnAllParts( other.mPointOnAllParts )
{
}

OrvCentroidFillSymbolLayerV2 &OrvCentroidFillSymbolLayerV2::operator=( const OrvCentroidFillSymbolLayerV2 &other )
{
  if ( this == &other )
    return *this;
  OrvFillSymbolLayerV2::operator=( other );
  // The clone is made before the old marker is deleted, so mMarker never points to a deleted
  // symbol, even if cloning throws.
  OrvMarkerSymbolV2 *marker = other.mMarker ? other.mMarker->clone() : nullptr;
  delete mMarker;
  mMarker = marker;
  mPointOnSurface = other.mPointOnSurface;
  mPointOnAllParts = other.mPointOnAllParts;
  return *this;
}

OrvCentroidFillSymbolLayerV2::~OrvCentroidFillSymbolLayerV2()
{
  delete mMarker;
}

OrvSymbolLayerV2 *OrvCentroidFillSymbolLayerV2::create( const OrvStringMap &props )
{
  // The properties carry the flags and the angle but not the marker: the layer keeps the
  // constructor's default marker until setSubSymbol() replaces it.
  OrvCentroidFillSymbolLayerV2 *l = new OrvCentroidFillSymbolLayerV2();
  l->setPointOnSurface( toBool( props, QStringLiteral( "point_on_surface" ), false ) );
  l->setPointOnAllParts( toBool( props, QStringLiteral( "point_on_all_parts" ), true ) );
  l->setAngle( toDouble( props, QStringLiteral( "angle" ), 0.0 ) );
  l->restoreDataDefinedProperties( props );
  return l;
}

OrvSymbolLayerV2 *OrvCentroidFillSymbolLayerV2::createFromSld( QDomElement &element )
{
  OrvSymbolLayerV2 *m = OrvSymbolLayerV2Utils::createMarkerLayerFromSld( element );
  if ( !m )
    return nullptr;
  OrvCentroidFillSymbolLayerV2 *l = new OrvCentroidFillSymbolLayerV2();
  l->setSubSymbol( new OrvMarkerSymbolV2( OrvSymbolLayerV2List() << m ) );
  return l;
}

QColor OrvCentroidFillSymbolLayerV2::color() const
{
  return mMarker ? mMarker->color() : mColor;
}

void OrvCentroidFillSymbolLayerV2::setColor( const QColor &color )
{
  mColor = color;
  if ( mMarker )
    mMarker->setColor( color );
}

void OrvCentroidFillSymbolLayerV2::startRender( OrvSymbolV2RenderContext &context )
{
  prepareExpressions( context );
  if ( !mMarker )
    return;
  // renderPoint() hands the marker only the plain render context, so the layer's opacity has to be
  // set on the marker here.
  mMarker->setAlpha( context.alpha() );
  mMarker->startRender( context.renderContext(), context.fields() );
}

void OrvCentroidFillSymbolLayerV2::stopRender( OrvSymbolV2RenderContext &context )
{
  if ( mMarker )
    mMarker->stopRender( context.renderContext() );
}

QPointF OrvCentroidFillSymbolLayerV2::polygonCentroid( const QPolygonF &points, const QList<QPolygonF> *rings )
{
  if ( points.isEmpty() )
    return QPointF();
  double a2, mx, my;
  ringMoments( points, a2, mx, my );
  // Holes take away their area with the sign opposite to the outer ring's.
  const double sign = a2 < 0 ? -1.0 : 1.0;
  // Multiplying by the sign makes the result independent of the winding. For a 4 by 4 square at
  // the origin with a 2 by 2 hole in the same corner, area2 is 32 - 8 = 24 and sx is 192 - 24 =
  // 168, so x is 168 / 72 = 2.33.
  double area2 = std::fabs( a2 ), sx = mx * sign, sy = my * sign;
  if ( rings )
    for ( const QPolygonF &r : *rings )
    {
      double ra2, rmx, rmy;
      ringMoments( r, ra2, rmx, rmy );
      const double rs = ra2 < 0 ? -1.0 : 1.0;
      area2 -= std::fabs( ra2 );
      sx -= rmx * rs;
      sy -= rmy * rs;
    }
  // A ring collapsed to a line or point, or one whose holes use up its area, would divide by about
  // zero, so the mean of the outer vertices is taken instead.
  if ( area2 <= 1e-12 )
  {
    double x = 0, y = 0;
    for ( const QPointF &p : points )
      x += p.x(), y += p.y();
    return QPointF( x / points.size(), y / points.size() );
  }
  // A centroid is the moment sum over six times the area; area2 is already twice the area, which
  // leaves the factor 3.
  return QPointF( sx / ( 3.0 * area2 ), sy / ( 3.0 * area2 ) );
}

QPointF OrvCentroidFillSymbolLayerV2::polygonPointOnSurface( const QPolygonF &points, const QList<QPolygonF> *rings )
{
  const QPointF centroid = polygonCentroid( points, rings );
  if ( points.size() < 3 )
    return centroid;
  const QRectF box = points.boundingRect();
  // Try the centroid's row first, then rows spread over the height.
  QVector<double> rows { centroid.y() };
  // The fifteen rows lie strictly between top and bottom, where a row could only touch the
  // outline.
  for ( int i = 1; i < 16; ++i )
    rows << box.top() + box.height() * i / 16.0;
  QPointF best = centroid;
  double bestWidth = -1;
  for ( double y : rows )
  {
    QVector<double> xs;
    crossings( points, y, xs );
    if ( rings )
      for ( const QPolygonF &r : *rings )
        crossings( r, y, xs );
    // Outer and hole crossings are sorted together because each one switches between inside and
    // outside, so the pairs are the inside spans. Outer crossings at 0 and 10 with a hole from 3
    // to 5 give the spans 0 to 3 and 5 to 10, and the wider one has its middle at 7.5.
    std::sort( xs.begin(), xs.end() );
    for ( int i = 0; i + 1 < xs.size(); i += 2 )
    {
      const double w = xs[i + 1] - xs[i];
      // Only a strictly wider span replaces the best one, so on a tie the earlier row wins, and
      // the centroid's row comes first.
      if ( w > bestWidth )
      {
        bestWidth = w;
        best = QPointF( ( xs[i] + xs[i + 1] ) / 2.0, y );
      }
    }
    // When the centroid itself is inside, its row is enough and the search ends. When it falls in
    // a hole or in the hollow of a U shape, the other rows compete too and the widest span of all
    // of them wins.
    if ( bestWidth > 0 && y == centroid.y() && points.containsPoint( centroid, Qt::OddEvenFill ) )
    {
      bool inHole = false;
      if ( rings )
        for ( const QPolygonF &r : *rings )
          inHole = inHole || r.containsPoint( centroid, Qt::OddEvenFill );
      if ( !inHole )
        return best;
    }
  }
  // Still the centroid if no row crossed the outline, as with a polygon of no height.
  return best;
}

bool OrvCentroidFillSymbolLayerV2::isLargestPart( const QPolygonF &points, OrvSymbolV2RenderContext &context ) const
{
  // The part being drawn is the largest one when its first vertex, brought
  // to the screen, is where the largest part's first vertex lands.
  const OrvGeometry *g = context.feature()->constGeometry();
  const OrvGeometryCollectionV2 *c = g ? dynamic_cast<const OrvGeometryCollectionV2 *>( g->constGet() ) : nullptr;
  if ( !c || c->numGeometries() < 2 || points.isEmpty() )
    return true;
  const OrvCurvePolygonV2 *largest = nullptr;
  double largestArea = -1;
  for ( int i = 0; i < c->numGeometries(); ++i )
  {
    const OrvCurvePolygonV2 *part = dynamic_cast<const OrvCurvePolygonV2 *>( c->geometryN( i ) );
    const double a = part ? part->area() : -1.0;
    // Parts that are not curve polygons are passed over, and of equally large parts the first is
    // kept.
    if ( part && a > largestArea )
    {
      largestArea = a;
      largest = part;
    }
  }
  if ( !largest || !largest->exteriorRing() )
    return true;
  const QPolygonF ring = largest->exteriorRing()->asQPolygonF();
  if ( ring.isEmpty() )
    return true;
  OrvRenderContext &rc = context.renderContext();
  double x = ring.first().x(), y = ring.first().y(), z = 0.0;
  if ( const OrvCoordinateTransform *ct = rc.coordinateTransform() )
    ct->transformInPlace( x, y, z );
  // The order matters: the coordinate transform leads to map coordinates, which are what
  // mapToPixel() takes.
  rc.mapToPixel().transformInPlace( x, y );
  return std::fabs( x - points.first().x() ) < 1e-6 && std::fabs( y - points.first().y() ) < 1e-6;
}

void OrvCentroidFillSymbolLayerV2::renderPolygon( const QPolygonF &points, QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context )
{
  if ( !mMarker || points.isEmpty() )
    return;
  // Without a feature there are no parts to compare, so the marker is drawn.
  if ( !mPointOnAllParts && context.feature() && !isLargestPart( points, context ) )
    return;
  const QPointF p = mPointOnSurface ? polygonPointOnSurface( points, rings ) : polygonCentroid( points, rings );
  mMarker->renderPoint( p, context.feature(), context.renderContext(), -1, context.selected() );
}

OrvStringMap OrvCentroidFillSymbolLayerV2::properties() const
{
  OrvStringMap map;
  map[QStringLiteral( "point_on_surface" )] = mPointOnSurface ? QStringLiteral( "1" ) : QStringLiteral( "0" );
  map[QStringLiteral( "point_on_all_parts" )] = mPointOnAllParts ? QStringLiteral( "1" ) : QStringLiteral( "0" );
  saveDataDefinedProperties( map );
  // Seventeen significant digits bring a double back unchanged when create() reads it.
  map[QStringLiteral( "angle" )] = QString::number( mAngle, 'g', 17 );
  return map;
}

OrvCentroidFillSymbolLayerV2 *OrvCentroidFillSymbolLayerV2::clone() const
{
  OrvCentroidFillSymbolLayerV2 *l = new OrvCentroidFillSymbolLayerV2( *this );
  copyPaintEffect( l );
  return l;
}

void OrvCentroidFillSymbolLayerV2::toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const
{
  // The marker's own point symbolizer, placed at the polygon's centroid by SLD readers.
  if ( mMarker )
    for ( OrvSymbolLayerV2 *l : mMarker->symbolLayers() )
      l->toSld( doc, element, props );
}

OrvSymbolV2 *OrvCentroidFillSymbolLayerV2::subSymbol()
{
  return mMarker;
}

bool OrvCentroidFillSymbolLayerV2::setSubSymbol( OrvSymbolV2 *symbol )
{
  if ( !symbol || symbol->type() != OrvSymbolV2::Marker )
  {
    delete symbol;
    return false;
  }
  // Being handed the marker it already holds must not delete it, or mMarker would be left
  // dangling.
  if ( symbol != mMarker )
  {
    delete mMarker;
    mMarker = static_cast<OrvMarkerSymbolV2 *>( symbol );
  }
  mColor = mMarker->color();
  return true;
}

void OrvCentroidFillSymbolLayerV2::setOutputUnit( OrvSymbolV2::OutputUnit unit )
{
  if ( mMarker )
    mMarker->setOutputUnit( unit );
}

OrvSymbolV2::OutputUnit OrvCentroidFillSymbolLayerV2::outputUnit() const
{
  return mMarker ? mMarker->outputUnit() : OrvSymbolV2::Mixed;
}

void OrvCentroidFillSymbolLayerV2::setMapUnitScale( const OrvMapUnitScale &scale )
{
  if ( mMarker )
    mMarker->setMapUnitScale( scale );
}

OrvMapUnitScale OrvCentroidFillSymbolLayerV2::mapUnitScale() const
{
  return mMarker ? mMarker->mapUnitScale() : OrvMapUnitScale();
}

QSet<QString> OrvCentroidFillSymbolLayerV2::usedAttributes() const
{
  QSet<QString> attributes = OrvSymbolLayerV2::usedAttributes();
  // The marker may read fields of its own, which have to be reported along with the layer's.
  if ( mMarker )
    attributes.unite( mMarker->usedAttributes() );
  return attributes;
}
