// Whether the vector layer's drawing may simplify its geometries.
#include "vector/orvvectorlayer.h"

#include "rendering/orvrendercontext.h"
#include "providers/orvvectordataprovider.h"

bool OrvVectorLayer::simplifyDrawingCanbeApplied( const OrvRenderContext &renderContext, OrvVectorSimplifyMethod::SimplifyHint simplifyHint ) const
{
  // Points have nothing to simplify; features being edited are drawn as they are.
  if ( !dataProvider() || isEditable() || !hasGeometryType() || geometryType() == Orvo::Point )
    return false;
  return renderContext.useRenderingOptimization() && ( mSimplifyMethod.simplifyHints() & simplifyHint );
}
