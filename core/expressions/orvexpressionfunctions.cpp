// The built-in function library of the expression language.

#include "expressions/orvexpression_p.h"
#include "expressions/orvexpressioncontext.h"
#include "expressions/orvexpressionfeature_p.h"
#include "expressions/orvexpressiongeometry_p.h"
#include "types/orvnumberformat.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <climits>
#include <cmath>

using namespace OrvExpressionUtils;
// Supplies the functions that the expression language can call by name. registerBuiltins wraps
// plain C++ functions in StaticFunction, or in LazyFunction where the arguments must reach the
// body unevaluated, appends them to the caller's list and files their help in one shared map,
// which builtinHelp reads. A call to a StaticFunction passes an argument count check, then the
// wrapped body, then a check on the text it returns. Most bodies read their arguments through
// Args, which gathers conversion failures in one flag, and report other errors on the parent
// expression through fail. A result that is undefined but no error, such as the logarithm of zero,
// is a null value.
typedef OrvExpression::Function Function;
typedef OrvExpression::Parameter P;
typedef OrvExpression::ParameterList PL;

namespace
{
  // The signature of a body that gets its arguments as unevaluated nodes, so it decides which of
  // them to evaluate and in what order.
  typedef QVariant ( *LazyFcn )( OrvExpression::NodeList *args, const OrvExpressionContext *context, OrvExpression *parent );

  // The help by function name, shared by registerBuiltins, which fills it, and builtinHelp, which
  // reads it. As a static inside a function it is built on first use, so it does not depend on the
  // order in which static objects of other source files are set up.
  QHash<QString, QString> &helpTexts()
  {
    static QHash<QString, QString> h;
    return h;
  }

  // Adapts a plain function to the Function interface and puts the same checks around each such
  // body. The arguments come as values here, already evaluated, in contrast to LazyFunction.
  class StaticFunction : public Function
  {
    public:
      // The form for functions known by a count of parameters, where -1 is used for any number.
      // Only this form takes atLeast, which a body needs when it accepts any number of arguments
      // but reads one of them without asking whether it is there.
      StaticFunction( const QString &name, int params, Fcn fcn, const QString &group, const QString &help,
                      bool usesGeometry = false, bool handlesNull = false, const QStringList &aliases = QStringList(), bool contextual = false,
                      int atLeast = 0 )
        : Function( name, params, group, help, usesGeometry, QStringList(), false, handlesNull, contextual ), mFcn( fcn ), mAliases( aliases )
        , mAtLeast( atLeast ) {}
      // The form for functions with named parameters. It leaves mAtLeast at 0, since the parameter
      // list itself says which arguments are required.
      StaticFunction( const QString &name, const PL &params, Fcn fcn, const QString &group, const QString &help,
                      bool usesGeometry = false, bool handlesNull = false, const QStringList &aliases = QStringList(), bool contextual = false )
        : Function( name, params, group, help, usesGeometry, QStringList(), false, handlesNull, contextual ), mFcn( fcn ), mAliases( aliases ) {}
      using Function::func;
      // Calls the body between two checks. A body may return a null QString for "no text", as
      // fcnRegexpSubstr does when nothing matches, and it arrives at the caller as an empty text;
      // a body that means NULL has to return an invalid QVariant instead.
      QVariant func( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent ) override
      {
        // This has to come before the call: many bodies use values.at( 0 ) without looking at the
        // size of the list.
        if ( !enoughArguments( this, values.size(), parent, mAtLeast ) )
          return QVariant();
        const QVariant r = mFcn( values, context, parent );
        if ( r.userType() == QMetaType::QString )
        {
          // Qt gives null strings for empty results; an empty text is not NULL.
          if ( r.isNull() )
            return QVariant( QLatin1String( "" ) );
          // The bodies that can build long strings check before they do;
          // the others (case changes, date formats) grow their input a few
          // times at most, and are held to the bound here.
          if ( !stringFits( r.toString().size(), parent ) )
            return QVariant();
        }
        // Results that are not text pass unchanged, and so does a null that is not a string.
        return r;
      }
      QStringList aliases() const override { return mAliases; }
    private:
      Fcn mFcn;
      QStringList mAliases;
      int mAtLeast = 0; // least number of arguments of a function of any number
  };

  // Adapts a body that evaluates its own arguments. It is used where evaluating them all would be
  // wrong, as in "if", where the branch not taken must neither cost time nor raise an error.
  class LazyFunction : public Function
  {
    public:
      // The last flag says that the function handles nulls itself: its arguments are still nodes
      // when it is called, so nobody can have looked at their values yet.
      LazyFunction( const QString &name, int params, LazyFcn fcn, const QString &group, const QString &help )
        : Function( name, params, group, help, false, QStringList(), true, true ), mFcn( fcn ) {}
      LazyFunction( const QString &name, const PL &params, LazyFcn fcn, const QString &group, const QString &help )
        : Function( name, params, group, help, false, QStringList(), true, true ), mFcn( fcn ) {}
      using Function::func;
      // There are no evaluated values to work on in a lazy function, so this entry gives null and
      // the work is done in run.
      QVariant func( const QVariantList &, const OrvExpressionContext *, OrvExpression * ) override { return QVariant(); }
      QVariant run( OrvExpression::NodeList *args, const OrvExpressionContext *context, OrvExpression *parent ) override
      {
        return mFcn( args, context, parent );
      }
    private:
      LazyFcn mFcn;
  };

  // Argument helpers: each sets the expression's error on failure.
  struct Args
  {
    // A reference, not a copy: the list must outlive this object, which holds as long as Args
    // stays a local of the function that got the list.
    const QVariantList &v;
    OrvExpression *parent;
    // Shared by the reading methods that can fail, so a body can read several arguments in a row
    // and test once afterwards. It must be tested after the last read and before the numbers are
    // trusted, since a read gives back some value even when it fails.
    bool error = false;
    // An argument that was not passed reads as 0.0 and is no error. Bodies whose default is
    // something else, such as fcnRandF with its upper limit of 1, must look at the size of the
    // list first.
    double d( int i ) { return i < v.size() ? getDouble( v.at( i ), parent, error ) : 0.0; }
    qlonglong n( int i ) { return i < v.size() ? getInt( v.at( i ), parent, error ) : 0; }
    // Takes neither parent nor error, so unlike its neighbours it does not touch the flag.
    QString s( int i ) { return i < v.size() ? getString( v.at( i ) ) : QString(); }
    QDateTime dt( int i ) { return i < v.size() ? getDateTime( v.at( i ), parent, error ) : QDateTime(); }
    QDate date( int i ) { return i < v.size() ? getDate( v.at( i ), parent, error ) : QDate(); }
    QTime time( int i ) { return i < v.size() ? getTime( v.at( i ), parent, error ) : QTime(); }
    // An argument left out counts as null too, so optional arguments need one test for both cases.
    bool null( int i ) const { return i >= v.size() || isNull( v.at( i ) ); }
  };

  // Turns an undefined or overflowing result into null: asin( 2 ) is NaN and exp( 1000 ) is
  // infinite, and neither should travel on through an expression as a number.
  QVariant number( double d )
  {
    return std::isfinite( d ) ? QVariant( d ) : QVariant();
  }

  // Text is counted and cut in characters (code points), never inside a
  // surrogate pair: "😀" is one character, and no part of it is ever half
  // of one.
  int charCount( const QString &s )
  {
    // For "a😀b" the size is 4 UTF-16 units and the count is 3: the extra step of i inside the loop
    // skips the second half of the pair. Half a pair standing alone counts as one character.
    int n = 0;
    for ( int i = 0; i < s.size(); ++i, ++n )
    {
      if ( s.at( i ).isHighSurrogate() && i + 1 < s.size() && s.at( i + 1 ).isLowSurrogate() )
        ++i;
    }
    return n;
  }

  //! Where character \a n of \a s starts (its UTF-16 offset); the size of \a s past the end.
  int charOffset( const QString &s, qlonglong n )
  {
    // For "a😀b" and n = 2 the loop steps over "a" and over both halves of the emoji and gives 3,
    // the offset of "b". An n of 0 or less gives 0, and an n past the end stops at the size, so
    // the result can always be handed to left() or mid().
    int i = 0;
    for ( ; i < s.size() && n > 0; ++i, --n )
    {
      if ( s.at( i ).isHighSurrogate() && i + 1 < s.size() && s.at( i + 1 ).isLowSurrogate() )
        ++i;
    }
    return i;
  }

  //! \a len characters of \a s from character \a from (both at least 0).
  QString charMid( const QString &s, qlonglong from, qlonglong len )
  {
    // The length is measured again from the start of the remaining text, so both cuts fall between
    // characters. A very large len is harmless, because charOffset stops at the end of the text,
    // and nothing is added to it that could overflow.
    const int start = charOffset( s, from );
    const QString rest = s.mid( start );
    return rest.left( charOffset( rest, len ) );
  }

  //! A regular expression that knows Unicode letters, digits and cases (\w matches ü).
  QRegularExpression unicodeRegExp( const QString &pattern )
  {
    return QRegularExpression( pattern, QRegularExpression::UseUnicodePropertiesOption );
  }

  /**
   * Whether the match \a m may be used, \a rest the characters of the text
   * it was sought in from where the search began. A search stops at a
   * bound of its own work (a pattern that backtracks without end) and has
   * no match then: that is an error. Each search is paid for with the
   * text it may have gone through.
   */
  bool matchDone( const QRegularExpressionMatch &m, qint64 rest, OrvExpression *parent )
  {
    // Tested first, because a search that was broken off also says that it has no match; without
    // this it would pass for an ordinary "not found". Callers therefore ask matchDone before they
    // ask hasMatch().
    if ( !m.isValid() )
    {
      fail( parent, QStringLiteral( "The regular expression takes too much work on this text" ) );
      return false;
    }
    // spend answers true when the budget is used up. The cost is charged for failed searches as
    // well, since those have gone through the text too.
    if ( OrvEvaluationBudget::spend( OrvEvaluationBudget::textWork( rest ) ) )
    {
      fail( parent, OrvEvaluationBudget::error() );
      return false;
    }
    return true;
  }

// Opens a body: it expects parameters named values, parent and context, and leaves a local a to
// read from. Both macros are undefined again at the end of the namespace.
#define ARGS Args a{ values, parent }; Q_UNUSED( context )
#define DONE( x ) return a.error ? QVariant() : QVariant( x )

  // ---- math
  QVariant fcnSqrt( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent ) { ARGS; const double x = a.d( 0 ); if ( a.error ) return QVariant(); return x < 0 ? QVariant() : QVariant( std::sqrt( x ) ); }
  // Keeps whole numbers whole, so that large 64-bit integers do not lose digits on the way through
  // a double.
  QVariant fcnAbs( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    ARGS;
    // A value may convert to an integer and still be meant as a real number. A double, or a text
    // with a decimal point such as '3.0', goes on to the floating-point line below.
    if ( isIntSafe( values.at( 0 ) ) && values.at( 0 ).userType() != QMetaType::Double && !values.at( 0 ).toString().contains( '.' ) )
    {
      const qlonglong i = a.n( 0 );
      if ( a.error )
        return QVariant();
      // The smallest integer has no positive integer: a double, as + - * give.
      if ( i == std::numeric_limits<qlonglong>::min() )
        return -double( i );
      return narrowInt( i < 0 ? -i : i );
    }
    DONE( std::fabs( a.d( 0 ) ) );
  }
  QVariant fcnSin( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent ) { ARGS; DONE( std::sin( a.d( 0 ) ) ); }
  QVariant fcnCos( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent ) { ARGS; DONE( std::cos( a.d( 0 ) ) ); }
  QVariant fcnTan( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent ) { ARGS; DONE( std::tan( a.d( 0 ) ) ); }
  // The result is computed before the flag is tested, because reading the argument is what sets
  // it. Outside -1 to 1 std::asin gives NaN, which number() turns into null.
  QVariant fcnAsin( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent ) { ARGS; const double r = std::asin( a.d( 0 ) ); return a.error ? QVariant() : number( r ); }
  QVariant fcnAcos( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent ) { ARGS; const double r = std::acos( a.d( 0 ) ); return a.error ? QVariant() : number( r ); }
  QVariant fcnAtan( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent ) { ARGS; DONE( std::atan( a.d( 0 ) ) ); }
  QVariant fcnAtan2( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent ) { ARGS; DONE( std::atan2( a.d( 0 ), a.d( 1 ) ) ); }
  QVariant fcnExp( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent ) { ARGS; const double r = std::exp( a.d( 0 ) ); return a.error ? QVariant() : number( r ); }
  // Zero and negative numbers have no real logarithm; they give null rather than an error, so one
  // bad row does not stop an expression.
  QVariant fcnLn( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent ) { ARGS; const double x = a.d( 0 ); if ( a.error || x <= 0 ) return QVariant(); return std::log( x ); }
  QVariant fcnLog10( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent ) { ARGS; const double x = a.d( 0 ); if ( a.error || x <= 0 ) return QVariant(); return std::log10( x ); }
  QVariant fcnLog( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    ARGS;
    const double b = a.d( 0 ), x = a.d( 1 );
    // A base of 1 is refused because its logarithm is 0 and would be the divisor below. With valid
    // input, log( 2, 8 ) is ln 8 / ln 2, which is 3.
    if ( a.error || x <= 0 || b <= 0 || b == 1 )
      return QVariant();
    return std::log( x ) / std::log( b );
  }
  // Rounds in one of three ways: an integer with no negative places is returned as it is, any
  // other number of places is done by scaling, and zero places rounds to a whole number, given as
  // an integer where that is exact.
  QVariant fcnRound( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    ARGS;
    qlonglong whole = 0;
    // Negative places are left to the scaling below, because they do change an integer. A second
    // argument that does not convert also fails this test, and its error is picked up by one of
    // the checks further down.
    if ( integerOf( values.at( 0 ), whole ) && ( values.size() < 2 || ( a.n( 1 ) >= 0 && !a.error ) ) )
      return narrowInt( whole );  // an integer is its own rounding
    const double x = a.d( 0 );
    // No places (the default, 0) rounds to a whole number.
    const qlonglong places = values.size() > 1 ? a.n( 1 ) : 0;
    // With places = -2 the scale is 0.01, so 1234 becomes 12.34, is rounded to 12 and divided back
    // to 1200. With places = 1, 2.25 becomes 22.5, then 23, then 2.3, since std::round takes
    // halves away from zero.
    if ( places != 0 )
    {
      if ( a.error )
        return QVariant();
      const double scale = std::pow( 10.0, double( places ) );
      // For places such as -400 the power underflows to 0, and the division further down would be
      // by zero.
      if ( scale == 0.0 )
        return 0.0;  // rounded to a power of ten beyond any double
      // Catches a scale that overflowed to infinity or a product that did. A zero value is covered
      // as well: 0 times infinity is NaN, which is not finite either, so 0 comes back as 0.
      if ( !std::isfinite( x * scale ) )
        return x;  // more places than the double holds
      return std::round( x * scale ) / scale;
    }
    if ( a.error )
      return QVariant();
    const double r = std::round( x );
    // The limit lies just under 2^53 (9007199254740992), up to which a double holds each whole
    // number exactly. Anything larger stays a double, and so does NaN, for which the comparison is
    // false; converting those to an integer could be undefined.
    if ( std::fabs( r ) < 9.0e15 )
      return narrowInt( qlonglong( r ) );
    return r;
  }
  //! floor() and ceil(): an integer is its own, a double is rounded by \a rounding.
  QVariant roundedToWhole( const QVariantList &values, OrvExpression *parent, double ( *rounding )( double ) )
  {
    Args a{ values, parent };
    qlonglong whole = 0;
    // An integer is returned before it meets a double, which could not hold a large one exactly. A
    // value that does go through rounding stays a double: floor( 2.5 ) is 2.0.
    if ( integerOf( values.at( 0 ), whole ) )
      return narrowInt( whole );
    DONE( rounding( a.d( 0 ) ) );
  }
  QVariant fcnFloor( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent )
  {
    // The lambda picks the double version of std::floor, which is overloaded and could not be
    // named alone without a cast. Having no captures, it converts to the plain function pointer
    // that roundedToWhole takes.
    return roundedToWhole( values, parent, []( double x ) { return std::floor( x ); } );
  }
  QVariant fcnCeil( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent )
  {
    return roundedToWhole( values, parent, []( double x ) { return std::ceil( x ); } );
  }
  QVariant fcnPi( const QVariantList &, const OrvExpressionContext *, OrvExpression * ) { return M_PI; }
  QVariant fcnDegrees( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent ) { ARGS; DONE( a.d( 0 ) * 180.0 / M_PI ); }
  QVariant fcnRadians( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent ) { ARGS; DONE( a.d( 0 ) * M_PI / 180.0 ); }
  QVariant fcnRand( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    ARGS;
    const qlonglong lo = a.n( 0 ), hi = a.n( 1 );
    if ( a.error )
      return QVariant();
    if ( hi < lo )
      return fail( parent, QStringLiteral( "rand: the maximum is smaller than the minimum" ) );
    // bounded() leaves its upper limit out, so 1 is added to make the maximum reachable. For rand(
    // 1, 6 ) it draws from 0 up to but not including 6, the cast cuts that to 0 to 5, and adding
    // the minimum gives 1 to 6.
    return qlonglong( QRandomGenerator::global()->bounded( double( hi - lo + 1 ) ) ) + lo;
  }
  QVariant fcnRandF( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    ARGS;
    // The same defaults as in the registration, applied here for a call that passes fewer values.
    const double lo = values.size() > 0 ? a.d( 0 ) : 0.0, hi = values.size() > 1 ? a.d( 1 ) : 1.0;
    if ( a.error )
      return QVariant();
    if ( hi < lo )
      return fail( parent, QStringLiteral( "randf: the maximum is smaller than the minimum" ) );
    // generateDouble() is at least 0 and below 1, so with equal limits the result is that limit.
    return lo + QRandomGenerator::global()->generateDouble() * ( hi - lo );
  }
  // The largest (or smallest) of the non-null arguments: an integer when all
  // are integers, else a double; null when all are null.
  QVariant extreme( const QVariantList &values, OrvExpression *parent, bool largest )
  {
    // Two passes: the first works in integers and gives up at the first value that is not one, the
    // second starts again in doubles. Comparing integers as integers matters beyond 2^53, where
    // two different ones can become the same double.
    Args a{ values, parent };
    bool integers = false;
    qlonglong bestInt = 0;
    for ( int i = 0; i < values.size(); ++i )
    {
      if ( a.null( i ) )
        continue;
      qlonglong x = 0;
      if ( !integerOf( values.at( i ), x ) )
      {
        integers = false;
        break;
      }
      // While integers is false no value has been taken yet, so the first one is accepted whatever
      // bestInt holds. Without this the starting 0 would win max( -5, -3 ).
      if ( !integers || ( largest ? x > bestInt : x < bestInt ) )
        bestInt = x;
      integers = true;
    }
    // Still false when a value was no integer, and also when there was no value at all but nulls;
    // the second pass then finds nothing either and returns null.
    if ( integers )
      return narrowInt( bestInt );
    QVariant best;
    for ( int i = 0; i < values.size(); ++i )
    {
      if ( a.null( i ) )
        continue;
      const double x = a.d( i );
      if ( a.error )
        return QVariant();
      // An invalid best means that nothing has been taken yet, the same role that integers has in
      // the first pass.
      if ( !best.isValid() || ( largest ? x > best.toDouble() : x < best.toDouble() ) )
        best = x;
    }
    return best;
  }
  QVariant fcnMax( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent )
  {
    return extreme( values, parent, true );
  }
  QVariant fcnMin( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent )
  {
    return extreme( values, parent, false );
  }
  QVariant fcnClamp( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    ARGS;
    qlonglong li = 0, xi = 0, hi_ = 0;
    // All three have to be integers for an integer result; if one is a double, they are all read
    // again as doubles. So clamp( 1, 20, 10 ) is the integer 10 and clamp( 1, 20, 10.5 ) is 10.5.
    if ( integerOf( values.at( 0 ), li ) && integerOf( values.at( 1 ), xi ) && integerOf( values.at( 2 ), hi_ ) )
      return narrowInt( xi < li ? li : xi > hi_ ? hi_ : xi );
    const double lo = a.d( 0 ), x = a.d( 1 ), hi = a.d( 2 );
    DONE( x < lo ? lo : x > hi ? hi : x );
  }
  QVariant fcnScaleLinear( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    ARGS;
    double v = a.d( 0 );
    const double dMin = a.d( 1 ), dMax = a.d( 2 ), rMin = a.d( 3 ), rMax = a.d( 4 );
    if ( a.error )
      return QVariant();
    // Also keeps the divisor below from being zero, which equal ends of the domain would give.
    if ( dMin >= dMax )
      return fail( parent, QStringLiteral( "Domain max must be greater than domain min" ) );
    // The input is held to the domain first, so the output cannot run past the ends of the range
    // however far off the value is.
    v = std::min( std::max( v, dMin ), dMax );
    // For the value 5, the domain 0 to 10 and the range 100 to 200 this is 100 / 10 * 5 + 100 =
    // 150. The range may run downwards, with its minimum above its maximum.
    return ( rMax - rMin ) / ( dMax - dMin ) * ( v - dMin ) + rMin;
  }
  QVariant fcnScaleExp( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    ARGS;
    double v = a.d( 0 );
    const double dMin = a.d( 1 ), dMax = a.d( 2 ), rMin = a.d( 3 ), rMax = a.d( 4 ), e = a.d( 5 );
    if ( a.error )
      return QVariant();
    if ( dMin >= dMax )
      return fail( parent, QStringLiteral( "Domain max must be greater than domain min" ) );
    if ( e <= 0 )
      return fail( parent, QStringLiteral( "Exponent must be greater than 0" ) );
    v = std::min( std::max( v, dMin ), dMax );
    // The position within the domain is a fraction of 0 to 1 before it is raised, so both ends
    // stay where they are and only the curve between them bends. For 5 in 0 to 10, range 0 to 100
    // and exponent 2 this is 100 * 0.25 = 25; an exponent of 1 gives the same as fcnScaleLinear.
    return ( rMax - rMin ) * std::pow( ( v - dMin ) / ( dMax - dMin ), e ) + rMin;
  }

  // ---- conversions
  QVariant fcnToInt( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    ARGS;
    const QVariant &v = values.at( 0 );
    // Refuses texts that are no number at all, naming the text in the message, before the branches
    // below choose how to read it.
    if ( v.userType() == QMetaType::QString && !isDoubleSafe( v ) )
      return fail( parent, QStringLiteral( "Cannot convert '%1' to int" ).arg( getString( v ) ) );
    if ( v.userType() == QMetaType::Double || ( v.userType() == QMetaType::QString && !isIntSafe( v ) ) )
    {
      const double d = a.d( 0 );
      if ( a.error )
        return QVariant();
      // Checked before the cast, which is undefined for a value outside the 64-bit range. The
      // limit is a little below 2^63, about 9.223e18, so the neighbouring doubles near the edge
      // are refused as well.
      if ( !std::isfinite( d ) || std::fabs( d ) > 9.2e18 )
        return fail( parent, QStringLiteral( "Cannot convert '%1' to int" ).arg( getString( v ) ) );
      // Cuts and does not round: '3.7' gives 3 and -3.7 gives -3. fcnRound is the one that rounds.
      const qlonglong r = qlonglong( std::trunc( d ) );
      // Gives a plain int when the value survives the trip through 32 bits, else the 64-bit
      // integer: 3000000000 does not survive it and stays a qlonglong.
      return r == qlonglong( int( r ) ) ? QVariant( int( r ) ) : QVariant( r );
    }
    const qlonglong r = a.n( 0 );
    if ( a.error )
      return QVariant();
    return r == qlonglong( int( r ) ) ? QVariant( int( r ) ) : QVariant( r );
  }
  QVariant fcnToReal( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    ARGS;
    // Only texts are looked at for the special names; for other types s stays empty and matches
    // none of them. Case and surrounding blanks do not matter, so ' NaN ' is accepted.
    const QString s = values.at( 0 ).userType() == QMetaType::QString ? values.at( 0 ).toString().trimmed().toLower() : QString();
    if ( s == QLatin1String( "nan" ) )
      return std::numeric_limits<double>::quiet_NaN();
    if ( s == QLatin1String( "inf" ) )
      return std::numeric_limits<double>::infinity();
    if ( s == QLatin1String( "-inf" ) )
      return -std::numeric_limits<double>::infinity();
    DONE( a.d( 0 ) );
  }
  QVariant fcnToString( const QVariantList &values, const OrvExpressionContext *, OrvExpression * ) { return getString( values.at( 0 ) ); }
  // The value is read into a local first because DONE looks at a.error before it evaluates what it
  // is given; only then does it see a failure of this read.
  QVariant fcnToDateTime( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent ) { ARGS; const QDateTime r = a.dt( 0 ); DONE( r ); }
  QVariant fcnToDate( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent ) { ARGS; const QDate r = a.date( 0 ); DONE( r ); }
  QVariant fcnToTime( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent ) { ARGS; const QTime r = a.time( 0 ); DONE( r ); }
  QVariant fcnToInterval( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    Q_UNUSED( context )
    if ( OrvExpressionFeature::isInterval( values.at( 0 ) ) )
      return values.at( 0 );
    // An invalid result stands for a text that could not be read as an interval. Values that
    // already are intervals have been returned above and are not taken through text.
    const QVariant i = OrvExpressionFeature::intervalFromString( getString( values.at( 0 ) ) );
    if ( !i.isValid() )
      return fail( parent, QStringLiteral( "Cannot convert '%1' to Interval" ).arg( getString( values.at( 0 ) ) ) );
    return i;
  }

  // ---- conditionals
  QVariant fcnCoalesce( const QVariantList &values, const OrvExpressionContext *, OrvExpression * )
  {
    for ( const QVariant &v : values )
      if ( !isNull( v ) )
        return v;
    return QVariant();
  }
  // Equality is decided on the text of both values, and for two numbers also on their numeric
  // value. A null second argument equals nothing, so the first comes back.
  QVariant fcnNullIf( const QVariantList &values, const OrvExpressionContext *, OrvExpression * )
  {
    const QVariant &a = values.at( 0 ), &b = values.at( 1 );
    if ( isNull( a ) )
      return QVariant();
    // The numeric test is added to the text test and does not replace it: two numbers that are
    // written alike but differ as doubles stay different. When one side is not a number, the text
    // alone decides.
    if ( !isNull( b ) && getString( a ) == getString( b ) && ( !isDoubleSafe( a ) || !isDoubleSafe( b ) || a.toDouble() == b.toDouble() ) )
      return QVariant();
    return a;
  }
  // Evaluates the condition and then just the branch it selects, so an error in the other branch
  // does not show. That is why it is registered as a LazyFunction.
  QVariant fcnIf( OrvExpression::NodeList *args, const OrvExpressionContext *context, OrvExpression *parent )
  {
    const QList<OrvExpression::Node *> nodes = args->list();
    bool error = false;
    const QVariant c = nodes.at( 0 ) ? nodes.at( 0 )->eval( parent, context ) : QVariant();
    // Needed before the truth value is taken: after a failed evaluation c is no real answer, and
    // the error is already on the parent.
    if ( parent && parent->hasEvalError() )
      return QVariant();
    const TVL t = getTVL( c, parent, error );
    if ( error )
      return QVariant();
    // Only True takes the second argument. Any other truth value goes to the third, so a condition
    // that is neither true nor false acts like a false one.
    OrvExpression::Node *branch = nodes.at( t == True ? 1 : 2 );
    return branch ? branch->eval( parent, context ) : QVariant();
  }
  QVariant fcnRegexpMatch( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent )
  {
    const QRegularExpression re = unicodeRegExp( getString( values.at( 1 ) ) );
    if ( !re.isValid() )
      return fail( parent, QStringLiteral( "Invalid regular expression '%1': %2" ).arg( getString( values.at( 1 ) ), re.errorString() ) );
    const QString s = getString( values.at( 0 ) );
    const QRegularExpressionMatch m = re.match( s );
    if ( !matchDone( m, s.size(), parent ) )
      return QVariant();
    // capturedStart() counts UTF-16 units, so the text before the match is counted in characters,
    // plus 1 as positions start there. For "b" in "a😀b" the start is 3, the text before it has 2
    // characters and the result is 3; 0 is left free for "no match".
    return m.hasMatch() ? charCount( s.left( m.capturedStart() ) ) + 1 : 0;
  }

  // ---- strings
  QVariant fcnLower( const QVariantList &values, const OrvExpressionContext *, OrvExpression * ) { return getString( values.at( 0 ) ).toLower(); }
  QVariant fcnUpper( const QVariantList &values, const OrvExpressionContext *, OrvExpression * ) { return getString( values.at( 0 ) ).toUpper(); }
  // Lowers the whole text, then raises each letter that opens it or follows white space. Any other
  // character ends the start of a word, so "3rd" keeps its small r and "o'neil" becomes "O'neil".
  QVariant fcnTitle( const QVariantList &values, const OrvExpressionContext *, OrvExpression * )
  {
    QString s = getString( values.at( 0 ) ).toLower();
    bool start = true;
    for ( int i = 0; i < s.size(); ++i )
    {
      if ( s.at( i ).isLetter() && start )
        s[i] = s.at( i ).toUpper();
      start = s.at( i ).isSpace();
    }
    return s;
  }
  QVariant fcnTrim( const QVariantList &values, const OrvExpressionContext *, OrvExpression * ) { return getString( values.at( 0 ) ).trimmed(); }
  QVariant fcnLength( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    // Geometries have to be picked out before the text count, since the same function name serves
    // both.
    if ( OrvExpressionGeometry::isGeometry( values.at( 0 ) ) )
      return OrvExpressionGeometry::length( values.at( 0 ), context, parent );
    return charCount( getString( values.at( 0 ) ) );
  }
  // Finds all the places first, so the size of the result is known and can be refused before any
  // memory is taken for it.
  QVariant fcnReplace( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent )
  {
    QString s = getString( values.at( 0 ) );
    const QString before = getString( values.at( 1 ) ), after = getString( values.at( 2 ) );
    // An empty text is found before each character and at the end.
    if ( before.isEmpty() )
      return stringFits( s.size() + ( s.size() + 1 ) * qint64( after.size() ), parent ) ? s.replace( before, after ) : QVariant();
    const QVector<int> found = TextFinder( before ).allIn( s );
    // Each replacement changes the size by the difference of the two texts, which may be negative:
    // "banana" with "an" to "o" has 2 places and becomes 6 + 2 * ( 1 - 2 ) = 4 characters, "booa".
    // The product is taken in 64 bits so that it cannot overflow before it is compared.
    if ( !stringFits( s.size() + found.size() * ( qint64( after.size() ) - before.size() ), parent ) )
      return QVariant();
    QString out;
    out.reserve( s.size() + found.size() * ( after.size() - before.size() ) );
    int from = 0;
    // Copies the stretch before each place, then the new text, and moves from past the old one.
    // This relies on the places being in ascending order. The inserted text is not searched again,
    // so a replacement that contains "before" cannot loop.
    for ( const int at : found )
    {
      out += s.midRef( from, at - from );
      out += after;
      from = at + before.size();
    }
    out += s.midRef( from );
    return out;
  }
  // Reads the back references out of the replacement once, then walks the matches and builds the
  // result from the gaps, the expanded replacements and the tail. Doing it by hand rather than
  // with QString::replace lets each match be charged and the size be checked as it grows.
  QVariant fcnRegexpReplace( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent )
  {
    const QRegularExpression re = unicodeRegExp( getString( values.at( 1 ) ) );
    if ( !re.isValid() )
      return fail( parent, QStringLiteral( "Invalid regular expression '%1': %2" ).arg( getString( values.at( 1 ) ), re.errorString() ) );
    const QString s = getString( values.at( 0 ) );
    const QString after = getString( values.at( 2 ) );
    // The back references of the replacement: a backslash and the number
    // of a capture (two digits where the pattern has that many captures).
    struct Reference
    {
      int pos, length, capture;
    };
    const int captures = re.captureCount();
    QVector<Reference> references;
    for ( int i = 0; i + 1 < after.size(); ++i )
    {
      if ( after.at( i ) != QLatin1Char( '\\' ) )
        continue;
      Reference r { i, 2, after.at( i + 1 ).digitValue() };
      // Skips what names no capture of this pattern, including \0. Such a backslash has no entry
      // in the list, so it is copied as ordinary text.
      if ( r.capture <= 0 || r.capture > captures )
        continue;
      const int second = i + 2 < after.size() ? after.at( i + 2 ).digitValue() : -1;
      // With 12 captures "\12" means capture 12; with 3 captures 12 is too many, so it means
      // capture 1 followed by the character "2". The length recorded here tells the expansion
      // below how much to leave out.
      if ( second >= 0 && r.capture * 10 + second <= captures )
      {
        r.capture = r.capture * 10 + second;
        ++r.length;
      }
      references << r;
    }
    // One pass: each match is paid for, and the text is not built past
    // its bound.
    QString out;
    // The end of the last match, where copying goes on. lastEmpty remembers whether that match had
    // no characters, which the check after the loop needs.
    int last = 0;
    bool lastEmpty = false;
    QRegularExpressionMatchIterator it = re.globalMatch( s );
    while ( it.hasNext() )
    {
      const QRegularExpressionMatch m = it.next();
      // Charged with the text from the end of the previous match, which is where this search may
      // have begun.
      if ( !matchDone( m, s.size() - last, parent ) )
        return QVariant();
      QString replacement;
      int from = 0;
      // Alternates plain pieces of the replacement with the captured texts. The references were
      // gathered from left to right, so from only moves forwards. A capture that took no part in
      // the match adds nothing.
      for ( const Reference &r : qAsConst( references ) )
      {
        replacement += after.midRef( from, r.pos - from );
        replacement += m.capturedRef( r.capture );
        from = r.pos + r.length;
      }
      replacement += after.midRef( from );
      // The result so far, this match's part and the text after the match.
      const qint64 size = out.size() + qint64( m.capturedStart() - last ) + replacement.size() + ( s.size() - m.capturedEnd() );
      // Tested before anything is appended, and with the untouched tail counted in, so the loop
      // stops at the first match that would make the result too long. stringFits is called in here
      // for what it does with parent; its answer is already known.
      if ( size > MAX_STRING_LENGTH )
      {
        stringFits( size, parent );
        return QVariant();
      }
      out += s.midRef( last, m.capturedStart() - last );
      out += replacement;
      last = m.capturedEnd();
      lastEmpty = m.capturedLength() == 0;
    }
    // The iteration ends as well where a search stopped at its bound: the
    // search after the last match is made again to tell.
    int resume = last;
    // After an empty match the iteration has to move on by one character to avoid finding the same
    // place again, so the repeated search starts there too. It steps over both halves of a
    // surrogate pair, as starting between them would be inside a character.
    if ( lastEmpty && resume < s.size() )
      resume += s.at( resume ).isHighSurrogate() && resume + 1 < s.size() && s.at( resume + 1 ).isLowSurrogate() ? 2 : 1;
    // The search is repeated unless the last match was empty and stood at the end of the text,
    // where nothing is left to search. When there was no match at all, it runs from the start, and
    // a search that was broken off is then reported as an error instead of returning the text
    // unchanged.
    if ( ( resume > last || !lastEmpty ) && !matchDone( re.match( s, resume ), s.size() - resume, parent ) )
      return QVariant();
    out += s.midRef( last );
    // Covers the text that had no match, which the check inside the loop never saw.
    if ( !stringFits( out.size(), parent ) )
      return QVariant();
    return out;
  }
  QVariant fcnRegexpSubstr( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent )
  {
    const QRegularExpression re = unicodeRegExp( getString( values.at( 1 ) ) );
    if ( !re.isValid() )
      return fail( parent, QStringLiteral( "Invalid regular expression '%1': %2" ).arg( getString( values.at( 1 ) ), re.errorString() ) );
    const QString s = getString( values.at( 0 ) );
    const QRegularExpressionMatch m = re.match( s );
    if ( !matchDone( m, s.size(), parent ) )
      return QVariant();
    // A null QString, which StaticFunction::func turns into an empty text: no match is not NULL
    // here.
    if ( !m.hasMatch() )
      return QString();
    // With groups in the pattern only the first one counts, so '([0-9]+) km' on '12 km' gives '12'
    // and not the whole match.
    return re.captureCount() > 0 ? m.captured( 1 ) : m.captured( 0 );
  }
  // Turns start and length into an offset and a count in characters, both within the text, then
  // lets charMid cut. Start counts from 1, and 0 is taken like 1.
  QVariant fcnSubstr( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    ARGS;
    const QString s = a.s( 0 );
    const qlonglong size = charCount( s );
    qlonglong from = a.n( 1 );
    // A null length means the same as none: up to the end of the text. The function is registered
    // as handling nulls itself so that such a call gets here.
    const bool hasLen = values.size() > 2 && !a.null( 2 );
    qlonglong len = hasLen ? a.n( 2 ) : size;
    if ( a.error )
      return QVariant();
    // A negative start counts from the end: for "hello" -2 becomes 5 - 2 = 3, the offset of "l" in
    // "lo". One that reaches beyond the beginning starts at 0. It is compared before it is added,
    // so extreme values cannot overflow.
    if ( from < 0 )
      from = from < -size ? 0 : size + from;
    else if ( from > 0 )
      from -= 1;
    from = std::min( from, size );
    // A negative length leaves that many characters off the end. For substr( 'hello', 2, -1 ) from
    // is 1 and len becomes 5 - 1 - 1 = 3, giving "ell". If more is left off than remains after the
    // start, the length is 0.
    if ( len < 0 )
      len = len < from - size ? 0 : size - from + len;
    return charMid( s, from, std::min( len, size ) );
  }
  // Adds up the sizes in 64 bits before joining, so a result that is too long is refused before it
  // is built.
  QVariant fcnConcat( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent )
  {
    QStringList parts;
    qint64 size = 0;
    for ( const QVariant &v : values )
    {
      parts << getString( v );
      size += parts.last().size();
    }
    if ( !stringFits( size, parent ) )
      return QVariant();
    return parts.join( QString() );
  }
  QVariant fcnStrpos( const QVariantList &values, const OrvExpressionContext *, OrvExpression * )
  {
    const QString s = getString( values.at( 0 ) );
    const QString needle = getString( values.at( 1 ) );
    // The empty needle is handled by indexOf, which finds it at the start, so the result is 1.
    // TextFinder gets only texts with something to look for.
    const int at = needle.isEmpty() ? s.indexOf( needle ) : TextFinder( needle ).indexIn( s );
    // Converts the UTF-16 offset to a position in characters, as fcnRegexpMatch does, with 0 for
    // "absent".
    return at < 0 ? 0 : charCount( s.left( at ) ) + 1;
  }
  QVariant fcnLeft( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    ARGS;
    const qlonglong n = a.n( 1 );
    if ( a.error )
      return QVariant();
    const QString s = a.s( 0 );
    // A negative length is raised to 0 and gives an empty text. One longer than the text gives the
    // whole text, because charOffset stops at the end.
    return s.left( charOffset( s, std::max<qlonglong>( 0, n ) ) );
  }
  QVariant fcnRight( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    ARGS;
    const qlonglong n = a.n( 1 );
    if ( a.error )
      return QVariant();
    const QString s = a.s( 0 );
    const qlonglong size = charCount( s );
    // Skips what comes before the wanted characters: right( 'hello', 2 ) skips 5 - 2 = 3 and
    // leaves "lo". The inner limits hold the count between 0 and the size, so the difference
    // cannot become negative.
    return s.mid( charOffset( s, size - std::min( size, std::max<qlonglong>( 0, n ) ) ) );
  }
  // The common body of lpad and rpad; left says on which side the padding goes.
  QVariant fcnPad( const QVariantList &values, OrvExpression *parent, bool left )
  {
    Args a{ values, parent };
    const QString s = a.s( 0 );
    const qlonglong n = a.n( 1 );
    const QString fill = a.s( 2 );
    if ( a.error )
      return QVariant();
    // The limit bounds the memory for the padding and makes the cast to int further down exact.
    if ( n < 0 || n > 1000000 )
      return fail( parent, QStringLiteral( "Padding length %1 is out of range" ).arg( n ) );
    // In characters: the text is cut to the width, or padded with the
    // fill's first character (a pair of surrogates stays whole).
    const qlonglong size = charCount( s );
    // A text that is too long loses its end for both sides, so lpad( 'hello', 3, 'x' ) is "hel".
    // Without a fill nothing can be added, and the text comes back as it is or cut.
    if ( fill.isEmpty() || size >= n )
      return charMid( s, 0, n );
    const QString fillChar = charMid( fill, 0, 1 );
    // Here n is greater than size, so the count is at least 1: lpad( '7', 3, '0' ) adds two zeros
    // and gives "007".
    const QString padding = fillChar.repeated( int( n - size ) );
    return left ? padding + s : s + padding;
  }
  QVariant fcnLpad( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent ) { return fcnPad( values, parent, true ); }
  QVariant fcnRpad( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent ) { return fcnPad( values, parent, false ); }
  // Runs over the format twice: first to gather and sort the marker numbers, then to write the
  // result. The order of the sorted numbers, and not the numbers themselves, decides which
  // argument a marker gets.
  QVariant fcnFormat( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent )
  {
    // In one pass, as QString::arg() with many arguments: the lowest
    // marker (%1 to %99) takes the first argument, the next the second...;
    // the text of an argument is never searched for markers itself.
    const QString format = getString( values.at( 0 ) );
    // Gives the number of the marker that starts at i, or -1 when there is none; length is set
    // only when there is one. A digit after the first belongs to the number, so "%12" is marker 12
    // and not marker 1 followed by "2", and "%0" is no marker.
    auto markerAt = [&format]( int i, int &length ) {
      if ( format.at( i ) != '%' || i + 1 >= format.size() || !format.at( i + 1 ).isDigit() || format.at( i + 1 ) == '0' )
        return -1;
      int n = format.at( i + 1 ).digitValue();
      length = 2;
      if ( i + 2 < format.size() && format.at( i + 2 ).isDigit() )
      {
        n = n * 10 + format.at( i + 2 ).digitValue();
        length = 3;
      }
      return n;
    };
    QList<int> markers;
    for ( int i = 0; i < format.size(); ++i )
    {
      int length = 0;
      const int n = markerAt( i, length );
      // Each number is kept once, so a marker that is repeated gets the same argument every time
      // and does not use up another one.
      if ( n > 0 && !markers.contains( n ) )
        markers << n;
    }
    std::sort( markers.begin(), markers.end() );
    QString out;
    for ( int i = 0; i < format.size(); ++i )
    {
      int length = 0;
      const int n = markerAt( i, length );
      // For the format "%2-%5" the sorted numbers are 2 and 5, so %2 takes argument 1 and %5 takes
      // argument 2. The added 1 skips the format itself, which is value 0.
      const int arg = n > 0 ? markers.indexOf( n ) + 1 : 0;
      // A marker without an argument is not replaced: its characters are copied to the result one
      // by one, as other text is.
      if ( arg > 0 && arg < values.size() )
      {
        const QString text = getString( values.at( arg ) );
        if ( !stringFits( qint64( out.size() ) + text.size(), parent ) )
          return QVariant();
        out += text;
        // The loop adds the last step itself, so this skips the rest of the marker only.
        i += length - 1;
      }
      else
        out += format.at( i );
    }
    return out;
  }
  QVariant fcnFormatNumber( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    ARGS;
    const double x = a.d( 0 );
    const qlonglong places = a.n( 1 );
    if ( a.error )
      return QVariant();
    if ( places < 0 )
      return fail( parent, QStringLiteral( "Number of places must not be negative" ) );
    // The number of places is held to the range of int before the cast, since a value such as
    // 4294967298 would otherwise wrap to 2. QLocale() is the default locale of the application, so
    // the separators depend on its settings.
    return QLocale().toString( x, 'f', orvBoundedPrecision( int( std::min<qlonglong>( places, INT_MAX ) ) ) );
  }
  QVariant fcnFormatDate( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    ARGS;
    const QDateTime dt = a.dt( 0 );
    if ( a.error )
      return QVariant();
    return dt.toString( a.s( 1 ) );
  }
  QVariant fcnChar( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    ARGS;
    const qlonglong c = a.n( 0 );
    if ( a.error )
      return QVariant();
    // 0x10FFFF is the last code point of Unicode. The message gives the number as it was passed.
    if ( c < 0 || c > 0x10FFFF )
      return fail( parent, QStringLiteral( "Character code %1 is out of range" ).arg( c ) );
    return QString::fromUcs4( reinterpret_cast<const char32_t *>( &c ), 1 );
  }
  // Fills lines greedily: words are added to the current line until the next would make it longer
  // than the width. The delimiter at a break is replaced by the line feed, while those inside a
  // line are kept.
  QVariant fcnWordwrap( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    ARGS;
    const QString s = a.s( 0 );
    const qlonglong width = a.n( 1 );
    const QString delim = values.size() > 2 && !a.null( 2 ) ? a.s( 2 ) : QStringLiteral( " " );
    if ( a.error )
      return QVariant();
    // Without a usable width or delimiter there is nothing to break by, so the text is returned
    // unchanged.
    if ( width <= 0 || delim.isEmpty() )
      return s;
    QStringList lines;
    QString line;
    for ( const QString &word : TextFinder( delim ).split( s ) )
    {
      // For "the quick fox" and width 9, "the quick" is 3 + 1 + 5 = 9 and fits; with "fox" it
      // would be 13, so that word starts the second line. An empty line takes any word, which
      // keeps a word longer than the width from being pushed on without end.
      if ( !line.isEmpty() && line.size() + delim.size() + word.size() > width )
      {
        lines << line;
        line.clear();
      }
      line += ( line.isEmpty() ? QString() : delim ) + word;
    }
    // The last line is still open when the words run out and would be lost without this.
    if ( !line.isEmpty() )
      lines << line;
    return lines.join( '\n' );
  }

  // ---- dates and times
  QVariant fcnNow( const QVariantList &, const OrvExpressionContext *, OrvExpression * ) { return QDateTime::currentDateTime(); }
  QVariant fcnAge( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    ARGS;
    const QDateTime d1 = a.dt( 0 ), d2 = a.dt( 1 );
    if ( a.error )
      return QVariant();
    // The first argument minus the second, in seconds: positive when the first is later. One day
    // apart gives 86400.
    return OrvExpressionFeature::makeInterval( d2.msecsTo( d1 ) / 1000.0 );
  }
  // The common body behind year() to second(), with part as a letter chosen by them. Intervals,
  // times and dates are told apart in this order, and what the part means depends on which it is:
  // a total for an interval, a field for the others.
  QVariant datePart( const QVariantList &values, OrvExpression *parent, char part )
  {
    Args a{ values, parent };
    const QVariant &v = values.at( 0 );
    if ( OrvExpressionFeature::isInterval( v ) )
    {
      const double s = OrvExpressionFeature::intervalSeconds( v );
      // The whole interval expressed in the unit, with its fraction, and not one component of it:
      // 90 minutes have 1.5 hours and 90 minutes. Years and months have no fixed length, so a year
      // counts as 365.25 days of 86400 seconds and a month as 30 days; 45 days are 1.5 months.
      switch ( part )
      {
        case 'Y': return s / 31557600.0;
        case 'M': return s / 2592000.0;
        case 'W': return s / 604800.0;
        case 'D': return s / 86400.0;
        case 'h': return s / 3600.0;
        case 'm': return s / 60.0;
        case 's': return s;
      }
    }
    // A text such as '12:30:00' is accepted as a time only when a time field is asked for. For the
    // other fields, and for texts that are no plain time, the value goes on to be read as a
    // date-time.
    if ( v.userType() == QMetaType::QTime || ( ( part == 'h' || part == 'm' || part == 's' ) && v.userType() == QMetaType::QString
         && QTime::fromString( v.toString(), Qt::ISODate ).isValid() ) )
    {
      const QTime t = a.time( 0 );
      if ( a.error )
        return QVariant();
      switch ( part )
      {
        case 'h': return t.hour();
        case 'm': return t.minute();
        case 's': return t.second();
        // Reached only by a real time value, as texts get into this block just for hours, minutes
        // and seconds.
        default: return fail( parent, QStringLiteral( "A time has no date part" ) );
      }
    }
    const QDateTime dt = a.dt( 0 );
    if ( a.error )
      return QVariant();
    switch ( part )
    {
      case 'Y': return dt.date().year();
      case 'M': return dt.date().month();
      // weekNumber() counts by ISO 8601, so the first days of January can belong to the last week
      // of the year before.
      case 'W': return dt.date().weekNumber();
      case 'D': return dt.date().day();
      case 'h': return dt.time().hour();
      case 'm': return dt.time().minute();
      case 's': return dt.time().second();
    }
    return QVariant();
  }
  QVariant fcnYear( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return datePart( v, p, 'Y' ); }
  QVariant fcnMonth( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return datePart( v, p, 'M' ); }
  QVariant fcnWeek( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return datePart( v, p, 'W' ); }
  QVariant fcnDay( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return datePart( v, p, 'D' ); }
  QVariant fcnHour( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return datePart( v, p, 'h' ); }
  QVariant fcnMinute( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return datePart( v, p, 'm' ); }
  QVariant fcnSecond( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return datePart( v, p, 's' ); }
  QVariant fcnDayOfWeek( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    ARGS;
    const QDate d = a.date( 0 );
    if ( a.error )
      return QVariant();
    // Qt numbers Monday 1 to Sunday 7, and the remainder moves Sunday to 0 while the other days
    // keep their number.
    return d.dayOfWeek() % 7; // Sunday 0 ... Saturday 6
  }
  QVariant fcnEpoch( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    ARGS;
    const QDateTime d = a.dt( 0 );
    if ( a.error )
      return QVariant();
    return d.toMSecsSinceEpoch();
  }

  // ---- colours (as "r,g,b,a" strings)
  QString colorText( const QColor &c )
  {
    // The one text form of a colour with alpha. parseColor reads it back, so the colour functions
    // can be nested.
    return QStringLiteral( "%1,%2,%3,%4" ).arg( c.red() ).arg( c.green() ).arg( c.blue() ).arg( c.alpha() );
  }
  // Accepts "r,g,b" and "r,g,b,a", and otherwise what QColor itself understands, such as a colour
  // name or "#ff0000". What neither can read gives an invalid colour, for which the callers have
  // to test.
  QColor parseColor( const QVariant &v )
  {
    const QString s = getString( v ).trimmed();
    const QStringList parts = s.split( ',' );
    if ( parts.size() == 3 || parts.size() == 4 )
    {
      bool ok[4] = { true, true, true, true };
      const int r = parts.at( 0 ).trimmed().toInt( &ok[0] ), g = parts.at( 1 ).trimmed().toInt( &ok[1] ), b = parts.at( 2 ).trimmed().toInt( &ok[2] );
      const int al = parts.size() == 4 ? parts.at( 3 ).trimmed().toInt( &ok[3] ) : 255;
      // All parts must be whole numbers, but they need not be in range: "300,-5,0" is read as
      // 255,0,0. Without a fourth part the colour is opaque.
      if ( ok[0] && ok[1] && ok[2] && ok[3] )
        return QColor( qBound( 0, r, 255 ), qBound( 0, g, 255 ), qBound( 0, b, 255 ), qBound( 0, al, 255 ) );
    }
    return QColor( s );
  }
  // Limited in 64 bits before the cast, because the cast alone could wrap a large number into the
  // valid range: 4294967297 would become 1 and not 255.
  int clampByte( qlonglong v ) { return int( std::min<qlonglong>( 255, std::max<qlonglong>( 0, v ) ) ); }
  // The result of a colour maker: "r,g,b" for the forms without alpha, the
  // full colour text for those with it; null when an argument did not convert.
  QVariant madeColor( const Args &a, const QColor &c, bool withAlpha )
  {
    // The callers make the colour from their arguments first, so the flag already tells about all
    // of them by the time it is read here.
    if ( a.error )
      return QVariant();
    return withAlpha ? colorText( c ) : QStringLiteral( "%1,%2,%3" ).arg( c.red() ).arg( c.green() ).arg( c.blue() );
  }
  //! \a v as a fraction of \a full, within 0 and 1.
  double fraction( double v, double full ) { return qBound( 0.0, v / full, 1.0 ); }
  // Serves both color_rgb and color_rgba: the number of values tells which was called, and so
  // whether alpha goes into the result.
  QVariant fcnColorRgb( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    ARGS;
    QColor c( clampByte( a.n( 0 ) ), clampByte( a.n( 1 ) ), clampByte( a.n( 2 ) ), values.size() > 3 ? clampByte( a.n( 3 ) ) : 255 );
    return madeColor( a, c, values.size() > 3 );
  }
  // Hue (0-360), two percentages and an optional alpha (0-255), made into a colour by \a make.
  QVariant hueColor( QColor ( *make )( qreal, qreal, qreal, qreal ), const QVariantList &values, OrvExpression *parent )
  {
    Args a{ values, parent };
    // Brings the arguments to the 0 to 1 that the QColor makers expect: a hue of 180 becomes 0.5,
    // a saturation of 50 also 0.5. Values out of range are moved to the nearest end and raise no
    // error.
    const QColor c = make( fraction( a.d( 0 ), 360.0 ), fraction( a.d( 1 ), 100.0 ), fraction( a.d( 2 ), 100.0 ),
                           values.size() > 3 ? fraction( a.d( 3 ), 255.0 ) : 1.0 );
    return madeColor( a, c, values.size() > 3 );
  }
  QVariant fcnColorHsl( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent )
  {
    return hueColor( &QColor::fromHslF, values, parent );
  }
  QVariant fcnColorHsv( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent )
  {
    return hueColor( &QColor::fromHsvF, values, parent );
  }
  QVariant fcnColorCmyk( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    ARGS;
    // The same conversion as in hueColor, written out because there is one component more. Alpha
    // is therefore the fifth value here and not the fourth.
    QColor c = QColor::fromCmykF( fraction( a.d( 0 ), 100.0 ), fraction( a.d( 1 ), 100.0 ), fraction( a.d( 2 ), 100.0 ),
                                  fraction( a.d( 3 ), 100.0 ), values.size() > 4 ? fraction( a.d( 4 ), 255.0 ) : 1.0 );
    return madeColor( a, c, values.size() > 4 );
  }
  // Red, green, blue and alpha come back as integers of 0 to 255, the other components as doubles.
  // The name of the component is compared in lower case, and one that is not known is an error.
  QVariant fcnColorPart( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent )
  {
    const QColor c = parseColor( values.at( 0 ) );
    if ( !c.isValid() )
      return fail( parent, QStringLiteral( "Cannot convert '%1' to color" ).arg( getString( values.at( 0 ) ) ) );
    const QString part = getString( values.at( 1 ) ).toLower();
    if ( part == QLatin1String( "red" ) ) return c.red();
    if ( part == QLatin1String( "green" ) ) return c.green();
    if ( part == QLatin1String( "blue" ) ) return c.blue();
    if ( part == QLatin1String( "alpha" ) ) return c.alpha();
    if ( part == QLatin1String( "hue" ) ) return c.hsvHueF() * 360.0;
    if ( part == QLatin1String( "saturation" ) ) return c.hsvSaturationF() * 100.0;
    if ( part == QLatin1String( "value" ) ) return c.valueF() * 100.0;
    if ( part == QLatin1String( "hsl_hue" ) ) return c.hslHueF() * 360.0;
    if ( part == QLatin1String( "hsl_saturation" ) ) return c.hslSaturationF() * 100.0;
    if ( part == QLatin1String( "lightness" ) ) return c.lightnessF() * 100.0;
    if ( part == QLatin1String( "cyan" ) ) return c.cyanF() * 100.0;
    if ( part == QLatin1String( "magenta" ) ) return c.magentaF() * 100.0;
    if ( part == QLatin1String( "yellow" ) ) return c.yellowF() * 100.0;
    if ( part == QLatin1String( "black" ) ) return c.blackF() * 100.0;
    return fail( parent, QStringLiteral( "Unknown color component '%1'" ).arg( part ) );
  }
  // The common body of darker and lighter. The factor is a percentage, where 100 leaves the colour
  // as it is: darker with 200 divides the brightness by 2, lighter with 150 multiplies it by 1.5.
  QVariant fcnDarkerLighter( const QVariantList &values, OrvExpression *parent, bool darker )
  {
    Args a{ values, parent };
    const QColor c = parseColor( values.at( 0 ) );
    const qlonglong factor = a.n( 1 );
    if ( a.error )
      return QVariant();
    if ( !c.isValid() )
      return fail( parent, QStringLiteral( "Cannot convert '%1' to color" ).arg( getString( values.at( 0 ) ) ) );
    // Zero and negative factors are refused because QColor gives them no useful meaning, and the
    // upper limit makes the cast to int below exact.
    if ( factor <= 0 || factor > 10000 )
      return fail( parent, QStringLiteral( "Factor %1 is out of range" ).arg( factor ) );
    return colorText( darker ? c.darker( int( factor ) ) : c.lighter( int( factor ) ) );
  }
  QVariant fcnDarker( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return fcnDarkerLighter( v, p, true ); }
  QVariant fcnLighter( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return fcnDarkerLighter( v, p, false ); }

  // ---- record and context
  QVariant fcnVar( const QVariantList &values, const OrvExpressionContext *context, OrvExpression * )
  {
    return context ? context->variable( getString( values.at( 0 ) ) ) : QVariant();
  }
  // Parses and evaluates the text as an expression of its own with the same context. Its errors
  // live in that local expression, so they are copied to the calling one; otherwise the caller
  // would see a plain null.
  QVariant fcnEval( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    OrvExpression exp( getString( values.at( 0 ) ) );
    if ( exp.hasParserError() )
      return fail( parent, exp.parserErrorString() );
    const QVariant v = exp.evaluate( context );
    if ( exp.hasEvalError() )
      return fail( parent, exp.evalErrorString() );
    return v;
  }
  QVariant fcnRowNumber( const QVariantList &, const OrvExpressionContext *context, OrvExpression *parent )
  {
    // A variable of the context takes precedence over the number kept by the expression, so
    // whoever prepares the context can override it. fcnScale looks for the scale in the same
    // order.
    if ( context && context->hasVariable( QStringLiteral( "row_number" ) ) )
      return context->variable( QStringLiteral( "row_number" ) );
    return parent ? parent->currentRowNumber() : 0;
  }
  QVariant fcnScale( const QVariantList &, const OrvExpressionContext *context, OrvExpression *parent )
  {
    if ( context && context->hasVariable( QStringLiteral( "map_scale" ) ) )
      return context->variable( QStringLiteral( "map_scale" ) );
    return parent ? parent->scale() : 0.0;
  }
  QVariant fcnFeatureId( const QVariantList &, const OrvExpressionContext *context, OrvExpression *parent )
  {
    return OrvExpressionGeometry::featureId( context, parent );
  }
  QVariant fcnCurrentFeature( const QVariantList &, const OrvExpressionContext *context, OrvExpression * )
  {
    return context ? context->featureVariant() : QVariant();
  }
  QVariant fcnAttribute( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent )
  {
    return OrvExpressionGeometry::featureAttribute( values.at( 0 ), getString( values.at( 1 ) ), context, parent );
  }

#undef ARGS
#undef DONE
}

QString OrvExpressionUtils::builtinHelp( const QString &name )
{
  // Gives an empty text for a name that is not known, and also for any name before
  // registerBuiltins has run, as that is what fills the map.
  return helpTexts().value( name );
}

// Creates the functions and appends them to the list. They are made with new and not deleted here,
// so whoever holds the list has to manage them. A second call would append new objects for the
// same names, while the help map would just be overwritten.
void OrvExpressionUtils::registerBuiltins( QList<OrvExpression::Function *> &list )
{
  const QString math = QStringLiteral( "Math" ), conv = QStringLiteral( "Conversions" ), cond = QStringLiteral( "Conditionals" ),
                str = QStringLiteral( "String" ), date = QStringLiteral( "Date and Time" ), color = QStringLiteral( "Color" ),
                record = QStringLiteral( "Record" ), general = QStringLiteral( "General" );
  // The common end of all registrations here, so the list and the help stay in step. The help is
  // filed under the name alone; aliases are not entered.
  auto add = [&list]( Function *f )
  {
    helpTexts().insert( f->name(), f->helptext() );
    list << f;
  };
  // For functions given by a number of parameters, with optional aliases. handlesNull has to be
  // true for a body that wants to see null arguments itself, as coalesce does.
  auto fn = [&add]( const QString &name, int params, Fcn fcn, const QString &group, const QString &help, bool handlesNull = false, const QStringList &aliases = QStringList() )
  {
    add( new StaticFunction( name, params, fcn, group, help, false, handlesNull, aliases ) );
  };
  // For functions with named parameters, which can also be optional and carry a default.
  auto fnp = [&add]( const QString &name, const PL &params, Fcn fcn, const QString &group, const QString &help, bool handlesNull = false )
  {
    add( new StaticFunction( name, params, fcn, group, help, false, handlesNull ) );
  };

  fn( "sqrt", 1, fcnSqrt, math, "Square root of a value." );
  fn( "abs", 1, fcnAbs, math, "Absolute value of a number." );
  fn( "sin", 1, fcnSin, math, "Sine of an angle in radians." );
  fn( "cos", 1, fcnCos, math, "Cosine of an angle in radians." );
  fn( "tan", 1, fcnTan, math, "Tangent of an angle in radians." );
  fn( "asin", 1, fcnAsin, math, "Inverse sine, in radians." );
  fn( "acos", 1, fcnAcos, math, "Inverse cosine, in radians." );
  fn( "atan", 1, fcnAtan, math, "Inverse tangent, in radians." );
  fn( "atan2", 2, fcnAtan2, math, "Inverse tangent of dy/dx, using the signs of both to find the quadrant." );
  fn( "exp", 1, fcnExp, math, "Exponential of a value." );
  fn( "ln", 1, fcnLn, math, "Natural logarithm of a value." );
  fn( "log10", 1, fcnLog10, math, "Base 10 logarithm of a value." );
  fn( "log", 2, fcnLog, math, "Logarithm of a value (second argument) to a base (first argument)." );
  // The default of 0 places makes round( 2.6 ) the whole number 3.
  fnp( "round", PL() << P( "value" ) << P( "places", true, 0 ), fcnRound, math, "Rounds a number to a number of decimal places." );
  fn( "floor", 1, fcnFloor, math, "Rounds a number downwards." );
  fn( "ceil", 1, fcnCeil, math, "Rounds a number upwards." );
  fn( "pi", 0, fcnPi, math, "The value of pi." , false, QStringList() << "$pi" );
  fn( "degrees", 1, fcnDegrees, math, "Converts radians to degrees." );
  fn( "radians", 1, fcnRadians, math, "Converts degrees to radians." );
  fnp( "rand", PL() << P( "min" ) << P( "max" ), fcnRand, math, "A random integer within the range of the minimum and maximum (inclusive)." );
  fnp( "randf", PL() << P( "min", true, 0.0 ) << P( "max", true, 1.0 ), fcnRandF, math, "A random float within the range of the minimum (inclusive) and maximum (exclusive)." );
  // Any number of arguments, even none: extreme only loops over what it gets, so no least number
  // is needed.
  fn( "max", -1, fcnMax, math, "The largest of a set of values; nulls are skipped.", true );
  fn( "min", -1, fcnMin, math, "The smallest of a set of values; nulls are skipped.", true );
  fnp( "clamp", PL() << P( "minimum" ) << P( "input" ) << P( "maximum" ), fcnClamp, math, "Restricts an input value to a range." );
  fnp( "scale_linear", PL() << P( "val" ) << P( "domain_min" ) << P( "domain_max" ) << P( "range_min" ) << P( "range_max" ), fcnScaleLinear, math,
       "Transforms a value from an input domain to an output range by linear interpolation." );
  fnp( "scale_exp", PL() << P( "val" ) << P( "domain_min" ) << P( "domain_max" ) << P( "range_min" ) << P( "range_max" ) << P( "exponent" ), fcnScaleExp, math,
       "Transforms a value from an input domain to an output range by an exponential curve." );

  fn( "to_int", 1, fcnToInt, conv, "Converts a value to an integer." , false, QStringList() << "toint" );
  fn( "to_real", 1, fcnToReal, conv, "Converts a value to a real number.", false, QStringList() << "toreal" );
  fn( "to_string", 1, fcnToString, conv, "Converts a value to a string.", false, QStringList() << "tostring" );
  fn( "to_datetime", 1, fcnToDateTime, conv, "Converts a string to a date-time.", false, QStringList() << "todatetime" );
  fn( "to_date", 1, fcnToDate, conv, "Converts a string to a date.", false, QStringList() << "todate" );
  fn( "to_time", 1, fcnToTime, conv, "Converts a string to a time.", false, QStringList() << "totime" );
  fn( "to_interval", 1, fcnToInterval, conv, "Converts a string such as '1 day 2 hours' to an interval.", false, QStringList() << "tointerval" );

  fn( "coalesce", -1, fcnCoalesce, cond, "The first value that is not null.", true );
  // Handles nulls itself because a null second argument must give the first value, and not null.
  fnp( "nullif", PL() << P( "value1" ) << P( "value2" ), fcnNullIf, cond, "Null when the two values are equal, otherwise the first value.", true );
  add( new LazyFunction( "if", PL() << P( "condition" ) << P( "result_when_true" ) << P( "result_when_false" ), fcnIf, cond,
                         "The second argument when the condition is true, otherwise the third." ) );
  fnp( "regexp_match", PL() << P( "string" ) << P( "regex" ), fcnRegexpMatch, cond, "Position of the first match of a regular expression in a string, 0 when none." );

  fn( "lower", 1, fcnLower, str, "Converts a string to lower case." );
  fn( "upper", 1, fcnUpper, str, "Converts a string to upper case." );
  fn( "title", 1, fcnTitle, str, "Converts every word of a string to title case." );
  fn( "trim", 1, fcnTrim, str, "Removes leading and trailing white space." );
  fn( "length", 1, fcnLength, str, "Number of characters of a string, or length of a line geometry." );
  fnp( "replace", PL() << P( "string" ) << P( "before" ) << P( "after" ), fcnReplace, str, "Replaces every occurrence of a text in a string." );
  fnp( "regexp_replace", PL() << P( "input_string" ) << P( "regex" ) << P( "replacement" ), fcnRegexpReplace, str, "Replaces every match of a regular expression." );
  fnp( "regexp_substr", PL() << P( "input_string" ) << P( "regex" ), fcnRegexpSubstr, str, "The part of a string that matches a regular expression (its first group when it has groups)." );
  // The optional length has no default value, and fcnSubstr takes a missing or null one as "to the
  // end". This is why the function is marked as handling nulls.
  fnp( "substr", PL() << P( "string" ) << P( "start" ) << P( "length", true ), fcnSubstr, str, "Part of a string; start counts from 1, negative from the end." , true );
  fn( "concat", -1, fcnConcat, str, "Joins strings; nulls are skipped.", true );
  fnp( "strpos", PL() << P( "haystack" ) << P( "needle" ), fcnStrpos, str, "Position (from 1) of a text in a string, 0 when absent." );
  fnp( "left", PL() << P( "string" ) << P( "length" ), fcnLeft, str, "The leftmost characters of a string." );
  fnp( "right", PL() << P( "string" ) << P( "length" ), fcnRight, str, "The rightmost characters of a string." );
  fnp( "lpad", PL() << P( "string" ) << P( "width" ) << P( "fill" ), fcnLpad, str, "Pads a string on the left to a width." );
  fnp( "rpad", PL() << P( "string" ) << P( "width" ) << P( "fill" ), fcnRpad, str, "Pads a string on the right to a width." );
  // Added directly because fn cannot pass the least number of arguments. The 1 is required:
  // fcnFormat reads its format from the first value without checking that there is one.
  add( new StaticFunction( "format", -1, fcnFormat, str, "Fills %1, %2... of a string with the further arguments.", false, false, QStringList(), false, 1 ) );
  fnp( "format_number", PL() << P( "number" ) << P( "places" ), fcnFormatNumber, str, "Formats a number with the locale's separators and a number of places." );
  fnp( "format_date", PL() << P( "date" ) << P( "format" ), fcnFormatDate, str, "Formats a date-time with a format string." );
  fn( "char", 1, fcnChar, str, "The character of a Unicode code point." );
  fnp( "wordwrap", PL() << P( "text" ) << P( "length" ) << P( "delimiter", true, " " ), fcnWordwrap, str, "Wraps a string into lines of at most a number of characters." );

  fn( "now", 0, fcnNow, date, "The current date and time.", false, QStringList() << "$now" );
  fn( "age", 2, fcnAge, date, "The interval between two date-times." );
  fn( "year", 1, fcnYear, date, "The year of a date, or the years of an interval." );
  fn( "month", 1, fcnMonth, date, "The month of a date, or the months of an interval." );
  fn( "week", 1, fcnWeek, date, "The week number of a date, or the weeks of an interval." );
  fn( "day", 1, fcnDay, date, "The day of a date, or the days of an interval." );
  fn( "hour", 1, fcnHour, date, "The hour of a time, or the hours of an interval." );
  fn( "minute", 1, fcnMinute, date, "The minute of a time, or the minutes of an interval." );
  fn( "second", 1, fcnSecond, date, "The second of a time, or the seconds of an interval." );
  fn( "day_of_week", 1, fcnDayOfWeek, date, "The day of the week of a date, Sunday 0 to Saturday 6." );
  fn( "epoch", 1, fcnEpoch, date, "Milliseconds since 1970-01-01 00:00 UTC." );

  fnp( "color_rgb", PL() << P( "red" ) << P( "green" ) << P( "blue" ), fcnColorRgb, color, "A colour from red, green and blue (0-255)." );
  // The same body as color_rgb, which sees the fourth value and adds alpha. The pairs for hsl, hsv
  // and cmyk work in the same way.
  fnp( "color_rgba", PL() << P( "red" ) << P( "green" ) << P( "blue" ) << P( "alpha" ), fcnColorRgb, color, "A colour from red, green, blue and alpha (0-255)." );
  fnp( "color_hsl", PL() << P( "hue" ) << P( "saturation" ) << P( "lightness" ), fcnColorHsl, color, "A colour from hue (0-360), saturation and lightness (0-100)." );
  fnp( "color_hsla", PL() << P( "hue" ) << P( "saturation" ) << P( "lightness" ) << P( "alpha" ), fcnColorHsl, color, "As color_hsl, with alpha (0-255)." );
  fnp( "color_hsv", PL() << P( "hue" ) << P( "saturation" ) << P( "value" ), fcnColorHsv, color, "A colour from hue (0-360), saturation and value (0-100)." );
  fnp( "color_hsva", PL() << P( "hue" ) << P( "saturation" ) << P( "value" ) << P( "alpha" ), fcnColorHsv, color, "As color_hsv, with alpha (0-255)." );
  fnp( "color_cmyk", PL() << P( "cyan" ) << P( "magenta" ) << P( "yellow" ) << P( "black" ), fcnColorCmyk, color, "A colour from cyan, magenta, yellow and black (0-100)." );
  fnp( "color_cmyka", PL() << P( "cyan" ) << P( "magenta" ) << P( "yellow" ) << P( "black" ) << P( "alpha" ), fcnColorCmyk, color, "As color_cmyk, with alpha (0-255)." );
  fnp( "color_part", PL() << P( "color" ) << P( "component" ), fcnColorPart, color, "One component of a colour (red, green, blue, alpha, hue, saturation, value, lightness, cyan...)." );
  fnp( "darker", PL() << P( "color" ) << P( "factor" ), fcnDarker, color, "A darker colour; a factor of 200 halves the brightness." );
  fnp( "lighter", PL() << P( "color" ) << P( "factor" ), fcnLighter, color, "A lighter colour; a factor of 150 is 50% brighter." );

  // Functions that need the context are added directly, because fn and fnp have no way to set the
  // last flag, which marks them as contextual.
  add( new StaticFunction( "var", PL() << P( "name" ), fcnVar, general, "The value of a variable of the context.", false, false, QStringList(), true ) );
  add( new StaticFunction( "eval", PL() << P( "expression" ), fcnEval, general, "Evaluates an expression given as a string.", false, false, QStringList(), true ) );
  // Refers to the function added last, so it has to stay directly after the line that adds "eval";
  // anything registered in between would get the mark instead.
  list.last()->setMayTakeLong( true );  // what the text calls is known only when it runs
  add( new StaticFunction( "$rownum", 0, fcnRowNumber, record, "The number of the current row.", false, false, QStringList(), true ) );
  add( new StaticFunction( "$scale", 0, fcnScale, record, "The current scale of the map.", false, false, QStringList(), true ) );
  add( new StaticFunction( "$id", 0, fcnFeatureId, record, "The id of the current feature.", false, false, QStringList(), true ) );
  add( new StaticFunction( "$currentfeature", 0, fcnCurrentFeature, record, "The current feature.", false, false, QStringList(), true ) );
  add( new StaticFunction( "attribute", PL() << P( "feature" ) << P( "attribute_name" ), fcnAttribute, record, "The value of an attribute of a feature.", false, false, QStringList(), true ) );

  // The geometry functions go into the same list and the same help map, so they are found in the
  // same way as those above.
  OrvExpressionGeometry::registerFunctions( list, helpTexts() );
}
