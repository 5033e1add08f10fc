/*
 * Sorts features into numeric classes and gives each class a symbol, a label and a legend entry.
 * The ordered list mRanges is the state the methods share, and drawing, legend keys and
 * index-based edits refer to a class by its position in it. To draw a feature, its value is turned
 * into a number, looked up by rangeIndexForValue and answered with that range's symbol.
 * updateClasses rebuilds the list: it collects the layer's values, computes breaks, clones the
 * source symbol for each class and then colours or sizes the clones. create and save carry the
 * same state from and to XML.
 */
#include "symbology/renderers/orvgraduatedsymbolrendererv2.h"

#include <algorithm>
#include <cmath>

#include "symbology/renderers/orvclassbreaks.h"
#include "expressions/orvexpression.h"
#include "feature/orvfeature.h"
#include "providers/orvfeatureiterator.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvvectorcolorrampv2.h"
#include "vector/orvvectorlayer.h"

// When no range carries a symbol, no source symbol is set here. With a null source symbol
// updateClasses falls back to the default symbol for the layer's geometry type, while
// addClassLowerUpper adds a class without a symbol.
OrvGraduatedSymbolRendererV2::OrvGraduatedSymbolRendererV2( const QString &attrName, const OrvRangeList &ranges )
  : OrvClassifiedRendererV2( QStringLiteral( "graduatedSymbol" ), attrName )
  , mRanges( ranges )
{
  // The first symbol of the ranges is the source symbol until one is given.
  for ( const OrvRendererRangeV2 &range : ranges )
  {
    if ( range.symbol() )
    {
      mSourceSymbol.reset( range.symbol()->clone() );
      break;
    }
  }
}

OrvGraduatedSymbolRendererV2::~OrvGraduatedSymbolRendererV2() = default;

// Both bounds are inclusive and the first match wins, so a value on a shared bound belongs to
// whichever class comes first in the list. With classes 0 - 10 and 10 - 20 the value 10 gives the
// class 0 - 10; after a descending sort it gives 10 - 20. NaN compares false with both bounds and
// ends in -1.
int OrvGraduatedSymbolRendererV2::rangeIndexForValue( double value ) const
{
  for ( int i = 0; i < mRanges.size(); ++i )
  {
    const OrvRendererRangeV2 &range = mRanges.at( i );
    if ( range.lowerValue() <= value && range.upperValue() >= value )
      return i;
  }
  return -1;
}

// A class that is switched off gives null unless mCounting is set, in which case its symbol is
// returned whatever its render state.
OrvSymbolV2 *OrvGraduatedSymbolRendererV2::symbolForValue( double value )
{
  const int index = rangeIndexForValue( value );
  if ( index < 0 )
    return nullptr;
  const OrvRendererRangeV2 &range = mRanges.at( index );
  return range.renderState() || mCounting ? range.symbol() : nullptr;
}

// The key is the class's position as text, the same numbering legendSymbolItemsV2 hands out. Keys
// held across a sort, move, insertion or deletion can therefore point at another class. An empty
// string means that no class holds the value.
QString OrvGraduatedSymbolRendererV2::legendKeyForValue( double value ) const
{
  const int index = rangeIndexForValue( value );
  return index < 0 ? QString() : QString::number( index );
}

OrvSymbolV2 *OrvGraduatedSymbolRendererV2::originalSymbolForFeature( OrvFeature &feature, OrvRenderContext & )
{
  const QVariant value = valueForFeature( feature );
  if ( !value.isValid() || value.isNull() )
    return nullptr;
  // Text is accepted only if the whole of it parses as a number: "12.5" is classified, while "12
  // m" clears ok and the feature gets no symbol.
  bool ok = false;
  const double v = value.toDouble( &ok );
  if ( !ok || std::isnan( v ) )
    return nullptr;
  return symbolForValue( v );
}

QString OrvGraduatedSymbolRendererV2::dump() const
{
  QString s = QStringLiteral( "GRADUATED: attr %1\n" ).arg( mAttrName );
  for ( const OrvRendererRangeV2 &range : mRanges )
    s += range.dump();
  return s;
}

// Settings outside the ranges are carried over one by one, so a member added to this class has to
// be copied here too, or clones will start with its default value.
OrvGraduatedSymbolRendererV2 *OrvGraduatedSymbolRendererV2::clone() const
{
  OrvGraduatedSymbolRendererV2 *r = new OrvGraduatedSymbolRendererV2( mAttrName, mRanges );
  r->setMode( mMode );
  copyClassificationTo( r );
  r->mLabelFormat = mLabelFormat;
  r->mGraduatedMethod = mGraduatedMethod;
  r->mMinSymbolSize = mMinSymbolSize;
  r->mMaxSymbolSize = mMaxSymbolSize;
  copyRendererData( r );
  return r;
}

void OrvGraduatedSymbolRendererV2::toSld( QDomDocument &doc, QDomElement &element ) const
{
  toSld( doc, element, OrvStringMap() );
}

void OrvGraduatedSymbolRendererV2::toSld( QDomDocument &doc, QDomElement &element, const OrvStringMap &properties ) const
{
  // The attribute name replaces an "attribute" entry passed by the caller; working on a copy
  // leaves the caller's map untouched.
  OrvStringMap props = properties;
  props[QStringLiteral( "attribute" )] = mAttrName;
  // Marks the first range in list order, which need not be the one with the lowest bounds.
  bool first = true;
  for ( const OrvRendererRangeV2 &range : mRanges )
  {
    range.toSld( doc, element, props, first );
    first = false;
  }
}

// One entry per class in list order, with null for a class without a symbol, so that positions
// match mRanges. The symbols still belong to the ranges.
OrvSymbolV2List OrvGraduatedSymbolRendererV2::classSymbols()
{
  OrvSymbolV2List list;
  for ( OrvRendererRangeV2 &range : mRanges )
    list.append( range.symbol() );
  return list;
}

// Takes symbol over in both outcomes: an invalid index deletes it, so the caller must not use or
// delete it after a false return.
bool OrvGraduatedSymbolRendererV2::updateRangeSymbol( int rangeIndex, OrvSymbolV2 *symbol )
{
  if ( rangeIndex < 0 || rangeIndex >= mRanges.size() )
  {
    delete symbol;
    return false;
  }
  mRanges[rangeIndex].setSymbol( symbol );
  return true;
}

bool OrvGraduatedSymbolRendererV2::updateRangeLabel( int rangeIndex, const QString &label )
{
  if ( rangeIndex < 0 || rangeIndex >= mRanges.size() )
    return false;
  mRanges[rangeIndex].setLabel( label );
  return true;
}

// The label follows the bound only while it is still the generated one, and that test has to run
// before the value changes. When 0 - 10 becomes 0 - 12, a label equal to the format's text for 0 -
// 10 is regenerated, while one typed by hand stays. Neighbouring classes are not adjusted, so a
// change can open a gap or an overlap.
bool OrvGraduatedSymbolRendererV2::updateRangeUpperValue( int rangeIndex, double value )
{
  if ( rangeIndex < 0 || rangeIndex >= mRanges.size() )
    return false;
  OrvRendererRangeV2 &range = mRanges[rangeIndex];
  const bool isDefaultLabel = range.label() == mLabelFormat.labelForRange( range );
  range.setUpperValue( value );
  if ( isDefaultLabel )
    range.setLabel( mLabelFormat.labelForRange( range ) );
  return true;
}

// Same rule as in updateRangeUpperValue: compare the label with the generated one first, then move
// the bound.
bool OrvGraduatedSymbolRendererV2::updateRangeLowerValue( int rangeIndex, double value )
{
  if ( rangeIndex < 0 || rangeIndex >= mRanges.size() )
    return false;
  OrvRendererRangeV2 &range = mRanges[rangeIndex];
  const bool isDefaultLabel = range.label() == mLabelFormat.labelForRange( range );
  range.setLowerValue( value );
  if ( isDefaultLabel )
    range.setLabel( mLabelFormat.labelForRange( range ) );
  return true;
}

bool OrvGraduatedSymbolRendererV2::updateRangeRenderState( int rangeIndex, bool render )
{
  if ( rangeIndex < 0 || rangeIndex >= mRanges.size() )
    return false;
  mRanges[rangeIndex].setRenderState( render );
  return true;
}

// Continues from the last class in list order, which is not necessarily the one with the highest
// bound. On an empty list the first call gives 0 - 100 and the next 100 - 200. The caller keeps
// symbol, since only a clone is stored; null adds nothing.
void OrvGraduatedSymbolRendererV2::addClass( OrvSymbolV2 *symbol )
{
  if ( !symbol )
    return;
  const double lower = mRanges.isEmpty() ? 0.0 : mRanges.last().upperValue();
  const double upper = lower + 100.0;
  OrvRendererRangeV2 range( lower, upper, symbol->clone(), QString() );
  range.setLabel( mLabelFormat.labelForRange( range ) );
  mRanges.append( range );
}

// Appends the range as given, without comparing it with the other classes or renewing its label.
void OrvGraduatedSymbolRendererV2::addClassRange( const OrvRendererRangeV2 &range )
{
  mRanges.append( range );
}

void OrvGraduatedSymbolRendererV2::addClassLowerUpper( double lower, double upper )
{
  OrvSymbolV2 *symbol = mSourceSymbol ? mSourceSymbol->clone() : nullptr;
  OrvRendererRangeV2 range( lower, upper, symbol, QString() );
  range.setLabel( mLabelFormat.labelForRange( range ) );
  mRanges.append( range );
}

// Both comparisons are strict, so a break that equals an existing bound or lies outside the
// classes splits nothing. A break at 4 in the class 0 - 10 gives 0 - 4 and 4 - 10, the second with
// a clone of the first one's symbol.
void OrvGraduatedSymbolRendererV2::addBreak( double breakValue, bool updateSymbols )
{
  for ( int i = 0; i < mRanges.size(); ++i )
  {
    OrvRendererRangeV2 &range = mRanges[i];
    if ( range.lowerValue() < breakValue && range.upperValue() > breakValue )
    {
      // Built before the old upper bound is overwritten, because that bound becomes the upper end
      // of the new class.
      OrvRendererRangeV2 newRange( breakValue, range.upperValue(), range.symbol() ? range.symbol()->clone() : nullptr,
                                   mLabelFormat.labelForRange( breakValue, range.upperValue() ) );
      range.setUpperValue( breakValue );
      range.setLabel( mLabelFormat.labelForRange( range ) );
      // Inserting may move the list's elements and invalidate the reference held in range, so the
      // loop ends right after it.
      mRanges.insert( i + 1, newRange );
      break;
    }
  }
  // Runs even when nothing was split. In size mode no sizes are recomputed, so the two halves keep
  // the same size.
  if ( updateSymbols && mGraduatedMethod == GraduatedColor && mSourceColorRamp )
    updateColorRamp( nullptr, mInvertedColorRamp );
}

bool OrvGraduatedSymbolRendererV2::deleteClass( int idx )
{
  if ( idx < 0 || idx >= mRanges.size() )
    return false;
  mRanges.removeAt( idx );
  return true;
}

void OrvGraduatedSymbolRendererV2::deleteAllClasses()
{
  mRanges.clear();
}

// Both positions must already exist. The classes between them shift by one place, and their legend
// keys with them.
bool OrvGraduatedSymbolRendererV2::moveClass( int from, int to )
{
  if ( from < 0 || from >= mRanges.size() || to < 0 || to >= mRanges.size() )
    return false;
  mRanges.move( from, to );
  return true;
}

// Compares neighbours in a sorted copy, which leaves the class order shown to the user alone.
// Bounds that merely touch, as in 0 - 10 and 10 - 20, do not count as an overlap.
bool OrvGraduatedSymbolRendererV2::rangesOverlap() const
{
  OrvRangeList sorted = mRanges;
  std::sort( sorted.begin(), sorted.end() );
  for ( int i = 1; i < sorted.size(); ++i )
  {
    if ( sorted[i].lowerValue() < sorted[i - 1].upperValue() )
      return true;
  }
  return false;
}

bool OrvGraduatedSymbolRendererV2::rangesHaveGaps() const
{
  OrvRangeList sorted = mRanges;
  std::sort( sorted.begin(), sorted.end() );
  for ( int i = 1; i < sorted.size(); ++i )
  {
    // The fuzzy comparison lets bounds that differ only by floating-point rounding pass as
    // touching.
    if ( sorted[i].lowerValue() > sorted[i - 1].upperValue() && !qFuzzyCompare( sorted[i].lowerValue(), sorted[i - 1].upperValue() ) )
      return true;
  }
  return false;
}

// The sort is stable, so classes that compare equal keep their order. Descending swaps the
// operands instead of negating the result, because the algorithm needs a comparison that is false
// for equal elements.
void OrvGraduatedSymbolRendererV2::sortByValue( Qt::SortOrder order )
{
  if ( order == Qt::AscendingOrder )
    std::stable_sort( mRanges.begin(), mRanges.end() );
  else
    std::stable_sort( mRanges.begin(), mRanges.end(), []( const OrvRendererRangeV2 &a, const OrvRendererRangeV2 &b ) { return b < a; } );
}

void OrvGraduatedSymbolRendererV2::sortByLabel( Qt::SortOrder order )
{
  std::stable_sort( mRanges.begin(), mRanges.end(), [order]( const OrvRendererRangeV2 &a, const OrvRendererRangeV2 &b )
  {
    // Labels are compared as text in the user's locale, so the outcome can differ from an order by
    // bounds. The strict tests against 0 leave equal labels in their present order.
    const int c = QString::localeAwareCompare( a.label(), b.label() );
    return order == Qt::AscendingOrder ? c < 0 : c > 0;
  } );
}

// A field of that name wins; otherwise the attribute is parsed as an expression. An empty list can
// mean no layer, an expression that does not parse, a failed read or no usable numbers, and
// updateClasses answers each of these by keeping the present classes.
QList<double> OrvGraduatedSymbolRendererV2::getDataValues( OrvVectorLayer *vlayer )
{
  QList<double> values;
  if ( !vlayer )
    return values;
  const OrvFields fields = vlayer->fields();
  const int index = fields.indexFromName( mAttrName );
  std::unique_ptr<OrvExpression> expression;
  OrvFeatureRequest request;
  if ( index >= 0 )
    request.setSubsetOfAttributes( QList<int>() << index );
  else
  {
    expression.reset( new OrvExpression( mAttrName ) );
    if ( expression->hasParserError() )
      return values;
    expression->prepare( fields );
    // An expression may compute its value from the shape, so the geometry is left out only when
    // the expression does not need it.
    if ( !expression->needsGeometry() )
      request.setFlags( OrvFeatureRequest::NoGeometry );
  }
  // Adds to the flags already on the request instead of replacing them, so that what the attribute
  // subset set up is kept.
  if ( index >= 0 )
    request.setFlags( request.flags() | OrvFeatureRequest::NoGeometry );
  OrvFeatureIterator it = vlayer->getFeatures( request );
  OrvFeature f;
  while ( it.nextFeature( f ) )
  {
    const QVariant v = index >= 0 ? f.attribute( index ) : expression->evaluate( &f, fields );
    if ( !v.isValid() || v.isNull() )
      continue;
    bool ok = false;
    const double d = v.toDouble( &ok );
    // Infinite and NaN values are dropped, since they would spoil the minimum, the maximum and the
    // breaks computed from the list.
    if ( ok && std::isfinite( d ) )
      values.append( d );
  }
  // Classes of part of the values would pass for the layer's (the message log has the error).
  if ( !it.readError().isEmpty() )
    values.clear();
  return values;
}

// Without a layer or attribute name nothing changes, not even the mode. After that check the mode
// is stored at once, so it changes even if the layer yields no values. The old classes are deleted
// only when new breaks have been computed, and Custom leaves them as they are.
void OrvGraduatedSymbolRendererV2::updateClasses( OrvVectorLayer *vlayer, Mode mode, int nclasses )
{
  if ( mAttrName.isEmpty() || !vlayer )
    return;
  setMode( mode );
  const QList<double> values = getDataValues( vlayer );
  if ( values.isEmpty() )
    return;
  const double minimum = *std::min_element( values.begin(), values.end() );
  const double maximum = *std::max_element( values.begin(), values.end() );

  // Each break is the upper bound of a class; its lower bound is the break before it, or the
  // minimum for the first class. With minimum 2, the breaks 10, 20 and 30 give 2 - 10, 10 - 20 and
  // 20 - 30.
  QList<double> breaks;
  QList<double> labels;
  switch ( mode )
  {
    case EqualInterval:
      breaks = OrvClassBreaks::equalInterval( minimum, maximum, nclasses );
      break;
    case Pretty:
      breaks = OrvClassBreaks::pretty( minimum, maximum, nclasses );
      break;
    case Quantile:
      breaks = OrvClassBreaks::quantile( values, nclasses );
      break;
    case Jenks:
      breaks = OrvClassBreaks::jenks( values, nclasses, minimum, maximum );
      break;
    case StdDev:
      breaks = OrvClassBreaks::standardDeviation( values, nclasses, labels );
      break;
    case Custom:
      return;
  }

  deleteAllClasses();
  double lower = minimum;
  // A constant field, or a break list that starts at the minimum, gives one class less.
  for ( int i = 0; i < breaks.size(); ++i )
  {
    const double upper = breaks.at( i );
    // Repeated breaks would add classes without width, so they are skipped, but the first break is
    // kept regardless. With minimum 5, the breaks 5, 5, 5 give the single class 5 - 5, which still
    // holds the value 5 because bounds are inclusive.
    if ( i > 0 && upper <= lower )
      continue;
    QString label = mLabelFormat.labelForRange( lower, upper );
    // Entry i of labels goes with break i. For three breaks with labels -1, 0 and 1 the texts read
    // "< -1.00 Std Dev", "-1.00 Std Dev - 0.00 Std Dev" and ">= 0.00 Std Dev": the last class is
    // open upwards and so uses the entry before its own.
    if ( mode == StdDev && i < labels.size() )
    {
      const double from = i == 0 ? ( minimum - ( upper - labels.at( i ) ) ) : 0;
      Q_UNUSED( from );
      label = i == 0 ? QStringLiteral( " < %1 Std Dev" ).arg( QString::number( labels.at( i ), 'f', 2 ) )
              : QStringLiteral( " %1 Std Dev - %2 Std Dev" ).arg( QString::number( labels.at( i - 1 ), 'f', 2 ), QString::number( labels.at( i ), 'f', 2 ) );
      if ( i == breaks.size() - 1 && i > 0 )
        label = QStringLiteral( " >= %1 Std Dev" ).arg( QString::number( labels.at( i - 1 ), 'f', 2 ) );
    }
    // Each class gets a symbol of its own, because colour or size is set per class afterwards.
    OrvSymbolV2 *symbol = mSourceSymbol ? mSourceSymbol->clone() : OrvSymbolV2::defaultSymbol( vlayer->geometryType() );
    mRanges.append( OrvRendererRangeV2( lower, upper, symbol, label ) );
    lower = upper;
  }
  // Has to wait until the list is complete: setSymbolSizes, for one, spreads the sizes over the
  // number of classes.
  if ( mGraduatedMethod == GraduatedColor && mSourceColorRamp )
    updateColorRamp( nullptr, mInvertedColorRamp );
  else if ( mGraduatedMethod == GraduatedSize )
    setSymbolSizes( mMinSymbolSize, mMaxSymbolSize );
}

// With updateRanges the labels of all classes are regenerated, including those typed by hand.
// Without it they stay, and a label that does not match the new format then counts as custom in
// updateRangeUpperValue and updateRangeLowerValue.
void OrvGraduatedSymbolRendererV2::setLabelFormat( const OrvRendererRangeV2LabelFormat &labelFormat, bool updateRanges )
{
  if ( updateRanges )
  {
    for ( OrvRendererRangeV2 &range : mRanges )
      range.setLabel( labelFormat.labelForRange( range ) );
  }
  mLabelFormat = labelFormat;
}

// Classes of zero or negative width are ignored; if no other class is left, the precision stays as
// it was.
void OrvGraduatedSymbolRendererV2::calculateLabelPrecision( bool updateRanges )
{
  // Enough decimals for the smallest class width to show.
  double minClassRange = 0.0;
  for ( const OrvRendererRangeV2 &range : mRanges )
  {
    const double width = range.upperValue() - range.lowerValue();
    if ( width <= 0 )
      continue;
    if ( minClassRange == 0.0 || width < minClassRange )
      minClassRange = width;
  }
  if ( minClassRange == 0.0 )
    return;
  // Starts at ten decimals and drops one each time the threshold, multiplied by ten per step, is
  // still below the smallest width. A width of 0.5 stops at the threshold 0.99 with 2 decimals, a
  // width of 5 at 9.9 with 1, and a width of 50 at 99 with none.
  int ndp = 10;
  double nextDpMinRange = 0.0000000099;
  while ( ndp > 0 && nextDpMinRange < minClassRange )
  {
    ndp--;
    nextDpMinRange *= 10.0;
  }
  mLabelFormat.setPrecision( ndp );
  if ( updateRanges )
    setLabelFormat( mLabelFormat, true );
}

OrvGraduatedSymbolRendererV2 *OrvGraduatedSymbolRendererV2::createRenderer( OrvVectorLayer *vlayer, const QString &attrName, int classes, Mode mode,
    OrvSymbolV2 *symbol, OrvVectorColorRampV2 *ramp, bool inverted, const OrvRendererRangeV2LabelFormat &legendFormat )
{
  OrvGraduatedSymbolRendererV2 *r = new OrvGraduatedSymbolRendererV2( attrName, OrvRangeList() );
  // Symbol, ramp and label format must be in place before updateClasses, which reads them while it
  // builds the classes. If the layer yields no values, the renderer is still returned, without
  // classes.
  r->setSourceSymbol( symbol );
  r->setSourceColorRamp( ramp );
  r->setInvertedColorRamp( inverted );
  r->setLabelFormat( legendFormat );
  r->updateClasses( vlayer, mode, classes );
  return r;
}

// Gives null if the symbols or the ranges element is missing. A range with an unreadable bound or
// an unknown symbol is left out and the others still load.
OrvFeatureRendererV2 *OrvGraduatedSymbolRendererV2::create( QDomElement &element )
{
  QDomElement symbolsElem = element.firstChildElement( QStringLiteral( "symbols" ) );
  if ( symbolsElem.isNull() )
    return nullptr;
  QDomElement rangesElem = element.firstChildElement( QStringLiteral( "ranges" ) );
  if ( rangesElem.isNull() )
    return nullptr;

  OrvSymbolV2Map symbolMap = OrvSymbolLayerV2Utils::loadSymbols( symbolsElem );
  OrvRangeList ranges;
  for ( QDomElement rangeElem = rangesElem.firstChildElement(); !rangeElem.isNull(); rangeElem = rangeElem.nextSiblingElement() )
  {
    if ( rangeElem.tagName() != QLatin1String( "range" ) )
      continue;
    bool okLower = false;
    bool okUpper = false;
    const double lowerValue = rangeElem.attribute( QStringLiteral( "lower" ) ).toDouble( &okLower );
    const double upperValue = rangeElem.attribute( QStringLiteral( "upper" ) ).toDouble( &okUpper );
    const QString symbolName = rangeElem.attribute( QStringLiteral( "symbol" ) );
    if ( !okLower || !okUpper || !symbolMap.contains( symbolName ) )
      continue;
    // Only the exact text "false" hides a class, so a range without this attribute is drawn.
    const bool render = rangeElem.attribute( QStringLiteral( "render" ) ) != QLatin1String( "false" );
    // take removes the symbol from the map because the range becomes its owner. A second range
    // naming the same symbol no longer finds it and is skipped, and clearSymbolMap is left with
    // the unused symbols.
    ranges.append( OrvRendererRangeV2( lowerValue, upperValue, symbolMap.take( symbolName ), rangeElem.attribute( QStringLiteral( "label" ) ), render ) );
  }
  OrvSymbolLayerV2Utils::clearSymbolMap( symbolMap );

  OrvGraduatedSymbolRendererV2 *r = new OrvGraduatedSymbolRendererV2( element.attribute( QStringLiteral( "attr" ) ), ranges );
  const QString methodText = element.attribute( QStringLiteral( "graduatedMethod" ) );
  r->setGraduatedMethod( methodText == QLatin1String( "GraduatedSize" ) ? GraduatedSize : GraduatedColor );
  // The range of sizes the classes are given (the symbols read keep their own).
  bool okMin = false;
  bool okMax = false;
  const double minSize = element.attribute( QStringLiteral( "minSymbolSize" ) ).toDouble( &okMin );
  const double maxSize = element.attribute( QStringLiteral( "maxSymbolSize" ) ).toDouble( &okMax );
  // Both sizes must parse, or the defaults are kept as a pair. They are assigned directly because
  // setSymbolSizes would also resize the symbols.
  if ( okMin && okMax )
  {
    r->mMinSymbolSize = minSize;
    r->mMaxSymbolSize = maxSize;
  }

  r->readSources( element );
  QDomElement modeElem = element.firstChildElement( QStringLiteral( "mode" ) );
  if ( !modeElem.isNull() )
  {
    const QString modeString = modeElem.attribute( QStringLiteral( "name" ) );
    // The order has to follow enum Mode, since the position is cast to it: "jenks" is at position
    // 2, the value of Jenks. A change to the enum must be matched here and in the list in save. An
    // unknown name gives Custom.
    static const QStringList names = { "equal", "quantile", "jenks", "stddev", "pretty" };
    const int m = names.indexOf( modeString );
    r->setMode( m >= 0 ? static_cast<Mode>( m ) : Custom );
  }
  OrvRotationAndSizeScale::readXml( element, r );
  QDomElement labelFormatElem = element.firstChildElement( QStringLiteral( "labelformat" ) );
  if ( !labelFormatElem.isNull() )
  {
    OrvRendererRangeV2LabelFormat labelFormat;
    labelFormat.setFromDomElement( labelFormatElem );
    // The ranges are not relabelled, so the labels just read survive, custom ones included.
    r->setLabelFormat( labelFormat );
  }
  return r;
}

QDomElement OrvGraduatedSymbolRendererV2::save( QDomDocument &doc )
{
  QDomElement rendererElem = doc.createElement( QStringLiteral( "renderer-v2" ) );
  saveRendererData( doc, rendererElem );
  rendererElem.setAttribute( QStringLiteral( "attr" ), mAttrName );
  rendererElem.setAttribute( QStringLiteral( "graduatedMethod" ), mGraduatedMethod == GraduatedSize ? QStringLiteral( "GraduatedSize" ) : QStringLiteral( "GraduatedColor" ) );
  // Seventeen significant digits are enough for a double to be read back unchanged.
  rendererElem.setAttribute( QStringLiteral( "minSymbolSize" ), QString::number( mMinSymbolSize, 'g', 17 ) );
  rendererElem.setAttribute( QStringLiteral( "maxSymbolSize" ), QString::number( mMaxSymbolSize, 'g', 17 ) );

  int i = 0;
  OrvSymbolV2Map symbols;
  QDomElement rangesElem = doc.createElement( QStringLiteral( "ranges" ) );
  for ( const OrvRendererRangeV2 &range : qAsConst( mRanges ) )
  {
    // The position links the range to its entry among the saved symbols; create looks the symbol
    // up under this name.
    const QString symbolName = QString::number( i++ );
    if ( range.symbol() )
      symbols.insert( symbolName, range.symbol() );
    QDomElement rangeElem = doc.createElement( QStringLiteral( "range" ) );
    rangeElem.setAttribute( QStringLiteral( "lower" ), QString::number( range.lowerValue(), 'f', 15 ) );
    rangeElem.setAttribute( QStringLiteral( "upper" ), QString::number( range.upperValue(), 'f', 15 ) );
    rangeElem.setAttribute( QStringLiteral( "symbol" ), symbolName );
    rangeElem.setAttribute( QStringLiteral( "label" ), range.label() );
    rangeElem.setAttribute( QStringLiteral( "render" ), range.renderState() ? QStringLiteral( "true" ) : QStringLiteral( "false" ) );
    rangesElem.appendChild( rangeElem );
  }
  rendererElem.appendChild( rangesElem );
  rendererElem.appendChild( OrvSymbolLayerV2Utils::saveSymbols( symbols, QStringLiteral( "symbols" ), doc ) );

  saveSources( doc, rendererElem );
  static const QStringList names = { "equal", "quantile", "jenks", "stddev", "pretty" };
  // Custom has no entry in names. Leaving the element out is enough, because create then keeps the
  // default mode, which is Custom.
  if ( mMode != Custom )
  {
    QDomElement modeElem = doc.createElement( QStringLiteral( "mode" ) );
    modeElem.setAttribute( QStringLiteral( "name" ), names.value( mMode ) );
    rendererElem.appendChild( modeElem );
  }
  mRotationAndSize.writeXml( doc, rendererElem, mScaleMethod );
  QDomElement labelFormatElem = doc.createElement( QStringLiteral( "labelformat" ) );
  mLabelFormat.saveToDomElement( labelFormatElem );
  rendererElem.appendChild( labelFormatElem );
  return rendererElem;
}

OrvLegendSymbolListV2 OrvGraduatedSymbolRendererV2::legendSymbolItemsV2() const
{
  OrvLegendSymbolListV2 list;
  int i = 0;
  for ( const OrvRendererRangeV2 &range : mRanges )
    list << OrvLegendSymbolItemV2( range.symbol(), range.label(), QString::number( i++ ), true );
  return list;
}

// A feature in a switched-off class still gives its key, as legendKeyForValue does not look at the
// render state.
QSet<QString> OrvGraduatedSymbolRendererV2::legendKeysForFeature( OrvFeature &feature, OrvRenderContext & )
{
  const QVariant value = valueForFeature( feature );
  bool ok = false;
  const double v = value.toDouble( &ok );
  if ( value.isNull() || !ok )
    return QSet<QString>();
  const QString key = legendKeyForValue( v );
  return key.isEmpty() ? QSet<QString>() : QSet<QString>() << key;
}

// A key that names no class counts as checked.
bool OrvGraduatedSymbolRendererV2::legendSymbolItemChecked( const QString &key )
{
  bool ok;
  const int index = key.toInt( &ok );
  if ( ok && index >= 0 && index < mRanges.size() )
    return mRanges.at( index ).renderState();
  return true;
}

void OrvGraduatedSymbolRendererV2::checkLegendSymbolItem( const QString &key, bool state )
{
  bool ok;
  const int index = key.toInt( &ok );
  if ( ok )
    updateRangeRenderState( index, state );
}

// Takes symbol over on both paths: updateRangeSymbol stores or deletes it, and a key that is not a
// number has it deleted here.
void OrvGraduatedSymbolRendererV2::setLegendSymbolItem( const QString &key, OrvSymbolV2 *symbol )
{
  bool ok;
  const int index = key.toInt( &ok );
  if ( ok )
    updateRangeSymbol( index, symbol );
  else
    delete symbol;
}

// Ramp and direction are stored, so addBreak and updateClasses can later recolour with a null ramp
// and the same direction.
void OrvGraduatedSymbolRendererV2::updateColorRamp( OrvVectorColorRampV2 *ramp, bool inverted )
{
  if ( ramp )
    setSourceColorRamp( ramp );
  setInvertedColorRamp( inverted );
  colourAlongSourceRamp( inverted );
}

void OrvGraduatedSymbolRendererV2::updateSymbols( OrvSymbolV2 *sym )
{
  if ( !sym )
    return;
  for ( int i = 0; i < mRanges.count(); ++i )
  {
    OrvSymbolV2 *symbol = sym->clone();
    // Colour or size has to be read from the old symbol before setSymbol replaces it. In size mode
    // only marker to marker and line to line carry the size over; in other pairings the class
    // takes the size that sym has.
    if ( OrvSymbolV2 *old = mRanges[i].symbol() )
    {
      if ( mGraduatedMethod == GraduatedColor )
        symbol->setColor( old->color() );
      else if ( symbol->type() == OrvSymbolV2::Marker && old->type() == OrvSymbolV2::Marker )
        static_cast<OrvMarkerSymbolV2 *>( symbol )->setSize( static_cast<OrvMarkerSymbolV2 *>( old )->size() );
      else if ( symbol->type() == OrvSymbolV2::Line && old->type() == OrvSymbolV2::Line )
        static_cast<OrvLineSymbolV2 *>( symbol )->setWidth( static_cast<OrvLineSymbolV2 *>( old )->width() );
    }
    mRanges[i].setSymbol( symbol );
  }
  // Classes computed later start from the new symbol as well.
  setSourceSymbol( sym->clone() );
}

void OrvGraduatedSymbolRendererV2::setSymbolSizes( double minSize, double maxSize )
{
  mMinSymbolSize = minSize;
  mMaxSymbolSize = maxSize;
  const int n = mRanges.count();
  for ( int i = 0; i < n; ++i )
  {
    OrvSymbolV2 *symbol = mRanges[i].symbol();
    if ( !symbol )
      continue;
    // Sizes are spaced evenly by list position: 1 to 5 over five classes gives 1, 2, 3, 4 and 5. A
    // single class gets the middle, 3, which also avoids a division by n - 1 = 0. Symbols other
    // than markers and lines are left unchanged.
    const double size = n > 1 ? minSize + i * ( maxSize - minSize ) / ( n - 1 ) : .5 * ( maxSize + minSize );
    if ( symbol->type() == OrvSymbolV2::Marker )
      static_cast<OrvMarkerSymbolV2 *>( symbol )->setSize( size );
    if ( symbol->type() == OrvSymbolV2::Line )
      static_cast<OrvLineSymbolV2 *>( symbol )->setWidth( size );
  }
}

// A graduated renderer is cloned whole. Another type gives a renderer without attribute or classes
// that takes over the first symbol, as a clone, and the common renderer data, so updateClasses
// does nothing until an attribute is set.
OrvGraduatedSymbolRendererV2 *OrvGraduatedSymbolRendererV2::convertFromRenderer( const OrvFeatureRendererV2 *renderer )
{
  if ( !renderer )
    return nullptr;
  if ( renderer->type() == QLatin1String( "graduatedSymbol" ) )
    return static_cast<const OrvGraduatedSymbolRendererV2 *>( renderer )->clone();
  OrvGraduatedSymbolRendererV2 *r = new OrvGraduatedSymbolRendererV2( QString(), OrvRangeList() );
  OrvRenderContext context;
  const OrvSymbolV2List symbols = const_cast<OrvFeatureRendererV2 *>( renderer )->symbols( context );
  if ( !symbols.isEmpty() && symbols.first() )
    r->setSourceSymbol( symbols.first()->clone() );
  copyRendererData( renderer, r );
  return r;
}
