/*
 * Checks the type of the application object and turns a missing GUI application into an exception.
 */
#include "runtime/orvguiapplication.h"

#include <QGuiApplication>

#include "runtime/orvexception.h"

bool OrvGuiApplication::isRunning()
{
  // Null both without an application and with a plain QCoreApplication.
  return qobject_cast<QGuiApplication *>( QCoreApplication::instance() );
}

void OrvGuiApplication::require( const char *what )
{
  if ( !isRunning() )
    throw OrvException( QStringLiteral( "%1 needs a running QApplication: create one first" ).arg( QString::fromUtf8( what ) ) );
}
