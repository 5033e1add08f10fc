// Recursive descent parser of the expression language. Nesting is bounded
// (brackets, calls, operator chains), so malformed or hostile input ends in a
// parser error, never in an exhausted stack.

#include "expressions/orvexpression_p.h"
#include "expressions/orvexpressioncontext.h"
#include "expressions/orvparsercommon_p.h"

#include <memory>

namespace
{
  // Keywords have no type of their own: AND, CASE or NULL arrive as TIdent and the parser tells
  // them apart with isKeyword(). TEnd is both the default type and the terminator that closes the
  // token list.
  enum TokType
  {
    TEnd, TInt, TDouble, TString, TQuotedName, TIdent, TSpecial, TVariable,
    TOp, TLParen, TRParen, TComma, TAssign
  };

  struct Token
  {
    TokType type = TEnd;
    QString text;   // operator text, identifier, decoded string
    QVariant value; // numbers
    // Offset in the source text where the token begins, after skipped spaces and comments. For
    // TEnd it equals the length of the text.
    int pos = 0;
  };

  // Thrown by value from the lexer and the parser and turned into output parameters by
  // OrvExpressionUtils::parse(). The message already contains the position; pos repeats it as a
  // number for the caller.
  struct ParseError
  {
    QString message;
    int pos;
  };

  // Turns the whole text into tokens before any parsing starts. A lexical error late in the text
  // therefore wins over an earlier grammar error: ") 'abc" reports the unterminated string, not
  // the stray bracket.
  class Lexer
  {
    public:
      explicit Lexer( const QString &text ) : s( text ) {}

      // Returns a list that ends in exactly one TEnd. The parser relies on this terminator to look
      // ahead without running off the list.
      QList<Token> run()
      {
        QList<Token> out;
        while ( true )
        {
          skipSpace();
          Token t;
          t.pos = i;
          if ( i >= s.size() )
          {
            t.type = TEnd;
            out << t;
            return out;
          }
          const QChar c = s.at( i );
          // A dot starts a number only when a digit follows, so .5 is a number while a lone dot
          // falls through to op(). A minus sign is never part of the token here: -3 becomes an
          // operator and a number.
          if ( c.isDigit() || ( c == '.' && i + 1 < s.size() && s.at( i + 1 ).isDigit() ) )
            number( t );
          else if ( c == '\'' )
            string( t );
          else if ( c == '"' )
            quotedName( t );
          else if ( c.isLetter() || c == '_' )
          {
            t.type = TIdent;
            t.text = ident();
          }
          else if ( c == '$' || c == '@' )
          {
            ++i;
            t.type = c == '$' ? TSpecial : TVariable;
            if ( i < s.size() && s.at( i ) == '"' && c == '@' )
            {
              // quotedName() sets the token type to TQuotedName, so it works on a scratch token
              // and only the text is taken over. This keeps @"my var" a TVariable.
              Token q;
              quotedName( q );
              t.text = q.text;
            }
            else
              t.text = ident();
            // Must run before the '$' is prepended, otherwise a bare '$' would no longer look
            // empty. It also rejects @"".
            if ( t.text.isEmpty() )
              throw ParseError{ QStringLiteral( "Parser error at position %1: a name must follow '%2'" ).arg( t.pos ).arg( c ), t.pos };
            // Special columns keep their '$' because the text is later looked up as a function
            // name. Variables lose the '@', since only the bare name is passed on as an argument.
            if ( c == '$' )
              t.text.prepend( '$' );
          }
          else if ( c == '(' ) { t.type = TLParen; ++i; }
          else if ( c == ')' ) { t.type = TRParen; ++i; }
          else if ( c == ',' ) { t.type = TComma; ++i; }
          else if ( c == ':' && peek( 1 ) == '=' ) { t.type = TAssign; i += 2; }
          else
            op( t );
          out << t;
        }
      }

    private:
      // Held by reference: the text must outlive the lexer. The tokens own their strings and may
      // outlive both.
      const QString &s;
      int i = 0;

      QChar peek( int k ) const { return i + k < s.size() ? s.at( i + k ) : QChar(); }

      // Has to run before a token is chosen, because '-' and '/' are operators too. Two minus
      // signs always start a comment up to the line end, so "5--3" yields only the number 5.
      void skipSpace()
      {
        while ( i < s.size() )
        {
          if ( s.at( i ).isSpace() )
            ++i;
          else if ( s.at( i ) == '-' && peek( 1 ) == '-' )
          {
            while ( i < s.size() && s.at( i ) != '\n' )
              ++i;
          }
          else if ( s.at( i ) == '/' && peek( 1 ) == '*' )
          {
            const int start = i;
            const int end = s.indexOf( QLatin1String( "*/" ), i + 2 );
            if ( end < 0 )
              throw ParseError{ QStringLiteral( "Parser error at position %1: unterminated comment" ).arg( start ), start };
            i = end + 2;
          }
          else
            break;
        }
      }

      // May return an empty string and accepts a leading digit. The plain identifier branch in
      // run() has already checked the first character; the '$' and '@' branch checks for an empty
      // result afterwards.
      QString ident()
      {
        const int start = i;
        while ( i < s.size() && ( s.at( i ).isLetterOrNumber() || s.at( i ) == '_' ) )
          ++i;
        return s.mid( start, i - start );
      }

      void number( Token &t )
      {
        const int start = i;
        QString txt;
        const bool ok = OrvParserCommon::scanNumber( s, i, txt, t.value );
        // A letter or underscore directly behind the number is an error, so 12abc is rejected here
        // instead of being read as the number 12 followed by the name abc.
        if ( i < s.size() && ( s.at( i ).isLetter() || s.at( i ) == '_' ) )
          throw ParseError{ QStringLiteral( "Parser error at position %1: invalid number '%2'" ).arg( start ).arg( txt + s.at( i ) ), start };
        if ( !ok )
          throw ParseError{ QStringLiteral( "Parser error at position %1: invalid number '%2'" ).arg( start ).arg( txt ), start };
        // The type follows from what scanNumber() stored: a double gives TDouble, everything else
        // TInt.
        t.type = t.value.userType() == QMetaType::Double ? TDouble : TInt;
      }

      // Decodes the literal while scanning, so the token holds the final text without its quotes.
      // Both 'it''s' and 'it\'s' give it's.
      void string( Token &t )
      {
        const int start = i;
        ++i;
        QString out = QLatin1String( "" );
        while ( true )
        {
          if ( i >= s.size() )
            throw ParseError{ QStringLiteral( "Parser error at position %1: unterminated string literal" ).arg( start ), start };
          const QChar c = s.at( i );
          if ( c == '\'' )
          {
            if ( peek( 1 ) == '\'' )
            {
              out += '\'';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          // A backslash that is the very last character has nothing to escape. It is taken as an
          // ordinary character, and the next round reports the unterminated literal.
          if ( c == '\\' && i + 1 < s.size() )
          {
            const QChar n = s.at( i + 1 );
            i += 2;
            switch ( n.unicode() )
            {
              case 'n': out += '\n'; break;
              case 't': out += '\t'; break;
              case '\\': out += '\\'; break;
              case '\'': out += '\''; break;
              // Unknown escapes keep their backslash, so a pattern such as '\d+' reaches the
              // regular expression operator unchanged.
              default: out += '\\'; out += n; break;
            }
            continue;
          }
          out += c;
          ++i;
        }
        t.type = TString;
        t.text = out;
      }

      void quotedName( Token &t )
      {
        const int start = i;
        if ( !OrvParserCommon::scanQuoted( s, i, t.text ) )
          throw ParseError{ QStringLiteral( "Parser error at position %1: unterminated quoted column name" ).arg( start ), start };
        if ( t.text.isEmpty() )
          t.text = QString(); // an empty name stays a null string
        t.type = TQuotedName;
      }

      void op( Token &t )
      {
        // Longer operators stand before the shorter ones they begin with, such as "<=" before "<"
        // and "//" before "/". The null pointer marks the end of the table.
        static const char *ops[] = { "<>", "!=", "<=", ">=", "||", "//", "=", "<", ">", "~", "+", "-", "*", "/", "%", "^", nullptr };
        t.text = OrvParserCommon::scanOperator( s, i, ops );
        t.type = TOp;
        if ( t.text.isNull() )
          throw ParseError{ QStringLiteral( "Parser error at position %1: unexpected character '%2'" ).arg( i ).arg( s.at( i ) ), i };
      }
  };

  using Node = OrvExpression::Node;

  // Supplies the language-specific levels, comparison() and primary(). The token index k and
  // expr(), additive(), binary() and combine() come from the base template. Parsed carries a node
  // together with the depth of its tree, and each new parent passes its children's greatest depth
  // plus one to combine().
  class Parser : public OrvParserCommon::PrecedenceParser<OrvExpression, Parser>
  {
      // The base template calls back into this class, and the methods it needs are private.
      friend class OrvParserCommon::PrecedenceParser<OrvExpression, Parser>;

    public:
      explicit Parser( const QList<Token> &tokens )
        : PrecedenceParser( "expression", OrvExpressionUtils::MAX_NESTING, OrvExpressionUtils::MAX_TREE_DEPTH )
        , t( tokens ) {}

      NodePtr run()
      {
        Parsed p = expr();
        // expr() stops at the first token it cannot use. Without this check "1 2" would be
        // accepted as 1 and the rest silently dropped.
        if ( cur().type != TEnd )
          fail( QStringLiteral( "unexpected %1, expecting end of expression" ).arg( describe( cur() ) ) );
        return std::move( p.node );
      }

    private:
      // Held by reference, so the list must outlive the parser. Every step forward in this class
      // follows a check that the current token is not TEnd, which keeps k inside the list.
      const QList<Token> &t;

      const Token &cur() const { return t.at( k ); }
      bool isKeyword( const char *kw, int offset = 0 ) const
      {
        // Looking past the end is clamped to the last token, TEnd, which matches no keyword. Only
        // TIdent can match, so a quoted name like "and" stays a column.
        const Token &tok = t.at( std::min( k + offset, int( t.size() ) - 1 ) );
        return tok.type == TIdent && tok.text.compare( QLatin1String( kw ), Qt::CaseInsensitive ) == 0;
      }
      bool isOp( const char *o ) const { return cur().type == TOp && cur().text == QLatin1String( o ); }

      // Reports the position of the current token, so call it before k moves past the offending
      // one. Errors about an earlier token, such as a function name, throw ParseError directly
      // with the saved position.
      [[noreturn]] void fail( const QString &msg ) const
      {
        throw ParseError{ QStringLiteral( "Parser error at position %1: %2" ).arg( cur().pos ).arg( msg ), cur().pos };
      }

      static QString describe( const Token &tok )
      {
        switch ( tok.type )
        {
          case TEnd: return QStringLiteral( "end of expression" );
          case TInt:
          case TDouble: return QStringLiteral( "number %1" ).arg( tok.value.toString() );
          case TString: return QStringLiteral( "string '%1'" ).arg( tok.text );
          case TQuotedName: return QStringLiteral( "column \"%1\"" ).arg( tok.text );
          case TIdent: return QStringLiteral( "'%1'" ).arg( tok.text );
          case TSpecial: return QStringLiteral( "'%1'" ).arg( tok.text );
          // The '@' was dropped by the lexer and is put back for the message; the text of a
          // special column still has its '$'.
          case TVariable: return QStringLiteral( "'@%1'" ).arg( tok.text );
          case TOp: return QStringLiteral( "'%1'" ).arg( tok.text );
          case TLParen: return QStringLiteral( "'('" );
          case TRParen: return QStringLiteral( "')'" );
          case TComma: return QStringLiteral( "','" );
          case TAssign: return QStringLiteral( "':='" );
        }
        return QString();
      }

      // Only recognises the operator and leaves k alone; the caller advances by len, which is 2
      // for NOT LIKE, NOT ILIKE and IS NOT. When it returns false, op is not set.
      bool comparisonOp( OrvExpression::BinaryOperator &op, int &len )
      {
        len = 1;
        if ( cur().type == TOp )
        {
          const QString &o = cur().text;
          if ( o == QLatin1String( "=" ) ) { op = OrvExpression::boEQ; return true; }
          if ( o == QLatin1String( "<>" ) || o == QLatin1String( "!=" ) ) { op = OrvExpression::boNE; return true; }
          if ( o == QLatin1String( "<=" ) ) { op = OrvExpression::boLE; return true; }
          if ( o == QLatin1String( ">=" ) ) { op = OrvExpression::boGE; return true; }
          if ( o == QLatin1String( "<" ) ) { op = OrvExpression::boLT; return true; }
          if ( o == QLatin1String( ">" ) ) { op = OrvExpression::boGT; return true; }
          if ( o == QLatin1String( "~" ) ) { op = OrvExpression::boRegexp; return true; }
          return false;
        }
        if ( isKeyword( "LIKE" ) ) { op = OrvExpression::boLike; return true; }
        if ( isKeyword( "ILIKE" ) ) { op = OrvExpression::boILike; return true; }
        if ( isKeyword( "NOT" ) && isKeyword( "LIKE", 1 ) ) { op = OrvExpression::boNotLike; len = 2; return true; }
        if ( isKeyword( "NOT" ) && isKeyword( "ILIKE", 1 ) ) { op = OrvExpression::boNotILike; len = 2; return true; }
        // Must be tested before plain IS. Otherwise IS NOT would match as IS, and NOT would be
        // left over as the start of the right operand.
        if ( isKeyword( "IS" ) && isKeyword( "NOT", 1 ) ) { op = OrvExpression::boIsNot; len = 2; return true; }
        if ( isKeyword( "IS" ) ) { op = OrvExpression::boIs; return true; }
        return false;
      }

      // The loop makes this level left associative: a < b < c becomes (a < b) < c. IN and NOT IN
      // are handled apart from comparisonOp() because their right side is a bracketed list, not an
      // expression.
      Parsed comparison()
      {
        Parsed l = additive();
        while ( true )
        {
          OrvExpression::BinaryOperator op;
          int len;
          bool notIn = isKeyword( "NOT" ) && isKeyword( "IN", 1 );
          if ( notIn || isKeyword( "IN" ) )
          {
            k += notIn ? 2 : 1;
            if ( cur().type != TLParen )
              fail( QStringLiteral( "unexpected %1, expecting '('" ).arg( describe( cur() ) ) );
            ++k;
            int depth = 0;
            // Names are not allowed in an IN list, so "x IN (a := 1)" fails at ':='. An empty list
            // is accepted and leaves depth at 0.
            std::unique_ptr<OrvExpression::NodeList> list( argList( depth, false ) );
            l = combine( new OrvExpression::NodeInOperator( l.node.release(), list.release(), notIn ), std::max( l.depth, depth ) + 1 );
            continue;
          }
          if ( !comparisonOp( op, len ) )
            return l;
          k += len;
          Parsed r = additive();
          l = binary( op, l, r );
        }
      }

      // Arguments up to and including the closing bracket; the opening one is consumed.
      OrvExpression::NodeList *argList( int &depth, bool allowNames )
      {
        std::unique_ptr<OrvExpression::NodeList> list( new OrvExpression::NodeList() );
        depth = 0;
        if ( cur().type == TRParen )
        {
          ++k;
          return list.release();
        }
        while ( true )
        {
          QString name;
          // Reading k + 1 stays in range because the current token is not TEnd. Names are
          // recognised before expr() runs, so even a reserved word can name an argument.
          if ( allowNames && ( cur().type == TIdent || cur().type == TQuotedName ) && t.at( k + 1 ).type == TAssign )
          {
            name = cur().text;
            k += 2;
          }
          else if ( allowNames && list->hasNamedNodes() )
            fail( QStringLiteral( "positional argument after named argument" ) );
          Parsed a = expr();
          depth = std::max( depth, a.depth );
          if ( name.isEmpty() )
            list->append( a.node.release() );
          else
            list->append( new OrvExpression::NamedNode( name, a.node.release() ) );
          if ( cur().type == TComma )
          {
            ++k;
            continue;
          }
          if ( cur().type == TRParen )
          {
            ++k;
            return list.release();
          }
          fail( QStringLiteral( "unexpected %1, expecting ',' or ')'" ).arg( describe( cur() ) ) );
        }
      }

      // Takes ownership of args at once, so that every error path below frees them. namePos is the
      // position of the name, since k is already behind the call when the errors are raised. depth
      // is that of the deepest argument.
      Parsed functionCall( const QString &name, int namePos, OrvExpression::NodeList *args, int depth )
      {
        std::unique_ptr<OrvExpression::NodeList> owned( args );
        const int index = OrvExpression::functionIndex( name );
        // A name the registry does not hold may name a function of a context
        // scope (looked up when evaluated) while such a function exists.
        if ( index < 0 )
        {
          if ( !OrvScopedExpressionFunction::isNameInUse( name ) )
            throw ParseError{ QStringLiteral( "Parser error at position %1: function is not known: %2" ).arg( namePos ).arg( name ), namePos };
          // The node keeps the name instead of an index, and no argument count is checked at this
          // point.
          return combine( new OrvExpression::NodeFunction( name, owned.release() ), depth + 1 );
        }
        OrvExpression::Function *f = OrvExpression::functionAt( index );
        QString error;
        if ( !OrvExpression::NodeFunction::validateParams( index, owned.get(), error ) )
          throw ParseError{ QStringLiteral( "Parser error at position %1: %2" ).arg( namePos ).arg( error ), namePos };
        const int given = owned ? owned->count() : 0;
        const int declared = f->params();
        // A negative params() means a variable number of arguments, for which only the minimum is
        // checked, further below. Calls with named arguments skip the count. With a minimum of 1
        // and 3 declared, four arguments give "expected 1 to 3, got 4".
        if ( declared >= 0 && !( owned && owned->hasNamedNodes() ) && ( given < f->minParams() || given > declared ) )
        {
          const QString expected = f->minParams() == declared ? QString::number( declared )
                                   : QStringLiteral( "%1 to %2" ).arg( f->minParams() ).arg( declared );
          throw ParseError{ QStringLiteral( "Parser error at position %1: function %2 was called with the wrong number of arguments (expected %3, got %4)" )
                            .arg( namePos ).arg( f->name(), expected ).arg( given ), namePos };
        }
        if ( declared < 0 && given < f->minParams() )
          throw ParseError{ QStringLiteral( "Parser error at position %1: function %2 needs at least %3 arguments" )
                            .arg( namePos ).arg( f->name() ).arg( f->minParams() ), namePos };
        return combine( new OrvExpression::NodeFunction( index, owned.release() ), depth + 1 );
      }

      Parsed primary()
      {
        // The reference stays valid after k moves on, because the token list is not changed during
        // parsing.
        const Token &tok = cur();
        switch ( tok.type )
        {
          case TInt:
          case TDouble:
            ++k;
            return combine( new OrvExpression::NodeLiteral( tok.value ), 1 );
          case TString:
            ++k;
            return combine( new OrvExpression::NodeLiteral( tok.text ), 1 );
          case TQuotedName:
            ++k;
            // A quoted name is always a column, never a call: in "abs"(1) the bracket is left over
            // and reported as unexpected.
            return combine( new OrvExpression::NodeColumnRef( tok.text ), 1 );
          case TLParen:
          {
            ++k;
            Parsed e = expr();
            if ( cur().type != TRParen )
              fail( QStringLiteral( "unexpected %1, expecting ')'" ).arg( describe( cur() ) ) );
            ++k;
            // Brackets create no node and add no tree depth; they only decide how the operands are
            // grouped.
            return e;
          }
          case TSpecial:
          {
            ++k;
            const int pos = tok.pos;
            // Checked here because functionCall() would also accept the name of a context scope
            // function, which a special column must not be.
            if ( OrvExpression::functionIndex( tok.text ) < 0 )
              throw ParseError{ QStringLiteral( "Parser error at position %1: %2 is not a known special column" ).arg( pos ).arg( tok.text ), pos };
            return functionCall( tok.text, pos, new OrvExpression::NodeList(), 0 );
          }
          case TVariable:
          {
            ++k;
            // @name is rewritten to var('name'). functionCall() takes over the raw list, and the
            // depth of 1 stands for the single literal.
            OrvExpression::NodeList *args = new OrvExpression::NodeList();
            args->append( new OrvExpression::NodeLiteral( tok.text ) );
            return functionCall( QStringLiteral( "var" ), tok.pos, args, 1 );
          }
          case TIdent:
          {
            if ( isKeyword( "NULL" ) ) { ++k; return combine( new OrvExpression::NodeLiteral( QVariant() ), 1 ); }
            if ( isKeyword( "TRUE" ) ) { ++k; return combine( new OrvExpression::NodeLiteral( true ), 1 ); }
            if ( isKeyword( "FALSE" ) ) { ++k; return combine( new OrvExpression::NodeLiteral( false ), 1 ); }
            if ( isKeyword( "CASE" ) )
              return caseExpr();
            // These words cannot start an operand. Without the check, "CASE WHEN THEN 1 END" would
            // read THEN as a column; a column with such a name has to be quoted.
            static const char *reserved[] = { "AND", "OR", "NOT", "LIKE", "ILIKE", "IS", "IN", "WHEN", "THEN", "ELSE", "END", nullptr };
            for ( int r = 0; reserved[r]; ++r )
              if ( isKeyword( reserved[r] ) )
                fail( QStringLiteral( "unexpected keyword %1" ).arg( tok.text.toUpper() ) );
            ++k;
            // Only a following bracket makes a name a call; abs alone is a column reference.
            if ( cur().type == TLParen )
            {
              ++k;
              int depth = 0;
              OrvExpression::NodeList *args = argList( depth, true );
              return functionCall( tok.text, tok.pos, args, depth );
            }
            return combine( new OrvExpression::NodeColumnRef( tok.text ), 1 );
          }
          default:
            fail( QStringLiteral( "unexpected %1" ).arg( describe( tok ) ) );
        }
      }

      // Expects the current token to be CASE. At least one WHEN must follow directly, so the form
      // "CASE x WHEN ..." is rejected. For "CASE WHEN a THEN f(b) END" the depths are 1 and 2,
      // which gives 3 for the whole node.
      Parsed caseExpr()
      {
        ++k; // CASE
        std::unique_ptr<OrvExpression::WhenThenList> conds( new OrvExpression::WhenThenList() );
        // The unique_ptr frees only the list, not the WhenThen items it points to. The guard is
        // declared after conds and so is destroyed first, deleting the items while the list still
        // exists.
        struct Guard
        {
          OrvExpression::WhenThenList *l;
          ~Guard() { if ( l ) qDeleteAll( *l ); }
        } guard{ conds.get() };
        int depth = 0;
        if ( !isKeyword( "WHEN" ) )
          fail( QStringLiteral( "unexpected %1, expecting WHEN" ).arg( describe( cur() ) ) );
        while ( isKeyword( "WHEN" ) )
        {
          ++k;
          Parsed w = expr();
          if ( !isKeyword( "THEN" ) )
            fail( QStringLiteral( "unexpected %1, expecting THEN" ).arg( describe( cur() ) ) );
          ++k;
          Parsed th = expr();
          depth = std::max( { depth, w.depth, th.depth } );
          conds->append( new OrvExpression::WhenThen( w.node.release(), th.node.release() ) );
        }
        // Stays null without an ELSE branch, and the null pointer is passed on to the condition
        // node.
        NodePtr elseNode;
        if ( isKeyword( "ELSE" ) )
        {
          ++k;
          Parsed e = expr();
          depth = std::max( depth, e.depth );
          elseNode = std::move( e.node );
        }
        if ( !isKeyword( "END" ) )
          fail( QStringLiteral( "unexpected %1, expecting END" ).arg( describe( cur() ) ) );
        ++k;
        // Disarmed only after the last syntax check, just before the condition node takes over the
        // list. An armed guard would delete items that the node now uses.
        guard.l = nullptr;
        return combine( new OrvExpression::NodeCondition( conds.release(), elseNode.release() ), depth + 1 );
      }
  };
}

// The caller owns the returned tree. On success error is empty and errorPos is -1; on a parse
// error the result is null and both are filled.
OrvExpression::Node *OrvExpressionUtils::parse( const QString &text, QString &error, int &errorPos )
{
  error.clear();
  errorPos = -1;
  try
  {
    const QList<Token> tokens = Lexer( text ).run();
    // A single token is the terminator alone, so text made up only of spaces or comments counts as
    // empty.
    if ( tokens.size() == 1 )
    {
      error = QStringLiteral( "Parser error at position 0: empty expression" );
      errorPos = 0;
      return nullptr;
    }
    // The parser refers to tokens, which therefore has to stay alive until run() has returned. The
    // finished tree no longer depends on the parser.
    Parser p( tokens );
    return p.run().release();
  }
  catch ( const ParseError &e )
  {
    error = e.message;
    errorPos = e.pos;
    return nullptr;
  }
}
