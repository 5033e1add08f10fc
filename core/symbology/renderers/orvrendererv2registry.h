#ifndef ORVRENDERERV2REGISTRY_H
#define ORVRENDERERV2REGISTRY_H

#include <QList>
#include <QMap>
#include <QMutex>
#include <QStringList>

#include "runtime/orvo_core_export.h"
#include "symbology/renderers/orvrendererv2abstractmetadata.h"

class OrvVectorLayer;

/**
 * The renderer types known by name. The shared registry (instance()) holds
 * the built-in types; Python code adds its own. The registry owns every
 * metadata object it is given, also one it refused (a name already known).
 */
class ORVO_CORE_EXPORT OrvRendererV2Registry
{
  public:
    //! A registry of its own, with the built-in renderer types.
    OrvRendererV2Registry();
    ~OrvRendererV2Registry();

    static OrvRendererV2Registry *instance();

    //! Takes \a metadata over; false when it is null or its name is known already.
    bool addRenderer( OrvRendererV2AbstractMetadata *metadata );
    //! Removes and deletes the type's metadata; false for an unknown name.
    bool removeRenderer( const QString &rendererName );
    //! The type's metadata (kept by the registry); null for an unknown name.
    OrvRendererV2AbstractMetadata *rendererMetadata( const QString &rendererName );
    //! The names of the types that suit the layer types, in the order they were added.
    QStringList renderersList( OrvRendererV2AbstractMetadata::LayerTypes layerTypes = OrvRendererV2AbstractMetadata::All ) const;
    //! The names of the types that suit the layer's geometry (every type for a layer without geometry or none).
    QStringList renderersList( const OrvVectorLayer *layer ) const;

  private:
    OrvRendererV2Registry( const OrvRendererV2Registry & ) = delete;
    OrvRendererV2Registry &operator=( const OrvRendererV2Registry & ) = delete;

    mutable QMutex mMutex;
    QMap<QString, OrvRendererV2AbstractMetadata *> mRenderers;
    QStringList mRenderersOrder;
    QList<OrvRendererV2AbstractMetadata *> mRefused;
};

#endif
