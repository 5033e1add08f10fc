/*
 * Implements the node tree of a SELECT statement and the statement object that owns it. The
 * constructor hands its text to OrvSqlParser::parse(), and the resulting tree is then turned back
 * into SQL by dump(), duplicated by clone() and the copy constructors, or walked by a visitor
 * through accept(). Long runs of binary operators nest down their left operands, so copying,
 * deleting, dumping and visiting them work over a chain instead of recursing once per operator.
 * doBasicValidationChecks() runs a visitor of its own that compares column references with the
 * tables found. The quoting helpers at the end serve the dumps.
 */
#include "expressions/orvsqlstatement.h"
#include "expressions/orvparsercommon_p.h"

#include <QRegularExpression>
#include <QSet>

#include <QVarLengthArray>

#include <charconv>
#include <cmath>
#include <typeinfo>

using S = OrvSQLStatement;

namespace
{
  // Clones a node and returns it with the static type of the argument, since clone() itself
  // returns a plain Node. The cast relies on each class's clone() building its own type. Null
  // stays null, so optional children need no test at the call.
  template<class T> T *cloneOf( const T *n )
  {
    return n ? static_cast<T *>( n->clone() ) : nullptr;
  }

  // A binary operator node of the library's own class (not a subclass).
  inline const S::NodeBinaryOperator *nativeBinary( const S::Node *n )
  {
    // typeid on a dereferenced pointer gives the class of the object itself; null is ruled out
    // first because typeid would throw on it. A subclass does not count, as it may override
    // accept(): RecursiveVisitor then treats it as an ordinary operand.
    return n && &typeid( *n ) == &typeid( S::NodeBinaryOperator ) ? static_cast<const S::NodeBinaryOperator *>( n ) : nullptr;
  }

  // Entries stand in the order of the BinaryOperator enum and must be kept in step with it: boNE
  // has the value 3, and entry 3 is "<>".
  const char *const SQL_BINARY_TEXT[] =
  {
    "OR", "AND", "=", "<>", "<=", ">=", "<", ">", "LIKE", "NOT LIKE", "ILIKE", "NOT ILIKE", "IS", "IS NOT",
    "+", "-", "*", "/", "//", "%", "^", "||"
  };

  // Indexed by JoinType in NodeJoin::dump(). Each non-empty entry ends in a space because "JOIN "
  // follows directly: jtLeftOuter is 2 and gives "LEFT OUTER JOIN ".
  const char *const JOIN_TEXT[] = { "", "LEFT ", "LEFT OUTER ", "RIGHT ", "RIGHT OUTER ", "CROSS ", "INNER ", "FULL " };

  // The rating that decides on brackets in the dumps. A unary operator brackets an operand rated
  // below 100; IN and BETWEEN bracket operands rated 3 or lower, 3 being the level of comparisons
  // in NodeBinaryOperator::precedence().
  int sqlDumpPrecedence( const S::Node *n )
  {
    return OrvParserCommon::dumpPrecedence<S>( n, { S::ntInOperator, S::ntBetweenOperator } );
  }

  using OrvParserCommon::dumpChild;
  using OrvParserCommon::leftChain;

  // Words that cannot stand as a bare identifier in dumped SQL. They are stored in upper case, so
  // a name has to be upper-cased before the lookup. The set is built once, on the first call.
  const QSet<QString> &reservedWords()
  {
    static const QSet<QString> words
    {
      "ALL", "AND", "AS", "ASC", "BETWEEN", "BY", "CASE", "CAST", "CROSS", "DESC", "DISTINCT", "ELSE", "END", "FALSE",
      "FROM", "FULL", "ILIKE", "IN", "INNER", "IS", "JOIN", "LEFT", "LIKE", "NOT", "NULL", "ON", "OR", "ORDER", "OUTER",
      "RIGHT", "SELECT", "THEN", "TRUE", "USING", "WHEN", "WHERE"
    };
    return words;
  }
}

// ---------------------------------------------------------------- lists

S::NodeList::NodeList( const NodeList &other )
{
  // Null entries are copied as null, which keeps the count and the positions of the other nodes.
  for ( Node *n : other.mList )
    mList.append( n ? n->clone() : nullptr );
}

S::NodeList &S::NodeList::operator=( const NodeList &other )
{
  if ( this != &other )
  {
    // The clones are made before the old nodes are deleted, so the assignment still works when the
    // other list belongs to a node somewhere below this one.
    QList<Node *> copies;
    for ( Node *n : other.mList )
      copies.append( n ? n->clone() : nullptr );
    qDeleteAll( mList );
    mList = copies;
  }
  return *this;
}

S::NodeList::~NodeList()
{
  qDeleteAll( mList );
}

void S::NodeList::accept( Visitor &v ) const
{
  // The copy holds the same node pointers, not clones, so the nodes themselves must live until the
  // walk ends.
  const QList<Node *> nodes = mList;
  for ( Node *n : nodes )
    if ( n )
      n->accept( v );
}

// Joins the dumps with commas and writes a null entry as NULL, so a list of a, null and b gives
// "a, NULL, b".
QString S::NodeList::dump() const
{
  QStringList parts;
  for ( Node *n : mList )
    parts << ( n ? n->dump() : QStringLiteral( "NULL" ) );
  return parts.join( QLatin1String( ", " ) );
}

// ---------------------------------------------------------------- operators

S::NodeUnaryOperator::NodeUnaryOperator( const NodeUnaryOperator &other )
  : Node( other ), mOp( other.mOp ), mOperand( cloneOf( other.mOperand ) ) {}

QString S::NodeUnaryOperator::dump() const
{
  // Without brackets, NOT over "a OR b" would come out as "NOT a OR b", which negates a alone.
  const bool bracket = sqlDumpPrecedence( mOperand ) < 100;
  return ( mOp == uoNot ? QStringLiteral( "NOT " ) : QStringLiteral( "-" ) ) + dumpChild( mOperand, bracket );
}

void S::NodeUnaryOperator::accept( Visitor &v ) const { v.visit( *this ); }

// The right operand is cloned the usual way, but the left one starts as null and is set in the
// body. Cloning it through its own clone() would recurse once per operator and could exhaust the
// stack on a very long condition.
S::NodeBinaryOperator::NodeBinaryOperator( const NodeBinaryOperator &other )
  : Node( other ), mOp( other.mOp ), mOpLeft( nullptr ), mOpRight( cloneOf( other.mOpRight ) )
{
  // The chain down the left side is copied from its far end up.
  QVarLengthArray<const NodeBinaryOperator *, 16> chain;
  leftChain( &other, chain );
  mOpLeft = OrvParserCommon::copyLeftChain<NodeBinaryOperator>( chain, []( const Node * n ) { return cloneOf( n ); } );
}

// The left operand is unhooked first and its chain is then taken apart through the mOpLeft member
// of each operator. A plain delete would call this destructor once within itself for each level.
// Right operands are deleted normally.
S::NodeBinaryOperator::~NodeBinaryOperator()
{
  Node *left = mOpLeft;
  mOpLeft = nullptr;
  OrvParserCommon::deleteLeftChain( left, &NodeBinaryOperator::mOpLeft );
  delete mOpRight;
}

// A higher number binds tighter, from 1 for OR to 7 for ||. The comparisons, LIKE forms and IS
// forms share level 3. The switch has no default, so that a compiler can warn when a new operator
// is missing here; -1 is left for a value outside the enum.
int S::NodeBinaryOperator::precedence() const
{
  switch ( mOp )
  {
    case boOr: return 1;
    case boAnd: return 2;
    case boEQ: case boNE: case boLE: case boGE: case boLT: case boGT:
    case boLike: case boNotLike: case boILike: case boNotILike: case boIs: case boIsNot:
      return 3;
    case boPlus: case boMinus: return 4;
    case boMul: case boDiv: case boIntDiv: case boMod: return 5;
    case boPow: return 6;
    case boConcat: return 7;
  }
  return -1;
}

QString S::NodeBinaryOperator::dump() const
{
  // Collects this operator and those down its left side, so that a long condition is written
  // without a nested dump() call for each of them.
  QVarLengthArray<const NodeBinaryOperator *, 16> chain;
  leftChain( this, chain );
  return OrvParserCommon::dumpChain( chain, []( const Node * n ) { return sqlDumpPrecedence( n ); }, SQL_BINARY_TEXT );
}

void S::NodeBinaryOperator::accept( Visitor &v ) const { v.visit( *this ); }

S::NodeInOperator::NodeInOperator( const NodeInOperator &other )
  : Node( other ), mNode( cloneOf( other.mNode ) ), mList( other.mList ? other.mList->clone() : nullptr ), mNotIn( other.mNotIn ) {}

QString S::NodeInOperator::dump() const
{
  // An operand at comparison level gets brackets, giving "(a = b) IN (1, 2)". All three texts go
  // into one arg() call because chained calls would also replace a "%2" that happens to occur
  // inside an operand's text.
  return QStringLiteral( "%1 %2IN (%3)" ).arg( dumpChild( mNode, sqlDumpPrecedence( mNode ) <= 3 ), mNotIn ? QStringLiteral( "NOT " ) : QString(),
         mList ? mList->dump() : QString() );
}

void S::NodeInOperator::accept( Visitor &v ) const { v.visit( *this ); }

S::NodeBetweenOperator::NodeBetweenOperator( const NodeBetweenOperator &other )
  : Node( other ), mNode( cloneOf( other.mNode ) ), mMinVal( cloneOf( other.mMinVal ) ), mMaxVal( cloneOf( other.mMaxVal ) )
  , mNotBetween( other.mNotBetween ) {}

QString S::NodeBetweenOperator::dump() const
{
  // The bounds are bracketed by the same rule as the operand: a bare AND inside the lower bound
  // could not be told from the AND that separates the two bounds.
  return QStringLiteral( "%1 %2BETWEEN %3 AND %4" ).arg( dumpChild( mNode, sqlDumpPrecedence( mNode ) <= 3 ),
         mNotBetween ? QStringLiteral( "NOT " ) : QString(),
         dumpChild( mMinVal, sqlDumpPrecedence( mMinVal ) <= 3 ), dumpChild( mMaxVal, sqlDumpPrecedence( mMaxVal ) <= 3 ) );
}

void S::NodeBetweenOperator::accept( Visitor &v ) const { v.visit( *this ); }

// ---------------------------------------------------------------- values

S::NodeFunction::NodeFunction( const NodeFunction &other )
  : Node( other ), mName( other.mName ), mArgs( other.mArgs ? other.mArgs->clone() : nullptr ) {}

QString S::NodeFunction::dump() const
{
  // The name is written as it is, without identifier quoting; missing arguments give an empty pair
  // of brackets.
  return QStringLiteral( "%1(%2)" ).arg( mName, mArgs ? mArgs->dump() : QString() );
}

void S::NodeFunction::accept( Visitor &v ) const { v.visit( *this ); }

// Writes the value in a form that shows its type: bare words for booleans and null, bare digits
// for integers, a number with a point or exponent for finite floating values, and a quoted string
// for everything else, dates included.
QString S::NodeLiteral::dump() const
{
  if ( !mValue.isValid() || mValue.isNull() )
    return QStringLiteral( "NULL" );
  switch ( mValue.userType() )
  {
    case QMetaType::Bool:
      return mValue.toBool() ? QStringLiteral( "TRUE" ) : QStringLiteral( "FALSE" );
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return mValue.toString();
    case QMetaType::Double:
    case QMetaType::Float:
    {
      char buf[64];
      // to_chars() gives the shortest text that reads back as the same double and ignores the
      // locale, so the decimal separator is always a point. It writes no terminating zero, hence
      // the length taken from res.ptr.
      const auto res = std::to_chars( buf, buf + sizeof( buf ), mValue.toDouble() );
      QString s = QString::fromLatin1( buf, int( res.ptr - buf ) );
      // 2.0 comes out as "2" and becomes "2.0", so that it is not read back as an integer. "1e+30"
      // is left alone because of its 'e', and "inf" and "nan" because of their 'n'.
      if ( !s.contains( '.' ) && !s.contains( 'e' ) && !s.contains( 'n' ) )
        s += QLatin1String( ".0" );
      return s;
    }
    default:
      return quotedString( mValue.toString() );
  }
}

void S::NodeLiteral::accept( Visitor &v ) const { v.visit( *this ); }

QString S::NodeColumnRef::dump() const
{
  QString s;
  if ( mDistinct )
    s += QLatin1String( "DISTINCT " );
  if ( !mTableName.isEmpty() )
    s += quotedIdentifierIfNeeded( mTableName ) + '.';
  // The star must bypass the quoting helper, which would turn it into an identifier named "*".
  // When mStar is set, mName is not used.
  s += mStar ? QStringLiteral( "*" ) : quotedIdentifierIfNeeded( mName );
  return s;
}

void S::NodeColumnRef::accept( Visitor &v ) const { v.visit( *this ); }

S::NodeSelectedColumn::NodeSelectedColumn( const NodeSelectedColumn &other )
  : Node( other ), mColumnNode( cloneOf( other.mColumnNode ) ), mAlias( other.mAlias ) {}

QString S::NodeSelectedColumn::dump() const
{
  QString s = mColumnNode ? mColumnNode->dump() : QStringLiteral( "NULL" );
  if ( !mAlias.isEmpty() )
    s += QStringLiteral( " AS " ) + quotedIdentifierIfNeeded( mAlias );
  return s;
}

void S::NodeSelectedColumn::accept( Visitor &v ) const { v.visit( *this ); }

S::NodeCast::NodeCast( const NodeCast &other )
  : Node( other ), mNode( cloneOf( other.mNode ) ), mType( other.mType ) {}

QString S::NodeCast::dump() const
{
  // The type goes in unquoted, exactly as stored.
  return QStringLiteral( "CAST(%1 AS %2)" ).arg( mNode ? mNode->dump() : QStringLiteral( "NULL" ), mType );
}

void S::NodeCast::accept( Visitor &v ) const { v.visit( *this ); }

// ---------------------------------------------------------------- query

QString S::NodeTableDef::dump() const
{
  QString s = quotedIdentifierIfNeeded( mName );
  if ( !mAlias.isEmpty() )
    s += QStringLiteral( " AS " ) + quotedIdentifierIfNeeded( mAlias );
  return s;
}

void S::NodeTableDef::accept( Visitor &v ) const { v.visit( *this ); }

S::NodeJoin::NodeJoin( const NodeJoin &other )
  : Node( other ), mTableDef( cloneOf( other.mTableDef ) ), mOnExpr( cloneOf( other.mOnExpr ) )
  , mUsingColumns( other.mUsingColumns ), mType( other.mType ) {}

// An ON expression takes precedence, and USING is written only when there is none. With neither,
// as in a cross join, the text ends after the table.
QString S::NodeJoin::dump() const
{
  QString s = QLatin1String( JOIN_TEXT[mType] ) + QStringLiteral( "JOIN " ) + ( mTableDef ? mTableDef->dump() : QString() );
  if ( mOnExpr )
    s += QStringLiteral( " ON " ) + mOnExpr->dump();
  else if ( !mUsingColumns.isEmpty() )
  {
    QStringList cols;
    for ( const QString &c : mUsingColumns )
      cols << quotedIdentifierIfNeeded( c );
    s += QStringLiteral( " USING (%1)" ).arg( cols.join( QLatin1String( ", " ) ) );
  }
  return s;
}

void S::NodeJoin::accept( Visitor &v ) const { v.visit( *this ); }

S::NodeColumnSorted::NodeColumnSorted( const NodeColumnSorted &other )
  : Node( other ), mColumn( cloneOf( other.mColumn ) ), mAsc( other.mAsc ) {}

QString S::NodeColumnSorted::dump() const
{
  // Ascending order is the default in SQL, so only DESC is spelled out.
  return ( mColumn ? mColumn->dump() : QStringLiteral( "NULL" ) ) + ( mAsc ? QString() : QStringLiteral( " DESC" ) );
}

void S::NodeColumnSorted::accept( Visitor &v ) const { v.visit( *this ); }

// Copies the scalar parts first, then clones the lists entry by entry, so that the copy shares no
// node with the original.
S::NodeSelect::NodeSelect( const NodeSelect &other )
  : Node( other ), mDistinct( other.mDistinct ), mWhere( cloneOf( other.mWhere ) )
{
  for ( NodeTableDef *t : other.mTableList )
    mTableList << cloneOf( t );
  for ( NodeSelectedColumn *c : other.mColumns )
    mColumns << cloneOf( c );
  for ( NodeJoin *j : other.mJoins )
    mJoins << cloneOf( j );
  for ( NodeColumnSorted *o : other.mOrderBy )
    mOrderBy << cloneOf( o );
}

S::NodeSelect::~NodeSelect()
{
  qDeleteAll( mTableList );
  qDeleteAll( mColumns );
  qDeleteAll( mJoins );
  delete mWhere;
  qDeleteAll( mOrderBy );
}

// The kept joins are recognised by pointer. A caller can therefore take joins(), reorder or extend
// the list and pass it back without losing the joins already there.
void S::NodeSelect::setJoins( const QList<NodeJoin *> &joins )
{
  // A join handed back to the node that holds it stays; the others go.
  for ( NodeJoin *j : qAsConst( mJoins ) )
    if ( !joins.contains( j ) )
      delete j;
  mJoins = joins;
}

// Null removes the condition. Any other pointer than the current one deletes the old condition, so
// a new condition that is to contain the old one needs a clone of it.
void S::NodeSelect::setWhere( Node *where )
{
  if ( where != mWhere )
    delete mWhere;
  mWhere = where;
}

void S::NodeSelect::setOrderBy( const QList<NodeColumnSorted *> &orderBy )
{
  for ( NodeColumnSorted *o : qAsConst( mOrderBy ) )
    if ( !orderBy.contains( o ) )
      delete o;
  mOrderBy = orderBy;
}

// Writes the clauses in SQL order. A null column becomes NULL to keep its place in the result,
// while null tables, joins and sort columns are skipped. ORDER BY appears only if at least one
// sort column was written.
QString S::NodeSelect::dump() const
{
  QString s = QStringLiteral( "SELECT " );
  if ( mDistinct )
    s += QLatin1String( "DISTINCT " );
  QStringList parts;
  for ( NodeSelectedColumn *c : mColumns )
    parts << ( c ? c->dump() : QStringLiteral( "NULL" ) );
  s += parts.join( QLatin1String( ", " ) );
  parts.clear();
  for ( NodeTableDef *t : mTableList )
    if ( t )
      parts << t->dump();
  s += QStringLiteral( " FROM " ) + parts.join( QLatin1String( ", " ) );
  for ( NodeJoin *j : mJoins )
    if ( j )
      s += ' ' + j->dump();
  if ( mWhere )
    s += QStringLiteral( " WHERE " ) + mWhere->dump();
  parts.clear();
  for ( NodeColumnSorted *o : mOrderBy )
    if ( o )
      parts << o->dump();
  if ( !parts.isEmpty() )
    s += QStringLiteral( " ORDER BY " ) + parts.join( QLatin1String( ", " ) );
  return s;
}

void S::NodeSelect::accept( Visitor &v ) const { v.visit( *this ); }

// ---------------------------------------------------------------- recursive visitor

void S::RecursiveVisitor::visit( const NodeUnaryOperator &n ) { if ( n.operand() ) n.operand()->accept( *this ); }
// For "a OR b OR c" the tree is (a OR b) OR c. The outer operator is visited first, the loop then
// visits the inner one, and after that come a, b and c in this order. Stack use does not grow with
// the length of the chain.
void S::RecursiveVisitor::visit( const NodeBinaryOperator &n )
{
  if ( mChainNext == &n )
  {
    // Reached from the loop below over a chain that holds n: the loop goes on.
    mChainReached = true;
    mChainNext = nullptr;
    return;
  }
  // Down the chain: each operator node is visited (through accept(), so
  // that overrides see it) before its operands, then the operands from the
  // far end up.
  QVarLengthArray<const NodeBinaryOperator *, 16> chain;
  chain.append( &n );
  const Node *far = n.opLeft();
  while ( const NodeBinaryOperator *left = nativeBinary( far ) )
  {
    // The expectation is saved and restored around accept(), since an override may start a walk
    // over another operator before it calls this method, and that walk sets the same two members.
    const NodeBinaryOperator *outerNext = mChainNext;
    const bool outerReached = mChainReached;
    mChainNext = left;
    mChainReached = false;
    left->accept( *this );
    const bool reached = mChainReached;
    mChainNext = outerNext;
    mChainReached = outerReached;
    // Operators already in the chain still get their right operands visited: if an override stops
    // at the inner node of (a OR b) OR c, then c is visited but a and b are not.
    if ( !reached )
    {
      // An override did not ask for the node's operands: none are visited.
      far = nullptr;
      break;
    }
    chain.append( left );
    far = left->opLeft();
  }
  // The far end is the first left operand that is not a plain NodeBinaryOperator: a column or
  // literal, for example, or an instance of a subclass.
  if ( far )
    far->accept( *this );
  // Runs backwards because the innermost operator was appended last and its right operand comes
  // first in the text.
  for ( int i = chain.size() - 1; i >= 0; --i )
    if ( chain.at( i )->opRight() )
      chain.at( i )->opRight()->accept( *this );
}
void S::RecursiveVisitor::visit( const NodeInOperator &n )
{
  if ( n.node() ) n.node()->accept( *this );
  if ( n.list() ) n.list()->accept( *this );
}
void S::RecursiveVisitor::visit( const NodeBetweenOperator &n )
{
  if ( n.node() ) n.node()->accept( *this );
  if ( n.minVal() ) n.minVal()->accept( *this );
  if ( n.maxVal() ) n.maxVal()->accept( *this );
}
void S::RecursiveVisitor::visit( const NodeFunction &n ) { if ( n.args() ) n.args()->accept( *this ); }
void S::RecursiveVisitor::visit( const NodeLiteral & ) {}
void S::RecursiveVisitor::visit( const NodeColumnRef & ) {}
void S::RecursiveVisitor::visit( const NodeSelectedColumn &n ) { if ( n.column() ) n.column()->accept( *this ); }
void S::RecursiveVisitor::visit( const NodeTableDef & ) {}
// Tables come first and joins after the columns, which differs from the order in dump(). A visitor
// that relates columns to tables must therefore wait until the walk is over, as ValidationVisitor
// does.
void S::RecursiveVisitor::visit( const NodeSelect &n )
{
  for ( NodeTableDef *t : n.tables() )
    if ( t ) t->accept( *this );
  for ( NodeSelectedColumn *c : n.columns() )
    if ( c ) c->accept( *this );
  for ( NodeJoin *j : n.joins() )
    if ( j ) j->accept( *this );
  if ( n.where() )
    n.where()->accept( *this );
  for ( NodeColumnSorted *o : n.orderBy() )
    if ( o ) o->accept( *this );
}
// USING columns are plain strings and not nodes, so a visitor does not meet them here.
void S::RecursiveVisitor::visit( const NodeJoin &n )
{
  if ( n.tableDef() ) n.tableDef()->accept( *this );
  if ( n.onExpr() ) n.onExpr()->accept( *this );
}
void S::RecursiveVisitor::visit( const NodeColumnSorted &n ) { if ( n.column() ) n.column()->accept( *this ); }
void S::RecursiveVisitor::visit( const NodeCast &n ) { if ( n.node() ) n.node()->accept( *this ); }

// ---------------------------------------------------------------- statement

namespace OrvSqlParser
{
  // The statement stores the returned node as its root and deletes it later. The second argument
  // receives the error text.
  S::Node *parse( const QString &text, QString &error );
}

OrvSQLStatement::OrvSQLStatement( const QString &statement )
  : mStatement( statement )
{
  // Assigned in the body on purpose: mRootNode is declared before mParserErrorString, so in the
  // initializer list the parser would write to a string that is not yet constructed.
  mRootNode = OrvSqlParser::parse( statement, mParserErrorString );
}

OrvSQLStatement::OrvSQLStatement( const OrvSQLStatement &other )
  : mStatement( other.mStatement )
  , mRootNode( other.mRootNode ? other.mRootNode->clone() : nullptr )
  , mParserErrorString( other.mParserErrorString )
{
}

OrvSQLStatement &OrvSQLStatement::operator=( const OrvSQLStatement &other )
{
  if ( this != &other )
  {
    // Cloned before the old tree is deleted, so that a clone that throws leaves this statement
    // unchanged.
    Node *copy = other.mRootNode ? other.mRootNode->clone() : nullptr;
    delete mRootNode;
    mRootNode = copy;
    mStatement = other.mStatement;
    mParserErrorString = other.mParserErrorString;
  }
  return *this;
}

OrvSQLStatement::~OrvSQLStatement()
{
  delete mRootNode;
}

void OrvSQLStatement::acceptVisitor( Visitor &v ) const
{
  if ( mRootNode )
    mRootNode->accept( v );
}

QString OrvSQLStatement::dump() const
{
  return mRootNode ? mRootNode->dump() : QStringLiteral( "(no root)" );
}

namespace
{
  // Gathers the table names and the qualified column references in one walk; the comparison is
  // made afterwards. The using line keeps the base class's other visit() overloads visible, which
  // the two overrides would otherwise hide.
  class ValidationVisitor : public S::RecursiveVisitor
  {
    public:
      using S::RecursiveVisitor::visit;
      void visit( const S::NodeTableDef &n ) override
      {
        // Both names count: "FROM roads AS r" adds "roads" and "r", so roads.id and r.id both
        // pass. Lower case makes the comparison ignore case.
        tables.insert( n.name().toLower() );
        if ( !n.alias().isEmpty() )
          tables.insert( n.alias().toLower() );
      }
      void visit( const S::NodeColumnRef &n ) override
      {
        // A column without a table name cannot be checked against the list and is left out. The
        // names keep their case for the error message.
        if ( !n.tableName().isEmpty() )
          columns << qMakePair( n.tableName(), n.star() ? QStringLiteral( "*" ) : n.name() );
      }
      QSet<QString> tables;
      QList<QPair<QString, QString>> columns;
  };
}

// Reports every failing reference, not just the first, with the messages separated by spaces.
// Without a tree, the parser's error is passed on. The result is true exactly when no message was
// written.
bool OrvSQLStatement::doBasicValidationChecks( QString &errorMsgOut ) const
{
  errorMsgOut.clear();
  if ( !mRootNode )
  {
    errorMsgOut = hasParserError() ? mParserErrorString : QStringLiteral( "No root node" );
    return false;
  }
  ValidationVisitor v;
  mRootNode->accept( v );
  for ( const auto &c : qAsConst( v.columns ) )
  {
    // For "SELECT x.id FROM roads" the set holds "roads" only, so x is reported together with the
    // column id.
    if ( !v.tables.contains( c.first.toLower() ) )
    {
      if ( !errorMsgOut.isEmpty() )
        errorMsgOut += ' ';
      errorMsgOut += QStringLiteral( "Table %1 is referenced by column %2, but not selected in FROM / JOIN." ).arg( c.first, c.second );
    }
  }
  return errorMsgOut.isEmpty();
}

QString OrvSQLStatement::quotedIdentifier( QString name )
{
  // An inner quote is doubled before the outer ones are added, so a"b becomes "a""b".
  name.replace( '"', QLatin1String( "\"\"" ) );
  return QStringLiteral( "\"%1\"" ).arg( name );
}

// Keeps dumps readable by quoting only where it matters: road_id stays bare, while "my col", "2nd"
// and the reserved word "order" get quotes.
QString OrvSQLStatement::quotedIdentifierIfNeeded( const QString &name )
{
  static const QRegularExpression plain( QStringLiteral( "^[A-Za-z_][A-Za-z0-9_]*$" ) );
  if ( !plain.match( name ).hasMatch() || reservedWords().contains( name.toUpper() ) )
    return quotedIdentifier( name );
  return name;
}

// Reverses quotedIdentifier(): "a""b" becomes a"b. Text without a quote at both ends comes back
// unchanged.
QString OrvSQLStatement::stripQuotedIdentifier( QString text )
{
  // The length test keeps a single quote character from counting as both the opening and the
  // closing one.
  if ( text.length() >= 2 && text.startsWith( '"' ) && text.endsWith( '"' ) )
  {
    text = text.mid( 1, text.length() - 2 );
    text.replace( QLatin1String( "\"\"" ), QLatin1String( "\"" ) );
  }
  return text;
}

QString OrvSQLStatement::quotedString( QString text )
{
  // Single quotes are doubled, as SQL string literals require: it's becomes 'it''s'.
  text.replace( '\'', QLatin1String( "''" ) );
  return QStringLiteral( "'%1'" ).arg( text );
}
