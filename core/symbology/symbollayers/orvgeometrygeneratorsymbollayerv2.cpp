/*
 * Draws each feature by way of a geometry computed from an expression, handing the result to a
 * marker, line or fill sub-symbol. mSymbol owns nothing: it points at whichever of the three owned
 * symbols is in use, so code that replaces one of them has to call setSymbolType() afterwards. In
 * a rendering pass startRender() prepares the expression and scales the sub-symbol's opacity,
 * render() evaluates and draws for one feature, and stopRender() puts the opacity back. The symbol
 * type must stay the same between start and stop, since both act on mSymbol.
 */
#include "symbology/symbollayers/orvgeometrygeneratorsymbollayerv2.h"

#include "expressions/orvexpression.h"
#include "expressions/orvexpressioncontext.h"
#include "feature/orvfeature.h"
#include "geometry/orvgeometry.h"
#include "rendering/orvrendercontext.h"

#include <QPainter>

namespace
{
  // create() looks for these same names, so the two must change together. A type other than Marker
  // or Line is written as "Fill", which is also what create() falls back to.
  QString symbolTypeProperty( OrvSymbolV2::SymbolType type )
  {
    switch ( type )
    {
      case OrvSymbolV2::Marker: return QStringLiteral( "Marker" );
      case OrvSymbolV2::Line: return QStringLiteral( "Line" );
      default: return QStringLiteral( "Fill" );
    }
  }

  // The cast relies on clone() giving a symbol of the same kind as the original. A null symbol
  // gives null.
  template<typename Symbol>
  Symbol *cloneOf( const Symbol *symbol )
  {
    return symbol ? static_cast<Symbol *>( symbol->clone() ) : nullptr;
  }
}

OrvGeometryGeneratorSymbolLayerV2::OrvGeometryGeneratorSymbolLayerV2( const QString &expression )
  : OrvSymbolLayerV2( OrvSymbolV2::Hybrid )
  , mExpression( new OrvExpression( expression ) )
  , mFillSymbol( static_cast<OrvFillSymbolV2 *>( OrvSymbolV2::defaultSymbol( Orvo::Polygon ) ) )
  , mLineSymbol( static_cast<OrvLineSymbolV2 *>( OrvSymbolV2::defaultSymbol( Orvo::Line ) ) )
  , mMarkerSymbol( static_cast<OrvMarkerSymbolV2 *>( OrvSymbolV2::defaultSymbol( Orvo::Point ) ) )
{
  setSymbolType( OrvSymbolV2::Fill );
}

// The expression is built again from its text instead of being shared, because each layer deletes
// its own.
OrvGeometryGeneratorSymbolLayerV2::OrvGeometryGeneratorSymbolLayerV2( const OrvGeometryGeneratorSymbolLayerV2 &other )
  : OrvSymbolLayerV2( other )
  , mExpression( new OrvExpression( other.mExpression->expression() ) )
  , mFillSymbol( cloneOf( other.mFillSymbol ) )
  , mLineSymbol( cloneOf( other.mLineSymbol ) )
  , mMarkerSymbol( cloneOf( other.mMarkerSymbol ) )
{
  // mSymbol has to point at this layer's own clone; copying other.mSymbol would leave it aimed at
  // a symbol that the other layer deletes.
  setSymbolType( other.mSymbolType );
}

OrvGeometryGeneratorSymbolLayerV2 &OrvGeometryGeneratorSymbolLayerV2::operator=( const OrvGeometryGeneratorSymbolLayerV2 &other )
{
  if ( this == &other )
    return *this;
  OrvSymbolLayerV2::operator=( other );
  // All three clones exist before the old symbols are deleted, so a clone that throws leaves the
  // layer's own symbols in place.
  OrvFillSymbolV2 *fill = cloneOf( other.mFillSymbol );
  OrvLineSymbolV2 *line = cloneOf( other.mLineSymbol );
  OrvMarkerSymbolV2 *marker = cloneOf( other.mMarkerSymbol );
  delete mFillSymbol;
  delete mLineSymbol;
  delete mMarkerSymbol;
  mFillSymbol = fill;
  mLineSymbol = line;
  mMarkerSymbol = marker;
  setGeometryExpression( other.geometryExpression() );
  // Until this call mSymbol still holds the address of a symbol deleted above.
  setSymbolType( other.mSymbolType );
  return *this;
}

OrvGeometryGeneratorSymbolLayerV2::~OrvGeometryGeneratorSymbolLayerV2()
{
  // mSymbol is left out on purpose: it aliases one of the three symbols, and deleting it too would
  // free that symbol twice.
  delete mExpression;
  delete mFillSymbol;
  delete mLineSymbol;
  delete mMarkerSymbol;
}

// Letter case and surrounding blanks in "SymbolType" are ignored, so " LINE " gives a line; a
// missing or unknown value gives a fill. The sub-symbols are the default ones until setSubSymbol()
// supplies another.
OrvSymbolLayerV2 *OrvGeometryGeneratorSymbolLayerV2::create( const OrvStringMap &properties )
{
  OrvGeometryGeneratorSymbolLayerV2 *l = new OrvGeometryGeneratorSymbolLayerV2( properties.value( QStringLiteral( "geometryModifier" ) ) );
  const QString type = properties.value( QStringLiteral( "SymbolType" ) ).trimmed();
  if ( type.compare( QLatin1String( "Marker" ), Qt::CaseInsensitive ) == 0 )
    l->setSymbolType( OrvSymbolV2::Marker );
  else if ( type.compare( QLatin1String( "Line" ), Qt::CaseInsensitive ) == 0 )
    l->setSymbolType( OrvSymbolV2::Line );
  else
    l->setSymbolType( OrvSymbolV2::Fill );
  l->restoreDataDefinedProperties( properties );
  return l;
}

// The pointer and the type change together or not at all: for an unsupported type such as Hybrid
// the method returns early and the previous choice stays in force.
void OrvGeometryGeneratorSymbolLayerV2::setSymbolType( OrvSymbolV2::SymbolType symbolType )
{
  switch ( symbolType )
  {
    case OrvSymbolV2::Marker:
      mSymbol = mMarkerSymbol;
      break;
    case OrvSymbolV2::Line:
      mSymbol = mLineSymbol;
      break;
    case OrvSymbolV2::Fill:
      mSymbol = mFillSymbol;
      break;
    default:
      // A generator draws with a marker, line or fill symbol only.
      return;
  }
  mSymbolType = symbolType;
}

// The new expression is unprepared, so a change made during a rendering pass loses the prepare()
// done by startRender().
void OrvGeometryGeneratorSymbolLayerV2::setGeometryExpression( const QString &exp )
{
  delete mExpression;
  mExpression = new OrvExpression( exp );
}

QString OrvGeometryGeneratorSymbolLayerV2::geometryExpression() const
{
  return mExpression->expression();
}

void OrvGeometryGeneratorSymbolLayerV2::startRender( OrvSymbolV2RenderContext &context )
{
  prepareExpressions( context );
  OrvExpressionContext exprContext = context.renderContext().expressionContext();
  if ( context.fields() )
    exprContext.setFields( *context.fields() );
  mExpression->prepare( &exprContext );
  if ( mSymbol )
  {
    // The sub-symbol draws with the opacity of the symbol holding the layer too, while it draws.
    mSubSymbolAlpha = mSymbol->alpha();
    // With a sub-symbol at 0.5 inside a symbol at 0.8, it draws at 0.4. A second start without a
    // stop would save that 0.4 as the symbol's own opacity.
    mSymbol->setAlpha( mSubSymbolAlpha * context.alpha() );
    mSymbol->startRender( context.renderContext(), context.fields() );
  }
}

void OrvGeometryGeneratorSymbolLayerV2::stopRender( OrvSymbolV2RenderContext &context )
{
  if ( mSymbol )
  {
    mSymbol->stopRender( context.renderContext() );
    mSymbol->setAlpha( mSubSymbolAlpha );
  }
}

OrvSymbolLayerV2 *OrvGeometryGeneratorSymbolLayerV2::clone() const
{
  return new OrvGeometryGeneratorSymbolLayerV2( *this );
}

OrvStringMap OrvGeometryGeneratorSymbolLayerV2::properties() const
{
  OrvStringMap props;
  props.insert( QStringLiteral( "geometryModifier" ), mExpression->expression() );
  props.insert( QStringLiteral( "SymbolType" ), symbolTypeProperty( mSymbolType ) );
  saveDataDefinedProperties( props );
  return props;
}

void OrvGeometryGeneratorSymbolLayerV2::drawPreviewIcon( OrvSymbolV2RenderContext &context, QSize size )
{
  if ( mSymbol && context.renderContext().painter() )
    mSymbol->drawPreviewIcon( context.renderContext().painter(), size, &context.renderContext() );
}

// The layer takes ownership even when it refuses: a symbol of another kind is deleted and false
// returned, so the caller must not use it again. Passing the symbol already held is allowed and
// deletes nothing.
bool OrvGeometryGeneratorSymbolLayerV2::setSubSymbol( OrvSymbolV2 *symbol )
{
  if ( !symbol )
    return false;
  switch ( symbol->type() )
  {
    case OrvSymbolV2::Marker:
      if ( symbol != mMarkerSymbol )
        delete mMarkerSymbol;
      mMarkerSymbol = static_cast<OrvMarkerSymbolV2 *>( symbol );
      break;
    case OrvSymbolV2::Line:
      if ( symbol != mLineSymbol )
        delete mLineSymbol;
      mLineSymbol = static_cast<OrvLineSymbolV2 *>( symbol );
      break;
    case OrvSymbolV2::Fill:
      if ( symbol != mFillSymbol )
        delete mFillSymbol;
      mFillSymbol = static_cast<OrvFillSymbolV2 *>( symbol );
      break;
    default:
      delete symbol;
      return false;
  }
  // Needed even if the type is unchanged, because mSymbol may still point at the symbol just
  // deleted.
  setSymbolType( symbol->type() );
  return true;
}

// Joins the expression's columns with those of the sub-symbol in use; the two idle symbols add
// nothing.
QSet<QString> OrvGeometryGeneratorSymbolLayerV2::usedAttributes() const
{
  QSet<QString> attributes = OrvSymbolLayerV2::usedAttributes();
  for ( const QString &c : mExpression->referencedColumns() )
    attributes << c;
  if ( mSymbol )
    attributes.unite( mSymbol->usedAttributes() );
  return attributes;
}

bool OrvGeometryGeneratorSymbolLayerV2::isCompatibleWithSymbol( OrvSymbolV2 * ) const
{
  return true;
}

// Only the sub-symbol in use is recoloured; the other two keep their colours, so color() can
// change when the symbol type does.
void OrvGeometryGeneratorSymbolLayerV2::setColor( const QColor &color )
{
  mColor = color;
  if ( mSymbol )
    mSymbol->setColor( color );
}

QColor OrvGeometryGeneratorSymbolLayerV2::color() const
{
  return mSymbol ? mSymbol->color() : mColor;
}

void OrvGeometryGeneratorSymbolLayerV2::render( OrvSymbolV2RenderContext &context )
{
  const OrvFeature *feature = context.feature();
  if ( !mSymbol || !feature || !context.renderContext().painter() || mExpression->hasParserError() )
    return;
  OrvExpressionContext exprContext = context.renderContext().expressionContext();
  exprContext.setFeature( *feature );
  if ( context.fields() )
    exprContext.setFields( *context.fields() );
  const QVariant value = mExpression->evaluate( &exprContext );
  // The result must be an OrvGeometry itself. An expression such as "1 + 1" yields a number, and
  // the feature is skipped.
  if ( mExpression->hasEvalError() || !value.isValid() || value.userType() != qMetaTypeId<OrvGeometry>() )
    return;
  const OrvGeometry geometry = value.value<OrvGeometry>();
  if ( !geometry.constGet() )
    return;
  // The copy keeps the feature's attributes, so the sub-symbol can still use them, while the
  // context's own feature keeps its geometry.
  OrvFeature generated( *feature );
  generated.setGeometry( geometry );
  mSymbol->renderFeature( generated, context.renderContext(), -1, context.selected() );
}
