#ifndef ORVSERVERFILTER_H
#define ORVSERVERFILTER_H

#include <QMultiMap>

#include "server/orvo_server_export.h"

class OrvServerInterface;

/**
 * A hook into every request the server serves: requestReady() before the
 * service runs (the request's parameters may still be changed),
 * sendResponse() before the response is handed back, and
 * responseComplete() once it is complete (the body may still be changed).
 * Filters are registered with OrvServerInterface::registerFilter() under a
 * priority and called in ascending priority.
 */
class ORVO_SERVER_EXPORT OrvServerFilter
{
  public:
    explicit OrvServerFilter( OrvServerInterface *serverInterface ) : mServerInterface( serverInterface ) {}
    virtual ~OrvServerFilter() = default;

    OrvServerInterface *serverInterface() const { return mServerInterface; }

    virtual void requestReady() {}
    virtual void responseComplete() {}
    virtual void sendResponse() {}

  private:
    OrvServerInterface *mServerInterface = nullptr;
};

typedef QMultiMap<int, OrvServerFilter *> OrvServerFiltersMap;

#endif
