#ifndef ORVREQUESTHANDLER_H
#define ORVREQUESTHANDLER_H

#include <QByteArray>
#include <QMap>
#include <QString>

#include "server/orvo_server_export.h"

class OrvMapServiceException;

/**
 * The request being served and the response being built: the request's
 * parameters (names upper-cased, so look-ups ignore case), the response's
 * headers and body, the output format, and the service exception to report
 * instead of the body. Server filters reach it through
 * OrvServerInterface::requestHandler().
 */
class ORVO_SERVER_EXPORT OrvRequestHandler
{
  public:
    virtual ~OrvRequestHandler() = default;

    //! Reads the request's parameters from its query string.
    virtual void parseInput( const QString &queryString ) = 0;

    //! Replaces the response by a service exception report of \a ex.
    virtual void setServiceException( const OrvMapServiceException &ex ) = 0;
    virtual void setDefaultHeaders() {}
    virtual void setHeader( const QString &name, const QString &value ) = 0;
    //! Removes the header \a name; the number of headers removed.
    virtual int removeHeader( const QString &name ) = 0;
    virtual void clearHeaders() = 0;
    virtual void appendBody( const QByteArray &body ) = 0;
    virtual void clearBody() = 0;
    virtual QByteArray body() { return mBody; }
    virtual void setInfoFormat( const QString &format ) = 0;
    //! True once the response has a body or an exception.
    virtual bool responseReady() const = 0;
    //! Marks the headers and body as sent: later changes are not seen by the client.
    virtual void sendResponse() = 0;
    virtual bool exceptionRaised() const = 0;
    virtual void setParameter( const QString &key, const QString &value ) = 0;
    //! Removes the parameter \a key; the number of parameters removed.
    virtual int removeParameter( const QString &key ) = 0;
    virtual QString parameter( const QString &key ) const = 0;

    QString format() const { return mFormat; }
    bool headersSent() const { return mHeadersSent; }
    QString infoFormat() const { return mInfoFormat; }
    QMap<QString, QString> parameterMap() const { return mParameters; }

  protected:
    QByteArray mBody;
    QString mFormat;
    bool mHeadersSent = false;
    QString mInfoFormat;
    QMap<QString, QString> mParameters;
};

#endif
