#ifndef ORVVECTORLAYERDIAGRAMHOOKS_H
#define ORVVECTORLAYERDIAGRAMHOOKS_H

#include <QDomDocument>
#include <QDomNode>

#include "orvo_core_export.h"

class OrvDiagramLayerSettings;
class OrvDiagramRendererV2;
class OrvVectorLayer;

/**
 * What a vector layer asks of its diagram renderer and diagram layer
 * settings, which live above it: deleting and copying them, whether they
 * draw anything, and their XML in the layer's symbology. The diagram
 * classes fill these in when the library loads; while a hook is unset the
 * layer keeps no diagrams.
 */
struct ORVO_CORE_EXPORT OrvVectorLayerDiagramHooks
{
  void ( *deleteRenderer )( OrvDiagramRendererV2 *renderer ) = nullptr;
  //! A new copy of the settings (a new default record for null).
  OrvDiagramLayerSettings *( *copySettings )( const OrvDiagramLayerSettings *settings ) = nullptr;
  //! Assigns \a source to \a target.
  void ( *assignSettings )( OrvDiagramLayerSettings *target, const OrvDiagramLayerSettings &source ) = nullptr;
  void ( *deleteSettings )( OrvDiagramLayerSettings *settings ) = nullptr;
  //! Whether the renderer draws anything.
  bool ( *rendererEnabled )( const OrvDiagramRendererV2 *renderer ) = nullptr;
  //! Reads the layer's diagram renderer and settings from its symbology element.
  void ( *readXml )( OrvVectorLayer *layer, const QDomNode &node ) = nullptr;
  //! Writes the layer's diagram renderer and settings into its symbology element.
  void ( *writeXml )( const OrvVectorLayer *layer, QDomNode &node, QDomDocument &doc ) = nullptr;

  static OrvVectorLayerDiagramHooks &instance();
};

#endif
