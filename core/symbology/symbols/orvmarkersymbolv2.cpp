// The marker, line and fill symbols.
#include "symbology/symbols/orvsymbolv2.h"

#include "expressions/orvdatadefined.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbollayers/orvfillsymbollayerv2.h"
#include "symbology/symbollayers/orvlinesymbollayerv2.h"
#include "rendering/orvpainteffect.h"
#include "rendering/orvpainteffectregistry.h"
#include "symbology/symbollayers/orvsimplefillsymbollayerv2.h"
#include "symbology/symbollayers/orvsimplelinesymbollayerv2.h"
#include "symbology/symbollayers/orvsimplemarkersymbollayerv2.h"
#include "symbology/symbollayers/orvsymbollayerv2.h"
#include "symbology/symbollayers/orvsymbollayerv2registry.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <QPainter>
#include <cmath>
#include <typeinfo>

namespace
{
  // Makes a symbol of a single layer that the registry builds from the properties. The result is
  // null when the registry makes no layer of that name or one of another type, so callers of the
  // createSimple() methods must check for it.
  template<class Symbol>
  Symbol *createSimpleSymbol( const QString &layerName, OrvSymbolV2::SymbolType type, const OrvStringMap &properties )
  {
    OrvSymbolLayerV2 *layer = OrvSymbolLayerV2Registry::instance()->createSymbolLayer( layerName, properties );
    if ( !layer )
      return nullptr;
    // The type is checked while the layer still belongs to this function, which therefore has to
    // delete a layer it turns down.
    if ( layer->type() != type )
    {
      delete layer;
      return nullptr;
    }
    return new Symbol( OrvSymbolLayerV2List() << layer );
  }

  // Layers of this library known to put back what they change of the
  // painter (a Python subclass may not: it is a type of its own).
  bool keepsPainterState( const OrvSymbolLayerV2 *layer )
  {
    // typeid compares the exact class, where dynamic_cast would also accept a subclass that may
    // leave the painter changed.
    return typeid( *layer ) == typeid( OrvSimpleFillSymbolLayerV2 ) || typeid( *layer ) == typeid( OrvSimpleLineSymbolLayerV2 )
           || typeid( *layer ) == typeid( OrvSimpleMarkerSymbolLayerV2 );
  }

  // Draws with every layer (or the one asked for), each in its own painter
  // state and through the layer's paint effect when it has an active one.
  template<typename F>
  void forLayers( const OrvSymbolLayerV2List &layers, int only, OrvRenderContext &context, F draw )
  {
    // The index is needed to compare with only: a negative value draws the whole list, bottom
    // layer first, and an index past the end draws nothing.
    for ( int i = 0; i < layers.size(); ++i )
    {
      if ( only >= 0 && i != only )
        continue;
      OrvSymbolLayerV2 *layer = layers.at( i );
      // An effect works on the painter, so without one in the context the layer is drawn directly.
      OrvPaintEffect *effect = context.painter() ? layer->paintEffect() : nullptr;
      const bool trusted = keepsPainterState( layer );
      // A pen and brush left on the painter go back before anything else
      // draws, saves or swaps the painter.
      OrvDeferredPainterState &deferred = context.deferredPainterState();
      if ( !trusted || effect )
        deferred.restore();
      const bool throughEffect = effect && effect->enabled();
      // The effect begins before the save below, and the painter is read from the context again
      // there, so that save and restore act on the same painter, inside the effect's begin and
      // end.
      if ( throughEffect )
        effect->begin( context );
      const bool save = context.painter() && !trusted;
      if ( save )
        context.painter()->save();
      draw( layer );
      if ( save )
      {
        // The pen and brush deferred during the draw go back before the painter's state is popped;
        // after restore() they would be applied on top of the outer state.
        deferred.restore();
        context.painter()->restore();
      }
      if ( throughEffect )
      {
        // The same must happen before the effect ends, while the painter the layer drew on is
        // still the context's. This also covers layers for which no state was saved.
        deferred.restore();
        effect->end( context );
      }
    }
  }
}

// ---- OrvMarkerSymbolV2

OrvMarkerSymbolV2 *OrvMarkerSymbolV2::createSimple( const OrvStringMap &properties )
{
  return createSimpleSymbol<OrvMarkerSymbolV2>( QStringLiteral( "SimpleMarker" ), Marker, properties );
}

OrvMarkerSymbolV2::OrvMarkerSymbolV2( const OrvSymbolLayerV2List &layers )
  : OrvSymbolV2( Marker, layers )
{
}

// The first marker layer speaks for the whole symbol; 0 when there is none.
double OrvMarkerSymbolV2::angle() const
{
  for ( OrvSymbolLayerV2 *layer : mLayers )
    if ( OrvMarkerSymbolLayerV2 *m = dynamic_cast<OrvMarkerSymbolLayerV2 *>( layer ) )
      return m->angle();
  return 0;
}

// Turns all marker layers by the same amount, so they keep their angles to each other. Layers at
// 10 and 40 set to 30 get a delta of 20 and end at 30 and 60. The delta is taken before the loop,
// because angle() reads a layer that the loop changes.
void OrvMarkerSymbolV2::setAngle( double angle )
{
  const double delta = angle - this->angle();
  for ( OrvSymbolLayerV2 *layer : qAsConst( mLayers ) )
    if ( OrvMarkerSymbolLayerV2 *m = dynamic_cast<OrvMarkerSymbolLayerV2 *>( layer ) )
      m->setAngle( m->angle() + delta );
}

// Unlike setAngle(), this gives each marker layer the same value, with no regard to differences
// between them.
void OrvMarkerSymbolV2::setLineAngle( double lineAngle )
{
  for ( OrvSymbolLayerV2 *layer : qAsConst( mLayers ) )
    if ( OrvMarkerSymbolLayerV2 *m = dynamic_cast<OrvMarkerSymbolLayerV2 *>( layer ) )
      m->setLineAngle( lineAngle );
}

// The size of the symbol is that of its largest marker layer, 0 when it has none.
double OrvMarkerSymbolV2::size() const
{
  double max = 0;
  for ( OrvSymbolLayerV2 *layer : mLayers )
    if ( OrvMarkerSymbolLayerV2 *m = dynamic_cast<OrvMarkerSymbolLayerV2 *>( layer ) )
      max = std::max( max, m->size() );
  return max;
}

// Scales the layers so that the largest gets size s. Sizes 4 and 2 set to 6 give a factor of 1.5,
// so 6 and 3, and offsets grow by 1.5 too. A layer whose size is 0 has no proportion to keep and
// gets s itself, its offset unchanged.
void OrvMarkerSymbolV2::setSize( double s )
{
  // Read once before the loop: size() would change as soon as the largest layer is resized, and
  // later layers would get a wrong factor.
  const double old = size();
  for ( OrvSymbolLayerV2 *layer : qAsConst( mLayers ) )
  {
    OrvMarkerSymbolLayerV2 *m = dynamic_cast<OrvMarkerSymbolLayerV2 *>( layer );
    if ( !m )
      continue;
    // Layers keep their proportions (and their offsets with them).
    if ( old > 0 && m->size() > 0 )
    {
      const double f = s / old;
      m->setSize( m->size() * f );
      m->setOffset( m->offset() * f );
    }
    else
      m->setSize( s );
  }
}

void OrvMarkerSymbolV2::setSizeUnit( OutputUnit unit )
{
  for ( OrvSymbolLayerV2 *layer : qAsConst( mLayers ) )
    if ( OrvMarkerSymbolLayerV2 *m = dynamic_cast<OrvMarkerSymbolLayerV2 *>( layer ) )
      m->setSizeUnit( unit );
}

// The unit shared by the marker layers, Mixed as soon as one differs from those before it, and MM
// when there is no marker layer.
OrvSymbolV2::OutputUnit OrvMarkerSymbolV2::sizeUnit() const
{
  bool first = true;
  OutputUnit unit = MM;
  for ( OrvSymbolLayerV2 *layer : mLayers )
    if ( OrvMarkerSymbolLayerV2 *m = dynamic_cast<OrvMarkerSymbolLayerV2 *>( layer ) )
    {
      if ( first )
        unit = m->sizeUnit();
      else if ( m->sizeUnit() != unit )
        return Mixed;
      first = false;
    }
  return unit;
}

void OrvMarkerSymbolV2::setSizeMapUnitScale( const OrvMapUnitScale &scale )
{
  for ( OrvSymbolLayerV2 *layer : qAsConst( mLayers ) )
    if ( OrvMarkerSymbolLayerV2 *m = dynamic_cast<OrvMarkerSymbolLayerV2 *>( layer ) )
      m->setSizeMapUnitScale( scale );
}

// The setter writes to all marker layers, so reading the first is enough after it; layers set one
// by one may differ from this answer.
OrvMapUnitScale OrvMarkerSymbolV2::sizeMapUnitScale() const
{
  for ( OrvSymbolLayerV2 *layer : mLayers )
    if ( OrvMarkerSymbolLayerV2 *m = dynamic_cast<OrvMarkerSymbolLayerV2 *>( layer ) )
      return m->sizeMapUnitScale();
  return OrvMapUnitScale();
}

void OrvMarkerSymbolV2::setScaleMethod( ScaleMethod scaleMethod )
{
  for ( OrvSymbolLayerV2 *layer : qAsConst( mLayers ) )
    if ( OrvMarkerSymbolLayerV2 *m = dynamic_cast<OrvMarkerSymbolLayerV2 *>( layer ) )
      m->setScaleMethod( scaleMethod );
}

// Answers from the first marker layer, with ScaleDiameter as the fallback for a symbol without
// one.
OrvSymbolV2::ScaleMethod OrvMarkerSymbolV2::scaleMethod()
{
  for ( OrvSymbolLayerV2 *layer : mLayers )
    if ( OrvMarkerSymbolLayerV2 *m = dynamic_cast<OrvMarkerSymbolLayerV2 *>( layer ) )
      return m->scaleMethod();
  return ScaleDiameter;
}

namespace
{
  // Gives each marker layer its own copy of dd. A dd that holds only default values means no
  // property, so it removes the one set under that name instead of storing an empty one.
  void setLayersProperty( const OrvSymbolLayerV2List &layers, const QString &name, const OrvDataDefined &dd )
  {
    for ( OrvSymbolLayerV2 *layer : layers )
    {
      if ( layer->type() != OrvSymbolV2::Marker )
        continue;
      if ( dd.hasDefaultValues() )
        layer->removeDataDefinedProperty( name );
      else
        layer->setDataDefinedProperty( name, new OrvDataDefined( dd ) );
    }
  }

  // The first marker layer sets the value the others are compared with. Whether both are null is
  // compared before their contents, so a null pointer is not dereferenced: a property set on one
  // of two layers counts as a difference.
  OrvDataDefined layersProperty( const OrvSymbolLayerV2List &layers, const QString &name )
  {
    // The layers' common property; none when they differ.
    const OrvDataDefined *common = nullptr;
    bool first = true;
    for ( OrvSymbolLayerV2 *layer : layers )
    {
      if ( layer->type() != OrvSymbolV2::Marker )
        continue;
      const OrvDataDefined *dd = layer->getDataDefinedProperty( name );
      if ( first )
        common = dd;
      else if ( ( common == nullptr ) != ( dd == nullptr ) || ( common && *common != *dd ) )
        return OrvDataDefined();
      first = false;
    }
    return common ? *common : OrvDataDefined();
  }
}

// The setter and getter of a pair must use the same property name, which is also the key under
// which the layers hold it.
void OrvMarkerSymbolV2::setDataDefinedAngle( const OrvDataDefined &dd ) { setLayersProperty( mLayers, QStringLiteral( "angle" ), dd ); }
OrvDataDefined OrvMarkerSymbolV2::dataDefinedAngle() const { return layersProperty( mLayers, QStringLiteral( "angle" ) ); }
void OrvMarkerSymbolV2::setDataDefinedSize( const OrvDataDefined &dd ) { setLayersProperty( mLayers, QStringLiteral( "size" ), dd ); }
OrvDataDefined OrvMarkerSymbolV2::dataDefinedSize() const { return layersProperty( mLayers, QStringLiteral( "size" ) ); }

// Draws the marker layers at point, or just the one with index layer when that is not negative.
// All of them share one symbol context, made anew for this call from the symbol's alpha, render
// hints and feature.
void OrvMarkerSymbolV2::renderPoint( QPointF point, const OrvFeature *f, OrvRenderContext &context, int layer, bool selected )
{
  OrvSymbolV2RenderContext symbolContext( context, renderingOutputUnit( context ), mAlpha, selected, mRenderHints, f, nullptr, renderingMapUnitScale( context ) );
  // The context made above knows nothing of the geometry part being drawn, so the numbers are
  // copied from the symbol's own render context when there is one.
  if ( mSymbolRenderContext )
  {
    symbolContext.setGeometryPartCount( mSymbolRenderContext->geometryPartCount() );
    symbolContext.setGeometryPartNum( mSymbolRenderContext->geometryPartNum() );
  }
  // A layer that is no marker layer cannot draw at a point by itself and goes through
  // renderUsingLayer().
  forLayers( mLayers, layer, context, [&]( OrvSymbolLayerV2 *l ) {
    if ( OrvMarkerSymbolLayerV2 *m = dynamic_cast<OrvMarkerSymbolLayerV2 *>( l ) )
      m->renderPoint( point, symbolContext );
    else
      renderUsingLayer( l, symbolContext );
  } );

  // The symbol's bounds, outlined over it when the map asks for them.
  QPainter *painter = context.painter();
  // When a caller draws the layers one at a time, the outline waits for the last: with three
  // layers, only the calls for index 2 or a negative index draw it. It still encloses all marker
  // layers, not just the one drawn.
  if ( painter && context.testFlag( OrvRenderContext::DrawSymbolBounds ) && ( layer < 0 || layer == mLayers.size() - 1 ) )
  {
    QRectF bound;
    for ( OrvSymbolLayerV2 *l : qAsConst( mLayers ) )
      if ( OrvMarkerSymbolLayerV2 *m = dynamic_cast<OrvMarkerSymbolLayerV2 *>( l ) )
      {
        const QRectF b = m->bounds( point, symbolContext );
        bound = bound.isNull() ? b : bound.united( b );
      }
    if ( !bound.isNull() )
    {
      painter->save();
      painter->setBrush( Qt::NoBrush );
      // A pen of width 0 is cosmetic in Qt: one pixel wide whatever the painter's scale.
      painter->setPen( QPen( QColor( 255, 0, 0 ), 0 ) );
      painter->drawRect( bound );
      painter->restore();
    }
  }
}

// Unites the bounds of the marker layers without drawing. It measures the unselected symbol in its
// own output unit and map unit scale, where renderPoint() asks for the rendering ones. The
// rectangle is null when there is no marker layer.
QRectF OrvMarkerSymbolV2::bounds( QPointF point, OrvRenderContext &context, const OrvFeature &feature ) const
{
  OrvSymbolV2RenderContext symbolContext( context, outputUnit(), mAlpha, false, mRenderHints, &feature, nullptr, mapUnitScale() );
  QRectF bound;
  for ( OrvSymbolLayerV2 *layer : mLayers )
    if ( OrvMarkerSymbolLayerV2 *m = dynamic_cast<OrvMarkerSymbolLayerV2 *>( layer ) )
    {
      const QRectF b = m->bounds( point, symbolContext );
      bound = bound.isNull() ? b : bound.united( b );
    }
  return bound;
}

// The copy gets clones of the layers, so changing it leaves this symbol's layers alone. The
// constructor takes layers only, hence the separate step for the other settings. The caller owns
// the result.
OrvMarkerSymbolV2 *OrvMarkerSymbolV2::clone() const
{
  OrvMarkerSymbolV2 *s = new OrvMarkerSymbolV2( cloneLayers() );
  copyCommonSettings( s );
  return s;
}

// ---- OrvLineSymbolV2

OrvLineSymbolV2 *OrvLineSymbolV2::createSimple( const OrvStringMap &properties )
{
  return createSimpleSymbol<OrvLineSymbolV2>( QStringLiteral( "SimpleLine" ), Line, properties );
}

OrvLineSymbolV2::OrvLineSymbolV2( const OrvSymbolLayerV2List &layers )
  : OrvSymbolV2( Line, layers )
{
}

// Keeps the proportions between line layers, as setSize() does for markers: widths 4 and 1 set to
// 2 become 2 and 0.5. Layers of width 0 get w itself. The old width is read before the loop
// changes it.
void OrvLineSymbolV2::setWidth( double w )
{
  const double old = width();
  for ( OrvSymbolLayerV2 *layer : qAsConst( mLayers ) )
    if ( OrvLineSymbolLayerV2 *l = dynamic_cast<OrvLineSymbolLayerV2 *>( layer ) )
      l->setWidth( old > 0 && l->width() > 0 ? l->width() * w / old : w );
}

// The widest line layer gives the width of the symbol, 0 when it has none.
double OrvLineSymbolV2::width() const
{
  double max = 0;
  for ( OrvSymbolLayerV2 *layer : mLayers )
    if ( OrvLineSymbolLayerV2 *l = dynamic_cast<OrvLineSymbolLayerV2 *>( layer ) )
      max = std::max( max, l->width() );
  return max;
}

// Only layers of type Line are touched, each with its own copy; default values remove the
// property, as for markers.
void OrvLineSymbolV2::setDataDefinedWidth( const OrvDataDefined &dd )
{
  for ( OrvSymbolLayerV2 *layer : qAsConst( mLayers ) )
    if ( layer->type() == Line )
    {
      if ( dd.hasDefaultValues() )
        layer->removeDataDefinedProperty( QStringLiteral( "width" ) );
      else
        layer->setDataDefinedProperty( QStringLiteral( "width" ), new OrvDataDefined( dd ) );
    }
}

// The first layer that has a width property answers for the symbol, whatever the others hold; a
// default OrvDataDefined when none has one.
OrvDataDefined OrvLineSymbolV2::dataDefinedWidth() const
{
  for ( OrvSymbolLayerV2 *layer : mLayers )
    if ( const OrvDataDefined *dd = layer->getDataDefinedProperty( QStringLiteral( "width" ) ) )
      return *dd;
  return OrvDataDefined();
}

// Line layers draw the points themselves; layers of other kinds go through renderUsingLayer(),
// under the same symbol context.
void OrvLineSymbolV2::renderPolyline( const QPolygonF &points, const OrvFeature *f, OrvRenderContext &context, int layer, bool selected )
{
  OrvSymbolV2RenderContext symbolContext( context, renderingOutputUnit( context ), mAlpha, selected, mRenderHints, f, nullptr, renderingMapUnitScale( context ) );
  forLayers( mLayers, layer, context, [&]( OrvSymbolLayerV2 *l ) {
    if ( OrvLineSymbolLayerV2 *ll = dynamic_cast<OrvLineSymbolLayerV2 *>( l ) )
      ll->renderPolyline( points, symbolContext );
    else
      renderUsingLayer( l, symbolContext );
  } );
}

OrvLineSymbolV2 *OrvLineSymbolV2::clone() const
{
  OrvLineSymbolV2 *s = new OrvLineSymbolV2( cloneLayers() );
  copyCommonSettings( s );
  return s;
}

// ---- OrvFillSymbolV2

OrvFillSymbolV2 *OrvFillSymbolV2::createSimple( const OrvStringMap &properties )
{
  return createSimpleSymbol<OrvFillSymbolV2>( QStringLiteral( "SimpleFill" ), Fill, properties );
}

OrvFillSymbolV2::OrvFillSymbolV2( const OrvSymbolLayerV2List &layers )
  : OrvSymbolV2( Fill, layers )
{
}

// Sets the angle itself on each fill layer, not a difference as the marker symbol does, so layers
// with different angles end up alike.
void OrvFillSymbolV2::setAngle( double angle )
{
  for ( OrvSymbolLayerV2 *layer : qAsConst( mLayers ) )
    if ( OrvFillSymbolLayerV2 *f = dynamic_cast<OrvFillSymbolLayerV2 *>( layer ) )
      f->setAngle( angle );
}

// A fill symbol may hold line layers as well as fill layers: fill layers draw the polygon, line
// layers its outline and rings, and other layers go through renderUsingLayer().
void OrvFillSymbolV2::renderPolygon( const QPolygonF &points, QList<QPolygonF> *rings, const OrvFeature *f, OrvRenderContext &context, int layer, bool selected )
{
  OrvSymbolV2RenderContext symbolContext( context, renderingOutputUnit( context ), mAlpha, selected, mRenderHints, f, nullptr, renderingMapUnitScale( context ) );
  forLayers( mLayers, layer, context, [&]( OrvSymbolLayerV2 *l ) {
    // The exact type test lets the simple fill skip the costlier dynamic_cast. Its subclasses fail
    // the test but are still found by the cast. For line layers, type() is asked first for the
    // same reason.
    if ( OrvFillSymbolLayerV2 *fl = typeid( *l ) == typeid( OrvSimpleFillSymbolLayerV2 ) ? static_cast<OrvSimpleFillSymbolLayerV2 *>( l )
                                                                                       : dynamic_cast<OrvFillSymbolLayerV2 *>( l ) )
      fl->renderPolygon( points, rings, symbolContext );
    else if ( OrvLineSymbolLayerV2 *ll = l->type() == Line ? dynamic_cast<OrvLineSymbolLayerV2 *>( l ) : nullptr )
      ll->renderPolygonOutline( points, rings, symbolContext );
    else
      renderUsingLayer( l, symbolContext );
  } );
}

OrvFillSymbolV2 *OrvFillSymbolV2::clone() const
{
  OrvFillSymbolV2 *s = new OrvFillSymbolV2( cloneLayers() );
  copyCommonSettings( s );
  return s;
}
