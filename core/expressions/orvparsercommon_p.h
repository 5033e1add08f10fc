#ifndef ORVPARSERCOMMON_P_H
#define ORVPARSERCOMMON_P_H

// Internal to the expression and SQL parsers: what the two hand-written
// recursive descent parsers share. Both languages scan numbers and quoted
// text alike, and both have the same operator levels from OR down to the
// unary signs; the levels they differ in (comparisons, primaries) stay with
// each parser.

#include <QString>
#include <QVarLengthArray>
#include <QVariant>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <typeinfo>

namespace OrvParserCommon
{
  /**
   * Scans the number that starts at \a i of \a s (digits, an optional
   * fraction and exponent) and moves \a i past it. \a text gets the scanned
   * characters and \a value an int, a qlonglong for larger integers, or a
   * double. Returns false when the text does not convert.
   */
  bool scanNumber( const QString &s, int &i, QString &text, QVariant &value );

  /**
   * Scans text enclosed in the quote character at \a i of \a s, where a
   * doubled quote stands for one, and moves \a i past the closing quote.
   * Returns false (with \a i at the end of \a s) when the text is not closed.
   */
  bool scanQuoted( const QString &s, int &i, QString &text );

  /**
   * The first of the operators \a ops (a null-terminated list, longer ones
   * before their prefixes) that stands at \a i of \a s; moves \a i past it.
   * A null string when none does.
   */
  QString scanOperator( const QString &s, int &i, const char *const ops[] );

  /**
   * Binding strength of node \a n as dump() sees it: a binary operator's
   * precedence, 3 for the node types in \a comparisons (IN, BETWEEN), 0 for
   * NOT and 100 (never bracketed) for everything else and for no node.
   */
  /**
   * The operator nodes down the left side of \a n, \a n first, as long as
   * they are of the binary operator class \a Bin itself (a subclass may
   * change what a walk does). Long flat chains of operators ("a OR b OR c
   * ...", sums) make trees that lean to the left; the walks over a tree
   * (evaluation, preparation, text, copies, destruction) follow such a left
   * side in a loop, so that their recursion grows with the nesting of the
   * text, not with its length.
   */
  template <class Bin>
  void leftChain( Bin *n, QVarLengthArray<Bin *, 16> &chain )
  {
    using Native = typename std::remove_const<Bin>::type;
    chain.append( n );
    for ( auto *left = n->opLeft(); left && typeid( *left ) == typeid( Native ); left = n->opLeft() )
    {
      n = static_cast<Bin *>( left );
      chain.append( n );
    }
  }

  template <class Lang>
  int dumpPrecedence( const typename Lang::Node *n, std::initializer_list<typename Lang::NodeType> comparisons )
  {
    if ( !n )
      return 100;
    const typename Lang::NodeType type = n->nodeType();
    if ( type == Lang::ntBinaryOperator )
      return static_cast<const typename Lang::NodeBinaryOperator *>( n )->precedence();
    if ( type == Lang::ntUnaryOperator )
      return static_cast<const typename Lang::NodeUnaryOperator *>( n )->op() == Lang::uoNot ? 0 : 100;
    return std::find( comparisons.begin(), comparisons.end(), type ) != comparisons.end() ? 3 : 100;
  }

  //! The dump of \a n, in brackets when \a bracket is set; "NULL" for no node.
  template <class Node>
  QString dumpChild( const Node *n, bool bracket )
  {
    const QString text = n ? n->dump() : QStringLiteral( "NULL" );
    return bracket ? QStringLiteral( "(%1)" ).arg( text ) : text;
  }

  /**
   * A copy of the left operand of the top operator of \a chain (the
   * operators down its left side, the top first), built from the far end up
   * in a loop. \a cloneOf copies one operand (none for none).
   */
  template <class Bin, class Chain, class Clone>
  auto copyLeftChain( const Chain &chain, Clone cloneOf ) -> decltype( cloneOf( chain.last()->opLeft() ) )
  {
    auto left = cloneOf( chain.last()->opLeft() );
    for ( int i = chain.size() - 1; i > 0; --i )
      left = new Bin( chain.at( i )->op(), left, cloneOf( chain.at( i )->opRight() ) );
    return left;
  }

  /**
   * Deletes \a left, the left operand of an operator node being deleted: the
   * operators of class \a Bin down its left side are taken apart in a loop,
   * each deleted once its own left operand (member \a leftOf) is detached.
   */
  template <class Bin, class Node>
  void deleteLeftChain( Node *left, Node *Bin::*leftOf )
  {
    while ( Bin *n = dynamic_cast<Bin *>( left ) )
    {
      left = n->*leftOf;
      n->*leftOf = nullptr;
      delete n;
    }
    delete left;
  }

  /**
   * The text of a chain of binary operators in one pass, without recursion
   * down the chain. \a chain holds the operators down the left side of the
   * top one, the top first. The brackets around left operands open first,
   * then comes the far end, then each operator with its right operand,
   * closing the brackets on the way up. \a precedence gives a node's binding
   * strength as dumpPrecedence() does, \a opText each operator's text.
   */
  template <class Chain, class Precedence>
  QString dumpChain( const Chain &chain, Precedence precedence, const char *const opText[] )
  {
    QVarLengthArray<bool, 16> bracketLeft;
    QString text;
    for ( const auto *n : chain )
    {
      const int p = n->precedence();
      const int lp = precedence( n->opLeft() );
      const bool bl = lp < p || ( lp == p && !n->leftAssociative() ) || lp == 0;
      bracketLeft.append( bl );
      if ( bl )
        text += '(';
    }
    text += dumpChild( chain.last()->opLeft(), false );
    for ( int i = chain.size() - 1; i >= 0; --i )
    {
      const auto *n = chain.at( i );
      if ( bracketLeft.at( i ) )
        text += ')';
      const int p = n->precedence();
      const int rp = precedence( n->opRight() );
      const bool br = rp < p || ( rp == p && n->leftAssociative() ) || rp == 0;
      text += ' ';
      text += QLatin1String( opText[n->op()] );
      text += ' ';
      text += dumpChild( n->opRight(), br );
    }
    return text;
  }

  /**
   * The operator levels both languages share, from the loosest:
   * OR, AND, NOT, (comparison), + -, * / // %, ^ (right associative, with
   * signed operands), ||, unary signs, (primary).
   *
   * \a Lang is the class holding the node classes and operator enumerations
   * (NodeBinaryOperator, NodeUnaryOperator, boOr ... boConcat, uoNot,
   * uoMinus). \a Parser derives from this class and provides cur(), isOp(),
   * isKeyword(), a [[noreturn]] fail( message ) that throws the parse error
   * at the current token, comparison() and primary().
   *
   * Nesting is bounded twice: brackets, calls and unary operators count
   * against \a maxNesting (checked on the way down, before the stack grows),
   * and every node built carries the depth of recursion that walking it
   * takes, refused above \a maxTreeDepth, so that the trees can be walked
   * later. The walks follow chains of binary operators down their left side
   * in a loop, so a flat chain of any length ("a OR b OR c ...") has the
   * depth of its deepest operand.
   */
  template <class Lang, class Parser>
  class PrecedenceParser
  {
    public:
      using Node = typename Lang::Node;
      using NodePtr = std::unique_ptr<Node>;

      struct Parsed
      {
        NodePtr node;
        int depth = 1;
      };

    protected:
      PrecedenceParser( const char *subject, int maxNesting, int maxTreeDepth )
        : mSubject( subject ), mMaxNesting( maxNesting ), mMaxTreeDepth( maxTreeDepth ) {}

      int k = 0;       // current token
      int nesting = 0; // open brackets, calls and unary operators

      //! Counts one nesting level for its lifetime.
      struct Nest
      {
        PrecedenceParser &p;
        explicit Nest( PrecedenceParser &parser ) : p( parser )
        {
          if ( ++p.nesting > p.mMaxNesting )
            p.self().fail( p.tooDeep( p.mMaxNesting ) );
        }
        ~Nest() { --p.nesting; }
      };

      //! Wraps a new node of tree depth \a depth; refuses (and frees) it when too deep.
      Parsed combine( Node *n, int depth )
      {
        Parsed p;
        p.node.reset( n );
        if ( depth > mMaxTreeDepth )
          self().fail( tooDeep( mMaxTreeDepth ) );
        p.depth = depth;
        return p;
      }

      Parsed binary( typename Lang::BinaryOperator op, Parsed &l, Parsed &r )
      {
        // The walks over a tree follow a chain of operators down its left
        // side in a loop: a left operand that is an operator adds no depth.
        const bool chain = l.node && l.node->nodeType() == Lang::ntBinaryOperator;
        const int depth = std::max( chain ? l.depth : l.depth + 1, r.depth + 1 );
        return combine( new typename Lang::NodeBinaryOperator( op, l.node.release(), r.node.release() ), depth );
      }

      Parsed expr()
      {
        Nest n( *this );
        Parsed l = andExpr();
        while ( self().isKeyword( "OR" ) )
        {
          ++k;
          Parsed r = andExpr();
          l = binary( Lang::boOr, l, r );
        }
        return l;
      }

      Parsed andExpr()
      {
        Parsed l = notExpr();
        while ( self().isKeyword( "AND" ) )
        {
          ++k;
          Parsed r = notExpr();
          l = binary( Lang::boAnd, l, r );
        }
        return l;
      }

      Parsed notExpr()
      {
        if ( self().isKeyword( "NOT" ) )
        {
          Nest n( *this );
          ++k;
          Parsed o = notExpr();
          return combine( new typename Lang::NodeUnaryOperator( Lang::uoNot, o.node.release() ), o.depth + 1 );
        }
        return self().comparison();
      }

      Parsed additive()
      {
        Parsed l = multiplicative();
        while ( self().isOp( "+" ) || self().isOp( "-" ) )
        {
          const auto op = self().isOp( "+" ) ? Lang::boPlus : Lang::boMinus;
          ++k;
          Parsed r = multiplicative();
          l = binary( op, l, r );
        }
        return l;
      }

      Parsed multiplicative()
      {
        Parsed l = power();
        while ( self().isOp( "*" ) || self().isOp( "/" ) || self().isOp( "//" ) || self().isOp( "%" ) )
        {
          const auto op = self().isOp( "*" ) ? Lang::boMul : self().isOp( "/" ) ? Lang::boDiv
                          : self().isOp( "//" ) ? Lang::boIntDiv : Lang::boMod;
          ++k;
          Parsed r = power();
          l = binary( op, l, r );
        }
        return l;
      }

      // ^ is right associative and binds tighter than * and /.
      Parsed power()
      {
        Parsed l = concat();
        if ( self().isOp( "^" ) )
        {
          Nest n( *this );
          ++k;
          Parsed r = signed_( &PrecedenceParser::power );
          return binary( Lang::boPow, l, r );
        }
        return l;
      }

      Parsed concat()
      {
        Parsed l = signedPrimary();
        while ( self().isOp( "||" ) )
        {
          ++k;
          Parsed r = signedPrimary();
          l = binary( Lang::boConcat, l, r );
        }
        return l;
      }

      Parsed signedPrimary()
      {
        return signed_( &PrecedenceParser::primary );
      }

    private:
      const char *mSubject;
      const int mMaxNesting;
      const int mMaxTreeDepth;

      Parser &self() { return static_cast<Parser &>( *this ); }

      QString tooDeep( int limit ) const
      {
        return QStringLiteral( "%1 is nested too deeply (more than %2 levels)" ).arg( QLatin1String( mSubject ) ).arg( limit );
      }

      Parsed primary() { return self().primary(); }

      // Any number of leading signs (a minus negates, a plus is dropped),
      // then \a operand.
      Parsed signed_( Parsed ( PrecedenceParser::*operand )() )
      {
        if ( self().isOp( "-" ) || self().isOp( "+" ) )
        {
          Nest n( *this );
          const bool minus = self().isOp( "-" );
          ++k;
          Parsed o = signed_( operand );
          if ( !minus )
            return o;
          return combine( new typename Lang::NodeUnaryOperator( Lang::uoMinus, o.node.release() ), o.depth + 1 );
        }
        return ( this->*operand )();
      }
  };
}

#endif
