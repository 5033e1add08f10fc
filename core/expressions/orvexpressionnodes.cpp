// The node classes of a parsed expression: evaluation, preparation, text
// rendering and (deep) copies.

#include "expressions/orvexpression_p.h"
#include "expressions/orvexpressioncontext.h"
#include "expressions/orvexpressionfeature_p.h"
#include "expressions/orvparsercommon_p.h"
#include "feature/orvfeature.h"
#include "feature/orvfields.h"

#include <QRegularExpression>
#include <QVarLengthArray>

// Inline form of parent->hasEvalError() for the node classes, which see the
// expression's private data.
#define EVAL_FAILED( parent ) ( ( parent ) && !( parent )->d->mEvalErrorString.isEmpty() )
#include <cmath>
#include <typeinfo>
#include <limits>

using namespace OrvExpressionUtils;

namespace
{
  /**
   * True when \a node is of class T itself, not of a subclass (such as one
   * made in Python, whose eval() must be called). The type records of the
   * library's classes are unique, so their addresses are compared.
   */
  template<typename T>
  inline bool isExactly( const OrvExpression::Node *node )
  {
    // The node must not be null: typeid on a dereferenced null pointer throws. Callers test the
    // pointer first, as compute() does with its left operand.
    return &typeid( *node ) == &typeid( T );
  }
}

using OrvParserCommon::leftChain;

// ---------------------------------------------------------------- Node base

QVariant OrvExpression::Node::eval( OrvExpression *parent, const OrvFeature *f )
{
  // The feature is wrapped in a context that lives for this call only, then the overload that
  // takes a context does the work. An evaluation must not keep a pointer to that context.
  OrvExpressionContext context;
  OrvExpressionFeature::setContextFeature( context, f );
  return eval( parent, &context );
}

// A node class that does not override this evaluates to null and reports no error.
QVariant OrvExpression::Node::eval( OrvExpression *, const OrvExpressionContext * )
{
  return QVariant();
}

// The general route for classes without a direct form: the result is built as a variant and then
// unpacked. The overrides for operators, literals and columns avoid that detour, and fall back to
// eval() for subclasses.
void OrvExpression::Node::evalValue( OrvExpression *parent, const OrvExpressionContext *context, Value &out )
{
  out.set( eval( parent, context ) );
}

bool OrvExpression::Node::prepare( OrvExpression *parent, const OrvFields &fields )
{
  OrvExpressionContext context;
  OrvExpressionFeature::setContextFields( context, &fields );
  return prepare( parent, &context );
}

// Nothing to look up counts as success, so a class overrides this only when it has children or
// something to resolve.
bool OrvExpression::Node::prepare( OrvExpression *, const OrvExpressionContext * )
{
  return true;
}

// ---------------------------------------------------------------- NodeList

OrvExpression::NodeList::NodeList( const NodeList &other )
  : mNameList( other.mNameList )
  , mHasNamedNodes( other.mHasNamedNodes )
{
  // Null entries are copied as null instead of being dropped, because mNameList refers to the
  // nodes by position.
  mList.reserve( other.mList.size() );
  for ( Node *n : other.mList )
    mList.append( n ? n->clone() : nullptr );
}

OrvExpression::NodeList &OrvExpression::NodeList::operator=( const NodeList &other )
{
  if ( this == &other )
    return *this;
  // The list owns its nodes, so it needs clones of its own. The old nodes are deleted only once
  // all the clones exist.
  QList<Node *> copies;
  for ( Node *n : other.mList )
    copies.append( n ? n->clone() : nullptr );
  qDeleteAll( mList );
  mList = copies;
  mNameList = other.mNameList;
  mHasNamedNodes = other.mHasNamedNodes;
  return *this;
}

OrvExpression::NodeList::~NodeList()
{
  qDeleteAll( mList );
}

// Takes over the node and uses up the wrapper: the caller must not touch the wrapper afterwards.
// The name is stored in lower case, and NodeFunction relies on that when it looks up parameter
// names it has lowered itself.
void OrvExpression::NodeList::append( NamedNode *node )
{
  mList.append( node->node );
  mNameList.append( node->name.toLower() );
  mHasNamedNodes = true;
  delete node;
}

QString OrvExpression::NodeList::dump() const
{
  QStringList parts;
  for ( int i = 0; i < mList.size(); ++i )
  {
    const QString text = mList.at( i ) ? mList.at( i )->dump() : QStringLiteral( "NULL" );
    // value() gives an empty string past the end of the name list, where at() would assert or read
    // outside it. An item without a name is then written bare, one with a name as name:=value.
    const QString name = mNameList.value( i );
    parts << ( name.isEmpty() ? text : QStringLiteral( "%1:=%2" ).arg( OrvExpression::quotedColumnRef( name ), text ) );
  }
  return parts.join( QLatin1String( ", " ) );
}

namespace
{
  // Precedence used to decide where dump() needs brackets.
  int dumpPrecedence( const OrvExpression::Node *n )
  {
    return OrvParserCommon::dumpPrecedence<OrvExpression>( n, { OrvExpression::ntInOperator } );
  }

  using OrvParserCommon::dumpChild;

  // Indexed by the operator's enum value, so the order here must follow BinaryOperator: entry 0 is
  // OR, entry 1 is AND. An operator added to the enum needs its text at the same position, or
  // dump() and the error messages name the wrong operator.
  const char *const BINARY_TEXT[] =
  {
    "OR", "AND", "=", "<>", "<=", ">=", "<", ">", "~", "LIKE", "NOT LIKE", "ILIKE", "NOT ILIKE", "IS", "IS NOT",
    "+", "-", "*", "/", "//", "%", "^", "||"
  };
}

// ---------------------------------------------------------------- Unary

OrvExpression::NodeUnaryOperator::NodeUnaryOperator( const NodeUnaryOperator &other )
  : Node( other )
  , mOp( other.mOp )
  , mOperand( other.mOperand ? other.mOperand->clone() : nullptr )
{
}

QVariant OrvExpression::NodeUnaryOperator::eval( OrvExpression *parent, const OrvExpressionContext *context )
{
  if ( !mOperand )
    return QVariant();
  const QVariant v = mOperand->eval( parent, context );
  // A failure shows in the parent's error text and not in the returned value, as null is also a
  // normal result. That is why the evaluation of a child node is followed by this check throughout
  // the file.
  if ( EVAL_FAILED( parent ) )
    return QVariant();
  bool error = false;
  switch ( mOp )
  {
    case uoNot:
    {
      const TVL t = getTVL( v, parent, error );
      if ( error )
        return QVariant();
      // NOT keeps the unknown state: true becomes false, false becomes true, and null stays null.
      return t == Unknown ? QVariant() : QVariant( t == False );
    }
    case uoMinus:
      if ( isNull( v ) )
        return QVariant();
      // Integers are negated as integers to keep all their digits. A value that is already a
      // double skips this branch, so the negation of 2.0 stays a double.
      if ( v.userType() != QMetaType::Double && isIntSafe( v ) )
      {
        const qlonglong i = getInt( v, parent, error );
        // The smallest 64-bit integer, -9223372036854775808, has no positive counterpart, and
        // negating it as an integer would overflow. The result is given as a double instead.
        if ( i == std::numeric_limits<qlonglong>::min() )
          return -double( i );
        return QVariant( -i );
      }
      if ( isDoubleSafe( v ) )
        return -getDouble( v, parent, error );
      setError( parent, QStringLiteral( "Unary minus only for numeric values." ), error );
      return QVariant();
  }
  return QVariant();
}

bool OrvExpression::NodeUnaryOperator::prepare( OrvExpression *parent, const OrvExpressionContext *context )
{
  return mOperand ? mOperand->prepare( parent, context ) : true;
}

// Brackets are asked for around an operand of precedence below 100; the binary operators range
// from 1 to 7. Without them the negation of a + b would be written -a + b, which parses as a
// different expression.
QString OrvExpression::NodeUnaryOperator::dump() const
{
  if ( mOp == uoNot )
    return QStringLiteral( "NOT %1" ).arg( dumpChild( mOperand, dumpPrecedence( mOperand ) < 100 ) );
  return QStringLiteral( "-%1" ).arg( dumpChild( mOperand, dumpPrecedence( mOperand ) < 100 ) );
}

QStringList OrvExpression::NodeUnaryOperator::referencedColumns() const
{
  return mOperand ? mOperand->referencedColumns() : QStringList();
}

bool OrvExpression::NodeUnaryOperator::needsGeometry() const
{
  return mOperand && mOperand->needsGeometry();
}

// The body is repeated in the node classes below, because the overload of visit() is chosen by the
// static type of *this.
void OrvExpression::NodeUnaryOperator::accept( Visitor &v ) const { v.visit( *this ); }

// ---------------------------------------------------------------- Binary

struct OrvExpression::NodeBinaryOperator::Matcher
{
  // The text that regexp was last compiled from. evalPattern() compares it with the current
  // pattern, which may change from row to row when it comes from a column.
  QString pattern;
  QRegularExpression regexp;
  // Stays false until a pattern has compiled, so an invalid pattern is tried again and its error
  // reported again at the next evaluation.
  bool regexpValid = false;
  // Serves the LIKE family and carries its own pattern and case flag, independent of the three
  // members above. Which half is used depends on the node's operator.
  LikePattern like;
};

// Takes ownership of both operands: the destructor deletes them. Either may be null, and the node
// then evaluates to null.
OrvExpression::NodeBinaryOperator::NodeBinaryOperator( BinaryOperator op, Node *opLeft, Node *opRight )
  : mOp( op ), mOpLeft( opLeft ), mOpRight( opRight )
{
}

// The compiled matcher is not taken over: the copy makes its own on first use, so two nodes never
// delete the same one.
OrvExpression::NodeBinaryOperator::NodeBinaryOperator( const NodeBinaryOperator &other )
  : Node( other )
  , mOp( other.mOp )
  , mOpLeft( nullptr )
  , mOpRight( other.mOpRight ? other.mOpRight->clone() : nullptr )
{
  // The chain down the left side is copied from its far end up.
  QVarLengthArray<const NodeBinaryOperator *, 16> chain;
  // Cloning the left operand directly would recurse once per operator, so a long a + b + c + ...
  // would need stack in proportion to its length. Walking the chain keeps the depth flat for such
  // sums.
  leftChain( &other, chain );
  mOpLeft = OrvParserCommon::copyLeftChain<NodeBinaryOperator>( chain, []( const Node * n ) { return n ? n->clone() : nullptr; } );
}

OrvExpression::NodeBinaryOperator::~NodeBinaryOperator()
{
  // The left side is detached and handed to a helper that follows mOpLeft down the chain. A plain
  // delete of the left operand would run this destructor inside itself for each operator of a long
  // chain.
  Node *left = mOpLeft;
  mOpLeft = nullptr;
  OrvParserCommon::deleteLeftChain( left, &NodeBinaryOperator::mOpLeft );
  delete mOpRight;
  delete mMatcher;
}

// A higher number binds tighter: a + b * c has 4 for + and 5 for *, so the product needs no
// brackets. The comparisons, LIKE and IS share 3, the limit up to which NodeInOperator::dump()
// puts its left side in brackets.
int OrvExpression::NodeBinaryOperator::precedence() const
{
  switch ( mOp )
  {
    case boOr: return 1;
    case boAnd: return 2;
    case boEQ: case boNE: case boLE: case boGE: case boLT: case boGT:
    case boRegexp: case boLike: case boNotLike: case boILike: case boNotILike: case boIs: case boIsNot:
      return 3;
    case boPlus: case boMinus: return 4;
    case boMul: case boDiv: case boIntDiv: case boMod: return 5;
    case boPow: return 6;
    case boConcat: return 7;
  }
  return -1;
}

// False only for ^, where the grouping changes the value: ( 2 ^ 3 ) ^ 2 is 64, while 2 ^ ( 3 ^ 2 )
// is 512.
bool OrvExpression::NodeBinaryOperator::leftAssociative() const
{
  return mOp != boPow;
}

// Turns a difference, left minus right, into the answer of a comparison operator. Only the sign
// matters, so callers pass -1, 0 or 1, milliseconds, or the result of a string comparison.
// UNORDERED must be handled before the call, since its value 2 would read as "greater".
bool OrvExpression::NodeBinaryOperator::compare( double diff )
{
  switch ( mOp )
  {
    case boEQ: return diff == 0.0;
    case boNE: return diff != 0.0;
    case boLT: return diff < 0;
    case boGT: return diff > 0;
    case boLE: return diff <= 0;
    case boGE: return diff >= 0;
    default: return false;
  }
}

qlonglong OrvExpression::NodeBinaryOperator::computeInt( qlonglong x, qlonglong y )
{
  switch ( mOp )
  {
    // Sum, difference and product are formed in unsigned arithmetic, where overflow wraps around
    // instead of being undefined: the largest integer plus 1 gives the smallest.
    case boPlus: return qlonglong( quint64( x ) + quint64( y ) );
    case boMinus: return qlonglong( quint64( x ) - quint64( y ) );
    case boMul: return qlonglong( quint64( x ) * quint64( y ) );
    // A zero divisor gives 0. So does the smallest integer divided by -1, whose quotient of 2^63
    // does not fit in 64 bits; C++ leaves both divisions undefined.
    case boDiv: return y == 0 || ( x == std::numeric_limits<qlonglong>::min() && y == -1 ) ? 0 : x / y;
    case boIntDiv: return y == 0 || ( x == std::numeric_limits<qlonglong>::min() && y == -1 ) ? 0 : qlonglong( std::floor( double( x ) / double( y ) ) );
    // Division by -1 leaves no remainder, so 0 is the true result. Computing it with % would be
    // undefined for the smallest integer.
    case boMod: return y == 0 || y == -1 ? 0 : x % y;
    case boPow: return qlonglong( std::pow( double( x ), double( y ) ) );
    default: return 0;
  }
}

// A zero divisor gives NaN here for the three division operators, not infinity. computeVariants()
// has already turned a zero divisor into null before it calls this.
double OrvExpression::NodeBinaryOperator::computeDouble( double x, double y )
{
  switch ( mOp )
  {
    case boPlus: return x + y;
    case boMinus: return x - y;
    case boMul: return x * y;
    case boDiv: return y == 0 ? std::numeric_limits<double>::quiet_NaN() : x / y;
    case boIntDiv: return y == 0 ? std::numeric_limits<double>::quiet_NaN() : std::floor( x / y );
    case boMod: return y == 0 ? std::numeric_limits<double>::quiet_NaN() : std::fmod( x, y );
    case boPow: return std::pow( x, y );
    default: return std::numeric_limits<double>::quiet_NaN();
  }
}

QDateTime OrvExpression::NodeBinaryOperator::computeDateTimeFromInterval( const QDateTime &d, OrvInterval *i )
{
  return OrvExpressionFeature::addInterval( d, i, mOp == boMinus ? -1 : mOp == boPlus ? 1 : 0 );
}

namespace
{
  // Stores the result and returns true when it fits in 64 bits. False means overflow or an
  // operator other than + - *, and r must not be used then. Both callers go on with doubles:
  // 9223372036854775807 + 1 becomes 9223372036854775808.0.
  bool checkedInt( OrvExpression::BinaryOperator op, qlonglong a, qlonglong b, qlonglong &r )
  {
    switch ( op )
    {
      case OrvExpression::boPlus: return !__builtin_add_overflow( a, b, &r );
      case OrvExpression::boMinus: return !__builtin_sub_overflow( a, b, &r );
      case OrvExpression::boMul: return !__builtin_mul_overflow( a, b, &r );
      default: return false;
    }
  }

  bool isStringType( const QVariant &v )
  {
    return v.userType() == QMetaType::QString;
  }

  // Both convert to numbers (strings that hold numbers included).
  bool bothNumeric( const QVariant &a, const QVariant &b )
  {
    return isDoubleSafe( a ) && isDoubleSafe( b );
  }

  //! What compareNumbers() answers when either side is NaN.
  const int UNORDERED = 2;

  //! -1, 0 or 1 as \a a is below, equal to or above \a b, exactly; UNORDERED for NaN.
  int compareExact( qint64 a, double b )
  {
    // The integer is never converted to double, because a double holds integers exactly only up to
    // 2^53. As doubles, 9007199254740993 and 9007199254740992.0 would be equal; here the first is
    // above the second.
    if ( std::isnan( b ) )
      return UNORDERED;
    // 2^63 is the first double above every 64-bit integer.
    if ( b >= 9223372036854775808.0 )
      return -1;
    // The bound is strict because -2^63 is itself a valid 64-bit integer. With both bounds
    // checked, the cast below stays in the range where it is defined.
    if ( b < -9223372036854775808.0 )
      return 1;
    // The integer is compared with the whole part first, and the fraction decides only on a tie.
    // For 3 against 3.5 the whole part is 3, a tie, and the fraction makes the integer smaller:
    // -1. For -3 against -3.5 the floor is -4, so the integer is greater: 1.
    const double whole = std::floor( b );
    const qint64 w = static_cast<qint64>( whole );
    if ( a != w )
      return a < w ? -1 : 1;
    return whole < b ? -1 : 0;
  }

  int compareExact( qint64 a, qint64 b )
  {
    return a < b ? -1 : a > b ? 1 : 0;
  }

  int compareExact( double a, double b )
  {
    // This must come first: a NaN is neither below nor above anything, so the line after it would
    // call it equal to every number.
    if ( std::isnan( a ) || std::isnan( b ) )
      return UNORDERED;
    return a < b ? -1 : a > b ? 1 : 0;
  }

  /**
   * Compares two values that both convert to numbers: integers as
   * integers, an integer and a double by their exact values, the rest as
   * doubles. UNORDERED when either is NaN.
   */
  int compareNumbers( const QVariant &a, const QVariant &b, OrvExpression *parent, bool &error )
  {
    qint64 ia = 0, ib = 0;
    const bool aInt = integerOf( a, ia, true ), bInt = integerOf( b, ib, true );
    if ( aInt && bInt )
      return compareExact( ia, ib );
    if ( aInt )
      return compareExact( ia, getDouble( b, parent, error ) );
    if ( bInt )
    {
      // The overload takes the integer first, so the operands are swapped and the sign is turned
      // back. UNORDERED is passed on untouched, as callers would not recognise -2.
      const int c = compareExact( ib, getDouble( a, parent, error ) );
      return c == UNORDERED ? c : -c;
    }
    return compareExact( getDouble( a, parent, error ), getDouble( b, parent, error ) );
  }
}

QVariant OrvExpression::NodeBinaryOperator::evalPattern( const QVariant &vL, const QVariant &vR, OrvExpression *parent )
{
  // Strings are read in place; other values through their text.
  QString strText, patternText;
  // Both branches are lvalues, so the reference binds without copying a string that is already
  // there. Converted text is stored in strText and patternText, which keeps it alive until the
  // function returns.
  const QString &str = vL.userType() == QMetaType::QString ? *static_cast<const QString *>( vL.constData() ) : ( strText = getString( vL ) );
  const QString &pattern = vR.userType() == QMetaType::QString ? *static_cast<const QString *>( vR.constData() ) : ( patternText = getString( vR ) );
  if ( mOp == boRegexp )
  {
    // The expression is compiled again only when the pattern differs from the last one or the last
    // one was invalid. With a literal pattern it is compiled once for all rows.
    if ( !mMatcher || mMatcher->pattern != pattern || !mMatcher->regexpValid )
    {
      if ( !mMatcher )
        mMatcher = new Matcher;
      mMatcher->pattern = pattern;
      mMatcher->regexp.setPattern( pattern );
      // \w, \d and cases know every script's letters, not ASCII's alone.
      mMatcher->regexp.setPatternOptions( QRegularExpression::UseUnicodePropertiesOption );
      mMatcher->regexpValid = mMatcher->regexp.isValid();
      if ( !mMatcher->regexpValid )
      {
        bool error = false;
        setError( parent, QStringLiteral( "Invalid regular expression '%1': %2" ).arg( pattern, mMatcher->regexp.errorString() ), error );
        return QVariant();
      }
    }
    // This is a search, not a match of the whole text: 'abc' ~ 'b' is true. A pattern that must
    // cover the text needs its own anchors.
    const QRegularExpressionMatch m = mMatcher->regexp.match( str );
    bool error = false;
    // A search stops at a bound of its own work, and has no match then.
    if ( !m.isValid() )
      setError( parent, QStringLiteral( "The regular expression takes too much work on this text" ), error );
    else if ( OrvEvaluationBudget::spend( OrvEvaluationBudget::textWork( str.size() ) ) )
      setError( parent, OrvEvaluationBudget::error(), error );
    return error ? QVariant() : QVariant( m.hasMatch() );
  }
  // Only the LIKE family gets here; the regular expression operator has returned above.
  const bool matches = matchPattern( str, pattern );
  // Matching goes through the text (again from each '%', for some patterns): paid for.
  if ( OrvEvaluationBudget::spend( OrvEvaluationBudget::textWork( str.size() ) ) )
  {
    bool error = false;
    setError( parent, OrvEvaluationBudget::error(), error );
    return QVariant();
  }
  return QVariant( matches );
}

// Both strings must come from values that are not null; the callers return null before they get
// here. That keeps NOT LIKE on a null operand null, instead of the true that inverting "no match"
// would give.
bool OrvExpression::NodeBinaryOperator::matchPattern( const QString &str, const QString &pattern )
{
  const bool ci = mOp == boILike || mOp == boNotILike;
  // The pattern is compiled once while it stays the same (a literal, usually).
  if ( !mMatcher )
    mMatcher = new Matcher;
  const QString &compiled = mMatcher->like.pattern();
  // A literal pattern shares its text with the compiled copy: no comparison needed.
  if ( mMatcher->like.caseInsensitive() != ci || ( compiled.constData() != pattern.constData() && compiled != pattern ) )
    mMatcher->like = LikePattern( pattern, ci );
  const bool matches = mMatcher->like.matches( str );
  // The compiled pattern knows nothing of the NOT forms: the answer is inverted here.
  return mOp == boNotLike || mOp == boNotILike ? !matches : matches;
}

namespace
{
  using Value = OrvExpression::Node::Value;

  // Null, booleans and numbers are decided on the spot, with any number other than 0 true. Other
  // kinds go through getTVL(), which may set the error flag, so callers test it before they use
  // the answer.
  TVL truth( const Value &v, OrvExpression *parent, bool &error )
  {
    switch ( v.kind )
    {
      case Value::Null: return Unknown;
      case Value::Bool: return v.b ? True : False;
      case Value::Int: return v.i != 0 ? True : False;
      case Value::Double: return v.d != 0.0 ? True : False;
      default: return getTVL( v.toVariant(), parent, error );
    }
  }

  // Only for values of kind Int or Double: any other kind would be read from v.d, which does not
  // hold its value. combine() checks both kinds first.
  inline double valueAsDouble( const Value &v )
  {
    return v.kind == Value::Int ? double( v.i ) : v.d;
  }

  // A literal or a column of the native classes: reading it runs no other code.
  inline bool isPlain( const OrvExpression::Node *node )
  {
    return isExactly<OrvExpression::NodeLiteral>( node ) || isExactly<OrvExpression::NodeColumnRef>( node );
  }
}

QVariant OrvExpression::NodeBinaryOperator::eval( OrvExpression *parent, const OrvExpressionContext *context )
{
  // This calls compute() and not evalValue(). For a subclass evalValue() calls eval(), so a
  // subclass that does not override eval() would otherwise go round in circles.
  Value v;
  compute( parent, context, v );
  return v.toVariant();
}

void OrvExpression::NodeBinaryOperator::evalValue( OrvExpression *parent, const OrvExpressionContext *context, Value &out )
{
  // A subclass made in Python may override eval(): it is called as it is.
  if ( !isExactly<NodeBinaryOperator>( this ) )
  {
    out.set( eval( parent, context ) );
    return;
  }
  compute( parent, context, out );
}

// Evaluates a whole left-leaning chain in a loop instead of by recursion. For a + b + c the chain
// holds the outer + and then the inner one; a is read first, b is combined with it, and c with
// that result. Right operands are still evaluated through their own evalValue().
void OrvExpression::NodeBinaryOperator::compute( OrvExpression *parent, const OrvExpressionContext *context, Value &out )
{
  out.setNull();
  // A node without a right operand is null whatever its left one: the chain
  // stops there, and its left side is not evaluated.
  QVarLengthArray<NodeBinaryOperator *, 16> chain;
  NodeBinaryOperator *n = this;
  chain.append( n );
  // The descent stops at anything that is not exactly this class. A subclass on the left is then
  // the far operand and is evaluated through evalValue(), which respects its own eval().
  while ( n->mOpRight && n->mOpLeft && isExactly<NodeBinaryOperator>( n->mOpLeft ) )
  {
    n = static_cast<NodeBinaryOperator *>( n->mOpLeft );
    chain.append( n );
  }
  // From the far end of the chain up: each node's value is the left operand
  // of the node above it. Two values take turns, the top node writes out.
  Value values[2];
  int at = 0; // the value holding the left operand of the next node
  int first = chain.size() - 1;
  NodeBinaryOperator *last = chain.at( first );
  if ( last->mOpLeft && last->mOpRight )
  {
    // The left operand may point into the feature or a literal while the
    // right one is read, unless reading it could run code that changes them.
    values[0].mayBorrow = isPlain( last->mOpRight );
    last->mOpLeft->evalValue( parent, context, values[0] );
    if ( EVAL_FAILED( parent ) )
      return;
  }
  else
  {
    // An operator without both operands is null: the chain goes on above it.
    if ( first == 0 )
      return;
    // The incomplete node is skipped, and the untouched values[0] stands in for its null result as
    // the left operand of the next node. An OR or IS above it can still give an answer that is not
    // null.
    --first;
  }
  for ( int i = first; i >= 0; --i )
  {
    // Operand and target must be different objects, because combine() clears its target before it
    // reads the operand. With three operators, the first step reads values[0] and writes
    // values[1], the second reads values[1] and writes values[0], and the last reads values[0] and
    // writes out.
    Value &target = i == 0 ? out : values[1 - at];
    chain.at( i )->combine( parent, context, values[at], target );
    // A failure further down ends the loop, so no later operator works on a meaningless operand.
    // The top node needs no such step: nothing follows it, and the caller looks at the parent's
    // error itself.
    if ( i > 0 && EVAL_FAILED( parent ) )
      return out.setNull();
    at = 1 - at;
  }
}

// Applies this node's operator to a left value that is already known, evaluating the right operand
// when it is needed. l and out must not be the same object.
void OrvExpression::NodeBinaryOperator::combine( OrvExpression *parent, const OrvExpressionContext *context, Value &l, Value &out )
{
  // Out starts as null, so each early return below, for an error or an undecided result, leaves
  // null behind.
  out.setNull();
  bool error = false;

  // Logic: three-valued, the right side only when the left leaves it open.
  if ( mOp == boAnd || mOp == boOr )
  {
    // A left side that decides the result ends the evaluation here: for false AND x, x is never
    // evaluated, so an error in x is not reported either.
    const TVL tl = truth( l, parent, error );
    if ( error )
      return;
    if ( mOp == boAnd && tl == False )
      return out.setBool( false );
    if ( mOp == boOr && tl == True )
      return out.setBool( true );
    // The right value may borrow its string because nothing else is evaluated between reading it
    // and using it.
    Value r;
    r.mayBorrow = true;
    mOpRight->evalValue( parent, context, r );
    if ( EVAL_FAILED( parent ) )
      return;
    const TVL tr = truth( r, parent, error );
    if ( error )
      return;
    if ( mOp == boAnd )
    {
      // When the left side is unknown, only a false right side settles AND: null AND false is
      // false, while null AND true stays null.
      if ( tr == False )
        out.setBool( false );
      else if ( tl == True && tr == True )
        out.setBool( true );
      return;
    }
    // The mirror image for OR: null OR true is true, null OR false stays null.
    if ( tr == True )
      out.setBool( true );
    else if ( tl == False && tr == False )
      out.setBool( false );
    return;
  }

  Value r;
  r.mayBorrow = true;
  // The right operand is evaluated even when the left one is null, so an error in it is reported
  // although the result would have been null anyway.
  mOpRight->evalValue( parent, context, r );
  if ( EVAL_FAILED( parent ) )
    return;

  // Plain numbers and strings directly; the rest through the full coercion rules.
  if ( mOp != boIs && mOp != boIsNot && ( l.kind == Value::Null || r.kind == Value::Null ) )
    return;
  // Booleans do not count as plain numbers here; they go to computeVariants() with the other mixed
  // cases.
  const bool numbers = ( l.kind == Value::Int || l.kind == Value::Double ) && ( r.kind == Value::Int || r.kind == Value::Double );
  if ( numbers )
  {
    switch ( mOp )
    {
      case boEQ:
      case boNE:
      case boLT:
      case boGT:
      case boLE:
      case boGE:
      {
        // Integers compare as integers, an integer and a double exactly.
        int c;
        if ( l.kind == Value::Int && r.kind == Value::Int )
          c = compareExact( l.i, r.i );
        else if ( l.kind == Value::Int )
          c = compareExact( l.i, r.d );
        else if ( r.kind == Value::Int )
        {
          // Swapped operands again, so the sign is turned back as in compareNumbers().
          c = compareExact( r.i, l.d );
          c = c == UNORDERED ? c : -c;
        }
        else
          c = compareExact( l.d, r.d );
        // NaN is equal to nothing, not even to another NaN, so <> is true and the other five
        // comparisons are false.
        if ( c == UNORDERED )
          return out.setBool( mOp == boNE );
        return out.setBool( compare( c ) );
      }
      case boPlus:
      case boMinus:
      case boMul:
        if ( l.kind == Value::Int && r.kind == Value::Int )
        {
          // Two integers give an integer as long as the result fits: 2 + 3 is the integer 5. On
          // overflow, or when one side is a double, the double computation below takes over, so 2
          // + 0.5 is 2.5.
          qlonglong res;
          if ( checkedInt( mOp, l.i, r.i, res ) )
            return out.setInt( res );
        }
        return out.setDouble( computeDouble( valueAsDouble( l ), valueAsDouble( r ) ) );
      // Division, remainder, power, IS, || and the pattern operators leave the switch and reach
      // computeVariants() at the end, which holds their rules for null results and integer
      // results.
      default:
        break;
    }
  }
  else if ( l.kind == Value::String && r.kind == Value::String
            && ( mOp == boLike || mOp == boNotLike || mOp == boILike || mOp == boNotILike ) )
  {
    // Same rules as evalPattern(), but the strings are used where they are, without building
    // variants.
    const bool matches = matchPattern( *l.str, *r.str );
    // Paid for as in evalPattern().
    if ( OrvEvaluationBudget::spend( OrvEvaluationBudget::textWork( l.str->size() ) ) )
    {
      bool error = false;
      setError( parent, OrvEvaluationBudget::error(), error );
      return out.setNull();
    }
    return out.setBool( matches );
  }
  out.set( computeVariants( l.toVariant(), r.toVariant(), parent ) );
}

// The full rules for operands of any type. AND and OR are settled in combine() and do not come
// here; they would end in the null at the bottom.
QVariant OrvExpression::NodeBinaryOperator::computeVariants( const QVariant &vL, const QVariant &vR, OrvExpression *parent )
{
  bool error = false;
  switch ( mOp )
  {
    case boIs:
    case boIsNot:
    {
      // IS never gives null: NULL IS NULL is true and 1 IS NULL is false. Two NaN values are not
      // equal here either, as compareNumbers() answers UNORDERED, not 0.
      const bool ln = isNull( vL ), rn = isNull( vR );
      bool equal;
      if ( ln || rn )
        equal = ln && rn;
      else if ( bothNumeric( vL, vR ) )
        equal = compareNumbers( vL, vR, parent, error ) == 0;
      else
        equal = getString( vL ) == getString( vR );
      return QVariant( mOp == boIs ? equal : !equal );
    }

    case boConcat:
    {
      if ( isNull( vL ) || isNull( vR ) )
        return QVariant();
      const QString l = getString( vL ), r = getString( vR );
      // The length is checked before the strings are joined. It is added up in 64 bits, since the
      // sum of two int sizes might not fit in an int.
      if ( !stringFits( qint64( l.size() ) + r.size(), parent ) )
        return QVariant();
      return QVariant( l + r );
    }

    case boRegexp:
    case boLike:
    case boNotLike:
    case boILike:
    case boNotILike:
      if ( isNull( vL ) || isNull( vR ) )
        return QVariant();
      return evalPattern( vL, vR, parent );

    case boEQ:
    case boNE:
    case boLT:
    case boGT:
    case boLE:
    case boGE:
    {
      if ( isNull( vL ) || isNull( vR ) )
        return QVariant();
      // Numbers come before text, and strings that hold numbers count as numbers: '10' > '9' is
      // true, though as text '10' sorts before '9'.
      if ( bothNumeric( vL, vR ) )
      {
        const int c = compareNumbers( vL, vR, parent, error );
        if ( c == UNORDERED )
          return QVariant( mOp == boNE );
        return QVariant( compare( c ) );
      }
      if ( isDateTimeSafe( vL ) || isDateTimeSafe( vR ) )
      {
        // Compared as times of day only when each side is a time or a string. As soon as one side
        // is a date or a date with time, both are read as date-times below.
        if ( ( vL.userType() == QMetaType::QTime || isStringType( vL ) ) && ( vR.userType() == QMetaType::QTime || isStringType( vR ) ) )
        {
          const QTime l = getTime( vL, parent, error ), r = getTime( vR, parent, error );
          if ( error )
            return QVariant();
          // msecsTo() counts from its object to its argument, so calling it on r gives left minus
          // right. For 10:00 against 09:00 it is 3600000, which is positive, so > is true.
          return QVariant( compare( r.msecsTo( l ) ) );
        }
        const QDateTime l = getDateTime( vL, parent, error ), r = getDateTime( vR, parent, error );
        if ( error )
          return QVariant();
        return QVariant( compare( double( r.msecsTo( l ) ) ) );
      }
      // Intervals are compared by their length in seconds, so the units they were written in do
      // not matter. An interval against anything else is compared as text.
      if ( OrvExpressionFeature::isInterval( vL ) && OrvExpressionFeature::isInterval( vR ) )
        return QVariant( compare( OrvExpressionFeature::intervalSeconds( vL ) - OrvExpressionFeature::intervalSeconds( vR ) ) );
      // Compared by character code, with case and without regard to the locale: 'B' sorts before
      // 'a'.
      const int c = QString::compare( getString( vL ), getString( vR ) );
      return QVariant( compare( c ) );
    }

    case boPlus:
    case boMinus:
    case boMul:
    case boDiv:
    case boIntDiv:
    case boMod:
    case boPow:
    {
      if ( isNull( vL ) || isNull( vR ) )
        return QVariant();
      // Two strings are joined unless both hold numbers: 'a' + '2' is 'a2', while '1' + '2' is 3.
      // The || operator always joins.
      if ( mOp == boPlus && isStringType( vL ) && isStringType( vR ) && !( isDoubleSafe( vL ) && isDoubleSafe( vR ) ) )
      {
        const QString l = vL.toString(), r = vR.toString();
        if ( !stringFits( qint64( l.size() ) + r.size(), parent ) )
          return QVariant();
        return QVariant( l + r );
      }
      // Dates and intervals.
      if ( ( mOp == boPlus || mOp == boMinus ) && ( isDateTimeSafe( vL ) || isDateTimeSafe( vR ) || OrvExpressionFeature::isInterval( vL ) || OrvExpressionFeature::isInterval( vR ) ) )
      {
        // This has to come before the numeric rules, which would reject these operands as not
        // convertible. When dateArithmetic() returns false, the combination has no meaning and is
        // reported as an error.
        QVariant result;
        if ( OrvExpressionFeature::dateArithmetic( mOp == boPlus, vL, vR, result, parent ) )
          return result;
        setError( parent, QStringLiteral( "Cannot apply '%1' to %2 and %3" ).arg( BINARY_TEXT[mOp], getString( vL ), getString( vR ) ), error );
        return QVariant();
      }
      // Integer arithmetic needs both sides to be integers by type and by text: a string with a
      // decimal point, such as '2.0', makes the result a double.
      const bool intOnly = isIntSafe( vL ) && isIntSafe( vR ) && vL.userType() != QMetaType::Double && vR.userType() != QMetaType::Double
                           && !( isStringType( vL ) && vL.toString().contains( '.' ) ) && !( isStringType( vR ) && vR.toString().contains( '.' ) );
      // Division and power always go through doubles, so 7 / 2 is 3.5; // is the operator that
      // gives a whole number.
      if ( intOnly && mOp != boDiv && mOp != boPow )
      {
        const qlonglong l = getInt( vL, parent, error ), r = getInt( vR, parent, error );
        if ( error )
          return QVariant();
        // Division by zero gives null and no error, here as in the double case further down.
        if ( ( mOp == boIntDiv || mOp == boMod ) && r == 0 )
          return QVariant();
        if ( mOp == boIntDiv || mOp == boMod )
        {
          // The smallest integer divided by -1 has no integer: it becomes a double, as + - * do.
          if ( r == -1 )
            return mOp == boMod ? QVariant( 0 ) : l == std::numeric_limits<qlonglong>::min() ? QVariant( -double( l ) ) : narrowInt( -l );
          // The remainder takes the sign of the left operand: -7 % 2 is -1.
          if ( mOp == boMod )
            return narrowInt( l % r );
          // C++ rounds towards zero, while // rounds down. For -7 // 2 the quotient is -3 with a
          // remainder, and the signs differ, so it is lowered to -4. 7 // 2 stays 3, and -8 // 2
          // stays -4 because nothing remains.
          qlonglong q = l / r;
          if ( ( l % r != 0 ) && ( ( l < 0 ) != ( r < 0 ) ) )
            --q;
          return narrowInt( q );
        }
        // Only + - * are left at this point, the operators that checkedInt() handles; when the
        // result overflows it is computed as a double.
        qlonglong res;
        if ( checkedInt( mOp, l, r, res ) )
          return narrowInt( res );
        return QVariant( computeDouble( double( l ), double( r ) ) );
      }
      if ( !isDoubleSafe( vL ) || !isDoubleSafe( vR ) )
      {
        setError( parent, QStringLiteral( "Cannot convert '%1' to double" ).arg( getString( isDoubleSafe( vL ) ? vR : vL ) ), error );
        return QVariant();
      }
      const double l = getDouble( vL, parent, error ), r = getDouble( vR, parent, error );
      if ( ( mOp == boDiv || mOp == boIntDiv || mOp == boMod ) && r == 0 )
        return QVariant();
      const double res = computeDouble( l, r );
      // A power of two integers becomes an integer again when the result is whole, the exponent is
      // not negative, and the size is below 9.0e15, within the range where a double holds every
      // integer exactly. 2 ^ 3 gives the integer 8, while 2 ^ -1 stays the double 0.5.
      if ( mOp == boPow && intOnly && std::fabs( res ) < 9.0e15 && res == std::floor( res ) && r >= 0 )
        return narrowInt( qlonglong( res ) );
      return QVariant( res );
    }
    default:
      break;
  }
  return QVariant();
}

bool OrvExpression::NodeBinaryOperator::prepare( OrvExpression *parent, const OrvExpressionContext *context )
{
  // Left to right, as the operands are evaluated.
  QVarLengthArray<NodeBinaryOperator *, 16> chain;
  leftChain( this, chain );
  Node *far = chain.last()->mOpLeft;
  // A failure is remembered but does not stop the walk: the remaining operands are prepared too,
  // so their columns are looked up as well.
  bool ok = far ? far->prepare( parent, context ) : true;
  for ( int i = chain.size() - 1; i >= 0; --i )
  {
    Node *right = chain.at( i )->mOpRight;
    if ( right && !right->prepare( parent, context ) )
      ok = false;
  }
  return ok;
}

QString OrvExpression::NodeBinaryOperator::dump() const
{
  QVarLengthArray<const NodeBinaryOperator *, 16> chain;
  leftChain( this, chain );
  return OrvParserCommon::dumpChain( chain, []( const Node * n ) { return dumpPrecedence( n ); }, BINARY_TEXT );
}

// Columns are listed in reading order, the far left operand first. Repeats are kept, so a caller
// that needs unique names must remove them.
QStringList OrvExpression::NodeBinaryOperator::referencedColumns() const
{
  QVarLengthArray<const NodeBinaryOperator *, 16> chain;
  leftChain( this, chain );
  const Node *far = chain.last()->mOpLeft;
  QStringList l = far ? far->referencedColumns() : QStringList();
  for ( int i = chain.size() - 1; i >= 0; --i )
    if ( const Node *right = chain.at( i )->mOpRight )
      l += right->referencedColumns();
  return l;
}

bool OrvExpression::NodeBinaryOperator::needsGeometry() const
{
  QVarLengthArray<const NodeBinaryOperator *, 16> chain;
  leftChain( this, chain );
  const Node *far = chain.last()->mOpLeft;
  if ( far && far->needsGeometry() )
    return true;
  for ( int i = chain.size() - 1; i >= 0; --i )
    if ( chain.at( i )->mOpRight && chain.at( i )->mOpRight->needsGeometry() )
      return true;
  return false;
}

void OrvExpression::NodeBinaryOperator::accept( Visitor &v ) const { v.visit( *this ); }

// ---------------------------------------------------------------- IN

OrvExpression::NodeInOperator::NodeInOperator( const NodeInOperator &other )
  : Node( other )
  , mNode( other.mNode ? other.mNode->clone() : nullptr )
  , mList( other.mList ? other.mList->clone() : nullptr )
  , mNotIn( other.mNotIn )
{
}

QVariant OrvExpression::NodeInOperator::eval( OrvExpression *parent, const OrvExpressionContext *context )
{
  if ( !mNode || !mList )
    return QVariant();
  const QVariant v = mNode->eval( parent, context );
  if ( EVAL_FAILED( parent ) )
    return QVariant();
  if ( isNull( v ) )
    return QVariant();
  // A null in the list matters only when no item matches, because it might have been the match: 1
  // IN (1, NULL) is true, 3 IN (1, NULL) is null and 3 IN (1, 2) is false.
  bool listHasNull = false;
  bool error = false;
  const QList<Node *> nodes = mList->list();
  for ( Node *n : nodes )
  {
    if ( !n )
    {
      listHasNull = true;
      continue;
    }
    const QVariant item = n->eval( parent, context );
    if ( EVAL_FAILED( parent ) )
      return QVariant();
    if ( isNull( item ) )
    {
      listHasNull = true;
      continue;
    }
    // The same equality as IS uses for values that are not null: numbers by value, so 2 matches
    // 2.0, and everything else by its text.
    bool equal;
    if ( bothNumeric( v, item ) )
      equal = compareNumbers( v, item, parent, error ) == 0;
    else
      equal = getString( v ) == getString( item );
    // The first match decides, and the items after it are not evaluated; an error in one of them
    // goes unreported.
    if ( equal )
      return QVariant( !mNotIn );
  }
  if ( listHasNull )
    return QVariant();
  // Nothing matched and nothing was null: false for IN, true for NOT IN. An empty list ends here
  // too.
  return QVariant( mNotIn );
}

bool OrvExpression::NodeInOperator::prepare( OrvExpression *parent, const OrvExpressionContext *context )
{
  bool ok = mNode ? mNode->prepare( parent, context ) : true;
  if ( mList )
    for ( Node *n : mList->list() )
      if ( n && !n->prepare( parent, context ) )
        ok = false;
  return ok;
}

QString OrvExpression::NodeInOperator::dump() const
{
  // Comparisons, AND and OR on the left are put in brackets, as in (a OR b) IN (1). Without them,
  // IN would take only b as its left side.
  const int p = dumpPrecedence( mNode );
  return QStringLiteral( "%1 %2IN (%3)" ).arg( dumpChild( mNode, p <= 3 ), mNotIn ? QStringLiteral( "NOT " ) : QString(),
         mList ? mList->dump() : QString() );
}

QStringList OrvExpression::NodeInOperator::referencedColumns() const
{
  QStringList l = mNode ? mNode->referencedColumns() : QStringList();
  if ( mList )
    for ( Node *n : mList->list() )
      if ( n )
        l += n->referencedColumns();
  return l;
}

bool OrvExpression::NodeInOperator::needsGeometry() const
{
  bool needs = mNode && mNode->needsGeometry();
  if ( mList )
    for ( Node *n : mList->list() )
      if ( n && n->needsGeometry() )
        needs = true;
  return needs;
}

void OrvExpression::NodeInOperator::accept( Visitor &v ) const { v.visit( *this ); }

// ---------------------------------------------------------------- Function

OrvExpression::NodeFunction::NodeFunction( int fnIndex, NodeList *args )
  : mFnIndex( fnIndex )
  , mArgs( args )
{
  // The node owns args from here on. Without named arguments, or without a parameter list to match
  // them against, the list is kept as it was given.
  Function *f = OrvExpression::functionAt( fnIndex );
  if ( f )
    mName = f->name();
  if ( !args || !args->hasNamedNodes() || !f || f->parameters().isEmpty() )
    return;

  const ParameterList params = f->parameters();
  const QList<Node *> nodes = args->list();
  const QStringList names = args->names();
  // Named arguments are put into the order of the parameters, since run() receives a plain list.
  // For parameters a, b and c, with 5 as the default of c, the call ( 1, b:=2 ) becomes 1, 2, 5.
  // validateParams() is what rejects missing, unknown and duplicate names; nothing is reported
  // here.
  NodeList *rebuilt = new NodeList();
  int p = 0;
  // Leading arguments without a name keep their places; p ends up as the index of the first
  // parameter to be filled by name.
  for ( ; p < nodes.size() && names.at( p ).isEmpty(); ++p )
    rebuilt->append( nodes.at( p ) ? nodes.at( p )->clone() : nullptr );
  for ( int j = p; j < params.size(); ++j )
  {
    // The parameter name is lowered because NodeList::append() stored the given names in lower
    // case.
    const int at = names.indexOf( params.at( j ).name().toLower() );
    if ( at >= 0 )
      rebuilt->append( nodes.at( at ) ? nodes.at( at )->clone() : nullptr );
    else
      rebuilt->append( new NodeLiteral( params.at( j ).defaultValue() ) );
  }
  // The old list owns its nodes, so it can go only now that the new list has clones of them.
  delete args;
  mArgs = rebuilt;
}

// For a function that is known only by its name: the index -1 leaves the lookup to the time of
// evaluation, in the context first and then in the registry.
OrvExpression::NodeFunction::NodeFunction( const QString &name, NodeList *args )
  : mFnIndex( -1 )
  , mArgs( args )
  , mName( name )
{
}

OrvExpression::NodeFunction::NodeFunction( const NodeFunction &other )
  : Node( other )
  , mFnIndex( other.mFnIndex )
  , mArgs( other.mArgs ? other.mArgs->clone() : nullptr )
  , mName( other.mName )
{
}

OrvExpression::Function *OrvExpression::NodeFunction::resolve( const OrvExpressionContext *context ) const
{
  if ( context && !mName.isEmpty() )
  {
    if ( Function *f = context->functionCalled( mName ) )
      return f;
  }
  // Whether there is one; eval() holds it while it runs.
  Function *f = OrvExpression::acquireFunction( mFnIndex, mName );
  // The hold ends before the return, so a registry function may be gone when the caller gets the
  // pointer. It only answers whether there is a function, which is all prepare() asks.
  OrvExpression::releaseFunction( f );
  return f;
}

bool OrvExpression::NodeFunction::validateParams( int fnIndex, NodeList *args, QString &error )
{
  if ( !args || !args->hasNamedNodes() )
    return true;
  Function *f = OrvExpression::functionAt( fnIndex );
  if ( !f )
  {
    error = QStringLiteral( "No function at index %1" ).arg( fnIndex );
    return false;
  }
  const ParameterList params = f->parameters();
  if ( params.isEmpty() )
  {
    error = QStringLiteral( "%1 does not supported named parameters" ).arg( f->name() );
    return false;
  }
  const QStringList names = args->names();
  // provided holds indexes of parameters that are accounted for, used holds indexes of arguments
  // that have been assigned to one. The two differ when names are given out of order or twice.
  QSet<int> provided, used;
  int p = 0;
  for ( ; p < names.size() && names.at( p ).isEmpty(); ++p )
  {
    provided << p;
    used << p;
  }
  for ( int j = p; j < params.size(); ++j )
  {
    const int at = names.indexOf( params.at( j ).name().toLower() );
    // A parameter without an argument is accepted only when it is optional; the constructor then
    // fills in its default value.
    if ( at < 0 && !params.at( j ).optional() )
    {
      error = QStringLiteral( "No value specified for parameter '%1' for %2" ).arg( params.at( j ).name(), f->name() );
      return false;
    }
    provided << j;
    if ( at >= 0 )
      used << at;
  }
  for ( int e = 0; e < names.size(); ++e )
  {
    const QString &name = names.at( e );
    if ( name.isEmpty() )
      continue;
    int paramIndex = -1;
    for ( int j = 0; j < params.size(); ++j )
      if ( params.at( j ).name().compare( name, Qt::CaseInsensitive ) == 0 )
      {
        paramIndex = j;
        break;
      }
    if ( paramIndex < 0 )
    {
      error = QStringLiteral( "Invalid parameter name '%1' for %2" ).arg( name, f->name() );
      return false;
    }
    // An argument that was not assigned although its parameter is accounted for is a second value
    // for it. For parameters a and b, with b optional, the call ( 1, a:=2 ) fills a by position,
    // so the argument named a is left over. With b:=1, b:=2 the search finds the first one, and
    // the second is left over.
    if ( !used.contains( e ) && provided.contains( paramIndex ) )
    {
      error = QStringLiteral( "Duplicate parameter specified for '%1' for %2" ).arg( params.at( paramIndex ).name(), f->name() );
      return false;
    }
  }
  return true;
}

namespace
{
  QString unresolvedFunctionError( int fnIndex, const QString &name )
  {
    return !name.isEmpty() ? QStringLiteral( "function is not known: %1" ).arg( name )
           : QStringLiteral( "Function with index %1 is not registered" ).arg( fnIndex );
  }

  // A hold on a function of the registry (an evaluation, a look at its
  // flags): unregistered meanwhile, the function lives until it ends.
  struct RunningFunction
  {
    // Stays null when the function comes from the context; only functions of the registry are
    // held.
    OrvExpression::Function *function = nullptr;
    ~RunningFunction() { OrvExpression::releaseFunction( function ); }
  };
}

QVariant OrvExpression::NodeFunction::eval( OrvExpression *parent, const OrvExpressionContext *context )
{
  // A function of the context comes before one of the same name in the registry, so a context can
  // replace a registered function.
  Function *f = context && !mName.isEmpty() ? context->functionCalled( mName ) : nullptr;
  // Declared at function level so that the hold lasts until run() has returned; a narrower scope
  // would release the function while it is still running.
  RunningFunction running;
  if ( !f )
    f = running.function = OrvExpression::acquireFunction( mFnIndex, mName );
  bool error = false;
  if ( !f )
  {
    setError( parent, unresolvedFunctionError( mFnIndex, mName ), error );
    return QVariant();
  }
  // The parser checked the arguments against the registry's function only.
  const int given = mArgs ? mArgs->count() : 0;
  // The function found may differ from the one at the stored index: it can come from the context,
  // or from the registry by name alone. Its argument count is then checked here.
  if ( f != OrvExpression::functionAt( mFnIndex ) )
  {
    if ( mArgs && mArgs->hasNamedNodes() )
    {
      setError( parent, QStringLiteral( "%1 does not support named parameters" ).arg( mName ), error );
      return QVariant();
    }
    // A negative params() means there is no fixed number, so the upper limit is not applied.
    if ( f->params() >= 0 && given > f->params() )
    {
      setError( parent, QStringLiteral( "function %1 was called with the wrong number of arguments (expected %2, got %3)" )
                .arg( mName ).arg( f->params() ).arg( given ), error );
      return QVariant();
    }
  }
  // A node made in code may hold fewer arguments than the parser accepts.
  if ( !enoughArguments( f, given, parent ) )
    return QVariant();
  // The arguments are passed on as nodes, not yet evaluated.
  return f->run( mArgs, context, parent );
}

bool OrvExpression::NodeFunction::prepare( OrvExpression *parent, const OrvExpressionContext *context )
{
  bool ok = true;
  if ( !resolve( context ) )
  {
    bool error = false;
    setError( parent, unresolvedFunctionError( mFnIndex, mName ), error );
    ok = false;
  }
  // The arguments are prepared even when the function was not found.
  if ( mArgs )
    for ( Node *n : mArgs->list() )
      if ( n && !n->prepare( parent, context ) )
        ok = false;
  return ok;
}

QString OrvExpression::NodeFunction::dump() const
{
  RunningFunction held;
  Function *f = held.function = OrvExpression::acquireFunction( mFnIndex, mName );
  // The registry's spelling of the name comes first, then the name stored in the node, and a
  // placeholder with the index when neither is there. A node can therefore always be written as
  // text.
  const QString name = f ? f->name() : !mName.isEmpty() ? mName : QStringLiteral( "<unknown function %1>" ).arg( mFnIndex );
  // Names that begin with $ are written without brackets when there are no arguments.
  if ( name.startsWith( '$' ) && ( !mArgs || mArgs->count() == 0 ) )
    return name;
  // A variable with a plain name gets the short form: var( 'my_var' ) is written @my_var.
  if ( name == QLatin1String( "var" ) && mArgs && mArgs->count() == 1 && mArgs->list().at( 0 ) && mArgs->list().at( 0 )->nodeType() == ntLiteral )
  {
    const QVariant v = static_cast<NodeLiteral *>( mArgs->list().at( 0 ) )->value();
    if ( v.userType() == QMetaType::QString )
    {
      static const QRegularExpression ident( QStringLiteral( "^[\\w]+$" ), QRegularExpression::UseUnicodePropertiesOption );
      const QString n = v.toString();
      // Only letters, digits and underscores, with no digit in front, can follow the @; a name
      // such as 'my var' keeps the function form. The pattern needs at least one character, so at(
      // 0 ) has something to read.
      if ( ident.match( n ).hasMatch() && !n.at( 0 ).isDigit() )
        return QStringLiteral( "@" ) + n;
    }
  }
  return QStringLiteral( "%1(%2)" ).arg( name, mArgs ? mArgs->dump() : QString() );
}

QStringList OrvExpression::NodeFunction::referencedColumns() const
{
  RunningFunction held;
  // There is no context here, so a function that only a context supplies is not found and adds no
  // columns of its own; those of its arguments are still collected.
  Function *f = held.function = OrvExpression::acquireFunction( mFnIndex, mName );
  QStringList functionColumns = f ? f->referencedColumns() : QStringList();
  if ( !mArgs )
    return functionColumns;
  QStringList l;
  for ( Node *n : mArgs->list() )
    if ( n )
      l += n->referencedColumns();
  l += functionColumns;
  return l;
}

bool OrvExpression::NodeFunction::needsGeometry() const
{
  RunningFunction held;
  Function *f = held.function = OrvExpression::acquireFunction( mFnIndex, mName );
  // A function found only when evaluating may use the geometry.
  bool needs = f ? f->usesgeometry() : !mName.isEmpty();
  if ( mArgs )
    for ( Node *n : mArgs->list() )
      if ( n && n->needsGeometry() )
        needs = true;
  return needs;
}

void OrvExpression::NodeFunction::accept( Visitor &v ) const { v.visit( *this ); }

// ---------------------------------------------------------------- Literal

QVariant OrvExpression::NodeLiteral::eval( OrvExpression *, const OrvExpressionContext * )
{
  return mValue;
}

void OrvExpression::NodeLiteral::evalValue( OrvExpression *parent, const OrvExpressionContext *context, Value &out )
{
  // A subclass may give another value through its own eval(), so only the exact class takes the
  // short way.
  if ( !isExactly<NodeLiteral>( this ) )
    return out.set( eval( parent, context ) );
  // The value never changes: its string is lent for as long as the node lives.
  out.set( mValue, true );
}

bool OrvExpression::NodeLiteral::prepare( OrvExpression *, const OrvExpressionContext * )
{
  return true;
}

QString OrvExpression::NodeLiteral::dump() const
{
  return literalText( mValue );
}

void OrvExpression::NodeLiteral::accept( Visitor &v ) const { v.visit( *this ); }

// ---------------------------------------------------------------- Column

struct OrvExpression::NodeColumnRef::FieldsCache
{
  OrvFields fields; // holding them keeps their identity from being reused
};

// The index is copied as a hint, the cache is not. The copy's first evaluation therefore checks
// the name at that index before it relies on it.
OrvExpression::NodeColumnRef::NodeColumnRef( const NodeColumnRef &other )
  : Node( other )
  , mName( other.mName )
  , mIndex( other.mIndex )
{
}

OrvExpression::NodeColumnRef &OrvExpression::NodeColumnRef::operator=( const NodeColumnRef &other )
{
  if ( this != &other )
  {
    mName = other.mName;
    mIndex = other.mIndex;
    // The cache vouches for the old name's index. If it were kept, attributeOf() would accept the
    // new index without comparing the name.
    delete mFieldsCache;
    mFieldsCache = nullptr;
  }
  return *this;
}

OrvExpression::NodeColumnRef::~NodeColumnRef()
{
  delete mFieldsCache;
}

// The attribute of the context's feature (null when the feature has fewer
// attributes than fields); false when there is no such column.
bool OrvExpression::NodeColumnRef::attributeOf( const OrvExpressionContext *context, const QVariant *&value )
{
  const OrvFeature *f = context ? context->currentFeature() : nullptr;
  if ( !f )
    return false;
  const OrvFields *fields = f->fields();
  // The index stands while the features come with the fields it was found in.
  if ( mFieldsCache && mIndex >= 0 && fields->sharesDataWith( mFieldsCache->fields ) )
  {
    value = f->attributeData( mIndex );
    return true;
  }
  // The index from prepare() or from earlier fields is tried first and accepted only if it is in
  // range and the name there matches; otherwise the column is searched by name. The range test
  // must come before the access.
  const int i = mIndex >= 0 && mIndex < fields->count() && ( *fields )[mIndex].name() == mName ? mIndex : f->fieldNameIndex( mName );
  if ( i < 0 )
    return false;
  mIndex = i;
  if ( !mFieldsCache )
    mFieldsCache = new FieldsCache;
  // The copy shares its data with the feature's fields, which is what the quick test above
  // recognises for the next feature. Once another set of fields arrives, the test fails and the
  // lookup is repeated.
  mFieldsCache->fields = *fields;
  value = f->attributeData( i );
  return true;
}

QVariant OrvExpression::NodeColumnRef::eval( OrvExpression *parent, const OrvExpressionContext *context )
{
  const QVariant *value = nullptr;
  // Two cases are kept apart: a column that exists but has no stored value gives null, while a
  // column that does not exist is an error.
  if ( attributeOf( context, value ) )
    return value ? *value : QVariant();
  bool error = false;
  setError( parent, QStringLiteral( "Column '%1' not found" ).arg( mName ), error );
  return QVariant();
}

void OrvExpression::NodeColumnRef::evalValue( OrvExpression *parent, const OrvExpressionContext *context, Value &out )
{
  if ( !isExactly<NodeColumnRef>( this ) )
    return out.set( eval( parent, context ) );
  const QVariant *value = nullptr;
  // Whether a string may be lent from the feature is the caller's choice, made through mayBorrow:
  // compute() allows it only while nothing can change the feature before the string is used.
  if ( attributeOf( context, value ) )
    return value ? out.set( *value, out.mayBorrow ) : out.setNull();
  bool error = false;
  setError( parent, QStringLiteral( "Column '%1' not found" ).arg( mName ), error );
  out.setNull();
}

bool OrvExpression::NodeColumnRef::prepare( OrvExpression *parent, const OrvExpressionContext *context )
{
  // The index is about to be looked up for other fields, so what was learned from earlier features
  // no longer holds.
  delete mFieldsCache;
  mFieldsCache = nullptr;
  mIndex = OrvExpressionFeature::fieldIndex( context, mName );
  // A column that is not found is an error only when the context has fields to search. Without
  // them the index stays negative, and the first evaluation looks up the name in the feature's own
  // fields.
  if ( mIndex < 0 && OrvExpressionFeature::hasFields( context ) )
  {
    bool error = false;
    setError( parent, QStringLiteral( "Column '%1' not found" ).arg( mName ), error );
    return false;
  }
  return true;
}

QString OrvExpression::NodeColumnRef::dump() const
{
  return OrvExpression::quotedColumnRef( mName );
}

void OrvExpression::NodeColumnRef::accept( Visitor &v ) const { v.visit( *this ); }

// ---------------------------------------------------------------- Condition

OrvExpression::NodeCondition::NodeCondition( WhenThenList *conditions, Node *elseExp )
  : mElseExp( elseExp )
{
  // Takes over the pairs and deletes the list that held them. Null entries are dropped here,
  // because the loops over mConditions use each pair without a test.
  if ( conditions )
  {
    for ( WhenThen *wt : *conditions )
      if ( wt )
        mConditions.append( wt );
    delete conditions;
  }
}

OrvExpression::NodeCondition::NodeCondition( const WhenThenList &conditions, Node *elseExp )
  : mElseExp( elseExp )
{
  // The list stays with the caller, but the pairs in it now belong to this node, whose destructor
  // deletes them.
  for ( WhenThen *wt : conditions )
    if ( wt )
      mConditions.append( wt );
}

OrvExpression::NodeCondition::NodeCondition( const NodeCondition &other )
  : Node( other )
  , mElseExp( other.mElseExp ? other.mElseExp->clone() : nullptr )
{
  // Each pair is created anew with cloned expressions; sharing the pairs would have both nodes
  // delete them.
  for ( WhenThen *wt : other.mConditions )
    mConditions.append( new WhenThen( wt->mWhenExp ? wt->mWhenExp->clone() : nullptr,
                                      wt->mThenExp ? wt->mThenExp->clone() : nullptr ) );
}

OrvExpression::NodeCondition::~NodeCondition()
{
  delete mElseExp;
  qDeleteAll( mConditions );
}

QVariant OrvExpression::NodeCondition::eval( OrvExpression *parent, const OrvExpressionContext *context )
{
  bool error = false;
  for ( WhenThen *wt : qAsConst( mConditions ) )
  {
    if ( !wt->mWhenExp )
      continue;
    const QVariant w = wt->mWhenExp->eval( parent, context );
    if ( EVAL_FAILED( parent ) )
      return QVariant();
    const TVL t = getTVL( w, parent, error );
    if ( error )
      return QVariant();
    // The first condition that is true wins, and only its result is evaluated. An unknown
    // condition counts as not met, so CASE WHEN NULL THEN 1 ELSE 2 END gives 2. Without a match
    // and without ELSE the result is null.
    if ( t == True )
      return wt->mThenExp ? wt->mThenExp->eval( parent, context ) : QVariant();
  }
  return mElseExp ? mElseExp->eval( parent, context ) : QVariant();
}

bool OrvExpression::NodeCondition::prepare( OrvExpression *parent, const OrvExpressionContext *context )
{
  // All the branches are prepared, as the one to be used is known only once a feature is
  // evaluated.
  bool ok = true;
  for ( WhenThen *wt : qAsConst( mConditions ) )
  {
    if ( wt->mWhenExp && !wt->mWhenExp->prepare( parent, context ) )
      ok = false;
    if ( wt->mThenExp && !wt->mThenExp->prepare( parent, context ) )
      ok = false;
  }
  if ( mElseExp && !mElseExp->prepare( parent, context ) )
    ok = false;
  return ok;
}

QString OrvExpression::NodeCondition::dump() const
{
  QString s = QStringLiteral( "CASE" );
  // The parts need no brackets, since the keywords around them already mark where each one ends.
  for ( WhenThen *wt : mConditions )
    s += QStringLiteral( " WHEN %1 THEN %2" ).arg( dumpChild( wt->mWhenExp, false ), dumpChild( wt->mThenExp, false ) );
  if ( mElseExp )
    s += QStringLiteral( " ELSE %1" ).arg( mElseExp->dump() );
  s += QLatin1String( " END" );
  return s;
}

QStringList OrvExpression::NodeCondition::referencedColumns() const
{
  // The columns of all the branches are included, whichever one a given feature ends up using.
  QStringList l;
  for ( WhenThen *wt : mConditions )
  {
    if ( wt->mWhenExp )
      l += wt->mWhenExp->referencedColumns();
    if ( wt->mThenExp )
      l += wt->mThenExp->referencedColumns();
  }
  if ( mElseExp )
    l += mElseExp->referencedColumns();
  return l;
}

bool OrvExpression::NodeCondition::needsGeometry() const
{
  for ( WhenThen *wt : mConditions )
    if ( ( wt->mWhenExp && wt->mWhenExp->needsGeometry() ) || ( wt->mThenExp && wt->mThenExp->needsGeometry() ) )
      return true;
  return mElseExp && mElseExp->needsGeometry();
}

void OrvExpression::NodeCondition::accept( Visitor &v ) const { v.visit( *this ); }
