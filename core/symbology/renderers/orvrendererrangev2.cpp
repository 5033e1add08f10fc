/*
 * Ties a symbol to a numeric interval, orders such intervals and writes them as SLD rules. Each
 * range owns its symbol: the copy constructor clones it, and assignment swaps with a fresh copy.
 * toSld() relies on its caller to name the attribute in the properties and to say which range is
 * the first, as that decides whether the lower bound belongs to the interval.
 */
#include "symbology/renderers/orvrendererrangev2.h"

#include "symbology/symbols/orvsymbolv2.h"

OrvRendererRangeV2::OrvRendererRangeV2() = default;

OrvRendererRangeV2::OrvRendererRangeV2( double lowerValue, double upperValue, OrvSymbolV2 *symbol, const QString &label, bool render )
  : mLowerValue( lowerValue )
  , mUpperValue( upperValue )
  , mSymbol( symbol )
  , mLabel( label )
  , mRender( render )
{
}

OrvRendererRangeV2::OrvRendererRangeV2( const OrvRendererRangeV2 &range )
  : mLowerValue( range.mLowerValue )
  , mUpperValue( range.mUpperValue )
  , mSymbol( range.mSymbol ? range.mSymbol->clone() : nullptr )
  , mLabel( range.mLabel )
  , mRender( range.mRender )
{
}

OrvRendererRangeV2::~OrvRendererRangeV2() = default;

OrvRendererRangeV2 &OrvRendererRangeV2::operator=( OrvRendererRangeV2 range )
{
  swap( range );
  return *this;
}

// Sorts by lower bound, with the upper bound settling ties: 5 - 10 comes before 5 - 20.
bool OrvRendererRangeV2::operator<( const OrvRendererRangeV2 &other ) const
{
  return lowerValue() < other.lowerValue() || ( qFuzzyCompare( lowerValue(), other.lowerValue() ) && upperValue() < other.upperValue() );
}

void OrvRendererRangeV2::swap( OrvRendererRangeV2 &other )
{
  std::swap( mLowerValue, other.mLowerValue );
  std::swap( mUpperValue, other.mUpperValue );
  std::swap( mSymbol, other.mSymbol );
  std::swap( mLabel, other.mLabel );
  std::swap( mRender, other.mRender );
}

void OrvRendererRangeV2::setSymbol( OrvSymbolV2 *s )
{
  // Setting the symbol already held must do nothing, as reset() would delete it.
  if ( mSymbol.get() != s )
    mSymbol.reset( s );
}

QString OrvRendererRangeV2::dump() const
{
  return QStringLiteral( "%1 - %2::%3::%4\n" ).arg( mLowerValue ).arg( mUpperValue ).arg( mLabel, mSymbol ? mSymbol->dump() : QStringLiteral( "(no symbol)" ) );
}

void OrvRendererRangeV2::toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props, bool firstRange ) const
{
  // Nothing is added to the element when the symbol or the attribute name is missing.
  if ( !mSymbol || props.value( QStringLiteral( "attribute" ) ).isEmpty() )
    return;
  const QString attrName = props[QStringLiteral( "attribute" )];
  QDomElement ruleElem = doc.createElement( QStringLiteral( "se:Rule" ) );
  element.appendChild( ruleElem );
  QDomElement nameElem = doc.createElement( QStringLiteral( "se:Name" ) );
  nameElem.appendChild( doc.createTextNode( mLabel ) );
  ruleElem.appendChild( nameElem );

  QDomElement filterElem = doc.createElement( QStringLiteral( "ogc:Filter" ) );
  QDomElement andElem = doc.createElement( QStringLiteral( "ogc:And" ) );
  // Appends one condition on the attribute to the shared ogc:And element; 17 digits preserve the
  // exact bound.
  auto comparison = [&]( const QString &op, double value )
  {
    QDomElement e = doc.createElement( op );
    QDomElement property = doc.createElement( QStringLiteral( "ogc:PropertyName" ) );
    property.appendChild( doc.createTextNode( attrName ) );
    QDomElement literal = doc.createElement( QStringLiteral( "ogc:Literal" ) );
    literal.appendChild( doc.createTextNode( QString::number( value, 'g', 17 ) ) );
    e.appendChild( property );
    e.appendChild( literal );
    andElem.appendChild( e );
  };
  // Only the first range includes its lower bound, so a shared border matches one rule. For 0 - 10
  // and 10 - 20, the value 10 falls in the first alone, and 0 is still covered.
  comparison( firstRange ? QStringLiteral( "ogc:PropertyIsGreaterThanOrEqualTo" ) : QStringLiteral( "ogc:PropertyIsGreaterThan" ), mLowerValue );
  comparison( QStringLiteral( "ogc:PropertyIsLessThanOrEqualTo" ), mUpperValue );
  filterElem.appendChild( andElem );
  ruleElem.appendChild( filterElem );
  mSymbol->toSld( doc, ruleElem, props );
}
