#ifndef ORVMAPSERVICEEXCEPTION_H
#define ORVMAPSERVICEEXCEPTION_H

#include <QString>

#include "server/orvo_server_export.h"

/**
 * A service exception of an OGC request: a code (as the OGC standards name
 * them: "InvalidParameterValue", "LayerNotDefined", "MissingParameterValue"...)
 * and a message. The services throw it; the server answers with a service
 * exception report that carries both.
 */
class ORVO_SERVER_EXPORT OrvMapServiceException
{
  public:
    OrvMapServiceException( const QString &code, const QString &message )
      : mCode( code ), mMessage( message ) {}

    //! An "InvalidParameterValue" exception: a parameter was given a value the service cannot use.
    static OrvMapServiceException invalidParameter( const QString &message )
    {
      return OrvMapServiceException( QStringLiteral( "InvalidParameterValue" ), message );
    }

    /**
     * A "MissingParameterValue" exception for the parameter \a parameter,
     * which reports that name (in lower case) as its locator.
     */
    static OrvMapServiceException missingParameter( const QString &parameter )
    {
      OrvMapServiceException e( QStringLiteral( "MissingParameterValue" ), QStringLiteral( "The %1 parameter is missing" ).arg( parameter.toUpper() ) );
      e.mLocator = parameter.toLower();
      return e;
    }

    QString code() const { return mCode; }
    QString message() const { return mMessage; }
    //! What in the request the exception is about (a parameter's name), for reports that say so; empty when nothing is named.
    QString locator() const { return mLocator; }

  private:
    QString mCode;
    QString mMessage;
    QString mLocator;
};

#endif
