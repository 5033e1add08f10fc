#ifndef ORVEXCEPTION_H
#define ORVEXCEPTION_H

#include <QByteArray>
#include <QString>
#include <exception>

#include "runtime/orvo_core_export.h"

/**
 * Base of the exceptions thrown by the core library. Holds a message that
 * callers can show to a user.
 */
class ORVO_CORE_EXPORT OrvException : public std::exception
{
  public:
    explicit OrvException( const QString &message );

    //! The message, as given to the constructor.
    QString message() const { return mMessage; }

    //! The message in UTF-8.
    const char *what() const noexcept override { return mUtf8.constData(); }

  private:
    QString mMessage;
    QByteArray mUtf8;
};

/**
 * Thrown when a coordinate transformation fails (a point outside a
 * projection's domain, a missing grid, an invalid CRS).
 */
class ORVO_CORE_EXPORT OrvCsException : public OrvException
{
  public:
    explicit OrvCsException( const QString &message );
};

#endif
