#ifndef ORVOWSCONNECTION_H
#define ORVOWSCONNECTION_H

#include <QObject>
#include <QStringList>

#include "providers/orvdatasourceuri.h"
#include "runtime/orvo_core_export.h"

/**
 * A stored connection to an OGC web service. Connections are kept in the
 * user's settings under "orvo/connections-<service>/<name>/": url,
 * ignoreGetMapURI, ignoreGetFeatureInfoURI, ignoreAxisOrientation,
 * invertAxisOrientation, smoothPixmapTransform, dpiMode and referer, and
 * the user name and password under "orvo/<SERVICE>/<name>/". The selected
 * connection is "orvo/connections-<service>/selected".
 */
class ORVO_CORE_EXPORT OrvOWSConnection : public QObject
{
    Q_OBJECT

  public:
    //! Reads the connection \a connName of the service \a service ("WMS", "WFS"...).
    OrvOWSConnection( const QString &service, const QString &connName );
    ~OrvOWSConnection() override;

    //! The connection's URL and options as a data source URI.
    OrvDataSourceURI uri() const;
    //! The URI's text form.
    QString connectionInfo() const;

    //! The names of the stored connections of \a service, sorted.
    static QStringList connectionList( const QString &service );
    //! Removes the connection and its credentials.
    static void deleteConnection( const QString &service, const QString &name );
    static QString selectedConnection( const QString &service );
    static void setSelectedConnection( const QString &service, const QString &name );

    QString mConnName;
    QString mConnectionInfo;

  private:
    QString mService;
    OrvDataSourceURI mUri;
};

#endif
