/*
 * Pairs an attribute value with the symbol it owns, and can write the pair as an SLD rule. Copying
 * clones the symbol, and assignment goes through that copy and swap(), so two categories never
 * share or doubly delete one. toSld() depends on the caller to name the attribute in its
 * properties.
 */
#include "symbology/renderers/orvrenderercategoryv2.h"

#include "expressions/orvexpression.h"
#include "symbology/symbols/orvsymbolv2.h"

OrvRendererCategoryV2::OrvRendererCategoryV2() = default;

OrvRendererCategoryV2::OrvRendererCategoryV2( const QVariant &value, OrvSymbolV2 *symbol, const QString &label, bool render )
  : mValue( value )
  , mSymbol( symbol )
  , mLabel( label )
  , mRender( render )
{
}

OrvRendererCategoryV2::OrvRendererCategoryV2( const OrvRendererCategoryV2 &cat )
  : mValue( cat.mValue )
  , mSymbol( cat.mSymbol ? cat.mSymbol->clone() : nullptr )
  , mLabel( cat.mLabel )
  , mRender( cat.mRender )
{
}

// The parameter is already a full copy, so swapping suffices, even for self-assignment; the old
// symbol is deleted along with the parameter.
OrvRendererCategoryV2 &OrvRendererCategoryV2::operator=( OrvRendererCategoryV2 cat )
{
  swap( cat );
  return *this;
}

// Defined here, where OrvSymbolV2 is complete: std::unique_ptr cannot delete the type that the
// header only declares.
OrvRendererCategoryV2::~OrvRendererCategoryV2() = default;

void OrvRendererCategoryV2::swap( OrvRendererCategoryV2 &other )
{
  std::swap( mValue, other.mValue );
  std::swap( mSymbol, other.mSymbol );
  std::swap( mLabel, other.mLabel );
  std::swap( mRender, other.mRender );
}

void OrvRendererCategoryV2::setSymbol( OrvSymbolV2 *s )
{
  if ( mSymbol.get() != s )
    mSymbol.reset( s );
}

QString OrvRendererCategoryV2::dump() const
{
  // For example, value 3 with label Three, no symbol and rendering on gives "3::Three::(no
  // symbol):1".
  return QStringLiteral( "%1::%2::%3:%4\n" )
         .arg( mValue.toString(), mLabel, mSymbol ? mSymbol->dump() : QStringLiteral( "(no symbol)" ) )
         .arg( mRender );
}

void OrvRendererCategoryV2::toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const
{
  // Without a symbol or an attribute name no rule can be formed, and the element is left
  // untouched.
  if ( !mSymbol || props.value( QStringLiteral( "attribute" ) ).isEmpty() )
    return;
  const QString attrName = props[QStringLiteral( "attribute" )];

  QDomElement ruleElem = doc.createElement( QStringLiteral( "se:Rule" ) );
  element.appendChild( ruleElem );
  QDomElement nameElem = doc.createElement( QStringLiteral( "se:Name" ) );
  nameElem.appendChild( doc.createTextNode( mLabel ) );
  ruleElem.appendChild( nameElem );
  QDomElement descrElem = doc.createElement( QStringLiteral( "se:Description" ) );
  QDomElement titleElem = doc.createElement( QStringLiteral( "se:Title" ) );
  // Stands in as the title when the label is empty, for example: landuse is 'forest'.
  const QString descrStr = QStringLiteral( "%1 is '%2'" ).arg( attrName, mValue.toString() );
  titleElem.appendChild( doc.createTextNode( !mLabel.isEmpty() ? mLabel : descrStr ) );
  descrElem.appendChild( titleElem );
  ruleElem.appendChild( descrElem );

  QDomElement filterElem = doc.createElement( QStringLiteral( "ogc:Filter" ) );
  QDomElement equal = doc.createElement( QStringLiteral( "ogc:PropertyIsEqualTo" ) );
  QDomElement property = doc.createElement( QStringLiteral( "ogc:PropertyName" ) );
  property.appendChild( doc.createTextNode( attrName ) );
  QDomElement literal = doc.createElement( QStringLiteral( "ogc:Literal" ) );
  // The value is written as text, whatever its type.
  literal.appendChild( doc.createTextNode( mValue.toString() ) );
  equal.appendChild( property );
  equal.appendChild( literal );
  filterElem.appendChild( equal );
  ruleElem.appendChild( filterElem );

  mSymbol->toSld( doc, ruleElem, props );
}
