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

    QString code() const { return mCode; }
    QString message() const { return mMessage; }

  private:
    QString mCode;
    QString mMessage;
};

#endif
