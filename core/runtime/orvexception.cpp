/*
 * Builds the exceptions, converting the message to UTF-8 up front so that what() can return a
 * pointer into the object.
 */
#include "runtime/orvexception.h"

OrvException::OrvException( const QString &message )
  : mMessage( message )
  , mUtf8( message.toUtf8() )
{
}

OrvCsException::OrvCsException( const QString &message )
  : OrvException( message )
{
}
