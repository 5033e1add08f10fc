/*
 * Holds a property whose value comes either from a field or from an expression, with a flag that
 * says whether it is active. The expression text is the master copy: the parsed object is made on
 * first need and brought back to the text whenever they differ. Preparing goes through
 * prepareWith(), which records success, and the column queries prepare by themselves when that has
 * not happened. Changing the text or switching between field and expression clears the record. The
 * property owns its parsed object and deletes it.
 */
#include "expressions/orvdatadefined.h"
#include "expressions/orvexpression.h"
#include "expressions/orvexpressioncontext.h"
#include "feature/orvfields.h"
#include "runtime/orvobjectwatch.h"

#include <QRegularExpression>

OrvDataDefined::OrvDataDefined( bool active, bool useexpr, const QString &expr, const QString &field )
  : mActive( active )
  , mUseExpression( useexpr )
  , mExpressionString( expr )
  , mField( field )
{
}

// Works out from the text whether it names a field. The text population is a field, "my ""big""
// town" in quotes is the field my "big" town, and population / 2 is an expression. Blank text
// leaves the defaults.
OrvDataDefined::OrvDataDefined( const QString &string )
{
  const QString s = string.trimmed();
  if ( s.isEmpty() )
    return;
  mActive = true;
  static const QRegularExpression bare( QStringLiteral( "^[A-Za-z_][A-Za-z0-9_]*$" ) );
  static const QRegularExpression quoted( QStringLiteral( "^\"((?:[^\"]|\"\")*)\"$" ) );
  const QRegularExpressionMatch q = quoted.match( s );
  // The unquoted form allows only ASCII letters, digits and underscores and cannot start with a
  // digit. Any other field name must be quoted or it is taken for an expression.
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

OrvDataDefined::OrvDataDefined( const OrvExpression *expression )
{
  if ( !expression )
    return;
  mActive = true;
  mUseExpression = true;
  mExpressionString = expression->expression();
  // A copy, so the caller keeps its own expression and later changes to it do not reach this
  // property.
  mExpression = new OrvExpression( *expression );
}

// The assignment tests mExpression, so that member must already be null when this body runs.
OrvDataDefined::OrvDataDefined( const OrvDataDefined &other )
{
  *this = other;
}

OrvDataDefined &OrvDataDefined::operator=( const OrvDataDefined &other )
{
  if ( this == &other )
    return *this;
  mActive = other.mActive;
  mUseExpression = other.mUseExpression;
  mExpressionString = other.mExpressionString;
  mField = other.mField;
  mExpressionParams = other.mExpressionParams;
  // An expression already handed out stays the same object: it takes the
  // other's state instead of being replaced.
  if ( other.mExpression )
  {
    if ( mExpression )
      *mExpression = *other.mExpression;
    else
      mExpression = new OrvExpression( *other.mExpression );
    // The copied expression brings its state along, so the prepared flag may be taken over with
    // it.
    mExpressionPrepared = other.mExpressionPrepared;
  }
  else
  {
    // The other side has only text, so the existing object is kept, given that text, and has to be
    // prepared again.
    if ( mExpression )
      mExpression->setExpression( mExpressionString );
    mExpressionPrepared = false;
  }
  return *this;
}

OrvDataDefined::~OrvDataDefined()
{
  OrvObjectWatch::destroyed( this );
  delete mExpression;
}

bool OrvDataDefined::hasDefaultValues() const
{
  // The expression parameters are not looked at, so a property with nothing but a parameter still
  // counts as default.
  return !mActive && !mUseExpression && mExpressionString.isEmpty() && mField.isEmpty();
}

void OrvDataDefined::setUseExpression( bool use )
{
  // Setting the same value again keeps a prepared expression prepared.
  if ( use != mUseExpression )
    mExpressionPrepared = false;
  mUseExpression = use;
}

void OrvDataDefined::setExpressionString( const QString &expr )
{
  mExpressionString = expr;
  expressionTextChanged();
}

// Called after each direct change of the text. The comparison avoids parsing again when the object
// already holds that text, but the prepared flag is cleared either way.
void OrvDataDefined::expressionTextChanged()
{
  mExpressionPrepared = false;
  if ( mExpression && mExpression->expression() != mExpressionString )
    mExpression->setExpression( mExpressionString );
}

// Also undoes a text set directly on the object by someone it was handed to. The result stays
// owned by this property.
OrvExpression *OrvDataDefined::parsedExpression()
{
  if ( !mExpression )
    mExpression = new OrvExpression( mExpressionString );
  else if ( mExpression->expression() != mExpressionString )
    mExpression->setExpression( mExpressionString );
  applyExpressionParams();
  return mExpression;
}

void OrvDataDefined::applyExpressionParams()
{
  if ( !mExpression )
    return;
  // Only "scale" affects the expression; other parameters are just stored. A value that does not
  // convert to a number, such as "abc", is ignored, while the string "2.5" works.
  const QVariant scale = mExpressionParams.value( QStringLiteral( "scale" ) );
  bool ok = false;
  const double s = scale.toDouble( &ok );
  if ( scale.isValid() && ok )
    mExpression->setScale( s );
}

bool OrvDataDefined::prepareWith( const std::function<bool( OrvExpression * )> &prepare )
{
  // Cleared first, so each early return below leaves the property unprepared. A property that uses
  // a field returns false too, as it has nothing to prepare.
  mExpressionPrepared = false;
  if ( !mUseExpression || mExpressionString.trimmed().isEmpty() )
    return false;
  OrvExpression *e = parsedExpression();
  if ( e->hasParserError() )
    return false;
  // Success needs both a true result and no evaluation error left on the expression.
  mExpressionPrepared = prepare( e ) && !e->hasEvalError();
  return mExpressionPrepared;
}

bool OrvDataDefined::prepareExpression( const OrvExpressionContext &context )
{
  return prepareWith( [&context]( OrvExpression * e ) { return e->prepare( &context ); } );
}

bool OrvDataDefined::prepareExpression( const OrvFields &fields )
{
  return prepareWith( [&fields]( OrvExpression * e ) { return e->prepare( fields ); } );
}

QStringList OrvDataDefined::currentColumns() const
{
  if ( !mUseExpression )
    return mField.isEmpty() ? QStringList() : QStringList( mField );
  // The expression object may have been given another text through
  // expression(); its columns then are not this property's.
  if ( !mExpression || mExpression->expression() != mExpressionString )
    return QStringList();
  return mExpression->referencedColumns();
}

QStringList OrvDataDefined::referencedColumns( const OrvExpressionContext &context )
{
  // An expression already prepared is not prepared again, even if this call brings a different
  // context. A failed attempt is repeated on the next call.
  if ( mUseExpression && !mExpressionPrepared )
    prepareExpression( context );
  return currentColumns();
}

QStringList OrvDataDefined::referencedColumns( const OrvFields &fields )
{
  if ( mUseExpression && !mExpressionPrepared )
    prepareExpression( fields );
  return currentColumns();
}

QString OrvDataDefined::expressionOrField() const
{
  return mUseExpression ? mExpressionString : mField;
}

void OrvDataDefined::insertExpressionParam( const QString &key, const QVariant &param )
{
  mExpressionParams.insert( key, param );
  // Reaches an expression that already exists; one made later gets the parameters from
  // parsedExpression().
  applyExpressionParams();
}

OrvStringMap OrvDataDefined::toMap( const QString &baseName ) const
{
  OrvStringMap map;
  // The base name is put directly before each key, with no separator: "size_" gives "size_active".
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
  // Null means that none of the four keys is there. A single one is enough for a property: with
  // only "size_active" = "1" it is active, uses a field, and has empty texts.
  if ( !map.contains( activeKey ) && !map.contains( useKey ) && !map.contains( exprKey ) && !map.contains( fieldKey ) )
    return nullptr;
  // Accepts "1" as toMap() writes it and also "true" in any case. Anything else, including a
  // missing key, is false.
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
  // A null element changes nothing. In a real one a missing attribute reads as empty, so it resets
  // its member instead of keeping the old value.
  if ( element.isNull() )
    return false;
  mActive = element.attribute( QStringLiteral( "active" ) ).compare( QLatin1String( "true" ), Qt::CaseInsensitive ) == 0;
  mUseExpression = element.attribute( QStringLiteral( "useExpr" ) ).compare( QLatin1String( "true" ), Qt::CaseInsensitive ) == 0;
  mExpressionString = element.attribute( QStringLiteral( "expr" ) );
  mField = element.attribute( QStringLiteral( "field" ) );
  // Needed because the text was assigned directly: an expression object made earlier would
  // otherwise keep the old one.
  expressionTextChanged();
  return true;
}

bool OrvDataDefined::operator==( const OrvDataDefined &other ) const
{
  // Compares the stored settings only. Parameters, the parsed object and whether it is prepared
  // make no difference.
  return mActive == other.mActive && mUseExpression == other.mUseExpression && mField == other.mField
         && mExpressionString == other.mExpressionString;
}

bool OrvDataDefined::operator!=( const OrvDataDefined &other ) const
{
  return !operator==( other );
}
