#ifndef ORVPROJECTBADLAYERHANDLER_H
#define ORVPROJECTBADLAYERHANDLER_H

#include <QDomDocument>
#include <QDomNode>
#include <QList>

#include "runtime/orvo_core_export.h"

/**
 * Told of the layers of a project that could not be loaded (unknown type,
 * missing data source, unreadable XML): it gets their "maplayer" elements
 * and the project document, after every other layer was loaded.
 */
class ORVO_CORE_EXPORT OrvProjectBadLayerHandler
{
  public:
    virtual ~OrvProjectBadLayerHandler() = default;
    virtual void handleBadLayers( const QList<QDomNode> &layers, const QDomDocument &projectDom ) = 0;
};

/**
 * The handler a project has until another is set: logs each layer that
 * could not be loaded, with its name, type and data source.
 */
class ORVO_CORE_EXPORT OrvProjectBadLayerDefaultHandler : public OrvProjectBadLayerHandler
{
  public:
    void handleBadLayers( const QList<QDomNode> &layers, const QDomDocument &projectDom ) override;
};

#endif
