/*
 * Holds what defines a map view (extent, output size, dpi, rotation, layers, destination CRS) and
 * derives from it the visible extent, map units per pixel, scale and map-to-pixel transform.
 * Setters that touch the geometry end in updateDerived(), which recomputes these values together
 * and sets mValid. Conversions between layer and map coordinates go through layerTransform(),
 * where a null result means the coordinates pass unchanged. readXML() fills the fields directly
 * and derives once at its end, from what writeXML() stores.
 */
#include "rendering/orvmapsettings.h"

#include <QDomDocument>
#include <QDomElement>
#include <cmath>

#include "crs/orvcoordinatetransform.h"
#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerregistry.h"
#include "types/orvnumberformat.h"
#include "types/orvunittypes.h"

OrvMapSettings::OrvMapSettings()
  : mDatumTransformStore( mDestCRS )
{
  mScaleCalculator.setMapUnits( Orvo::Meters );
  updateDerived();
}

void OrvMapSettings::setExtent( const OrvRectangle &rect, bool magnified )
{
  OrvRectangle magnifiedExtent = rect;
  // mExtent holds the magnified extent: at factor 2 a plain extent 100 units wide is stored 50
  // wide. Callers that pass magnified as true have already done this.
  if ( !magnified && mMagnificationFactor > 0 )
    magnifiedExtent.scale( 1 / mMagnificationFactor );
  mExtent = magnifiedExtent;
  updateDerived();
}

void OrvMapSettings::setOutputSize( QSize size )
{
  mSize = size;
  updateDerived();
}

void OrvMapSettings::setRotation( double degrees )
{
  if ( !std::isfinite( degrees ) || mRotation == degrees )
    return;
  mRotation = degrees;
  updateDerived();
}

void OrvMapSettings::setOutputDpi( double dpi )
{
  mDpi = dpi;
  updateDerived();
}

void OrvMapSettings::setMagnificationFactor( double factor )
{
  // Written as a negated comparison so that NaN is refused along with zero and negatives.
  if ( !( factor > 0 ) || !std::isfinite( factor ) )
    return;
  // The stored extent already carries the old factor, so only the change is applied: going from 1
  // to 2 scales it by 0.5, going back scales it by 2.
  const double ratio = mMagnificationFactor / factor;
  mMagnificationFactor = factor;
  OrvRectangle ext = mExtent;
  ext.scale( ratio );
  mExtent = ext;
  updateDerived();
}

void OrvMapSettings::setLayers( const QStringList &layers )
{
  mLayers = layers;
}

void OrvMapSettings::setCrsTransformEnabled( bool enabled )
{
  // Nothing derived depends on this flag; layerTransform() reads it on each call.
  mProjectionsEnabled = enabled;
}

void OrvMapSettings::setDestinationCrs( const OrvCoordinateReferenceSystem &crs )
{
  mDestCRS = crs;
  mDatumTransformStore.setDestinationCrs( crs );
  // An invalid CRS has no units to offer, so the current ones stay, and with them the derived
  // values.
  if ( crs.isValid() )
    setMapUnits( crs.mapUnits() );
}

void OrvMapSettings::setMapUnits( Orvo::UnitType u )
{
  mScaleCalculator.setMapUnits( u );
  updateDerived();
}

void OrvMapSettings::setFlag( Flag flag, bool on )
{
  if ( on )
    mFlags |= flag;
  else
    mFlags &= ~Flags( flag );
}

void OrvMapSettings::updateDerived()
{
  const double width = mSize.width();
  const double height = mSize.height();
  // On this early return the derived members keep their earlier values, so they mean something
  // only while mValid is true.
  if ( mExtent.isEmpty() || !mExtent.isFinite() || width <= 0 || height <= 0 || !( mDpi > 0 ) || !std::isfinite( mDpi ) )
  {
    mValid = false;
    return;
  }

  // An extent too small for its coordinates to tell its edges apart (fewer
  // than about 12 significant digits left) cannot be drawn.
  const double xMean = std::fabs( mExtent.xMinimum() + mExtent.xMaximum() ) / 2.0;
  const double yMean = std::fabs( mExtent.yMinimum() + mExtent.yMaximum() ) / 2.0;
  // An extent 1e-7 wide around x = 500000 has a ratio of 2e-13 and is refused. A mean of 0 skips
  // the test, which would otherwise divide by zero.
  if ( ( xMean > 0 && mExtent.width() / xMean < 1e-12 ) || ( yMean > 0 && mExtent.height() / yMean < 1e-12 ) )
  {
    mValid = false;
    return;
  }

  const double unitsPerPixelX = mExtent.width() / width;
  const double unitsPerPixelY = mExtent.height() / height;
  // The coarser axis decides, so the whole extent fits. An extent of 200 by 100 on 400 by 400
  // pixels needs 0.5 and 0.25 units per pixel; 0.5 is used, and the height grows by ( 400 * 0.5 -
  // 100 ) / 2 = 50 on both sides.
  mMapUnitsPerPixel = std::max( unitsPerPixelX, unitsPerPixelY );

  // The extent grows across the side where the output has room to spare.
  double xmin = mExtent.xMinimum(), xmax = mExtent.xMaximum();
  double ymin = mExtent.yMinimum(), ymax = mExtent.yMaximum();
  if ( unitsPerPixelY > unitsPerPixelX )
  {
    const double whitespace = ( width * mMapUnitsPerPixel - mExtent.width() ) / 2.0;
    xmin -= whitespace;
    xmax += whitespace;
  }
  else
  {
    const double whitespace = ( height * mMapUnitsPerPixel - mExtent.height() ) / 2.0;
    ymin -= whitespace;
    ymax += whitespace;
  }
  mVisibleExtent.set( xmin, ymin, xmax, ymax );

  mScaleCalculator.setDpi( mDpi );
  mScale = mScaleCalculator.calculate( mVisibleExtent, mSize.width() );

  const OrvPoint c = mVisibleExtent.center();
  // Rotation enters only here: mVisibleExtent stays the unrotated rectangle, and visiblePolygon()
  // gets the turned outline through this transform.
  mMapToPixel.setParameters( mMapUnitsPerPixel, c.x(), c.y(), mSize.width(), mSize.height(), mRotation );
  mValid = true;
}

QPolygonF OrvMapSettings::visiblePolygon() const
{
  const double w = mSize.width(), h = mSize.height();
  QPolygonF poly;
  // The corners go round the output in order, so the polygon is a plain outline and not a crossed
  // one.
  for ( const QPointF &corner : { QPointF( 0, 0 ), QPointF( w, 0 ), QPointF( w, h ), QPointF( 0, h ) } )
    poly << mMapToPixel.toMapPoint( corner.x(), corner.y() ).toQPointF();
  return poly;
}

OrvRectangle OrvMapSettings::renderExtent() const
{
  if ( mRotation == 0 )
    return mVisibleExtent;
  // The upright box around a turned map is larger than the visible extent: a square 100 units wide
  // turned by 45 degrees needs about 141.4.
  return OrvRectangle( visiblePolygon().boundingRect() );
}

OrvRectangle OrvMapSettings::fullExtent() const
{
  OrvRectangle full;
  full.setMinimal();
  bool any = false;
  OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
  for ( const QString &id : mLayers )
  {
    OrvMapLayer *layer = registry->mapLayer( id );
    if ( !layer )
      continue;
    const OrvRectangle layerExtent = layer->extent();
    // Layers without a usable extent are left out, as one infinite value would spoil the union.
    if ( layerExtent.isNull() || !layerExtent.isFinite() )
      continue;
    OrvRectangle ext;
    try
    {
      ext = layerExtentToOutputExtent( layer, layerExtent );
    }
    catch ( const std::exception & )
    {
      // A layer whose extent cannot be transformed is skipped alone; the others still count.
      continue;
    }
    if ( !any )
      full = ext;
    else
      full.combineExtentWith( ext );
    any = true;
  }

  // With no layer extent to show, a 2 by 2 box around the origin gives callers something with an
  // area.
  if ( !any )
    return OrvRectangle( -1, -1, 1, 1 );
  if ( full.width() == 0 || full.height() == 0 )
  {
    // Everything on one point or one line: pad it so that it has an area.
    const double pad = std::max( std::max( std::fabs( full.xMinimum() ), std::fabs( full.yMinimum() ) ) * 1e-8, 1e-8 );
    // The pad follows the size of the coordinates: a point at ( 1000, 500 ) gets 1e-5 on each
    // side, one at the origin 1e-8. That keeps the width far above the relative limit of 1e-12
    // that updateDerived() checks.
    full.set( full.xMinimum() - pad, full.yMinimum() - pad, full.xMaximum() + pad, full.yMaximum() + pad );
  }
  return full;
}

const OrvCoordinateTransform *OrvMapSettings::layerTransform( OrvMapLayer *layer ) const
{
  if ( !layer || !mProjectionsEnabled )
    return nullptr;
  return mDatumTransformStore.transformation( layer->id(), layer->crs() );
}

// Compares the length of the extent's diagonal in map coordinates with its length in layer
// coordinates: a diagonal from ( 0, 0 ) to ( 3, 4 ) is 5 long, and if it maps to 500 the factor is
// 100. It is an average over that diagonal, not a local value. An empty reference extent means the
// layer's own, and 1.0 is returned when there is no layer or no usable length.
double OrvMapSettings::layerToMapUnits( OrvMapLayer *layer, const OrvRectangle &referenceExtent ) const
{
  if ( !layer )
    return 1.0;
  const OrvRectangle extent = referenceExtent.isEmpty() ? layer->extent() : referenceExtent;
  const OrvPoint l1( extent.xMinimum(), extent.yMinimum() );
  const OrvPoint l2( extent.xMaximum(), extent.yMaximum() );
  const double layerDistance = std::hypot( l2.x() - l1.x(), l2.y() - l1.y() );
  if ( layerDistance == 0 || !std::isfinite( layerDistance ) )
    return 1.0;
  const OrvPoint m1 = layerToMapCoordinates( layer, l1 );
  const OrvPoint m2 = layerToMapCoordinates( layer, l2 );
  return std::hypot( m2.x() - m1.x(), m2.y() - m1.y() ) / layerDistance;
}

OrvRectangle OrvMapSettings::layerExtentToOutputExtent( OrvMapLayer *layer, OrvRectangle extent ) const
{
  if ( const OrvCoordinateTransform *ct = layerTransform( layer ) )
    return ct->transformBoundingBox( extent );
  return extent;
}

OrvRectangle OrvMapSettings::outputExtentToLayerExtent( OrvMapLayer *layer, OrvRectangle extent ) const
{
  if ( const OrvCoordinateTransform *ct = layerTransform( layer ) )
    return ct->transformBoundingBox( extent, OrvCoordinateTransform::ReverseTransform );
  return extent;
}

OrvPoint OrvMapSettings::layerToMapCoordinates( OrvMapLayer *layer, OrvPoint point ) const
{
  if ( const OrvCoordinateTransform *ct = layerTransform( layer ) )
    return ct->transform( point );
  return point;
}

OrvRectangle OrvMapSettings::layerToMapCoordinates( OrvMapLayer *layer, OrvRectangle rect ) const
{
  if ( const OrvCoordinateTransform *ct = layerTransform( layer ) )
    return ct->transform( rect );
  return rect;
}

OrvPoint OrvMapSettings::mapToLayerCoordinates( OrvMapLayer *layer, OrvPoint point ) const
{
  if ( const OrvCoordinateTransform *ct = layerTransform( layer ) )
    return ct->transform( point, OrvCoordinateTransform::ReverseTransform );
  return point;
}

OrvRectangle OrvMapSettings::mapToLayerCoordinates( OrvMapLayer *layer, OrvRectangle rect ) const
{
  if ( const OrvCoordinateTransform *ct = layerTransform( layer ) )
    return ct->transform( rect, OrvCoordinateTransform::ReverseTransform );
  return rect;
}

namespace
{
  // Yields the fallback both for a missing element and for text that is not a number.
  double childNumber( const QDomElement &parent, const QString &name, double fallback )
  {
    const QDomElement el = parent.firstChildElement( name );
    if ( el.isNull() )
      return fallback;
    bool ok = false;
    const double v = el.text().trimmed().toDouble( &ok );
    return ok ? v : fallback;
  }

  void appendText( QDomDocument &doc, QDomNode &parent, const QString &name, const QString &text )
  {
    QDomElement el = doc.createElement( name );
    el.appendChild( doc.createTextNode( text ) );
    parent.appendChild( el );
  }
}

void OrvMapSettings::readXML( const QDomNode &node )
{
  const QDomElement root = node.toElement();
  if ( root.isNull() )
    return;

  const QDomElement units = root.firstChildElement( QStringLiteral( "units" ) );
  if ( !units.isNull() )
  {
    bool ok = false;
    const Orvo::UnitType u = OrvUnitTypes::decodeDistanceUnit( units.text().trimmed(), &ok );
    // Set on the calculator directly, because setMapUnits() would derive values from a half-read
    // state.
    if ( ok )
      mScaleCalculator.setMapUnits( u );
  }

  const QDomElement projections = root.firstChildElement( QStringLiteral( "projections" ) );
  // Text other than "1" turns reprojection off, while a missing element leaves the flag as it was.
  if ( !projections.isNull() )
    mProjectionsEnabled = projections.text().trimmed() == QLatin1String( "1" );

  const QDomElement srs = root.firstChildElement( QStringLiteral( "destinationsrs" ) );
  if ( !srs.isNull() )
  {
    OrvCoordinateReferenceSystem crs;
    if ( crs.readXML( srs ) )
    {
      // Not done through setDestinationCrs(), which would replace the units read above with those
      // of the CRS.
      mDestCRS = crs;
      mDatumTransformStore.setDestinationCrs( crs );
    }
  }

  const QDomElement ext = root.firstChildElement( QStringLiteral( "extent" ) );
  if ( !ext.isNull() )
  {
    // The stored extent is already magnified, so it is taken as it is and not passed through
    // setExtent(). Missing edges read as 0.
    mExtent.set( childNumber( ext, QStringLiteral( "xmin" ), 0 ), childNumber( ext, QStringLiteral( "ymin" ), 0 ),
                 childNumber( ext, QStringLiteral( "xmax" ), 0 ), childNumber( ext, QStringLiteral( "ymax" ), 0 ) );
  }

  const double rotation = childNumber( root, QStringLiteral( "rotation" ), 0 );
  mRotation = std::isfinite( rotation ) ? rotation : 0;

  mDatumTransformStore.readXML( node );
  updateDerived();
}

// Stores mExtent and not the widened mVisibleExtent, so a reader with another output size fits the
// extent afresh. Output size, dpi, magnification, layers and flags are not written here and must
// be set separately.
void OrvMapSettings::writeXML( QDomNode &node, QDomDocument &doc ) const
{
  appendText( doc, node, QStringLiteral( "units" ), OrvUnitTypes::encodeUnit( mapUnits() ) );

  QDomElement ext = doc.createElement( QStringLiteral( "extent" ) );
  appendText( doc, ext, QStringLiteral( "xmin" ), orvDoubleToString( mExtent.xMinimum() ) );
  appendText( doc, ext, QStringLiteral( "ymin" ), orvDoubleToString( mExtent.yMinimum() ) );
  appendText( doc, ext, QStringLiteral( "xmax" ), orvDoubleToString( mExtent.xMaximum() ) );
  appendText( doc, ext, QStringLiteral( "ymax" ), orvDoubleToString( mExtent.yMaximum() ) );
  node.appendChild( ext );

  appendText( doc, node, QStringLiteral( "rotation" ), orvDoubleToString( mRotation ) );
  appendText( doc, node, QStringLiteral( "projections" ), mProjectionsEnabled ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );

  QDomElement srs = doc.createElement( QStringLiteral( "destinationsrs" ) );
  mDestCRS.writeXML( srs, doc );
  node.appendChild( srs );

  mDatumTransformStore.writeXML( node, doc );
}
