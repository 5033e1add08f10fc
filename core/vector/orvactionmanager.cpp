/*
 * Keeps a layer's list of actions, stores it as XML, and turns an action's text and a feature into
 * something to run. The text is first cut into literal pieces and the values of its [% %] parts.
 * preparedAction() then builds Python code, a URL or a program with its arguments from them,
 * depending on the type. Pieces stay separate until that step, so that quotes are read from the
 * literal text and each value is written to suit its place. The doAction() overloads prepare the
 * expression context and end in runAction(), which treats an empty prepared list as a failure.
 */
#include "vector/orvactionmanager.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDomElement>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "expressions/orvexpression.h"
#include "expressions/orvexpressioncontext.h"
#include "runtime/orvguiapplication.h"
#include "app/orvmessagelog.h"
#include "app/orvpythonrunner.h"
#include "vector/orvvectorlayer.h"

namespace
{
  // A piece of an action text: literal text, or the value of one [% %] part.
  struct Piece
  {
    // Tells the later steps whether to read the text for quotes (literal) or to treat it as data
    // (value).
    bool isValue;
    QString text;   // literal text, or the value as text
    QVariant value; // the value
  };

  QString valueText( const QVariant &v )
  {
    // A null gives empty text here; pythonLiteral() looks at the variant itself and writes None
    // instead.
    return v.isNull() ? QString() : v.toString();
  }

  // Splits \a action at its [% %] parts and evaluates them. A part that does
  // not parse or evaluate stays as literal text, as written.
  QList<Piece> expandPieces( const QString &action, const OrvExpressionContext &context, const QMap<QString, QVariant> *substitutionMap )
  {
    // "echo [% name %]!" becomes the literal "echo ", the value of name, and the literal "!".
    QList<Piece> pieces;
    int index = 0;
    auto literal = [&pieces]( const QString &text ) {
      if ( text.isEmpty() )
        return;
      // Neighboring literals are merged, so a part that could not be evaluated becomes one piece
      // with the text around it.
      if ( !pieces.isEmpty() && !pieces.last().isValue )
        pieces.last().text += text;
      else
        pieces.append( Piece{ false, text, QVariant() } );
    };
    while ( index < action.size() )
    {
      const int start = action.indexOf( QLatin1String( "[%" ), index );
      if ( start < 0 )
        break;
      // The search starts behind the opening mark, so that in "[%]" the same percent sign does not
      // serve as both opening and closing mark. Without a closing mark the rest of the text stays
      // literal.
      const int end = action.indexOf( QLatin1String( "%]" ), start + 2 );
      if ( end < 0 )
        break;
      literal( action.mid( index, start - index ) );
      const QString key = action.mid( start + 2, end - start - 2 ).trimmed();
      index = end + 2;
      // The map goes before the expression engine, so a key such as $currfield gets its value
      // without being parsed.
      if ( substitutionMap && substitutionMap->contains( key ) )
      {
        const QVariant v = substitutionMap->value( key );
        pieces.append( Piece{ true, valueText( v ), v } );
        continue;
      }
      OrvExpression exp( key );
      QVariant v;
      if ( !exp.hasParserError() )
      {
        v = exp.evaluate( &context );
        if ( !exp.hasEvalError() )
        {
          pieces.append( Piece{ true, valueText( v ), v } );
          continue;
        }
      }
      literal( action.mid( start, end + 2 - start ) );
    }
    // The text after the last part, or all of it when there was none; empty text is dropped by
    // literal().
    literal( action.mid( index ) );
    return pieces;
  }

  // One argument of a command: its literal parts and values, in order.
  typedef QList<Piece> Argument;

  // Splits a command into arguments as a POSIX shell splits words (blanks
  // separate, quotes and backslashes group), reading only the literal text:
  // values join the argument they stand in, whatever they hold. False when
  // a quote is left open.
  bool splitArguments( const QList<Piece> &pieces, QList<Argument> &args )
  {
    enum State { Plain, Single, Double };
    State state = Plain;
    // Tells an empty argument from no argument: a pair of quotes with nothing in it sets this
    // while current stays empty. With f = "my map", cp '' [% f %].bak gives three arguments: cp,
    // an empty one, and "my map.bak".
    bool inArg = false;
    Argument current;
    // Starts a new piece after a value instead of extending it, so shellScript() can still tell
    // the value from the text.
    auto add = [&current]( const QString &text ) {
      if ( !current.isEmpty() && !current.last().isValue )
        current.last().text += text;
      else
        current.append( Piece{ false, text, QVariant() } );
    };
    for ( const Piece &piece : pieces )
    {
      if ( piece.isValue )
      {
        // Added whole in any quote state, so blanks and quotes in the value split nothing. An
        // empty value still makes an argument.
        current.append( piece );
        inArg = true;
        continue;
      }
      const QString &t = piece.text;
      for ( int i = 0; i < t.size(); ++i )
      {
        const QChar c = t.at( i );
        switch ( state )
        {
          case Plain:
            if ( c == QLatin1Char( ' ' ) || c == QLatin1Char( '\t' ) || c == QLatin1Char( '\n' ) )
            {
              // Several blanks in a row end one argument only, because inArg is false after the
              // first.
              if ( inArg )
                args.append( current );
              current.clear();
              inArg = false;
            }
            else if ( c == QLatin1Char( '\'' ) )
            {
              state = Single;
              inArg = true;
            }
            else if ( c == QLatin1Char( '"' ) )
            {
              state = Double;
              inArg = true;
            }
            else if ( c == QLatin1Char( '\\' ) && i + 1 < t.size() )
            {
              // Outside quotes the backslash is dropped and the next character kept as it is, so
              // C:\tools loses its backslash unless it is quoted.
              add( QString( t.at( ++i ) ) );
              inArg = true;
            }
            else
            {
              add( QString( c ) );
              inArg = true;
            }
            break;
          case Single:
            if ( c == QLatin1Char( '\'' ) )
              state = Plain;
            else
              add( QString( c ) );
            break;
          case Double:
            if ( c == QLatin1Char( '"' ) )
              state = Plain;
            else if ( c == QLatin1Char( '\\' ) && i + 1 < t.size()
                      && ( t.at( i + 1 ) == QLatin1Char( '"' ) || t.at( i + 1 ) == QLatin1Char( '\\' ) ) )
              add( QString( t.at( ++i ) ) );
            else
              add( QString( c ) );
            break;
        }
      }
    }
    // Arguments finished before the open quote are already in args, so the caller must not use
    // args after a false.
    if ( state != Plain )
      return false;
    // The last argument has no blank behind it to end it.
    if ( inArg )
      args.append( current );
    return true;
  }

  // Gives up the border between text and values, which suits an argument handed directly to a
  // program but not a script that a shell will parse.
  QString joinArgument( const Argument &arg )
  {
    QString s;
    for ( const Piece &p : arg )
      s += p.text;
    return s;
  }

  // The script of a shell's -c with each value turned into a reference to a
  // positional parameter (numbered from \a firstParam), quoted for where it
  // stands, so the shell never reads a value as script. The values go to
  // \a params.
  QString shellScript( const Argument &script, int firstParam, QStringList &params )
  {
    enum State { Plain, Single, Double };
    State state = Plain;
    QString out;
    for ( const Piece &p : script )
    {
      if ( p.isValue )
      {
        // The number grows with each value stored. The braces keep ${10} from being read as $1
        // followed by 0, and separate the number from digits that follow in the script.
        const QString ref = QStringLiteral( "${%1}" ).arg( firstParam + params.size() );
        params.append( p.text );
        // Outside quotes the reference gets its own double quotes; otherwise the shell would split
        // the value at blanks and expand wildcards in it.
        if ( state == Plain )
          out += QLatin1Char( '"' ) + ref + QLatin1Char( '"' );
        else if ( state == Double )
          out += ref;
        else
          out += QLatin1String( "'\"" ) + ref + QLatin1String( "\"'" );
        continue;
      }
      const QString &t = p.text;
      for ( int i = 0; i < t.size(); ++i )
      {
        const QChar c = t.at( i );
        // The script's own text is copied unchanged; the state only records which quotes the next
        // value will stand in.
        out += c;
        if ( state == Plain )
        {
          if ( c == QLatin1Char( '\'' ) )
            state = Single;
          else if ( c == QLatin1Char( '"' ) )
            state = Double;
          else if ( c == QLatin1Char( '\\' ) && i + 1 < t.size() )
            out += t.at( ++i );
        }
        else if ( state == Single )
        {
          if ( c == QLatin1Char( '\'' ) )
            state = Plain;
        }
        else
        {
          if ( c == QLatin1Char( '"' ) )
            state = Plain;
          else if ( c == QLatin1Char( '\\' ) && i + 1 < t.size() )
            out += t.at( ++i );
        }
      }
    }
    return out;
  }

  bool isShell( const QString &program )
  {
    static const QStringList shells = { QStringLiteral( "sh" ), QStringLiteral( "bash" ), QStringLiteral( "dash" ),
                                        QStringLiteral( "zsh" ), QStringLiteral( "ksh" ), QStringLiteral( "mksh" ),
                                        QStringLiteral( "ash" ), QStringLiteral( "busybox" ) };
    // Only the file name counts, so /bin/bash is recognized like bash.
    return shells.contains( QFileInfo( program ).fileName() );
  }

  // Gives the program followed by its arguments, or an empty list for an open quote or a text
  // without words. With a shell's -c, values move out of the script: sh -c 'echo [% name %]' gives
  // sh, -c, echo "${1}", orvo-action and the value of name.
  QStringList commandArguments( const QList<Piece> &pieces )
  {
    QList<Argument> args;
    if ( !splitArguments( pieces, args ) || args.isEmpty() )
      return QStringList();
    QStringList out;
    int scriptIndex = -1;
    if ( isShell( joinArgument( args.at( 0 ) ) ) )
    {
      // Options up to the script: the word after the option word holding 'c'.
      for ( int i = 1; i < args.size(); ++i )
      {
        const QString word = joinArgument( args.at( i ) );
        if ( !word.startsWith( QLatin1Char( '-' ) ) && !word.startsWith( QLatin1Char( '+' ) ) )
          break;
        // Short options may be combined, so "-lc" counts; long ones such as "--norc" are passed
        // over although they contain a c.
        if ( !word.startsWith( QLatin1String( "--" ) ) && word.contains( QLatin1Char( 'c' ) ) )
        {
          scriptIndex = i + 1 < args.size() ? i + 1 : -1;
          break;
        }
      }
    }
    for ( int i = 0; i < args.size(); ++i )
    {
      if ( i != scriptIndex )
        out << joinArgument( args.at( i ) );
      else
        out << QString();
    }
    if ( scriptIndex >= 0 )
    {
      // Words after the script are $0, $1...; the values follow them.
      int after = args.size() - scriptIndex - 1;
      if ( after == 0 )
      {
        // The first word after the script becomes $0, so without this filler the first value would
        // land there and ${1} would miss it.
        out << QStringLiteral( "orvo-action" );
        after = 1;
      }
      QStringList params;
      // With n words after the script, $0 included, the first free parameter is $n. The values
      // must therefore be appended last, in the order shellScript() stored them.
      out[scriptIndex] = shellScript( args.at( scriptIndex ), after, params );
      out << params;
    }
    return out;
  }

  QString pythonLiteral( const QVariant &v );

  // Escapes text for the inside of a Python string literal delimited by quote: with a single
  // quote, O'Brien becomes O\'Brien. Each occurrence of the quote is escaped, so one character is
  // enough for triple-quoted strings too.
  QString escapeForPython( const QString &s, QChar quote, bool fString )
  {
    QString out;
    for ( const QChar c : s )
    {
      const ushort u = c.unicode();
      if ( c == QLatin1Char( '\\' ) )
        out += QLatin1String( "\\\\" );
      else if ( c == quote )
        out += QLatin1Char( '\\' ) + QString( c );
      else if ( u == '\n' )
        out += QLatin1String( "\\n" );
      else if ( u == '\r' )
        out += QLatin1String( "\\r" );
      else if ( u == '\t' )
        out += QLatin1String( "\\t" );
      else if ( u < 0x20 || u == 0x7f || u == 0x2028 || u == 0x2029 || u == 0x85 )
        out += QStringLiteral( "\\u%1" ).arg( u, 4, 16, QLatin1Char( '0' ) );
      else if ( fString && ( c == QLatin1Char( '{' ) || c == QLatin1Char( '}' ) ) )
        out += QString( c ) + QString( c );
      else
        out += c;
    }
    return out;
  }

  QString pythonLiteral( const QVariant &v )
  {
    // Null comes first: a null integer would otherwise be written as 0 and a null string as ''.
    if ( v.isNull() || !v.isValid() )
      return QStringLiteral( "None" );
    switch ( v.type() )
    {
      case QVariant::Bool:
        return v.toBool() ? QStringLiteral( "True" ) : QStringLiteral( "False" );
      case QVariant::Int:
      case QVariant::UInt:
      case QVariant::LongLong:
      case QVariant::ULongLong:
        return v.toString();
      case QVariant::Double:
      {
        const double d = v.toDouble();
        if ( std::isnan( d ) )
          return QStringLiteral( "float('nan')" );
        if ( std::isinf( d ) )
          return d > 0 ? QStringLiteral( "float('inf')" ) : QStringLiteral( "float('-inf')" );
        // 17 significant digits bring back the same double. The float() call keeps the type, since
        // 2.0 is formatted as "2", which alone would be an integer in Python.
        return QStringLiteral( "float('%1')" ).arg( QString::number( d, 'g', 17 ) );
      }
      default:
        // Types without a case above, dates for example, become string literals of their text.
        return QLatin1Char( '\'' ) + escapeForPython( v.toString(), QLatin1Char( '\'' ), false ) + QLatin1Char( '\'' );
    }
  }

  // Python code with each value written as a literal, or escaped for the
  // string literal it stands in. False when a value cannot be written
  // safely (a quote or backslash in a raw string).
  bool pythonCode( const QList<Piece> &pieces, QString &code )
  {
    // The state follows the literal text only; a value is written for the current state and does
    // not change it. With name = O'Brien, print('[% name %]') becomes print('O\'Brien'), while
    // print([% name %]), with the part standing in code, also brings its own quotes.
    enum State { Code, String, Comment };
    State state = Code;
    QString quote;     // the closing quote of the current string: ', ", ''' or """
    bool raw = false;
    bool fString = false;
    code.clear();
    for ( const Piece &p : pieces )
    {
      if ( p.isValue )
      {
        if ( state == Code )
          code += pythonLiteral( p.value );
        else if ( state == Comment )
          code += QString( p.text ).replace( QLatin1Char( '\n' ), QLatin1Char( ' ' ) ).replace( QLatin1Char( '\r' ), QLatin1Char( ' ' ) );
        else if ( raw )
        {
          const QString &t = p.text;
          // A raw string has no escapes to write these characters with, so the whole action is
          // given up. Line breaks matter only for one-character quotes, since triple-quoted
          // strings may span lines.
          if ( t.contains( quote.at( 0 ) ) || t.contains( QLatin1Char( '\\' ) ) || ( quote.size() == 1 && ( t.contains( QLatin1Char( '\n' ) ) || t.contains( QLatin1Char( '\r' ) ) ) ) )
            return false;
          code += fString ? QString( t ).replace( QLatin1Char( '{' ), QLatin1String( "{{" ) ).replace( QLatin1Char( '}' ), QLatin1String( "}}" ) ) : t;
        }
        else
          code += escapeForPython( p.text, quote.at( 0 ), fString );
        continue;
      }
      const QString &t = p.text;
      for ( int i = 0; i < t.size(); ++i )
      {
        const QChar c = t.at( i );
        if ( state == Comment )
        {
          code += c;
          if ( c == QLatin1Char( '\n' ) )
            state = Code;
        }
        else if ( state == Code )
        {
          if ( c == QLatin1Char( '#' ) )
          {
            state = Comment;
            code += c;
          }
          else if ( c == QLatin1Char( '\'' ) || c == QLatin1Char( '"' ) )
          {
            // The string's prefix letters are the word just before the quote.
            int j = code.size();
            // Looks back in code rather than in t, because the prefix has already been copied
            // there.
            while ( j > 0 && code.at( j - 1 ).isLetter() )
              --j;
            const QString prefix = code.mid( j ).toLower();
            // Longer words or other letters are not a prefix, and the string is then treated as an
            // ordinary one.
            const bool isPrefix = prefix.size() <= 2 && !prefix.contains( QRegularExpression( QStringLiteral( "[^rbfu]" ) ) );
            raw = isPrefix && prefix.contains( QLatin1Char( 'r' ) );
            fString = isPrefix && prefix.contains( QLatin1Char( 'f' ) );
            // Tested before the single quote, as a triple quote would otherwise be read as an
            // empty string followed by a new one. A real empty string opens at its first quote and
            // closes at its second.
            if ( t.mid( i, 3 ) == QString( 3, c ) )
            {
              quote = QString( 3, c );
              code += quote;
              i += 2;
            }
            else
            {
              quote = QString( c );
              code += c;
            }
            state = String;
          }
          else
            code += c;
        }
        else
        {
          if ( c == QLatin1Char( '\\' ) && !raw && i + 1 < t.size() )
          {
            code += c;
            // Copying the escaped character here keeps an escaped quote from being taken for the
            // end of the string.
            code += t.at( ++i );
          }
          else if ( c == QLatin1Char( '\\' ) && raw && i + 1 < t.size() )
          {
            // A raw string still cannot end at an escaped quote.
            code += c;
            code += t.at( ++i );
          }
          else if ( t.mid( i, quote.size() ) == quote )
          {
            code += quote;
            // The loop adds the remaining one.
            i += quote.size() - 1;
            state = Code;
          }
          else
            code += c;
        }
      }
    }
    return true;
  }

  // Only values are percent-encoded: "a&b c" becomes "a%26b%20c" and stays within one query
  // parameter. Slashes and colons are encoded too, so the literal text has to supply the URL's
  // structure.
  QString urlText( const QList<Piece> &pieces )
  {
    QString s;
    for ( const Piece &p : pieces )
      s += p.isValue ? QString::fromLatin1( QUrl::toPercentEncoding( p.text ) ) : p.text;
    return s;
  }

  // Joins the pieces without any quoting, for text that is shown or used as it is.
  QString plainText( const QList<Piece> &pieces )
  {
    QString s;
    for ( const Piece &p : pieces )
      s += p.text;
    return s;
  }
}

void OrvActionManager::addAction( OrvAction::ActionType type, const QString &name, const QString &action, bool capture )
{
  addAction( OrvAction( type, name, action, capture ) );
}

void OrvActionManager::addAction( OrvAction::ActionType type, const QString &name, const QString &action, const QString &icon, bool capture )
{
  addAction( OrvAction( type, name, action, icon, capture ) );
}

void OrvActionManager::addAction( const OrvAction &action )
{
  mActions.append( action );
}

// An index out of range is ignored. Actions behind the removed one move down by one, so indexes
// held elsewhere change meaning.
void OrvActionManager::removeAction( int index )
{
  if ( index >= 0 && index < mActions.size() )
    mActions.removeAt( index );
}

void OrvActionManager::clearActions()
{
  mActions.clear();
}

// An empty list means failure. Python and URL actions give one entry; the command types give the
// program and then its arguments.
QStringList OrvActionManager::preparedAction( const OrvAction &action, const OrvExpressionContext &context,
    const QMap<QString, QVariant> *substitutionMap )
{
  const QList<Piece> pieces = expandPieces( action.action(), context, substitutionMap );
  switch ( action.type() )
  {
    case OrvAction::GenericPython:
    {
      QString code;
      if ( !pythonCode( pieces, code ) )
        return QStringList();
      return QStringList() << code;
    }
    case OrvAction::OpenUrl:
      return QStringList() << urlText( pieces );
    default:
      return commandArguments( pieces );
  }
}

void OrvActionManager::runAction( const OrvAction &action, const OrvExpressionContext &context, const QMap<QString, QVariant> *substitutionMap )
{
  // Checked before the text is expanded, so no expression is evaluated for an action of another
  // system. Nothing is logged in this case.
  if ( !action.runable() )
    return;
  const QStringList prepared = preparedAction( action, context, substitutionMap );
  const QString tag = QStringLiteral( "Actions" );
  if ( prepared.isEmpty() )
  {
    OrvMessageLog::logMessage( QObject::tr( "The action \"%1\" was not run: its text does not make a command, or a value cannot be put into it safely" ).arg( action.name() ), tag );
    return;
  }
  if ( action.type() == OrvAction::GenericPython )
  {
    OrvPythonRunner::run( prepared.at( 0 ) );
    return;
  }
  if ( action.type() == OrvAction::OpenUrl )
  {
    if ( !OrvGuiApplication::isRunning() )
    {
      OrvMessageLog::logMessage( QObject::tr( "The action \"%1\" was not run: opening a URL needs a GUI application" ).arg( action.name() ), tag );
      return;
    }
    QDesktopServices::openUrl( QUrl( prepared.at( 0 ) ) );
    return;
  }
  const QString program = prepared.at( 0 );
  const QStringList arguments = prepared.mid( 1 );
  if ( !action.capture() )
  {
    // The command runs on independently, and only a failure to start is reported.
    if ( !QProcess::startDetached( program, arguments ) )
      OrvMessageLog::logMessage( QObject::tr( "The action \"%1\" could not start %2" ).arg( action.name(), program ), tag );
    return;
  }
  // Captured output goes to the message log once the command has finished.
  QProcess process;
  // Error output is merged with normal output, so both reach the log in one text.
  process.setProcessChannelMode( QProcess::MergedChannels );
  process.start( program, arguments );
  if ( !process.waitForStarted() )
  {
    OrvMessageLog::logMessage( QObject::tr( "The action \"%1\" could not start %2" ).arg( action.name(), program ), tag );
    return;
  }
  // A command that reads its input sees the end of it at once instead of waiting for input that
  // will not come.
  process.closeWriteChannel();
  // There is no time limit: the calling thread waits here until the command ends.
  process.waitForFinished( -1 );
  const QString output = QString::fromLocal8Bit( process.readAll() );
  OrvMessageLog::logMessage( output, tag, OrvMessageLog::INFO );
}

void OrvActionManager::doAction( int index, const OrvFeature &feat, const OrvExpressionContext &context,
                                 const QMap<QString, QVariant> *substitutionMap )
{
  if ( index < 0 || index >= mActions.size() )
    return;
  // Works on a copy, so the caller's context keeps its own feature and fields.
  OrvExpressionContext actionContext( context );
  // A valid feature already in the context takes precedence over feat.
  if ( !actionContext.currentFeature() || !actionContext.feature().isValid() )
    actionContext.setFeature( feat );
  if ( mLayer && actionContext.fields().isEmpty() )
    actionContext.setFields( mLayer->fields() );
  runAction( mActions.at( index ), actionContext, substitutionMap );
}

void OrvActionManager::doAction( int index, const OrvFeature &feat, int defaultValueIndex, const OrvExpressionContextScope &scope )
{
  QMap<QString, QVariant> substitutionMap;
  // Lets [% $currfield %] stand for the chosen attribute. With an index out of range the key is
  // missing, and the part goes to the expression engine like others.
  if ( defaultValueIndex >= 0 && defaultValueIndex < feat.attributes().size() )
    substitutionMap.insert( QStringLiteral( "$currfield" ), feat.attribute( defaultValueIndex ) );
  OrvExpressionContext context = OrvExpressionContextUtils::createFeatureBasedContext( feat, mLayer ? mLayer->fields() : *feat.fields() );
  context << new OrvExpressionContextScope( scope );
  doAction( index, feat, context, &substitutionMap );
}

void OrvActionManager::doAction( int index, const OrvFeature &feat, const QMap<QString, QVariant> *substitutionMap )
{
  OrvExpressionContext context = OrvExpressionContextUtils::createFeatureBasedContext( feat, mLayer ? mLayer->fields() : *feat.fields() );
  doAction( index, feat, context, substitutionMap );
}

QString OrvActionManager::expandAction( QString action, const OrvAttributeMap &attributes, uint clickedOnValue )
{
  // %% is the clicked value; %name the value of the field called name,
  // longer names first so %name2 is not read as %name followed by 2.
  if ( attributes.isEmpty() || !mLayer )
    return action;
  const OrvFields fields = mLayer->fields();
  QList<QPair<QString, QString>> names;
  for ( auto it = attributes.constBegin(); it != attributes.constEnd(); ++it )
  {
    // Attributes whose index is not among the layer's fields have no name to match and are left
    // out.
    if ( fields.exists( it.key() ) )
      names.append( qMakePair( fields.at( it.key() ).name(), valueText( it.value() ) ) );
  }
  std::sort( names.begin(), names.end(), []( const QPair<QString, QString> &a, const QPair<QString, QString> &b ) {
    return a.first.size() > b.first.size();
  } );
  // The result is built separately and not scanned again, so a percent sign in an inserted value
  // is not expanded.
  QString out;
  for ( int i = 0; i < action.size(); ++i )
  {
    if ( action.at( i ) != QLatin1Char( '%' ) )
    {
      out += action.at( i );
      continue;
    }
    // Two percent signs are tested before field names. If the clicked index has no attribute,
    // empty text goes in.
    if ( i + 1 < action.size() && action.at( i + 1 ) == QLatin1Char( '%' ) )
    {
      out += valueText( attributes.value( static_cast<int>( clickedOnValue ) ) );
      ++i;
      continue;
    }
    bool matched = false;
    for ( const auto &n : names )
    {
      if ( !n.first.isEmpty() && action.midRef( i + 1, n.first.size() ) == n.first )
      {
        out += n.second;
        // Moves to the last character of the name; the loop's increment then steps past it. With
        // name = Oslo, "%name!" gives "Oslo!".
        i += n.first.size();
        matched = true;
        break;
      }
    }
    // A percent sign with no known name behind it stays as written.
    if ( !matched )
      out += action.at( i );
  }
  return out;
}

QString OrvActionManager::expandAction( const QString &action, OrvFeature &feat, const QMap<QString, QVariant> *substitutionMap )
{
  const OrvExpressionContext context = OrvExpressionContextUtils::createFeatureBasedContext( feat, mLayer ? mLayer->fields() : *feat.fields() );
  return plainText( expandPieces( action, context, substitutionMap ) );
}

bool OrvActionManager::writeXML( QDomNode &layer_node, QDomDocument &doc ) const
{
  QDomElement actions = doc.createElement( QStringLiteral( "attributeactions" ) );
  actions.setAttribute( QStringLiteral( "default" ), mDefaultAction );
  for ( const OrvAction &action : mActions )
  {
    QDomElement e = doc.createElement( QStringLiteral( "actionsetting" ) );
    // Stored as the enum's number, so reordering OrvAction::ActionType would change the meaning of
    // saved layers.
    e.setAttribute( QStringLiteral( "type" ), action.type() );
    e.setAttribute( QStringLiteral( "name" ), action.name() );
    e.setAttribute( QStringLiteral( "shortTitle" ), action.shortTitle() );
    e.setAttribute( QStringLiteral( "icon" ), action.iconPath() );
    e.setAttribute( QStringLiteral( "action" ), action.action() );
    e.setAttribute( QStringLiteral( "capture" ), action.capture() ? 1 : 0 );
    e.setAttribute( QStringLiteral( "showInAttributeTable" ), action.showInAttributeTable() ? 1 : 0 );
    actions.appendChild( e );
  }
  layer_node.appendChild( actions );
  return true;
}

bool OrvActionManager::readXML( const QDomNode &layer_node )
{
  const QDomElement actions = layer_node.firstChildElement( QStringLiteral( "attributeactions" ) );
  // Without the element the present list and default stay as they were.
  if ( actions.isNull() )
    return false;
  mActions.clear();
  bool ok = false;
  const int def = actions.attribute( QStringLiteral( "default" ) ).toInt( &ok );
  // A missing or non-numeric default becomes -1.
  mDefaultAction = ok ? def : -1;
  for ( QDomElement e = actions.firstChildElement( QStringLiteral( "actionsetting" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "actionsetting" ) ) )
  {
    const int type = e.attribute( QStringLiteral( "type" ) ).toInt( &ok );
    // Entries with an unknown type are skipped. The range test relies on Generic being the first
    // enumerator and OpenUrl the last.
    if ( !ok || type < OrvAction::Generic || type > OrvAction::OpenUrl )
      continue;
    // An absent capture attribute reads as 0 and so as false, while an absent showInAttributeTable
    // falls back to "1", the same default as in OrvAction.
    mActions.append( OrvAction( static_cast<OrvAction::ActionType>( type ), e.attribute( QStringLiteral( "name" ) ),
                                e.attribute( QStringLiteral( "action" ) ), e.attribute( QStringLiteral( "icon" ) ),
                                e.attribute( QStringLiteral( "capture" ) ).toInt() != 0,
                                e.attribute( QStringLiteral( "showInAttributeTable" ), QStringLiteral( "1" ) ).toInt() != 0,
                                e.attribute( QStringLiteral( "shortTitle" ) ) ) );
  }
  return true;
}
