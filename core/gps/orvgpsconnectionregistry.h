#ifndef ORVGPSCONNECTIONREGISTRY_H
#define ORVGPSCONNECTIONREGISTRY_H

#include <QList>
#include <QMap>
#include <QMetaObject>

#include "runtime/orvo_core_export.h"

class OrvGPSConnection;

/**
 * The open GPS connections. The registry refers to connections without owning
 * them; a connection that is destroyed leaves it on its own.
 */
class ORVO_CORE_EXPORT OrvGPSConnectionRegistry
{
  public:
    OrvGPSConnectionRegistry();
    virtual ~OrvGPSConnectionRegistry();

    //! The shared registry.
    static OrvGPSConnectionRegistry *instance();

    void registerConnection( OrvGPSConnection *c );
    void unregisterConnection( OrvGPSConnection *c );
    QList<OrvGPSConnection *> connectionList() const;

  private:
    QMap<OrvGPSConnection *, QMetaObject::Connection> mConnections;
};

#endif
