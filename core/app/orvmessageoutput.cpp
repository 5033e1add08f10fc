/*
 * Creates message outputs through a replaceable factory and provides the default one, which prints
 * to the standard error stream. The static showMessage() makes an output, sets title and text,
 * shows it blocking and disposes of it. A console output just collects text until its own
 * showMessage() prints it.
 */
#include "app/orvmessageoutput.h"

#include <QTextDocumentFragment>

#include <cstdio>

namespace
{
  OrvMessageOutput *consoleCreator()
  {
    return new OrvMessageOutputConsole();
  }
  OrvMessageOutput::Factory sCreator = consoleCreator;
}

void OrvMessageOutput::showMessage( const QString &title, const QString &message, MessageType msgType )
{
  OrvMessageOutput *output = createMessageOutput();
  output->setTitle( title );
  output->setMessage( message, msgType );
  output->showMessage( true );
  // The interface itself is not a QObject. An output that is one is deleted from the event loop,
  // so events still pending for it can be handled.
  if ( QObject *obj = dynamic_cast<QObject *>( output ) )
    obj->deleteLater();
  else
    delete output;
}

OrvMessageOutput *OrvMessageOutput::createMessageOutput()
{
  return sCreator();
}

void OrvMessageOutput::setMessageOutputCreator( Factory creator )
{
  // A null creator brings back the console, so sCreator can be called without a test.
  sCreator = creator ? creator : consoleCreator;
}

OrvMessageOutputConsole::OrvMessageOutputConsole() = default;

void OrvMessageOutputConsole::setMessage( const QString &message, MessageType msgType )
{
  mMessage = message;
  mMsgType = msgType;
}

void OrvMessageOutputConsole::appendMessage( const QString &message )
{
  mMessage += message;
}

void OrvMessageOutputConsole::setTitle( const QString &title )
{
  mTitle = title;
}

void OrvMessageOutputConsole::showMessage( bool blocking )
{
  const QString text = mMsgType == MessageHtml ? QTextDocumentFragment::fromHtml( mMessage ).toPlainText() : mMessage;
  QString out;
  if ( !mTitle.isEmpty() )
    out += mTitle + QStringLiteral( ":\n" );
  out += text;
  if ( !out.endsWith( '\n' ) )
    out += '\n';
  fputs( out.toLocal8Bit().constData(), stderr );
  fflush( stderr );
  // This is the signal declared by this class, which hides the one of QObject; the object is still
  // alive here.
  emit destroyed();
}
