#ifndef ORVVIRTUALLAYERDEFINITIONUTILS_H
#define ORVVIRTUALLAYERDEFINITIONUTILS_H

#include "runtime/orvo_core_export.h"
#include "providers/orvvirtuallayerdefinition.h"

class OrvVectorLayer;

//! Virtual layer definitions made from other layers.
class ORVO_CORE_EXPORT OrvVirtualLayerDefinitionUtils
{
  public:
    /**
     * A definition that gives \a joinedLayer's features with the fields of
     * its joins, as one query: the layer and each join layer are referenced
     * by id, the join layers LEFT JOINed on their join fields, the joined
     * fields named as the layer names them (prefix and subset). The
     * feature ids are the layer's. An empty definition for a null layer.
     */
    static OrvVirtualLayerDefinition fromJoinedLayer( OrvVectorLayer *joinedLayer );
};

#endif
