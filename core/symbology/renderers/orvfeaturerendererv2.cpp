/*
 * Implements the behaviour that feature renderers share: symbol lookup defaults, drawing, legends,
 * XML and SLD reading and writing, and copying of common settings. Drawing goes from
 * renderFeature() through the virtual symbolForFeature() to the symbol itself, so overriding that
 * lookup also changes the default willRenderFeature() and symbolsForFeature(). Overloads without a
 * render context create a temporary one and forward to the overload that takes it. load(),
 * saveRendererData() and copyRendererData() handle largely the same set of settings and have to be
 * kept in step. The paint effect is an owned raw pointer, replaced, given away or cloned through
 * the methods near the top.
 */
#include "symbology/renderers/orvfeaturerendererv2.h"

#include <cmath>

#include <QPainter>

#include "expressions/orvdatadefined.h"
#include "expressions/orvexpression.h"
#include "feature/orvfeature.h"
#include "runtime/orvguiapplication.h"
#include "rendering/orvpainteffect.h"
#include "rendering/orvpainteffectregistry.h"
#include "types/orvrectangle.h"
#include "rendering/orvrendercontext.h"
#include "symbology/renderers/orvrendererv2registry.h"
#include "symbology/renderers/orvrulebasedrendererv2.h"
#include "symbology/renderers/orvsinglesymbolrendererv2.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "vector/orvvectorlayer.h"
#include "runtime/orvobjectwatch.h"

OrvFeatureRendererV2::OrvFeatureRendererV2( const QString &type )
  : mType( type )
{
}

// Deletes the effect still held; after takePaintEffect() the pointer is null and delete does
// nothing.
OrvFeatureRendererV2::~OrvFeatureRendererV2()
{
  OrvObjectWatch::destroyed( this );
  delete mPaintEffect;
}

void OrvFeatureRendererV2::setPaintEffect( OrvPaintEffect *effect )
{
  // Setting the effect already held would otherwise delete it and store its dangling address.
  if ( effect == mPaintEffect )
    return;
  delete mPaintEffect;
  mPaintEffect = effect;
}

OrvPaintEffect *OrvFeatureRendererV2::takePaintEffect()
{
  OrvPaintEffect *effect = mPaintEffect;
  // Clearing the member is what transfers ownership: neither the destructor nor a later
  // setPaintEffect() can then delete the effect the caller now holds.
  mPaintEffect = nullptr;
  return effect;
}

void OrvFeatureRendererV2::copyPaintEffect( OrvFeatureRendererV2 *destRenderer ) const
{
  // Copying onto itself would swap the effect for a clone and invalidate pointers handed out by
  // paintEffect().
  if ( !destRenderer || destRenderer == this )
    return;
  // Null is passed on as well, so an effect the destination already had is removed when this
  // renderer has none.
  destRenderer->setPaintEffect( mPaintEffect ? mPaintEffect->clone() : nullptr );
}

OrvFeatureRendererV2 *OrvFeatureRendererV2::defaultRenderer( Orvo::GeometryType geomType )
{
  OrvSymbolV2 *symbol = OrvSymbolV2::defaultSymbol( geomType );
  if ( !symbol )
    return nullptr;
  return new OrvSingleSymbolRendererV2( symbol );
}

OrvSymbolV2 *OrvFeatureRendererV2::symbolForFeature( OrvFeature &feature )
{
  OrvRenderContext context;
  return symbolForFeature( feature, context );
}

// The base finds no symbol. A subclass that leaves this as it is gets false from the default
// renderFeature() and willRenderFeature(), and empty symbol lists.
OrvSymbolV2 *OrvFeatureRendererV2::symbolForFeature( OrvFeature &, OrvRenderContext & )
{
  return nullptr;
}

OrvSymbolV2 *OrvFeatureRendererV2::originalSymbolForFeature( OrvFeature &feature )
{
  OrvRenderContext context;
  return originalSymbolForFeature( feature, context );
}

// Suits renderers that hand out their symbols unchanged; one that alters a symbol for a feature
// has to override this to return the unaltered one.
OrvSymbolV2 *OrvFeatureRendererV2::originalSymbolForFeature( OrvFeature &feature, OrvRenderContext &context )
{
  return symbolForFeature( feature, context );
}

QSet<QString> OrvFeatureRendererV2::legendKeysForFeature( OrvFeature &, OrvRenderContext & )
{
  return QSet<QString>();
}

void OrvFeatureRendererV2::startRender( OrvRenderContext &context, const OrvVectorLayer *vlayer )
{
  // A null layer is accepted and starts the render with an empty field list.
  startRender( context, vlayer ? vlayer->fields() : OrvFields() );
}

OrvExpression OrvFeatureRendererV2::requestFilter( const OrvFields &fields )
{
  // Goes through the virtual filter(), so a subclass that overrides just the text also changes the
  // request.
  return requestFilterFromText( filter( fields ) );
}

OrvExpression OrvFeatureRendererV2::requestFilterFromText( const QString &text )
{
  // The comparison is exact: "TRUE" yields an expression without a root, whereas "true" or " TRUE"
  // is handed to the parser like other text.
  if ( text.isEmpty() || text == QLatin1String( "TRUE" ) )
    return OrvExpression();
  return OrvExpression( text );
}

bool OrvFeatureRendererV2::filterNeedsGeometry() const
{
  return false;
}

bool OrvFeatureRendererV2::renderFeature( OrvFeature &feature, OrvRenderContext &context, int layer, bool selected, bool drawVertexMarker )
{
  // At most one symbol is drawn per feature here, so a renderer that draws several has to override
  // this method. The result tells that a symbol was found, not what the symbol then drew.
  OrvSymbolV2 *symbol = symbolForFeature( feature, context );
  if ( !symbol )
    return false;
  renderFeatureWithSymbol( feature, symbol, context, layer, selected, drawVertexMarker );
  return true;
}

void OrvFeatureRendererV2::renderFeatureWithSymbol( OrvFeature &feature, OrvSymbolV2 *symbol, OrvRenderContext &context, int layer, bool selected, bool drawVertexMarker )
{
  if ( !symbol )
    return;
  // The marker type and size come from setVertexMarkerAppearance(), so that has to be called
  // before drawing to affect these features.
  symbol->renderFeature( feature, context, layer, selected, drawVertexMarker, mCurrentVertexMarkerType, mCurrentVertexMarkerSize );
}

QString OrvFeatureRendererV2::dump() const
{
  return QStringLiteral( "UNKNOWN RENDERER\n" );
}

OrvSymbolV2List OrvFeatureRendererV2::symbols()
{
  OrvRenderContext context;
  return symbols( context );
}

OrvSymbolV2List OrvFeatureRendererV2::symbols( OrvRenderContext & )
{
  return OrvSymbolV2List();
}

OrvFeatureRendererV2 *OrvFeatureRendererV2::load( QDomElement &element )
{
  if ( element.isNull() )
    return nullptr;
  const QString rendererType = element.attribute( QStringLiteral( "type" ) );
  // The saved type selects the factory. An unregistered type ends the load with null, before any
  // setting is read.
  OrvRendererV2AbstractMetadata *m = OrvRendererV2Registry::instance()->rendererMetadata( rendererType );
  if ( !m )
    return nullptr;
  OrvFeatureRendererV2 *r = m->createRenderer( element );
  if ( r )
  {
    // The flags are saved as "1" or "0". A missing attribute counts as "0", and toInt() gives 0
    // for text that is not a number, so "true" would read as off.
    r->setUsingSymbolLevels( element.attribute( QStringLiteral( "symbollevels" ), QStringLiteral( "0" ) ).toInt() );
    r->setForceRasterRender( element.attribute( QStringLiteral( "forceraster" ), QStringLiteral( "0" ) ).toInt() );
    r->setOrderByEnabled( element.attribute( QStringLiteral( "enableorderby" ), QStringLiteral( "0" ) ).toInt() );
    const QDomElement orderBy = element.firstChildElement( QStringLiteral( "orderby" ) );
    // Without an "orderby" child the order that createRenderer() left in place is kept, not
    // cleared.
    if ( !orderBy.isNull() )
    {
      OrvFeatureRequest::OrderBy order;
      order.load( orderBy );
      r->setOrderBy( order );
    }
    // This runs whether or not an "effect" child exists, and what the registry returns replaces
    // any effect that createRenderer() had set. The renderer owns the result.
    r->setPaintEffect( OrvPaintEffectRegistry::instance()->createEffect( element.firstChildElement( QStringLiteral( "effect" ) ) ) );
  }
  return r;
}

// The attribute and element names must match those that load() looks for, and "type" must be the
// name the renderer is registered under, or the saved element cannot be loaded again.
void OrvFeatureRendererV2::saveRendererData( QDomDocument &doc, QDomElement &element ) const
{
  element.setAttribute( QStringLiteral( "type" ), mType );
  element.setAttribute( QStringLiteral( "symbollevels" ), mUsingSymbolLevels ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  element.setAttribute( QStringLiteral( "forceraster" ), mForceRaster ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  element.setAttribute( QStringLiteral( "enableorderby" ), mOrderByEnabled ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  // An empty order writes no element, which load() accepts as absent. The enabled flag above is
  // written regardless of the order.
  if ( !mOrderBy.isEmpty() )
  {
    QDomElement orderBy = doc.createElement( QStringLiteral( "orderby" ) );
    mOrderBy.save( orderBy );
    element.appendChild( orderBy );
  }
  if ( mPaintEffect )
    mPaintEffect->saveProperties( doc, element );
}

// The base writes just the shared settings, so a subclass with data of its own has to add it. The
// element is created by the document but not inserted into it; that is left to the caller.
QDomElement OrvFeatureRendererV2::save( QDomDocument &doc )
{
  QDomElement element = doc.createElement( QStringLiteral( "renderer-v2" ) );
  saveRendererData( doc, element );
  return element;
}

// The layer name is written twice, as the name of the layer and as the name of its style. The
// remaining steps run through the overload with a style name to the one with properties, which
// calls toSld().
QDomElement OrvFeatureRendererV2::writeSld( QDomDocument &doc, const OrvVectorLayer &layer ) const
{
  QDomElement namedLayer = doc.createElement( QStringLiteral( "NamedLayer" ) );
  QDomElement name = doc.createElement( QStringLiteral( "se:Name" ) );
  name.appendChild( doc.createTextNode( layer.name() ) );
  namedLayer.appendChild( name );
  namedLayer.appendChild( writeSld( doc, layer.name() ) );
  return namedLayer;
}

QDomElement OrvFeatureRendererV2::writeSld( QDomDocument &doc, const QString &styleName ) const
{
  return writeSld( doc, styleName, OrvStringMap() );
}

QDomElement OrvFeatureRendererV2::writeSld( QDomDocument &doc, const QString &styleName, const OrvStringMap &props ) const
{
  QDomElement userStyle = doc.createElement( QStringLiteral( "UserStyle" ) );
  QDomElement name = doc.createElement( QStringLiteral( "se:Name" ) );
  name.appendChild( doc.createTextNode( styleName ) );
  userStyle.appendChild( name );
  QDomElement fts = doc.createElement( QStringLiteral( "se:FeatureTypeStyle" ) );
  // The virtual call is where a subclass contributes its rules; the elements around them are the
  // same for all renderers that keep this method.
  toSld( doc, fts, props );
  userStyle.appendChild( fts );
  return userStyle;
}

void OrvFeatureRendererV2::toSld( QDomDocument &doc, QDomElement &element ) const
{
  toSld( doc, element, OrvStringMap() );
}

void OrvFeatureRendererV2::toSld( QDomDocument &doc, QDomElement &element, const OrvStringMap & ) const
{
  element.appendChild( doc.createComment( QStringLiteral( "FeatureRendererV2 %1 not implemented yet" ).arg( type() ) ) );
}

// Finds a direct child whatever its namespace prefix. Qt leaves localName() empty for elements
// parsed without namespace processing; then the part of the tag after the last colon is used, so
// "se:UserStyle" and "UserStyle" both match "UserStyle". A null element means no match.
static QDomElement firstChildNamed( const QDomElement &parent, const QString &localName )
{
  for ( QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
  {
    const QString tag = e.localName().isEmpty() ? e.tagName().section( ':', -1 ) : e.localName();
    if ( tag == localName )
      return e;
  }
  return QDomElement();
}

OrvFeatureRendererV2 *OrvFeatureRendererV2::loadSld( const QDomNode &node, Orvo::GeometryType geomType, QString &errorMessage )
{
  const QDomElement element = node.toElement();
  if ( element.isNull() )
  {
    errorMessage = QStringLiteral( "Invalid node: the node is not an element" );
    return nullptr;
  }
  // Direct children alone are searched, so the node passed in has to be the parent of UserStyle,
  // as the NamedLayer element made by writeSld() is.
  QDomElement userStyle = firstChildNamed( element, QStringLiteral( "UserStyle" ) );
  if ( userStyle.isNull() )
  {
    errorMessage = QStringLiteral( "Info: UserStyle element not found." );
    return nullptr;
  }
  // Further FeatureTypeStyle elements after the first are ignored.
  QDomElement fts = firstChildNamed( userStyle, QStringLiteral( "FeatureTypeStyle" ) );
  if ( fts.isNull() )
  {
    errorMessage = QStringLiteral( "No FeatureTypeStyle element found" );
    return nullptr;
  }
  // One rule without filter or scale range is a single symbol; anything else a tree of rules.
  int rules = 0;
  // Cleared by any rule with a filter or scale limit. One rule with a MaxScaleDenominator ends
  // with rules = 1 and plain = false and becomes rule based; so do two unfiltered rules, with
  // rules = 2 and plain = true.
  bool plain = true;
  for ( QDomElement rule = fts.firstChildElement(); !rule.isNull(); rule = rule.nextSiblingElement() )
  {
    const QString tag = rule.tagName().section( ':', -1 );
    if ( tag != QLatin1String( "Rule" ) )
      continue;
    ++rules;
    for ( QDomElement child = rule.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
    {
      const QString childTag = child.tagName().section( ':', -1 );
      if ( childTag == QLatin1String( "Filter" ) || childTag == QLatin1String( "ElseFilter" )
           || childTag == QLatin1String( "MinScaleDenominator" ) || childTag == QLatin1String( "MaxScaleDenominator" ) )
        plain = false;
    }
  }
  // Checked before building, so that a style without rules gets its own message instead of the
  // general one below.
  if ( rules == 0 )
  {
    errorMessage = QStringLiteral( "No Rule element found" );
    return nullptr;
  }
  OrvFeatureRendererV2 *r = nullptr;
  if ( rules == 1 && plain )
    r = OrvSingleSymbolRendererV2::createFromSld( fts, geomType );
  // Also reached when the single symbol attempt returned null, giving the rule based reader a
  // second try at the same element.
  if ( !r )
    r = OrvRuleBasedRendererV2::createFromSld( fts, geomType );
  // The message is written on failure alone. Callers have to test the returned pointer, since on
  // success errorMessage keeps its earlier content.
  if ( !r )
    errorMessage = QStringLiteral( "No renderer could be made from the SLD: no rule has a symbol" );
  return r;
}

OrvLegendSymbologyList OrvFeatureRendererV2::legendSymbologyItems( QSize iconSize )
{
  // QPixmap needs a running GUI application, so this call has to come before the first pixmap is
  // made.
  OrvGuiApplication::require( "Legend pixmaps" );
  OrvLegendSymbologyList list;
  const OrvLegendSymbolListV2 items = legendSymbolItemsV2();
  for ( const OrvLegendSymbolItemV2 &item : items )
  {
    QPixmap pix( iconSize );
    // A new QPixmap holds undefined pixels; without the fill, an item that has no symbol would
    // show them.
    pix.fill( Qt::transparent );
    if ( item.symbol() && iconSize.isValid() )
    {
      // The painter lives in this inner block so that it has finished with the pixmap before the
      // pixmap is copied into the list.
      QPainter p( &pix );
      item.symbol()->drawPreviewIcon( &p, iconSize );
    }
    // Items without a symbol are added too, with a blank icon, so the list keeps the length and
    // order of legendSymbolItemsV2().
    list.append( qMakePair( item.label(), pix ) );
  }
  return list;
}

bool OrvFeatureRendererV2::legendSymbolItemsCheckable() const
{
  return false;
}

// Together with legendSymbolItemsCheckable() returning false, this means entries are permanently
// on; checkLegendSymbolItem() below accordingly ignores its arguments. A renderer with switchable
// entries has to override all three.
bool OrvFeatureRendererV2::legendSymbolItemChecked( const QString & )
{
  return true;
}

void OrvFeatureRendererV2::checkLegendSymbolItem( const QString &, bool )
{
}

void OrvFeatureRendererV2::setLegendSymbolItem( const QString &, OrvSymbolV2 *symbol )
{
  delete symbol;
}

OrvLegendSymbolList OrvFeatureRendererV2::legendSymbolItems( double scaleDenominator, const QString &rule )
{
  Q_UNUSED( rule );
  OrvLegendSymbolList list;
  const OrvLegendSymbolListV2 items = legendSymbolItemsV2();
  for ( const OrvLegendSymbolItemV2 &item : items )
  {
    // Zero or a negative scale, such as the default of -1, turns this test off and keeps all
    // items. With 50000, items whose isScaleOK( 50000 ) is false are left out.
    if ( scaleDenominator > 0 && !item.isScaleOK( scaleDenominator ) )
      continue;
    list.append( qMakePair( item.label(), item.legacyRuleKey() ) );
  }
  return list;
}

// The default legendSymbologyItems() and legendSymbolItems() are both built from this list, so
// overriding this one method fills them too.
OrvLegendSymbolListV2 OrvFeatureRendererV2::legendSymbolItemsV2() const
{
  return OrvLegendSymbolListV2();
}

// Neither value is checked. A type other than 1 or 2 makes renderVertexMarker() draw a box, which
// is also what the initial type of 3 gives.
void OrvFeatureRendererV2::setVertexMarkerAppearance( int type, int size )
{
  mCurrentVertexMarkerType = type;
  mCurrentVertexMarkerSize = size;
}

bool OrvFeatureRendererV2::willRenderFeature( OrvFeature &feature )
{
  OrvRenderContext context;
  return willRenderFeature( feature, context );
}

bool OrvFeatureRendererV2::willRenderFeature( OrvFeature &feature, OrvRenderContext &context )
{
  // Answers by looking the symbol up without drawing, so it agrees with the default
  // renderFeature() for the same feature and context.
  return symbolForFeature( feature, context ) != nullptr;
}

OrvSymbolV2List OrvFeatureRendererV2::symbolsForFeature( OrvFeature &feature )
{
  OrvRenderContext context;
  return symbolsForFeature( feature, context );
}

OrvSymbolV2List OrvFeatureRendererV2::symbolsForFeature( OrvFeature &feature, OrvRenderContext &context )
{
  OrvSymbolV2List list;
  // A feature without a symbol gives an empty list, never a list holding null. The symbol in the
  // list still belongs to the renderer and must not be deleted by the caller.
  if ( OrvSymbolV2 *symbol = symbolForFeature( feature, context ) )
    list.append( symbol );
  return list;
}

OrvSymbolV2List OrvFeatureRendererV2::originalSymbolsForFeature( OrvFeature &feature )
{
  OrvRenderContext context;
  return originalSymbolsForFeature( feature, context );
}

OrvSymbolV2List OrvFeatureRendererV2::originalSymbolsForFeature( OrvFeature &feature, OrvRenderContext &context )
{
  OrvSymbolV2List list;
  // Uses the lookup for unaltered symbols; a subclass that overrides just symbolsForFeature() does
  // not change this list.
  if ( OrvSymbolV2 *symbol = originalSymbolForFeature( feature, context ) )
    list.append( symbol );
  return list;
}

OrvFeatureRequest::OrderBy OrvFeatureRendererV2::orderBy() const
{
  return mOrderBy;
}

void OrvFeatureRendererV2::setOrderBy( const OrvFeatureRequest::OrderBy &orderBy )
{
  mOrderBy = orderBy;
}

bool OrvFeatureRendererV2::orderByEnabled() const
{
  return mOrderByEnabled;
}

void OrvFeatureRendererV2::setOrderByEnabled( bool enabled )
{
  // The flag is separate from the order itself: turning it off keeps mOrderBy, and both are saved,
  // so the order is still there when it is turned on again.
  mOrderByEnabled = enabled;
}

void OrvFeatureRendererV2::renderVertexMarker( QPointF pt, OrvRenderContext &context )
{
  QPainter *p = context.painter();
  if ( !p )
    return;
  // The size is the distance from the centre to the edge, not the full width. A box of size 3 at
  // (10, 20) starts at (7, 17) and is 6 wide and 6 high; the cross runs between the corners of the
  // same square.
  const double s = mCurrentVertexMarkerSize;
  // Paired with restore() at the end, so the red pen and the brush do not carry over into what is
  // drawn next. The cases use break, not return, to reach it.
  p->save();
  p->setPen( QPen( QColor( 255, 0, 0 ), 1 ) );
  p->setBrush( Qt::NoBrush );
  switch ( mCurrentVertexMarkerType )
  {
    case 1: // semi-transparent circle
      p->setBrush( QColor( 255, 0, 0, 63 ) );
      p->drawEllipse( pt, s, s );
      break;
    case 2: // cross
      p->drawLine( QPointF( pt.x() - s, pt.y() - s ), QPointF( pt.x() + s, pt.y() + s ) );
      p->drawLine( QPointF( pt.x() - s, pt.y() + s ), QPointF( pt.x() + s, pt.y() - s ) );
      break;
    default: // box
      p->drawRect( QRectF( pt.x() - s, pt.y() - s, 2 * s, 2 * s ) );
      break;
  }
  p->restore();
}

void OrvFeatureRendererV2::renderVertexMarkerPolyline( QPolygonF &pts, OrvRenderContext &context )
{
  for ( const QPointF &pt : pts )
    renderVertexMarker( pt, context );
}

void OrvFeatureRendererV2::renderVertexMarkerPolygon( QPolygonF &pts, QList<QPolygonF> *rings, OrvRenderContext &context )
{
  renderVertexMarkerPolyline( pts, context );
  // Null is allowed for a polygon without inner rings; the outer ring is marked either way.
  if ( rings )
  {
    for ( QPolygonF &ring : *rings )
      renderVertexMarkerPolyline( ring, context );
  }
}

void OrvFeatureRendererV2::setScaleMethodToSymbol( OrvSymbolV2 *symbol, int scaleMethod )
{
  // The type test is what makes the static_cast valid. Null and symbols that are not markers are
  // left unchanged.
  if ( symbol && symbol->type() == OrvSymbolV2::Marker )
    static_cast<OrvMarkerSymbolV2 *>( symbol )->setScaleMethod( static_cast<OrvSymbolV2::ScaleMethod>( scaleMethod ) );
}

// The type is not copied: the destination keeps the one it was constructed with, so settings can
// pass between different kinds of renderer. The vertex marker appearance is copied here although
// saveRendererData() does not write it.
void OrvFeatureRendererV2::copyRendererData( OrvFeatureRendererV2 *destRenderer ) const
{
  if ( !destRenderer )
    return;
  destRenderer->setUsingSymbolLevels( mUsingSymbolLevels );
  destRenderer->setForceRasterRender( mForceRaster );
  destRenderer->setOrderBy( mOrderBy );
  destRenderer->setOrderByEnabled( mOrderByEnabled );
  destRenderer->setVertexMarkerAppearance( mCurrentVertexMarkerType, mCurrentVertexMarkerSize );
  // Clones the effect, as two renderers holding the same pointer would both delete it.
  copyPaintEffect( destRenderer );
}

// C++ lets a subclass call a protected member only through its own type. This static form lets it
// copy from a renderer held as a base pointer. A null source leaves the destination unchanged.
void OrvFeatureRendererV2::copyRendererData( const OrvFeatureRendererV2 *source, OrvFeatureRendererV2 *destRenderer )
{
  if ( source )
    source->copyRendererData( destRenderer );
}

void OrvFeatureRendererV2::convertSymbolSizeScale( OrvSymbolV2 *symbol, OrvSymbolV2::ScaleMethod method, const QString &field )
{
  // With an empty field the marker keeps its present size settings.
  if ( !symbol || field.isEmpty() || symbol->type() != OrvSymbolV2::Marker )
    return;
  OrvMarkerSymbolV2 *marker = static_cast<OrvMarkerSymbolV2 *>( symbol );
  const QString quoted = OrvExpression::quotedColumnRef( field );
  // Area grows with the square of the size, so the root makes the area proportional to the field.
  // With marker size 2 and field value 9, ScaleArea gives 2 * 3 = 6 and the other method 2 * 9 =
  // 18. The field reference is inserted last, so a percent sign in its name is not taken for a
  // placeholder.
  const QString expr = method == OrvSymbolV2::ScaleArea
                       ? QStringLiteral( "%1*sqrt(%2)" ).arg( marker->size() ).arg( quoted )
                       : QStringLiteral( "%1*(%2)" ).arg( marker->size() ).arg( quoted );
  marker->setDataDefinedSize( OrvDataDefined( true, true, expr ) );
}

void OrvFeatureRendererV2::convertSymbolRotation( OrvSymbolV2 *symbol, const QString &field )
{
  if ( !symbol || field.isEmpty() || symbol->type() != OrvSymbolV2::Marker )
    return;
  OrvMarkerSymbolV2 *marker = static_cast<OrvMarkerSymbolV2 *>( symbol );
  const QString quoted = OrvExpression::quotedColumnRef( field );
  // The marker's fixed angle becomes an offset: an angle of 30 and a field value of 45 give 75. An
  // angle of practically zero is left out, so the expression is the bare field reference.
  const QString expr = qFuzzyIsNull( marker->angle() ) ? quoted : QStringLiteral( "%1 + %2" ).arg( marker->angle() ).arg( quoted );
  marker->setDataDefinedAngle( OrvDataDefined( true, true, expr ) );
}

// This reader and the two below delegate to OrvSymbolV2, so renderers and symbols decode geometry
// with the same code. When reading several parts in a row, the returned position has to be passed
// to the next call.
OrvConstWkbPtr OrvFeatureRendererV2::_getPoint( QPointF &pt, OrvRenderContext &context, OrvConstWkbPtr wkb )
{
  return OrvSymbolV2::_getPoint( pt, context, wkb );
}

OrvConstWkbPtr OrvFeatureRendererV2::_getLineString( QPolygonF &pts, OrvRenderContext &context, OrvConstWkbPtr wkb, bool clipToExtent )
{
  return OrvSymbolV2::_getLineString( pts, context, wkb, clipToExtent );
}

OrvConstWkbPtr OrvFeatureRendererV2::_getPolygon( QPolygonF &pts, QList<QPolygonF> &holes, OrvRenderContext &context, OrvConstWkbPtr wkb, bool clipToExtent )
{
  return OrvSymbolV2::_getPolygon( pts, holes, context, wkb, clipToExtent );
}
