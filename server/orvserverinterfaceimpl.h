#ifndef ORVSERVERINTERFACEIMPL_H
#define ORVSERVERINTERFACEIMPL_H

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
 * The request handler, and the request variables set while a request is
 * served, are those of the request the calling thread works for
 * (OrvServedRequest): requests are served beside the filters of others, and a
 * filter may ask the server again, from its thread or another one, while its
 * own request waits for that answer. A thread that works for no request sees
 * no handler, and the variables set outside requests. What all requests
 * share (the filters, the variables set outside requests, the configuration
 * file path) is guarded: filters may change it while others are served.
 */
class ORVO_SERVER_EXPORT OrvServerInterfaceImpl : public OrvServerInterface
{
  public:
    explicit OrvServerInterfaceImpl( OrvCapabilitiesCache *capCache );

    void setRequestHandler( OrvRequestHandler *requestHandler ) override;
    void clearRequestHandler() override;
    OrvCapabilitiesCache *capabiblitiesCache() override { return mCapabilitiesCache; }
    OrvRequestHandler *requestHandler() override;
    void registerFilter( OrvServerFilter *filter, int priority = 0 ) override;
    void setFilters( OrvServerFiltersMap *filters ) override;
    OrvServerFiltersMap filters() override;
    void registerAccessControl( OrvAccessControlFilter *accessControl, int priority = 0 ) override;
    const OrvAccessControl *accessControls() const override { return &mAccessControls; }
    QString getEnv( const QString &name ) const override;
    QString configFilePath() override;
    void setConfigFilePath( const QString &configFilePath ) override;
    void removeConfigCacheEntry( const QString &path ) override;
    void removeProjectLayers( const QString &path ) override;

    /**
     * Sets a request variable for getEnv(): the request's own on a thread that
     * works for one, else one of every request.
     */
    void putEnv( const QString &name, const QString &value );

  private:
    OrvAccessControl mAccessControls;
    OrvCapabilitiesCache *mCapabilitiesCache = nullptr;
    //! Guards the state below, which every request reads.
    mutable QMutex mSharedMutex;
    OrvServerFiltersMap mFilters;
    QString mConfigFilePath;
    QMap<QString, QString> mEnv;
};

#endif
