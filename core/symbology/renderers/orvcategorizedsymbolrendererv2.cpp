/*
 * Picks a symbol for each feature by comparing the text of its value with the categories.
 * mCategories is the source, from which rebuildHash() derives a lookup by text; symbolForValue()
 * adds a second one for whole numbers as they turn up. Both hold plain pointers to the categories'
 * symbols, so changes to a value, symbol or render state are followed by a rebuild, and
 * startRender() rebuilds once more. While mCounting is off, hidden categories stand in the lookup
 * as one shared marker, which originalSymbolForFeature() turns into null. Legend keys are category
 * positions written as text.
 */
#include "symbology/renderers/orvcategorizedsymbolrendererv2.h"

#include <algorithm>

#include "expressions/orvexpression.h"
#include "feature/orvfeature.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "runtime/orvvariantutils.h"
#include "symbology/symbols/orvvectorcolorrampv2.h"

namespace
{
  // Tests the text as well as null, because create() reads values as strings and a missing or
  // empty attribute then arrives as an empty string.
  bool isCatchAll( const QVariant &value )
  {
    return value.isNull() || value.toString().isEmpty();
  }
}

OrvCategorizedSymbolRendererV2::OrvCategorizedSymbolRendererV2( const QString &attrName, const OrvCategoryList &categories )
  : OrvClassifiedRendererV2( QStringLiteral( "categorizedSymbol" ), attrName )
  , mCategories( categories )
{
  rebuildHash();
}

OrvCategorizedSymbolRendererV2::~OrvCategorizedSymbolRendererV2() = default;

// Recognised by its address alone, so that the lookup can tell "found but hidden" from "not
// found", which is null.
OrvSymbolV2 *OrvCategorizedSymbolRendererV2::skipRender()
{
  // A symbol of its own that is never drawn: kept for the whole run.
  static OrvSymbolV2 *skip = new OrvMarkerSymbolV2();
  return skip;
}

void OrvCategorizedSymbolRendererV2::rebuildHash()
{
  mSymbolHash.clear();
  // Cleared along with the hash, since its entries are pointers that may belong to symbols already
  // replaced.
  mIntegerSymbols.clear();
  for ( int i = 0; i < mCategories.size(); ++i )
  {
    const OrvRendererCategoryV2 &cat = mCategories.at( i );
    const QString key = cat.value().toString();
    // The first of several categories with the same text wins, as in matchingCategory().
    if ( !mSymbolHash.contains( key ) )
      mSymbolHash.insert( key, cat.renderState() || mCounting ? cat.symbol() : skipRender() );
  }
}

// Walks the list in order. An exact match wins even when it stands after the catch-all, which is
// only remembered on the way; with several catch-alls the first counts. A null or empty value can
// go to a catch-all only, so the search ends there at once.
int OrvCategorizedSymbolRendererV2::matchingCategory( const QVariant &value ) const
{
  const QString key = value.isNull() ? QString() : value.toString();
  int catchAll = -1;
  for ( int i = 0; i < mCategories.size(); ++i )
  {
    const QVariant v = mCategories.at( i ).value();
    if ( isCatchAll( v ) )
    {
      if ( catchAll < 0 )
        catchAll = i;
      if ( key.isEmpty() )
        return i;
      continue;
    }
    if ( !value.isNull() && v.toString() == key )
      return i;
  }
  return catchAll;
}

// May return skipRender() for a hidden category, which callers must compare with before drawing.
// For example, the first 5 is looked up as "5" and the answer stored under the number; the next 5,
// as int or 64-bit, finds it there. Null answers and the marker are stored too.
OrvSymbolV2 *OrvCategorizedSymbolRendererV2::symbolForValue( const QVariant &value )
{
  // Whole numbers are matched by their text like any value; the answer is
  // kept by number, so that each feature costs one lookup and no text.
  const int type = value.userType();
  // Nulls are kept out because a null integer converts to 0 and would share the entry of a real 0.
  // Unsigned 64-bit values go by text, as they can exceed the signed key.
  const bool integer = !value.isNull() && ( type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt );
  if ( integer )
  {
    auto known = mIntegerSymbols.constFind( value.toLongLong() );
    if ( known != mIntegerSymbols.constEnd() )
      return known.value();
  }
  OrvSymbolV2 *symbol = symbolForText( value );
  if ( integer )
    mIntegerSymbols.insert( value.toLongLong(), symbol );
  return symbol;
}

OrvSymbolV2 *OrvCategorizedSymbolRendererV2::symbolForText( const QVariant &value )
{
  const QString key = value.isNull() ? QString() : value.toString();
  // An empty key skips the hash, since null and empty values belong to the catch-all that
  // matchingCategory() finds. Values without an entry of their own come there as well.
  if ( !key.isEmpty() )
  {
    auto it = mSymbolHash.constFind( key );
    if ( it != mSymbolHash.constEnd() )
      return it.value();
  }
  const int index = matchingCategory( value );
  if ( index < 0 )
    return nullptr;
  const OrvRendererCategoryV2 &cat = mCategories.at( index );
  return cat.renderState() || mCounting ? cat.symbol() : skipRender();
}

// Null covers both a value no category takes and a category that is hidden.
OrvSymbolV2 *OrvCategorizedSymbolRendererV2::originalSymbolForFeature( OrvFeature &feature, OrvRenderContext & )
{
  OrvSymbolV2 *symbol = symbolForValue( valueForFeature( feature ) );
  return symbol == skipRender() ? nullptr : symbol;
}

void OrvCategorizedSymbolRendererV2::startRender( OrvRenderContext &context, const OrvFields &fields )
{
  OrvClassifiedRendererV2::startRender( context, fields );
  // After the symbols started: a copied renderer shares its categories
  // until the start makes them its own, and the hash must point at the
  // symbols started.
  rebuildHash();
}

QString OrvCategorizedSymbolRendererV2::dump() const
{
  QString s = QStringLiteral( "CATEGORIZED: idx %1\n" ).arg( mAttrName );
  for ( const OrvRendererCategoryV2 &cat : mCategories )
    s += cat.dump();
  return s;
}

// The constructor fills the lookup of the copy from the category list, so the pointers found here
// are not carried over by hand.
OrvCategorizedSymbolRendererV2 *OrvCategorizedSymbolRendererV2::clone() const
{
  OrvCategorizedSymbolRendererV2 *r = new OrvCategorizedSymbolRendererV2( mAttrName, mCategories );
  copyClassificationTo( r );
  copyRendererData( r );
  return r;
}

void OrvCategorizedSymbolRendererV2::toSld( QDomDocument &doc, QDomElement &element ) const
{
  toSld( doc, element, OrvStringMap() );
}

void OrvCategorizedSymbolRendererV2::toSld( QDomDocument &doc, QDomElement &element, const OrvStringMap &properties ) const
{
  OrvStringMap props = properties;
  // Set after copying the caller's properties, so this renderer's attribute replaces one passed
  // in.
  props[QStringLiteral( "attribute" )] = mAttrName;
  mRotationAndSize.addSldProperties( props );
  for ( const OrvRendererCategoryV2 &cat : mCategories )
    cat.toSld( doc, element, props );
}

// Builds a condition that selects the features to be drawn; an empty string means no restriction.
// Take road shown and river hidden: with a shown catch-all the result is NOT IN river or null,
// with a hidden one or none it is IN road, each value quoted.
QString OrvCategorizedSymbolRendererV2::filter( const OrvFields & )
{
  bool allRendered = true;
  bool catchAllRendered = false;
  bool hasCatchAll = false;
  QStringList rendered;
  QStringList notRendered;
  for ( const OrvRendererCategoryV2 &cat : mCategories )
  {
    if ( isCatchAll( cat.value() ) )
    {
      hasCatchAll = true;
      catchAllRendered = catchAllRendered || cat.renderState();
      allRendered = allRendered && cat.renderState();
      continue;
    }
    const QString quoted = OrvExpression::quotedString( cat.value().toString() );
    if ( cat.renderState() )
      rendered << quoted;
    else
    {
      notRendered << quoted;
      allRendered = false;
    }
  }
  if ( allRendered )
    return QString();
  const QString attr = OrvExpression::quotedColumnRef( mAttrName );
  // The null test is needed because NOT IN yields null, not true, for a null value in SQL, and the
  // catch-all takes those features. The list of hidden values can be empty here when one catch-all
  // is shown and another hidden.
  if ( hasCatchAll && catchAllRendered )
    return notRendered.isEmpty() ? QString() : QStringLiteral( "(%1) NOT IN (%2) OR (%1) IS NULL" ).arg( attr, notRendered.join( ',' ) );
  // Reached when nothing is shown; an IN with an empty list would not be a valid condition.
  if ( rendered.isEmpty() )
    return QStringLiteral( "FALSE" );
  return QStringLiteral( "(%1) IN (%2)" ).arg( attr, rendered.join( ',' ) );
}

// One entry per category, hidden ones included, so positions equal category indexes.
OrvSymbolV2List OrvCategorizedSymbolRendererV2::classSymbols()
{
  OrvSymbolV2List list;
  for ( OrvRendererCategoryV2 &cat : mCategories )
    list.append( cat.symbol() );
  return list;
}

// Uses QVariant's own equality, not the text that drawing compares, and never falls back to a
// catch-all.
int OrvCategorizedSymbolRendererV2::categoryIndexForValue( const QVariant &val )
{
  for ( int i = 0; i < mCategories.count(); i++ )
  {
    if ( mCategories[i].value() == val )
      return i;
  }
  return -1;
}

// Gives -1 for an unknown label and also for one that several categories share, since the label
// then does not name a single category.
int OrvCategorizedSymbolRendererV2::categoryIndexForLabel( const QString &val )
{
  int index = -1;
  for ( int i = 0; i < mCategories.count(); i++ )
  {
    if ( mCategories[i].label() == val )
    {
      if ( index != -1 )
        return -1;
      index = i;
    }
  }
  return index;
}

bool OrvCategorizedSymbolRendererV2::updateCategoryValue( int catIndex, const QVariant &value )
{
  if ( catIndex < 0 || catIndex >= mCategories.size() )
    return false;
  mCategories[catIndex].setValue( value );
  rebuildHash();
  return true;
}

bool OrvCategorizedSymbolRendererV2::updateCategorySymbol( int catIndex, OrvSymbolV2 *symbol )
{
  if ( catIndex < 0 || catIndex >= mCategories.size() )
  {
    // The symbol was handed over, so it has to be deleted on failure too.
    delete symbol;
    return false;
  }
  mCategories[catIndex].setSymbol( symbol );
  // The lookups still point at the symbol just replaced until they are rebuilt.
  rebuildHash();
  return true;
}

bool OrvCategorizedSymbolRendererV2::updateCategoryLabel( int catIndex, const QString &label )
{
  if ( catIndex < 0 || catIndex >= mCategories.size() )
    return false;
  // Labels play no part in the lookups, so no rebuild follows.
  mCategories[catIndex].setLabel( label );
  return true;
}

bool OrvCategorizedSymbolRendererV2::updateCategoryRenderState( int catIndex, bool render )
{
  if ( catIndex < 0 || catIndex >= mCategories.size() )
    return false;
  mCategories[catIndex].setRenderState( render );
  rebuildHash();
  return true;
}

void OrvCategorizedSymbolRendererV2::addCategory( const OrvRendererCategoryV2 &cat )
{
  mCategories.append( cat );
  rebuildHash();
}

bool OrvCategorizedSymbolRendererV2::deleteCategory( int catIndex )
{
  if ( catIndex < 0 || catIndex >= mCategories.size() )
    return false;
  mCategories.removeAt( catIndex );
  rebuildHash();
  return true;
}

void OrvCategorizedSymbolRendererV2::deleteAllCategories()
{
  mCategories.clear();
  mSymbolHash.clear();
  mIntegerSymbols.clear();
}

bool OrvCategorizedSymbolRendererV2::moveCategory( int from, int to )
{
  if ( from < 0 || from >= mCategories.size() || to < 0 || to >= mCategories.size() )
    return false;
  // Legend keys are positions: a key obtained before a move may name another category afterwards.
  mCategories.move( from, to );
  return true;
}

void OrvCategorizedSymbolRendererV2::sortByValue( Qt::SortOrder order )
{
  // Equal values keep their present order in both directions, as descending order uses its own
  // comparison and does not reverse the list.
  std::stable_sort( mCategories.begin(), mCategories.end(), [order]( const OrvRendererCategoryV2 &a, const OrvRendererCategoryV2 &b )
  {
    return order == Qt::AscendingOrder ? orvVariantLessThan( a.value(), b.value() ) : orvVariantGreaterThan( a.value(), b.value() );
  } );
}

void OrvCategorizedSymbolRendererV2::sortByLabel( Qt::SortOrder order )
{
  std::stable_sort( mCategories.begin(), mCategories.end(), [order]( const OrvRendererCategoryV2 &a, const OrvRendererCategoryV2 &b )
  {
    return order == Qt::AscendingOrder ? QString::localeAwareCompare( a.label(), b.label() ) < 0
           : QString::localeAwareCompare( a.label(), b.label() ) > 0;
  } );
}

// Returns null unless both the symbols and the categories element are there. Values are read as
// text whatever type they had when saved, which suits the matching by text.
OrvFeatureRendererV2 *OrvCategorizedSymbolRendererV2::create( QDomElement &element )
{
  QDomElement symbolsElem = element.firstChildElement( QStringLiteral( "symbols" ) );
  if ( symbolsElem.isNull() )
    return nullptr;
  QDomElement catsElem = element.firstChildElement( QStringLiteral( "categories" ) );
  if ( catsElem.isNull() )
    return nullptr;

  OrvSymbolV2Map symbolMap = OrvSymbolLayerV2Utils::loadSymbols( symbolsElem );
  OrvCategoryList cats;
  for ( QDomElement catElem = catsElem.firstChildElement(); !catElem.isNull(); catElem = catElem.nextSiblingElement() )
  {
    if ( catElem.tagName() != QLatin1String( "category" ) )
      continue;
    const QVariant value = QVariant( catElem.attribute( QStringLiteral( "value" ) ) );
    const QString symbolName = catElem.attribute( QStringLiteral( "symbol" ) );
    const QString label = catElem.attribute( QStringLiteral( "label" ) );
    // Only "false" hides a category, so one without the attribute is drawn.
    const bool render = catElem.attribute( QStringLiteral( "render" ) ) != QLatin1String( "false" );
    // Taking the symbol out of the map passes it to the category. A category naming a symbol that
    // is absent, or already taken by an earlier one, is dropped.
    if ( symbolMap.contains( symbolName ) )
      cats.append( OrvRendererCategoryV2( value, symbolMap.take( symbolName ), label, render ) );
  }
  // Frees what no category took.
  OrvSymbolLayerV2Utils::clearSymbolMap( symbolMap );

  OrvCategorizedSymbolRendererV2 *r = new OrvCategorizedSymbolRendererV2( element.attribute( QStringLiteral( "attr" ) ), cats );

  r->readSources( element );
  OrvRotationAndSizeScale::readXml( element, r );
  return r;
}

QDomElement OrvCategorizedSymbolRendererV2::save( QDomDocument &doc )
{
  QDomElement rendererElem = doc.createElement( QStringLiteral( "renderer-v2" ) );
  saveRendererData( doc, rendererElem );
  rendererElem.setAttribute( QStringLiteral( "attr" ), mAttrName );

  int i = 0;
  OrvSymbolV2Map symbols;
  QDomElement catsElem = doc.createElement( QStringLiteral( "categories" ) );
  for ( const OrvRendererCategoryV2 &cat : qAsConst( mCategories ) )
  {
    // The number advances for a category without a symbol as well, so names stay equal to
    // positions. Such a category is written, but create() finds no symbol under its name and drops
    // it.
    const QString symbolName = QString::number( i++ );
    if ( cat.symbol() )
      symbols.insert( symbolName, cat.symbol() );
    QDomElement catElem = doc.createElement( QStringLiteral( "category" ) );
    catElem.setAttribute( QStringLiteral( "value" ), cat.value().toString() );
    catElem.setAttribute( QStringLiteral( "symbol" ), symbolName );
    catElem.setAttribute( QStringLiteral( "label" ), cat.label() );
    catElem.setAttribute( QStringLiteral( "render" ), cat.renderState() ? QStringLiteral( "true" ) : QStringLiteral( "false" ) );
    catsElem.appendChild( catElem );
  }
  rendererElem.appendChild( catsElem );
  rendererElem.appendChild( OrvSymbolLayerV2Utils::saveSymbols( symbols, QStringLiteral( "symbols" ), doc ) );

  saveSources( doc, rendererElem );
  mRotationAndSize.writeXml( doc, rendererElem, mScaleMethod );
  return rendererElem;
}

OrvLegendSymbolListV2 OrvCategorizedSymbolRendererV2::legendSymbolItemsV2() const
{
  OrvLegendSymbolListV2 list;
  int i = 0;
  for ( const OrvRendererCategoryV2 &cat : mCategories )
    list << OrvLegendSymbolItemV2( cat.symbol(), cat.label(), QString::number( i++ ), true );
  return list;
}

// Uses matchingCategory() because the key needs the position, which the symbol lookup does not
// give. A hidden category yields no key.
QSet<QString> OrvCategorizedSymbolRendererV2::legendKeysForFeature( OrvFeature &feature, OrvRenderContext & )
{
  const int index = matchingCategory( valueForFeature( feature ) );
  if ( index < 0 || !mCategories.at( index ).renderState() )
    return QSet<QString>();
  return QSet<QString>() << QString::number( index );
}

bool OrvCategorizedSymbolRendererV2::legendSymbolItemChecked( const QString &key )
{
  bool ok;
  const int index = key.toInt( &ok );
  if ( ok && index >= 0 && index < mCategories.size() )
    return mCategories.at( index ).renderState();
  // A key that names no category is reported as checked.
  return true;
}

// The symbol is taken over on every path: updateCategorySymbol() deletes it for an index out of
// range, and a key that is no number ends in the delete here.
void OrvCategorizedSymbolRendererV2::setLegendSymbolItem( const QString &key, OrvSymbolV2 *symbol )
{
  bool ok;
  const int index = key.toInt( &ok );
  if ( ok )
    updateCategorySymbol( index, symbol );
  else
    delete symbol;
}

void OrvCategorizedSymbolRendererV2::checkLegendSymbolItem( const QString &key, bool state )
{
  bool ok;
  const int index = key.toInt( &ok );
  if ( ok )
    updateCategoryRenderState( index, state );
}

void OrvCategorizedSymbolRendererV2::updateColorRamp( OrvVectorColorRampV2 *ramp, bool inverted )
{
  // The ramp is stored first, as the colouring step below is passed only the direction.
  setSourceColorRamp( ramp );
  setInvertedColorRamp( inverted );
  colourAlongSourceRamp( inverted );
}

void OrvCategorizedSymbolRendererV2::updateSymbols( OrvSymbolV2 *sym )
{
  if ( !sym )
    return;
  for ( int i = 0; i < mCategories.count(); ++i )
  {
    OrvSymbolV2 *symbol = sym->clone();
    // Keeps the category's colour while everything else comes from the new symbol. A category that
    // had no symbol gets the colour of the given one.
    if ( mCategories[i].symbol() )
      symbol->setColor( mCategories[i].symbol()->color() );
    mCategories[i].setSymbol( symbol );
  }
  setSourceSymbol( sym->clone() );
  rebuildHash();
}

// A null renderer gives null. Any renderer of another type gives one with no categories and an
// empty attribute, to be filled in by the caller.
OrvCategorizedSymbolRendererV2 *OrvCategorizedSymbolRendererV2::convertFromRenderer( const OrvFeatureRendererV2 *renderer )
{
  if ( !renderer )
    return nullptr;
  if ( renderer->type() == QLatin1String( "categorizedSymbol" ) )
    return static_cast<const OrvCategorizedSymbolRendererV2 *>( renderer )->clone();
  OrvCategorizedSymbolRendererV2 *r = new OrvCategorizedSymbolRendererV2( QString(), OrvCategoryList() );
  OrvRenderContext context;
  // symbols() is not const, hence the cast. The list holds pointers, so the first symbol is cloned
  // before the new renderer takes it.
  const OrvSymbolV2List symbols = const_cast<OrvFeatureRendererV2 *>( renderer )->symbols( context );
  if ( !symbols.isEmpty() && symbols.first() )
    r->setSourceSymbol( symbols.first()->clone() );
  copyRendererData( renderer, r );
  return r;
}
