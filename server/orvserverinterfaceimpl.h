#ifndef ORVSERVERINTERFACEIMPL_H
#define ORVSERVERINTERFACEIMPL_H

#include <QHash>
#include <QMap>
#include <QMutex>

#include "server/orvaccesscontrol.h"
#include "server/orvcapabilitiescache.h"
#include "server/orvserverinterface.h"

/**
 * The server's interface. Registered filters and access-control filters
 * are kept for the life of the process (Python objects among them keep
 * their Python half alive through the binding).
 *
 * The request handler is the one of the request the calling thread serves:
 * a filter may ask the server again, from its thread or another one, while
 * its own request waits for that answer. A thread that serves no request
 * sees the handler set last.
 */
class ORVO_SERVER_EXPORT OrvServerInterfaceImpl : public OrvServerInterface
{
  public:
    explicit OrvServerInterfaceImpl( OrvCapabilitiesCache *capCache );

    void setRequestHandler( OrvRequestHandler *requestHandler ) override;
    void clearRequestHandler() override;
    OrvCapabilitiesCache *capabiblitiesCache() override { return mCapabilitiesCache; }
    OrvRequestHandler *requestHandler() override;
    //! The handler of the request the calling thread serves; null when it serves none.
    OrvRequestHandler *threadRequestHandler() const;
    void registerFilter( OrvServerFilter *filter, int priority = 0 ) override;
    void setFilters( OrvServerFiltersMap *filters ) override;
    OrvServerFiltersMap filters() override { return mFilters; }
    void registerAccessControl( OrvAccessControlFilter *accessControl, int priority = 0 ) override;
    const OrvAccessControl *accessControls() const override { return &mAccessControls; }
    QString getEnv( const QString &name ) const override;
    QString configFilePath() override { return mConfigFilePath; }
    void setConfigFilePath( const QString &configFilePath ) override { mConfigFilePath = configFilePath; }
    void removeConfigCacheEntry( const QString &path ) override;
    void removeProjectLayers( const QString &path ) override;

    //! Sets a request variable for getEnv().
    void putEnv( const QString &name, const QString &value ) { mEnv.insert( name, value ); }

  private:
    OrvServerFiltersMap mFilters;
    OrvAccessControl mAccessControls;
    OrvCapabilitiesCache *mCapabilitiesCache = nullptr;
    mutable QMutex mHandlersMutex;
    QHash<Qt::HANDLE, OrvRequestHandler *> mThreadHandlers;
    OrvRequestHandler *mLastHandler = nullptr;
    QString mConfigFilePath;
    QMap<QString, QString> mEnv;
};

#endif
