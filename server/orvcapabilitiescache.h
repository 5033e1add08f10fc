#ifndef ORVCAPABILITIESCACHE_H
#define ORVCAPABILITIESCACHE_H

#include <QDomDocument>
#include <QHash>
#include <QMutex>
#include <QObject>

#include "server/orvo_server_export.h"

/**
 * Capabilities documents the services made, filed under the project path
 * and a key (service, version, the access control's cache key), so that a
 * document is not rebuilt for every request. The cache keeps copies of the
 * documents it is given; at most 40 projects are kept, the oldest going
 * first.
 */
class ORVO_SERVER_EXPORT OrvCapabilitiesCache : public QObject
{
    Q_OBJECT

  public:
    OrvCapabilitiesCache() = default;

    //! The document filed under \a configFilePath and \a key, owned by the cache; null when there is none.
    const QDomDocument *searchCapabilitiesDocument( const QString &configFilePath, const QString &key );
    //! Files a copy of \a doc (null is ignored).
    void insertCapabilitiesDocument( const QString &configFilePath, const QString &key, const QDomDocument *doc );
    //! Drops every document of \a configFilePath.
    void removeCapabilitiesDocument( const QString &configFilePath );

  private:
    QHash<QString, QHash<QString, QDomDocument>> mCachedCapabilities;
    QStringList mOrder;
    QMutex mMutex;
};

#endif
