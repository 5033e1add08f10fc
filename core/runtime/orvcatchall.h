#ifndef ORVCATCHALL_H
#define ORVCATCHALL_H

#include <QString>
#include <exception>

/**
 * Runs \a work; when it throws, returns false with the exception's message
 * in \a error (when given) instead. For the edges no exception may cross:
 * the entry points of threads, and loops that leave out the item that
 * failed and go on with the others.
 */
template <typename Work>
bool orvCatchAll( Work &&work, QString *error = nullptr ) noexcept
{
  try
  {
    work();
    return true;
  }
  catch ( const std::exception &e )
  {
    if ( error )
      *error = QString::fromUtf8( e.what() );
  }
  catch ( ... )
  {
    if ( error )
      *error = QStringLiteral( "an unknown error" );
  }
  return false;
}

#endif
