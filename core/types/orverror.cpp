/*
 * Collects error messages in order and renders them as text, HTML or a one-line summary. Both
 * append() overloads add at the end of mMessageList, so message() reads from oldest to newest and
 * summary() takes the last entry. place() supplies the source location for both formats, and
 * oneLine() the "tag: message" form for text and summary.
 */
#include "types/orverror.h"

OrvErrorMessage::OrvErrorMessage( const QString &theMessage, const QString &theTag, const QString &theFile,
                                  const QString &theFunction, int theLine )
  : mMessage( theMessage )
  , mTag( theTag )
  , mFile( theFile )
  , mFunction( theFunction )
  , mLine( theLine )
{
}

OrvError::OrvError( const QString &theMessage, const QString &theTag )
{
  append( theMessage, theTag );
}

void OrvError::append( const QString &theMessage, const QString &theTag )
{
  // Messages added this way carry no file, function or line, so place() returns an empty string
  // for them.
  mMessageList.append( OrvErrorMessage( theMessage, theTag ) );
}

void OrvError::append( const OrvErrorMessage &theMessage )
{
  mMessageList.append( theMessage );
}

namespace
{
  // Builds text such as "a.cpp:12 in load", leaving out empty parts. A line number is written just
  // when there is a file and the number is above 0.
  QString place( const OrvErrorMessage &m )
  {
    QString where;
    if ( !m.file().isEmpty() )
    {
      where = m.file();
      if ( m.line() > 0 )
        where += QLatin1Char( ':' ) + QString::number( m.line() );
    }
    if ( !m.function().isEmpty() )
      where += ( where.isEmpty() ? QString() : QStringLiteral( " " ) ) + QStringLiteral( "in %1" ).arg( m.function() );
    return where;
  }

  QString oneLine( const OrvErrorMessage &m )
  {
    return m.tag().isEmpty() ? m.message() : m.tag() + QStringLiteral( ": " ) + m.message();
  }
}

QString OrvError::message( OrvErrorMessage::Format theFormat ) const
{
  QStringList lines;
  for ( const OrvErrorMessage &m : mMessageList )
  {
    const QString where = place( m );
    if ( theFormat == OrvErrorMessage::Text )
    {
      lines << oneLine( m ) + ( where.isEmpty() ? QString() : QStringLiteral( " (" ) + where + QLatin1Char( ')' ) );
    }
    else
    {
      QString item = QStringLiteral( "<li>" );
      if ( !m.tag().isEmpty() )
        item += QStringLiteral( "<b>" ) + m.tag().toHtmlEscaped() + QStringLiteral( ":</b> " );
      // Each text is escaped on its own, so the tags added around it keep working as markup.
      item += m.message().toHtmlEscaped();
      if ( !where.isEmpty() )
        item += QStringLiteral( " <i>(" ) + where.toHtmlEscaped() + QStringLiteral( ")</i>" );
      lines << item + QStringLiteral( "</li>" );
    }
  }
  if ( theFormat == OrvErrorMessage::Text )
    return lines.join( QLatin1Char( '\n' ) );
  // No messages give an empty string, not an empty list element.
  return lines.isEmpty() ? QString() : QStringLiteral( "<ul>" ) + lines.join( QString() ) + QStringLiteral( "</ul>" );
}

QString OrvError::summary() const
{
  if ( mMessageList.isEmpty() )
    return QString();
  // simplified() turns line breaks and runs of spaces into single spaces.
  return oneLine( mMessageList.last() ).simplified();
}
