/*
 * Builds, copies and destroys a legend entry and tests it against a scale. The entry owns its
 * symbol: the constructor and the assignment clone the one they are given, setSymbol() takes over
 * the one it gets, and the destructor deletes the one held. The pointer to the renderer's own
 * symbol is carried along without ownership, so copies of an entry share it.
 */
#include "symbology/symbols/orvlegendsymbolitemv2.h"

#include "symbology/symbols/orvsymbolv2.h"

OrvLegendSymbolItemV2::OrvLegendSymbolItemV2() = default;

OrvLegendSymbolItemV2::OrvLegendSymbolItemV2( OrvSymbolV2 *symbol, const QString &label, const QString &ruleKey, bool checkable,
    int scaleMinDenom, int scaleMaxDenom, int level, const QString &parentRuleKey )
  : mSymbol( symbol ? symbol->clone() : nullptr )
  , mLabel( label )
  , mKey( ruleKey )
  , mCheckable( checkable )
  , mOriginalSymbolPointer( symbol )
  , mScaleMinDenom( scaleMinDenom )
  , mScaleMaxDenom( scaleMaxDenom )
  , mLevel( level )
  , mParentKey( parentRuleKey )
{
}

OrvLegendSymbolItemV2::~OrvLegendSymbolItemV2()
{
  delete mSymbol;
}

// Assigning to the new object relies on the header's null initialiser of mSymbol, since
// setSymbol() deletes what is held before.
OrvLegendSymbolItemV2::OrvLegendSymbolItemV2( const OrvLegendSymbolItemV2 &other )
{
  *this = other;
}

OrvLegendSymbolItemV2 &OrvLegendSymbolItemV2::operator=( const OrvLegendSymbolItemV2 &other )
{
  if ( this == &other )
    return *this;
  setSymbol( other.mSymbol ? other.mSymbol->clone() : nullptr );
  mLabel = other.mLabel;
  mKey = other.mKey;
  mCheckable = other.mCheckable;
  mOriginalSymbolPointer = other.mOriginalSymbolPointer;
  mScaleMinDenom = other.mScaleMinDenom;
  mScaleMaxDenom = other.mScaleMaxDenom;
  mLevel = other.mLevel;
  mParentKey = other.mParentKey;
  return *this;
}

bool OrvLegendSymbolItemV2::isScaleOK( double scale ) const
{
  if ( scale <= 0 )
    return true;
  // A bound of 0 or less is open. With 1000 and 5000, the scales 1000 and 5000 pass, 500 and 6000
  // fail.
  if ( mScaleMinDenom <= 0 && mScaleMaxDenom <= 0 )
    return true;
  if ( mScaleMinDenom > 0 && mScaleMinDenom > scale )
    return false;
  if ( mScaleMaxDenom > 0 && mScaleMaxDenom < scale )
    return false;
  return true;
}

void OrvLegendSymbolItemV2::setSymbol( OrvSymbolV2 *s )
{
  // Without this test, passing the symbol already held would delete it and keep a dangling
  // pointer.
  if ( s == mSymbol )
    return;
  delete mSymbol;
  mSymbol = s;
}
