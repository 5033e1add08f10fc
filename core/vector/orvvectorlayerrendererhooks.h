#ifndef ORVVECTORLAYERRENDERERHOOKS_H
#define ORVVECTORLAYERRENDERERHOOKS_H

#include <QDomDocument>
#include <QDomElement>
#include <QString>

#include "orvo.h"
#include "orvo_core_export.h"

class OrvFeatureRendererV2;
class OrvMapLayerRenderer;
class OrvRenderContext;
class OrvVectorLayer;

/**
 * What a vector layer asks of the feature renderers, which live above it:
 * deleting, choosing, saving and loading its renderer and drawing with it.
 * The renderers fill these in when the library loads; while a hook is unset
 * the layer has no renderer and draws nothing.
 */
struct ORVO_CORE_EXPORT OrvVectorLayerRendererHooks
{
  //! Deletes a renderer the layer owned.
  void ( *deleteRenderer )( OrvFeatureRendererV2 *renderer ) = nullptr;
  //! A new renderer for a new layer of the geometry type (null for none).
  OrvFeatureRendererV2 *( *defaultRenderer )( Orvo::GeometryType geometryType ) = nullptr;
  //! The renderer element written into a layer's symbology.
  QDomElement( *saveRenderer )( OrvFeatureRendererV2 *renderer, QDomDocument &doc ) = nullptr;
  //! A new renderer read from a layer's symbology element (null when it holds none or it cannot be read; errorMessage says why).
  OrvFeatureRendererV2 *( *loadRenderer )( const QDomElement &symbologyElement, QString &errorMessage ) = nullptr;
  //! A new map layer renderer that draws the layer once with context.
  OrvMapLayerRenderer *( *createMapRenderer )( OrvVectorLayer *layer, OrvRenderContext &context ) = nullptr;

  static OrvVectorLayerRendererHooks &instance();
};

#endif
