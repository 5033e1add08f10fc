// The members of OrvConditionalStyle that handle its symbol. They live with
// the symbols: the style's own folder comes before theirs.

#include "vector/orvconditionalstyle.h"

#include <QDomElement>

#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvsymbolv2.h"

// Each style owns its symbol alone, so a copy clones it; with a shared pointer both destructors
// would delete the same object.
OrvConditionalStyle::OrvConditionalStyle( const OrvConditionalStyle &other )
  : mValid( other.mValid )
  , mName( other.mName )
  , mRule( other.mRule )
  , mSymbol( other.mSymbol ? other.mSymbol->clone() : nullptr )
  , mFont( other.mFont )
  , mBackColor( other.mBackColor )
  , mTextColor( other.mTextColor )
{
}

OrvConditionalStyle &OrvConditionalStyle::operator=( const OrvConditionalStyle &other )
{
  if ( this == &other )
    return *this;
  // The copy is made first: should it fail, this style is unchanged.
  OrvSymbolV2 *symbol = other.mSymbol ? other.mSymbol->clone() : nullptr;
  delete mSymbol;
  mSymbol = symbol;
  mValid = other.mValid;
  mName = other.mName;
  mRule = other.mRule;
  mFont = other.mFont;
  mBackColor = other.mBackColor;
  mTextColor = other.mTextColor;
  return *this;
}

OrvConditionalStyle::~OrvConditionalStyle()
{
  delete mSymbol;
}

// Stores a clone, so the caller keeps its own symbol. Cloning before the delete allows passing the
// symbol this style already holds. A null symbol clears the stored one and still marks the style
// valid.
void OrvConditionalStyle::setSymbol( OrvSymbolV2 *symbol )
{
  OrvSymbolV2 *copy = symbol ? symbol->clone() : nullptr;
  delete mSymbol;
  mSymbol = copy;
  mValid = true;
}

// Ownership passes to the caller, who may get null; clearing mSymbol keeps the destructor from
// deleting it as well.
OrvSymbolV2 *OrvConditionalStyle::takeSymbol()
{
  OrvSymbolV2 *symbol = mSymbol;
  mSymbol = nullptr;
  return symbol;
}

QImage OrvConditionalStyle::iconImage() const
{
  if ( !mSymbol )
    return QImage();
  return mSymbol->asImage( QSize( 16, 16 ) );
}

void OrvConditionalStyle::writeSymbolXml( QDomElement &style, QDomDocument &doc ) const
{
  // Without a symbol no element is written, which readSymbolXml() reads back as no symbol.
  if ( mSymbol )
    style.appendChild( OrvSymbolLayerV2Utils::saveSymbol( QStringLiteral( "icon" ), mSymbol, doc ) );
}

void OrvConditionalStyle::readSymbolXml( const QDomElement &style )
{
  const QDomElement element = style.firstChildElement( QStringLiteral( "symbol" ) );
  OrvSymbolV2 *symbol = element.isNull() ? nullptr : OrvSymbolLayerV2Utils::loadSymbol( element );
  // The old symbol goes in any case, so a style without a symbol element ends up with none. Unlike
  // setSymbol(), this leaves mValid alone.
  delete mSymbol;
  mSymbol = symbol;
}
