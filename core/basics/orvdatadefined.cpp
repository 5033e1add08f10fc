/*
 * Holds a property's choice between a field and an expression, guesses which one a single text
 * means, and converts the choice to and from string maps and XML. Both formats carry the two
 * flags, the expression text and the field name, but with different key names and flag spellings.
 * Expression parameters live only in memory: saving, comparing and the test for default values
 * leave them out.
 */
#include "orvdatadefined.h"

#include <QRegularExpression>

OrvDataDefined::OrvDataDefined( bool active, bool useexpr, const QString &expr, const QString &field )
  : mActive( active )
  , mUseExpression( useexpr )
  , mExpressionString( expr )
  , mField( field )
{
}

OrvDataDefined::OrvDataDefined( const QString &string )
{
  const QString s = string.trimmed();
  if ( s.isEmpty() )
    return;
  mActive = true;
  // Names of letters, digits and underscores that do not start with a digit are fields: pop_2020
  // is one, while 42 and abs(x) are expressions.
  static const QRegularExpression bare( QStringLiteral( "^[A-Za-z_][A-Za-z0-9_]*$" ) );
  // Inside the outer quotes a quote may appear only doubled. So "a" || "b" does not match,
  // although it starts and ends with a quote, and is taken as an expression.
  static const QRegularExpression quoted( QStringLiteral( "^\"((?:[^\"]|\"\")*)\"$" ) );
  const QRegularExpressionMatch q = quoted.match( s );
  if ( bare.match( s ).hasMatch() )
    mField = s;
  else if ( q.hasMatch() )
    mField = q.captured( 1 ).replace( QStringLiteral( "\"\"" ), QStringLiteral( "\"" ) );
  else
  {
    mUseExpression = true;
    mExpressionString = s;
  }
}

OrvDataDefined::OrvDataDefined( const OrvDataDefined &other ) = default;
OrvDataDefined &OrvDataDefined::operator=( const OrvDataDefined &other ) = default;
OrvDataDefined::~OrvDataDefined() = default;

bool OrvDataDefined::hasDefaultValues() const
{
  return !mActive && !mUseExpression && mExpressionString.isEmpty() && mField.isEmpty();
}

void OrvDataDefined::setExpressionString( const QString &expr )
{
  mExpressionString = expr;
}

// Does not look at the active flag, so an inactive property still returns its text.
QString OrvDataDefined::expressionOrField() const
{
  return mUseExpression ? mExpressionString : mField;
}

void OrvDataDefined::insertExpressionParam( const QString &key, const QVariant &param )
{
  mExpressionParams.insert( key, param );
}

OrvStringMap OrvDataDefined::toMap( const QString &baseName ) const
{
  // The base name is put in front without a separator: size gives sizeactive, sizeuseexpr,
  // sizeexpression and sizefield.
  OrvStringMap map;
  map.insert( baseName + QStringLiteral( "active" ), mActive ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  map.insert( baseName + QStringLiteral( "useexpr" ), mUseExpression ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  map.insert( baseName + QStringLiteral( "expression" ), mExpressionString );
  map.insert( baseName + QStringLiteral( "field" ), mField );
  return map;
}

OrvDataDefined *OrvDataDefined::fromMap( const OrvStringMap &map, const QString &baseName )
{
  const QString activeKey = baseName + QStringLiteral( "active" );
  const QString useKey = baseName + QStringLiteral( "useexpr" );
  const QString exprKey = baseName + QStringLiteral( "expression" );
  const QString fieldKey = baseName + QStringLiteral( "field" );
  // One of the four keys is enough to make a property; those missing count as false or as empty
  // text. The caller owns the returned object.
  if ( !map.contains( activeKey ) && !map.contains( useKey ) && !map.contains( exprKey ) && !map.contains( fieldKey ) )
    return nullptr;
  // Accepts the 1 written by toMap() as well as true in any letter case; everything else,
  // including a missing key, is false.
  auto flag = []( const QString &v ) { return v == QLatin1String( "1" ) || v.compare( QLatin1String( "true" ), Qt::CaseInsensitive ) == 0; };
  return new OrvDataDefined( flag( map.value( activeKey ) ), flag( map.value( useKey ) ), map.value( exprKey ), map.value( fieldKey ) );
}

QDomElement OrvDataDefined::toXmlElement( QDomDocument &document, const QString &elementName ) const
{
  QDomElement e = document.createElement( elementName );
  e.setAttribute( QStringLiteral( "active" ), mActive ? QStringLiteral( "true" ) : QStringLiteral( "false" ) );
  e.setAttribute( QStringLiteral( "useExpr" ), mUseExpression ? QStringLiteral( "true" ) : QStringLiteral( "false" ) );
  e.setAttribute( QStringLiteral( "expr" ), mExpressionString );
  e.setAttribute( QStringLiteral( "field" ), mField );
  return e;
}

bool OrvDataDefined::setFromXmlElement( const QDomElement &element )
{
  // A null element leaves the property unchanged. Otherwise all four members are overwritten, and
  // a missing attribute reads as empty text, which makes a flag false.
  if ( element.isNull() )
    return false;
  mActive = element.attribute( QStringLiteral( "active" ) ).compare( QLatin1String( "true" ), Qt::CaseInsensitive ) == 0;
  mUseExpression = element.attribute( QStringLiteral( "useExpr" ) ).compare( QLatin1String( "true" ), Qt::CaseInsensitive ) == 0;
  mExpressionString = element.attribute( QStringLiteral( "expr" ) );
  mField = element.attribute( QStringLiteral( "field" ) );
  return true;
}

// Compares the stored members and not their effect: two inactive properties with different field
// names are unequal.
bool OrvDataDefined::operator==( const OrvDataDefined &other ) const
{
  return mActive == other.mActive && mUseExpression == other.mUseExpression && mField == other.mField
         && mExpressionString == other.mExpressionString;
}

bool OrvDataDefined::operator!=( const OrvDataDefined &other ) const
{
  return !operator==( other );
}
