#ifndef ORVAUTHIGNOREDSSLERRORS_H
#define ORVAUTHIGNOREDSSLERRORS_H

#include <QHash>
#include <QList>
#include <QSet>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QStringList>

class OrvAuthConfigSslServer;

/**
 * The SSL errors to let pass, by "<certificate digest>:<host>:<port>": an
 * exception belongs to the certificate that the server presented.
 */
class OrvAuthIgnoredSslErrors
{
  public:
    //! Takes the errors of a stored server configuration (none drops its entry).
    bool updateFromConfig( const OrvAuthConfigSslServer &config );

    //! Adds errors under shahostport (none drops the entry); false for a key of another form.
    bool update( const QString &shahostport, const QList<QSslError> &errors );

    void remove( const QString &shahostport ) { mErrors.remove( shahostport ); }
    void clear() { mErrors.clear(); }

    //! Of errors met on hostport whose server presented peerCert, those to let pass.
    QList<QSslError> ignorable( const QString &hostport, const QSslCertificate &peerCert, const QList<QSslError> &errors ) const;

    //! One line for each entry: its key and its errors; empty when there is none.
    QStringList describe() const;

  private:
    QHash<QString, QSet<QSslError::SslError>> mErrors;
};

#endif
