// Recursive descent parser of SQL SELECT statements, with bounded nesting.

#include "expressions/orvsqlstatement.h"
#include "expressions/orvparsercommon_p.h"

#include <memory>

using S = OrvSQLStatement;

// The lexer and parser live in the parser's own namespace: their names
// (tokens, errors) are the expression parser's too.
namespace OrvSqlParser
{
namespace
{
  const int MAX_NESTING = 256;
  // Depths passed to combine() in this parser count a leaf as 1 and a parent as its deepest child
  // plus one.
  const int MAX_TREE_DEPTH = 1000;

  // Keywords have no type of their own: they arrive as TIdent and are told apart by isKeyword(),
  // so the parser decides by context.
  enum TokType { TEnd, TInt, TDouble, TString, TIdent, TQuotedIdent, TOp };

  // value is filled for numbers only; the other tokens carry their content in text. pos is the
  // offset of the first character, used in error messages.
  struct Token
  {
    TokType type = TEnd;
    QString text;
    QVariant value;
    int pos = 0;
  };

  struct ParseError
  {
    QString message;
  };

  [[noreturn]] void failAt( int pos, const QString &msg )
  {
    // The message is substituted last, so a "%1" quoted from the statement inside it is not taken
    // for a placeholder.
    throw ParseError{ QStringLiteral( "Parser error at position %1: %2" ).arg( pos ).arg( msg ) };
  }

  // Splits the whole text into tokens, or throws ParseError. The list ends with one TEnd token
  // even for empty text, so the parser has a token to look at when the input runs out.
  QList<Token> lex( const QString &s )
  {
    QList<Token> out;
    int i = 0;
    const int n = s.size();
    while ( true )
    {
      while ( i < n && s.at( i ).isSpace() )
        ++i;
      // Tested before the operators, so "--" starts a comment and is not read as two minus signs.
      // The comment runs to the newline or the end of the text, and the loop then restarts to skip
      // further blanks and comments.
      if ( i + 1 < n && s.at( i ) == '-' && s.at( i + 1 ) == '-' )
      {
        while ( i < n && s.at( i ) != '\n' )
          ++i;
        continue;
      }
      Token t;
      t.pos = i;
      if ( i >= n )
      {
        out << t;
        return out;
      }
      const QChar c = s.at( i );
      // A dot starts a number only when a digit follows: ".5" is a number, while the dot in "t.id"
      // becomes an operator.
      if ( c.isDigit() || ( c == '.' && i + 1 < n && s.at( i + 1 ).isDigit() ) )
      {
        // Kept because the scan moves i, and the error should point at the start of the token.
        const int start = i;
        QString txt;
        if ( !OrvParserCommon::scanNumber( s, i, txt, t.value ) )
          failAt( start, QStringLiteral( "invalid number '%1'" ).arg( txt ) );
        t.type = t.value.userType() == QMetaType::Double ? TDouble : TInt;
      }
      else if ( c == '\'' || c == '"' )
      {
        const int start = i;
        if ( !OrvParserCommon::scanQuoted( s, i, t.text ) )
          failAt( start, c == '\'' ? QStringLiteral( "unterminated string literal" ) : QStringLiteral( "unterminated quoted identifier" ) );
        // The quote character decides the meaning: single quotes give a string value, double
        // quotes a name that is never matched as a keyword.
        t.type = c == '\'' ? TString : TQuotedIdent;
      }
      else if ( c.isLetter() || c == '_' )
      {
        const int start = i;
        while ( i < n && ( s.at( i ).isLetterOrNumber() || s.at( i ) == '_' ) )
          ++i;
        t.type = TIdent;
        t.text = s.mid( start, i - start );
      }
      else
      {
        // Two-character operators stand before their one-character prefixes, so that a search in
        // list order finds "<=" before "<". Keep that order when adding one; the null pointer
        // marks the end.
        static const char *ops[] = { "<>", "!=", "<=", ">=", "||", "//", "=", "<", ">", "+", "-", "*", "/", "%", "^", "(", ")", ",", ".", ";", nullptr };
        t.text = OrvParserCommon::scanOperator( s, i, ops );
        t.type = TOp;
        if ( t.text.isNull() )
          failAt( i, QStringLiteral( "unexpected character '%1'" ).arg( c ) );
      }
      out << t;
    }
  }

  // Supplies the grammar specific to SELECT statements on top of the shared precedence parser,
  // which provides the token index k, expr(), additive(), combine() and binary(). The friend
  // declaration lets that base call the private rules here. Rules return raw pointers that the
  // caller must take over, and report errors by throwing, so half-built nodes are held in smart
  // pointers until they are handed on.
  class Parser : public OrvParserCommon::PrecedenceParser<OrvSQLStatement, Parser>
  {
      friend class OrvParserCommon::PrecedenceParser<OrvSQLStatement, Parser>;

    public:
      explicit Parser( const QList<Token> &tokens )
        : PrecedenceParser( "statement", MAX_NESTING, MAX_TREE_DEPTH )
        , t( tokens ) {}

      // Allows one semicolon after the SELECT, then insists on the end of the input, so "SELECT a
      // FROM b;;" is rejected. The caller owns the returned tree.
      S::Node *statement()
      {
        std::unique_ptr<S::NodeSelect> select( parseSelect() );
        if ( isOp( ";" ) )
          ++k;
        if ( cur().type != TEnd )
          fail( QStringLiteral( "unexpected %1, expecting end of statement" ).arg( describe( cur() ) ) );
        return select.release();
      }

    private:
      // A reference, not a copy: the token list must outlive the parser.
      const QList<Token> &t;

      // Needs no bounds check as long as k only moves past a token that has been matched and is
      // not TEnd. Keep to this when adding a rule.
      const Token &cur() const { return t.at( k ); }
      // Looking ahead past the end yields the closing TEnd token, so lookahead needs no length
      // check by its callers.
      const Token &peek( int off ) const { return t.at( std::min( k + off, int( t.size() ) - 1 ) ); }
      bool isKeyword( const char *kw, int off = 0 ) const
      {
        const Token &tok = peek( off );
        return tok.type == TIdent && tok.text.compare( QLatin1String( kw ), Qt::CaseInsensitive ) == 0;
      }
      bool isOp( const char *o, int off = 0 ) const { return peek( off ).type == TOp && peek( off ).text == QLatin1String( o ); }
      [[noreturn]] void fail( const QString &msg ) const { failAt( cur().pos, msg ); }
      void expectKw( const char *kw )
      {
        if ( !isKeyword( kw ) )
          fail( QStringLiteral( "unexpected %1, expecting %2" ).arg( describe( cur() ), QLatin1String( kw ) ) );
        ++k;
      }
      void expectOp( const char *o )
      {
        if ( !isOp( o ) )
          fail( QStringLiteral( "unexpected %1, expecting '%2'" ).arg( describe( cur() ), QLatin1String( o ) ) );
        ++k;
      }
      static QString describe( const Token &tok )
      {
        switch ( tok.type )
        {
          case TEnd: return QStringLiteral( "end of statement" );
          case TInt:
          case TDouble: return QStringLiteral( "number %1" ).arg( tok.value.toString() );
          case TString: return QStringLiteral( "string '%1'" ).arg( tok.text );
          case TIdent: return QStringLiteral( "'%1'" ).arg( tok.text );
          case TQuotedIdent: return QStringLiteral( "identifier \"%1\"" ).arg( tok.text );
          case TOp: return QStringLiteral( "'%1'" ).arg( tok.text );
        }
        return QString();
      }
      // Words that cannot serve as an unquoted name. Besides protecting column names, this keeps
      // optional aliases from swallowing the next clause: in "FROM a LEFT JOIN b", LEFT must not
      // become the alias of a. A keyword added to the grammar after a possible alias has to be
      // added here too.
      bool isReserved( int off = 0 ) const
      {
        static const char *words[] = { "SELECT", "FROM", "WHERE", "ORDER", "BY", "JOIN", "LEFT", "RIGHT", "INNER", "CROSS", "FULL",
                                       "OUTER", "ON", "USING", "AS", "AND", "OR", "NOT", "IN", "IS", "LIKE", "ILIKE", "BETWEEN",
                                       "ASC", "DESC", "DISTINCT", "ALL", "NULL", "TRUE", "FALSE", "CAST", nullptr };
        for ( int i = 0; words[i]; ++i )
          if ( isKeyword( words[i], off ) )
            return true;
        return false;
      }
      bool isIdentifier( int off = 0 ) const
      {
        return peek( off ).type == TQuotedIdent || ( peek( off ).type == TIdent && !isReserved( off ) );
      }
      QString identifier( const char *what )
      {
        if ( !isIdentifier() )
          fail( QStringLiteral( "unexpected %1, expecting %2" ).arg( describe( cur() ), QLatin1String( what ) ) );
        return t.at( k++ ).text;
      }

      S::NodeSelect *parseSelect()
      {
        expectKw( "SELECT" );
        bool distinct = false;
        if ( isKeyword( "DISTINCT" ) )
        {
          distinct = true;
          ++k;
        }
        else if ( isKeyword( "ALL" ) )
          ++k;
        QList<S::NodeSelectedColumn *> columns;
        QList<S::NodeTableDef *> tables;
        // Owns the parsed columns and tables while they sit in plain lists, deleting them if a
        // later rule throws. It is disarmed once the select node has taken them over.
        struct Cleanup
        {
          QList<S::NodeSelectedColumn *> &c;
          QList<S::NodeTableDef *> &t;
          bool armed = true;
          ~Cleanup() { if ( armed ) { qDeleteAll( c ); qDeleteAll( t ); } }
        } cleanup{ columns, tables };
        // The condition also steps over the comma: k is above zero after the increment, so the
        // loop goes on. A trailing comma therefore requires another column, and "SELECT a, FROM b"
        // fails at FROM.
        do
        {
          columns << selectedColumn();
        }
        while ( isOp( "," ) && ++k );
        expectKw( "FROM" );
        do
        {
          tables << tableDef();
        }
        while ( isOp( "," ) && ++k );
        std::unique_ptr<S::NodeSelect> select( new S::NodeSelect( tables, columns, distinct ) );
        cleanup.armed = false;
        // Clauses are accepted in this order only: joins, then WHERE, then ORDER BY. One that
        // comes earlier than its turn leaves the later ones unread, and statement() reports the
        // leftover token.
        while ( isJoinStart() )
          select->appendJoin( join() );
        if ( isKeyword( "WHERE" ) )
        {
          ++k;
          select->setWhere( expr().node.release() );
        }
        if ( isKeyword( "ORDER" ) )
        {
          ++k;
          expectKw( "BY" );
          QList<S::NodeColumnSorted *> order;
          do
          {
            std::unique_ptr<S::NodeColumnRef> col( columnRef() );
            // Ascending unless DESC is given; the direction applies to this column alone, so in "a
            // DESC, b" b is ascending.
            bool asc = true;
            if ( isKeyword( "ASC" ) )
              ++k;
            else if ( isKeyword( "DESC" ) )
            {
              asc = false;
              ++k;
            }
            order << new S::NodeColumnSorted( col.release(), asc );
          }
          while ( isOp( "," ) && ++k );
          select->setOrderBy( order );
        }
        return select.release();
      }

      // AS is optional, so "a AS b" and "a b" give the same alias. After AS a name is mandatory;
      // without it, a reserved word such as FROM simply means there is no alias.
      S::NodeSelectedColumn *selectedColumn()
      {
        Parsed e = expr();
        std::unique_ptr<S::NodeSelectedColumn> col( new S::NodeSelectedColumn( e.node.release() ) );
        if ( isKeyword( "AS" ) )
        {
          ++k;
          col->setAlias( identifier( "an alias" ) );
        }
        else if ( isIdentifier() )
          col->setAlias( identifier( "an alias" ) );
        return col.release();
      }

      S::NodeTableDef *tableDef()
      {
        const QString name = identifier( "a table name" );
        if ( isKeyword( "AS" ) )
        {
          ++k;
          return new S::NodeTableDef( name, identifier( "an alias" ) );
        }
        if ( isIdentifier() )
          return new S::NodeTableDef( name, identifier( "an alias" ) );
        return new S::NodeTableDef( name );
      }

      // Must list the same leading words that join() handles, or such a join would be left unread.
      bool isJoinStart() const
      {
        return isKeyword( "JOIN" ) || isKeyword( "LEFT" ) || isKeyword( "RIGHT" ) || isKeyword( "CROSS" ) || isKeyword( "INNER" ) || isKeyword( "FULL" );
      }

      S::NodeJoin *join()
      {
        S::JoinType type = S::jtDefault;
        if ( isKeyword( "LEFT" ) || isKeyword( "RIGHT" ) )
        {
          const bool left = isKeyword( "LEFT" );
          ++k;
          // LEFT JOIN and LEFT OUTER JOIN get separate join types, so the wording used in the
          // statement is preserved in the tree.
          const bool outer = isKeyword( "OUTER" );
          if ( outer )
            ++k;
          type = left ? ( outer ? S::jtLeftOuter : S::jtLeft ) : ( outer ? S::jtRightOuter : S::jtRight );
        }
        else if ( isKeyword( "CROSS" ) ) { type = S::jtCross; ++k; }
        else if ( isKeyword( "INNER" ) ) { type = S::jtInner; ++k; }
        else if ( isKeyword( "FULL" ) ) { type = S::jtFull; ++k; }
        expectKw( "JOIN" );
        std::unique_ptr<S::NodeTableDef> table( tableDef() );
        if ( isKeyword( "ON" ) )
        {
          ++k;
          Parsed on = expr();
          return new S::NodeJoin( table.release(), on.node.release(), type );
        }
        if ( isKeyword( "USING" ) )
        {
          ++k;
          expectOp( "(" );
          QList<QString> cols;
          do
          {
            cols << identifier( "a column name" );
          }
          while ( isOp( "," ) && ++k );
          expectOp( ")" );
          return new S::NodeJoin( table.release(), cols, type );
        }
        // A join without ON or USING is accepted for each join type and has a null condition.
        return new S::NodeJoin( table.release(), nullptr, type );
      }

      // Reads "a", "t.a" or "t.*". For the star form the column name is a null string and the flag
      // is set. After the dot a reserved word is accepted only in double quotes.
      S::NodeColumnRef *columnRef()
      {
        const QString first = identifier( "a column name" );
        if ( isOp( "." ) )
        {
          ++k;
          if ( isOp( "*" ) )
          {
            ++k;
            return new S::NodeColumnRef( first, QString(), true );
          }
          return new S::NodeColumnRef( first, identifier( "a column name" ), false );
        }
        return new S::NodeColumnRef( first, false );
      }

      // Loops so that chained comparisons group to the left: "a = b = c" becomes "(a = b) = c".
      // Operands are read with additive(), which leaves comparison operators for this loop.
      Parsed comparison()
      {
        Parsed l = additive();
        while ( true )
        {
          // NOT belongs to this level only when one of these four words follows. off then shifts
          // the tests below by one token, so the negated and plain forms share their code.
          const bool negated = isKeyword( "NOT" ) && ( isKeyword( "IN", 1 ) || isKeyword( "BETWEEN", 1 ) || isKeyword( "LIKE", 1 ) || isKeyword( "ILIKE", 1 ) );
          const int off = negated ? 1 : 0;
          if ( isKeyword( "IN", off ) )
          {
            k += off + 1;
            expectOp( "(" );
            std::unique_ptr<S::NodeList> list( new S::NodeList );
            // Tracks the deepest list item, as the node's depth must cover them all: "a IN (1, 2)"
            // has leaves of depth 1 and gets depth 2.
            int depth = 0;
            do
            {
              Parsed v = expr();
              depth = std::max( depth, v.depth );
              list->append( v.node.release() );
            }
            while ( isOp( "," ) && ++k );
            expectOp( ")" );
            l = combine( new S::NodeInOperator( l.node.release(), list.release(), negated ), std::max( l.depth, depth ) + 1 );
            continue;
          }
          if ( isKeyword( "BETWEEN", off ) )
          {
            k += off + 1;
            // The bounds are read with additive() rather than expr(), which would take the AND in
            // "BETWEEN 1 AND 5" for the logical operator.
            Parsed lo = additive();
            expectKw( "AND" );
            Parsed hi = additive();
            const int depth = std::max( { l.depth, lo.depth, hi.depth } ) + 1;
            l = combine( new S::NodeBetweenOperator( l.node.release(), lo.node.release(), hi.node.release(), negated ), depth );
            continue;
          }
          S::BinaryOperator op;
          // Number of tokens the operator spans: 1 for "=", 2 for NOT LIKE or IS NOT.
          int len = 1;
          if ( isOp( "=" ) ) op = S::boEQ;
          else if ( isOp( "<>" ) || isOp( "!=" ) ) op = S::boNE;
          else if ( isOp( "<=" ) ) op = S::boLE;
          else if ( isOp( ">=" ) ) op = S::boGE;
          else if ( isOp( "<" ) ) op = S::boLT;
          else if ( isOp( ">" ) ) op = S::boGT;
          else if ( isKeyword( "LIKE", off ) ) { op = negated ? S::boNotLike : S::boLike; len += off; }
          else if ( isKeyword( "ILIKE", off ) ) { op = negated ? S::boNotILike : S::boILike; len += off; }
          else if ( isKeyword( "IS" ) && isKeyword( "NOT", 1 ) ) { op = S::boIsNot; len = 2; }
          else if ( isKeyword( "IS" ) ) op = S::boIs;
          else
            return l;
          k += len;
          Parsed r = additive();
          l = binary( op, l, r );
        }
      }

      Parsed primary()
      {
        // Stays valid after k advances, because it refers to the token in the list and not to the
        // position.
        const Token &tok = cur();
        if ( tok.type == TInt || tok.type == TDouble )
        {
          ++k;
          return combine( new S::NodeLiteral( tok.value ), 1 );
        }
        if ( tok.type == TString )
        {
          ++k;
          return combine( new S::NodeLiteral( tok.text ), 1 );
        }
        if ( isOp( "(" ) )
        {
          ++k;
          Parsed e = expr();
          expectOp( ")" );
          // Parentheses only steer the grouping: they add no node and no tree depth.
          return e;
        }
        // A star where an operand is expected means all columns, which covers both "SELECT *" and
        // "count(*)". As multiplication it follows an operand and does not get here.
        if ( isOp( "*" ) )
        {
          ++k;
          return combine( new S::NodeColumnRef( QString(), true ), 1 );
        }
        // An invalid QVariant stands for SQL NULL, unlike an empty string literal, which is a
        // QString value.
        if ( isKeyword( "NULL" ) ) { ++k; return combine( new S::NodeLiteral( QVariant() ), 1 ); }
        if ( isKeyword( "TRUE" ) ) { ++k; return combine( new S::NodeLiteral( true ), 1 ); }
        if ( isKeyword( "FALSE" ) ) { ++k; return combine( new S::NodeLiteral( false ), 1 ); }
        if ( isKeyword( "CAST" ) && isOp( "(", 1 ) )
        {
          k += 2;
          Parsed e = expr();
          expectKw( "AS" );
          const QString type = identifier( "a type name" );
          expectOp( ")" );
          return combine( new S::NodeCast( e.node.release(), type ), e.depth + 1 );
        }
        // Handles DISTINCT inside an expression, as in "count(DISTINCT a)"; the one right after
        // SELECT is consumed by parseSelect(). Only a column reference may follow.
        if ( isKeyword( "DISTINCT" ) )
        {
          ++k;
          std::unique_ptr<S::NodeColumnRef> col( columnRef() );
          col->setDistinct( true );
          return combine( col.release(), 1 );
        }
        // Must come before the plain identifier test, which would take the function name for a
        // column. Quoted names are not treated as functions.
        if ( tok.type == TIdent && !isReserved() && isOp( "(", 1 ) )
        {
          const QString name = tok.text;
          k += 2;
          std::unique_ptr<S::NodeList> args( new S::NodeList );
          // Stays 0 for an empty argument list, so "f()" has depth 1 and "f(a)" depth 2.
          int depth = 0;
          if ( !isOp( ")" ) )
          {
            do
            {
              Parsed a = expr();
              depth = std::max( depth, a.depth );
              args->append( a.node.release() );
            }
            while ( isOp( "," ) && ++k );
          }
          expectOp( ")" );
          return combine( new S::NodeFunction( name, args.release() ), depth + 1 );
        }
        if ( isIdentifier() )
          return combine( columnRef(), 1 );
        fail( QStringLiteral( "unexpected %1" ).arg( describe( tok ) ) );
      }
  };
}

  // Returns a tree owned by the caller with error empty, or null with error set. Only ParseError
  // is caught here.
  S::Node *parse( const QString &text, QString &error )
  {
    error.clear();
    try
    {
      // All tokens are read before parsing starts, so an unterminated string at the end is
      // reported ahead of a grammar error near the beginning.
      const QList<Token> tokens = lex( text );
      Parser p( tokens );
      return p.statement();
    }
    catch ( const ParseError &e )
    {
      error = e.message;
      return nullptr;
    }
  }
}
