#ifndef ORVSERVERINTERFACE_H
#define ORVSERVERINTERFACE_H

#include <QString>

#include "server/orvaccesscontrolfilter.h"
#include "server/orvo_server_export.h"
#include "server/orvserverfilter.h"

class OrvAccessControl;
class OrvCapabilitiesCache;
class OrvRequestHandler;

/**
 * What server plug-ins reach of the server: their filters and access-control
 * filters, the request being served, the capabilities cache, request
 * variables and the configuration (project) file.
 */
class ORVO_SERVER_EXPORT OrvServerInterface
{
  public:
    virtual ~OrvServerInterface() = default;

    //! Sets the handler of the request being served (the server does).
    virtual void setRequestHandler( OrvRequestHandler *requestHandler ) = 0;
    virtual void clearRequestHandler() = 0;

    virtual OrvCapabilitiesCache *capabiblitiesCache() = 0;
    //! The handler of the request the calling thread works for; null on a thread that works for none.
    virtual OrvRequestHandler *requestHandler() = 0;
    //! Registers \a filter (taking it over) under \a priority; null is refused.
    virtual void registerFilter( OrvServerFilter *filter, int priority = 0 ) = 0;
    //! Replaces the registered filters by those of \a filters, taking the map and its filters over; null is refused.
    virtual void setFilters( OrvServerFiltersMap *filters ) = 0;
    virtual OrvServerFiltersMap filters() = 0;
    //! Registers \a accessControl (taking it over) under \a priority; null is refused.
    virtual void registerAccessControl( OrvAccessControlFilter *accessControl, int priority = 0 ) = 0;
    virtual const OrvAccessControl *accessControls() const = 0;
    //! A request variable set with OrvServer::putenv() (the request's own first), else the process environment's.
    virtual QString getEnv( const QString &name ) const = 0;
    virtual QString configFilePath() = 0;
    virtual void setConfigFilePath( const QString &configFilePath ) = 0;
    virtual void removeConfigCacheEntry( const QString &path ) = 0;
    virtual void removeProjectLayers( const QString &path ) = 0;
};

#endif
