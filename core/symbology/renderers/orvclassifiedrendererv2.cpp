/*
 * Carries a render from the classification attribute to the symbol drawn for a feature.
 * startRender() resolves the attribute to a field index or a parsed expression, starts the class
 * symbols and clones the markers that need rotation or scaling. symbolForFeature() then asks the
 * subclass for the class symbol and hands out its clone where there is one, and stopRender()
 * releases the clones and the expression. The clones are found by the address of their class
 * symbol, so the classes must keep the same symbols between start and stop. The source symbol and
 * ramp play no part in drawing; they serve colouring, copying and the XML.
 */
#include "symbology/renderers/orvclassifiedrendererv2.h"

#include "expressions/orvexpression.h"
#include "feature/orvfeature.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvvectorcolorrampv2.h"

OrvClassifiedRendererV2::OrvClassifiedRendererV2( const QString &type, const QString &attrName )
  : OrvFeatureRendererV2( type )
  , mAttrName( attrName )
{
}

// Frees clones left by a render that was not stopped; after stopRender() the hash is empty. The
// destructor is defined here because the unique pointers need the complete types of the expression
// and the ramp.
OrvClassifiedRendererV2::~OrvClassifiedRendererV2()
{
  qDeleteAll( mTempSymbols );
}

// Tries the field index first, then the expression, then a lookup by name in the feature's own
// fields. The lookup serves calls made before any render has started, and names that neither match
// a field nor parse. An invalid variant means that no value was found.
QVariant OrvClassifiedRendererV2::valueForFeature( OrvFeature &feature ) const
{
  if ( mAttrNum >= 0 )
    return feature.attribute( mAttrNum );
  if ( mExpression )
    return mExpression->evaluate( &feature, feature.fields() ? *feature.fields() : OrvFields() );
  if ( feature.fields() )
  {
    const int index = feature.fields()->indexFromName( mAttrName );
    if ( index >= 0 )
      return feature.attribute( index );
  }
  return QVariant();
}

OrvSymbolV2 *OrvClassifiedRendererV2::symbolForFeature( OrvFeature &feature, OrvRenderContext &context )
{
  OrvSymbolV2 *symbol = originalSymbolForFeature( feature, context );
  if ( !symbol || !mRotationAndSize.isActive() )
    return symbol;
  OrvSymbolV2 *temp = mTempSymbols.value( symbol );
  // Only markers get a clone, so lines and fills are drawn with the class symbol itself.
  if ( !temp )
    return symbol;
  // The change goes to the clone, and features of one class share it, so the caller must finish
  // with the returned symbol before asking for the next one.
  mRotationAndSize.apply( temp, symbol, mScaleMethod, feature );
  return temp;
}

void OrvClassifiedRendererV2::startRender( OrvRenderContext &context, const OrvFields &fields )
{
  mCounting = context.rendererScale() == 0.0;
  mAttrNum = fields.indexFromName( mAttrName );
  mExpression.reset();
  // A field of that name wins over an expression: "height" is read by index if such a field
  // exists, while "height * 2" is parsed. An expression that fails to parse is dropped, which
  // leaves valueForFeature() to its lookup by name.
  if ( mAttrNum == -1 && !mAttrName.isEmpty() )
  {
    mExpression.reset( new OrvExpression( mAttrName ) );
    if ( mExpression->hasParserError() )
      mExpression.reset();
    else
      mExpression->prepare( fields );
  }
  // Removes clones of an earlier start that had no matching stop.
  qDeleteAll( mTempSymbols );
  mTempSymbols.clear();
  for ( OrvSymbolV2 *symbol : classSymbols() )
  {
    if ( !symbol )
      continue;
    symbol->startRender( context, &fields );
    // Inserting a second clone under the same key would lose the pointer to the first without
    // deleting it.
    if ( mRotationAndSize.isActive() && symbol->type() == OrvSymbolV2::Marker && !mTempSymbols.contains( symbol ) )
    {
      OrvSymbolV2 *temp = symbol->clone();
      // The hints are set before the clone is started, so that it starts with them in place.
      temp->setRenderHints( mRotationAndSize.renderHints() );
      temp->startRender( context, &fields );
      mTempSymbols.insert( symbol, temp );
    }
  }
  mRotationAndSize.prepare( fields );
}

void OrvClassifiedRendererV2::stopRender( OrvRenderContext &context )
{
  for ( OrvSymbolV2 *symbol : classSymbols() )
  {
    if ( symbol )
      symbol->stopRender( context );
  }
  for ( OrvSymbolV2 *temp : qAsConst( mTempSymbols ) )
  {
    temp->stopRender( context );
    delete temp;
  }
  // The deleted clones must leave the hash, or the destructor would delete them again.
  mTempSymbols.clear();
  mExpression.reset();
}

QStringList OrvClassifiedRendererV2::usedAttributes()
{
  // Works on a parsed copy of its own, since mExpression exists only during a render. The set
  // merges columns named more than once, and the order of the result is not defined.
  QSet<QString> attributes;
  // The attribute may be an expression: take the columns it names.
  OrvExpression testExpr( mAttrName );
  if ( !testExpr.hasParserError() )
  {
    for ( const QString &c : testExpr.referencedColumns() )
      attributes.insert( c );
  }
  else if ( !mAttrName.isEmpty() )
    attributes.insert( mAttrName );
  mRotationAndSize.addUsedAttributes( attributes );
  for ( OrvSymbolV2 *symbol : classSymbols() )
  {
    if ( symbol )
      attributes.unite( symbol->usedAttributes() );
  }
  attributes.remove( QString() );
  return QStringList( attributes.values() );
}

OrvSymbolV2List OrvClassifiedRendererV2::symbols( OrvRenderContext & )
{
  // Classes without a symbol are skipped, so a position in this list need not be the index of a
  // class. The symbols are not copied.
  OrvSymbolV2List list;
  for ( OrvSymbolV2 *symbol : classSymbols() )
  {
    if ( symbol )
      list.append( symbol );
  }
  return list;
}

void OrvClassifiedRendererV2::setSourceSymbol( OrvSymbolV2 *sym )
{
  // Resetting a unique pointer to the object it already holds would delete that object and keep a
  // dangling pointer.
  if ( sym != mSourceSymbol.get() )
    mSourceSymbol.reset( sym );
}

void OrvClassifiedRendererV2::setSourceColorRamp( OrvVectorColorRampV2 *ramp )
{
  if ( ramp != mSourceColorRamp.get() )
    mSourceColorRamp.reset( ramp );
}

void OrvClassifiedRendererV2::colourAlongSourceRamp( bool inverted )
{
  if ( !mSourceColorRamp )
    return;
  const OrvSymbolV2List symbols = classSymbols();
  const int n = symbols.count();
  for ( int i = 0; i < n; ++i )
  {
    // Five classes sit at 0, 0.25, 0.5, 0.75 and 1; a single class takes 0, or 1 when inverted. A
    // class without a symbol still uses up its position.
    double x = n > 1 ? static_cast<double>( i ) / ( n - 1 ) : 0.0;
    if ( inverted )
      x = 1.0 - x;
    if ( OrvSymbolV2 *symbol = symbols.at( i ) )
      symbol->setColor( mSourceColorRamp->color( x ) );
  }
}

void OrvClassifiedRendererV2::copyClassificationTo( OrvClassifiedRendererV2 *r ) const
{
  // Clones keep the two renderers from owning the same objects. The attribute and the classes
  // themselves are not copied here.
  r->setSourceSymbol( mSourceSymbol ? mSourceSymbol->clone() : nullptr );
  if ( mSourceColorRamp )
    r->setSourceColorRamp( mSourceColorRamp->clone() );
  r->setInvertedColorRamp( mInvertedColorRamp );
  r->mRotationAndSize = mRotationAndSize;
  r->mScaleMethod = mScaleMethod;
}

void OrvClassifiedRendererV2::saveSources( QDomDocument &doc, QDomElement &rendererElem ) const
{
  if ( mSourceSymbol )
  {
    OrvSymbolV2Map sourceSymbols;
    // The map only borrows the pointer, which stays owned by the renderer. readSources() looks for
    // the same key "0".
    sourceSymbols.insert( QStringLiteral( "0" ), mSourceSymbol.get() );
    rendererElem.appendChild( OrvSymbolLayerV2Utils::saveSymbols( sourceSymbols, QStringLiteral( "source-symbol" ), doc ) );
  }
  if ( mSourceColorRamp )
  {
    rendererElem.appendChild( OrvSymbolLayerV2Utils::saveColorRamp( QStringLiteral( "[source]" ), mSourceColorRamp.get(), doc ) );
    QDomElement invertedElem = doc.createElement( QStringLiteral( "invertedcolorramp" ) );
    invertedElem.setAttribute( QStringLiteral( "value" ), mInvertedColorRamp ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
    rendererElem.appendChild( invertedElem );
  }
}

void OrvClassifiedRendererV2::readSources( const QDomElement &rendererElem )
{
  QDomElement sourceSymbolElem = rendererElem.firstChildElement( QStringLiteral( "source-symbol" ) );
  if ( !sourceSymbolElem.isNull() )
  {
    OrvSymbolV2Map sourceSymbolMap = OrvSymbolLayerV2Utils::loadSymbols( sourceSymbolElem );
    // take() removes the symbol from the map, so the clearing below cannot touch the one the
    // renderer now owns.
    if ( sourceSymbolMap.contains( QStringLiteral( "0" ) ) )
      setSourceSymbol( sourceSymbolMap.take( QStringLiteral( "0" ) ) );
    OrvSymbolLayerV2Utils::clearSymbolMap( sourceSymbolMap );
  }
  QDomElement sourceColorRampElem = rendererElem.firstChildElement( QStringLiteral( "colorramp" ) );
  // The name "[source]" marks the ramp that saveSources() wrote; a ramp with another name is
  // ignored, and so is the inverted flag beside it.
  if ( !sourceColorRampElem.isNull() && sourceColorRampElem.attribute( QStringLiteral( "name" ) ) == QLatin1String( "[source]" ) )
  {
    setSourceColorRamp( OrvSymbolLayerV2Utils::loadColorRamp( sourceColorRampElem ) );
    QDomElement invertedElem = rendererElem.firstChildElement( QStringLiteral( "invertedcolorramp" ) );
    if ( !invertedElem.isNull() )
      setInvertedColorRamp( invertedElem.attribute( QStringLiteral( "value" ) ) == QLatin1String( "1" ) );
  }
}

void OrvClassifiedRendererV2::setRotationField( const QString &fieldOrExpression )
{
  // symbolForFeature() depends on clones that startRender() makes while the scale is active, so
  // the field has to be set before rendering starts.
  mRotationAndSize.setRotationField( fieldOrExpression );
}

QString OrvClassifiedRendererV2::rotationField() const
{
  return mRotationAndSize.rotationField();
}

void OrvClassifiedRendererV2::setSizeScaleField( const QString &fieldOrExpression )
{
  mRotationAndSize.setSizeScaleField( fieldOrExpression );
}

QString OrvClassifiedRendererV2::sizeScaleField() const
{
  return mRotationAndSize.sizeScaleField();
}

void OrvClassifiedRendererV2::setScaleMethod( OrvSymbolV2::ScaleMethod scaleMethod )
{
  // Later calls of symbolForFeature() pass this value on for the clones, while the loop changes
  // the class symbols that exist now.
  mScaleMethod = scaleMethod;
  for ( OrvSymbolV2 *symbol : classSymbols() )
    setScaleMethodToSymbol( symbol, scaleMethod );
}
