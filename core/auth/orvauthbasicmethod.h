#ifndef ORVAUTHBASICMETHOD_H
#define ORVAUTHBASICMETHOD_H

#include "auth/orvauthmethod.h"

/**
 * User name and password ("username", "password" and an optional "realm" in
 * the configuration): an HTTP Basic Authorization header on requests, and
 * user and password items of PostgreSQL (and GDAL/OGR "PG:") connection
 * strings.
 */
class OrvAuthBasicMethod : public OrvAuthMethod
{
    Q_OBJECT

  public:
    OrvAuthBasicMethod();

    QString key() const override;
    QString description() const override;
    QString displayDescription() const override;

    bool updateNetworkRequest( QNetworkRequest &request, const QString &authcfg, const QString &dataprovider = QString() ) override;
    bool updateDataSourceUriItems( QStringList &connectionItems, const QString &authcfg, const QString &dataprovider = QString() ) override;
    void clearCachedConfig( const QString &authcfg ) override;
    void updateMethodConfig( OrvAuthMethodConfig &mconfig ) override;

    //! A value quoted for a libpq connection string.
    static QString quotedConnValue( const QString &value );
};

#endif
