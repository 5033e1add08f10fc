#ifndef ORVBUFFERREQUESTHANDLER_H
#define ORVBUFFERREQUESTHANDLER_H

#include <QList>
#include <QPair>

#include "server/orvrequesthandler.h"

/**
 * The server's request handler: the response is kept in memory and handed
 * back whole, as the pair of the header lines ("Name: value\r\n" each) and
 * the body.
 */
class ORVO_SERVER_EXPORT OrvBufferRequestHandler : public OrvRequestHandler
{
  public:
    void parseInput( const QString &queryString ) override;
    void setServiceException( const OrvMapServiceException &ex ) override;
    void setDefaultHeaders() override;
    void setHeader( const QString &name, const QString &value ) override;
    int removeHeader( const QString &name ) override;
    void clearHeaders() override;
    void appendBody( const QByteArray &body ) override;
    void clearBody() override;
    void setInfoFormat( const QString &format ) override;
    bool responseReady() const override;
    void sendResponse() override;
    bool exceptionRaised() const override;
    void setParameter( const QString &key, const QString &value ) override;
    int removeParameter( const QString &key ) override;
    QString parameter( const QString &key ) const override;

    /**
     * Takes \a body, the bytes of a POST as they arrived, for the request's
     * REQUEST_BODY (an XML document in the encoding it declares), in place
     * of one the query string gave.
     */
    void setRequestBody( const QByteArray &body );

    /**
     * The service whose form exception reports take when the request names
     * none (a request that only \a service has, sent without SERVICE).
     */
    void setReportService( const QString &service ) { mReportService = service; }

    //! Sets the body and its content type at once.
    void setResponse( const QByteArray &body, const QString &contentType );

    /**
     * setResponse() for a request that wrote data (a committed transaction):
     * this response is then never withheld, as it tells what was written;
     * restoreWrittenResponse() puts it back.
     */
    void setWrittenResponse( const QByteArray &body, const QString &contentType );
    bool dataWritten() const { return mDataWritten; }
    //! Answers with the response given to setWrittenResponse() again, in place of what followed it.
    void restoreWrittenResponse();

    //! The header lines and the body of the response.
    QPair<QByteArray, QByteArray> response() const;

    //! Parses a query string: names upper-cased, '+' and %XX decoded as UTF-8.
    static QMap<QString, QString> parseQuery( const QString &queryString );

  private:
    QList<QPair<QString, QString>> mHeaders;
    bool mException = false;
    bool mDataWritten = false;
    QByteArray mWrittenBody;
    QString mWrittenType;
    QString mReportService;
    QPair<QByteArray, QByteArray> mSent;
};

#endif
