#ifndef ORVVECTORLAYERLABELHOOKS_H
#define ORVVECTORLAYERLABELHOOKS_H

#include <QDomDocument>
#include <QDomNode>

#include "orvfields.h"
#include "orvo_core_export.h"

class OrvLabel;
class OrvRenderContext;
class OrvVectorLayer;

/**
 * What a vector layer asks of its old-style label, which lives above it:
 * making and deleting the label, keeping its fields, reading and writing it
 * with the layer's symbology and drawing the layer's labels. The labeling
 * code fills these in when the library loads; while a hook is unset the
 * layer has no label and draws none.
 */
struct ORVO_CORE_EXPORT OrvVectorLayerLabelHooks
{
  //! A new label over \a fields, owned by the layer.
  OrvLabel *( *createLabel )( const OrvFields &fields ) = nullptr;
  void ( *deleteLabel )( OrvLabel *label ) = nullptr;
  void ( *setFields )( OrvLabel *label, const OrvFields &fields ) = nullptr;
  //! Reads the label from a layer's symbology node (left as it is when the node holds none).
  void ( *readXml )( OrvLabel *label, const QDomNode &node ) = nullptr;
  void ( *writeXml )( const OrvLabel *label, QDomNode &node, QDomDocument &doc ) = nullptr;
  //! Draws the label of each feature of \a layer in the context's extent.
  void ( *drawLabels )( OrvVectorLayer *layer, OrvLabel *label, OrvRenderContext &context ) = nullptr;

  static OrvVectorLayerLabelHooks &instance();
};

#endif
