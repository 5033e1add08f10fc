// Whether the vector layer's drawing may simplify its geometries.
#include "vector/orvvectorlayer.h"

#include "rendering/orvrendercontext.h"
#include "providers/orvvectordataprovider.h"

bool OrvVectorLayer::simplifyDrawingCanbeApplied( const OrvRenderContext &renderContext, OrvVectorSimplifyMethod::SimplifyHint simplifyHint ) const
{
  // Points have nothing to simplify; features being edited are drawn as they are.
  if ( !dataProvider() || isEditable() || !hasGeometryType() || geometryType() == Orvo::Point )
    return false;
  if ( !renderContext.useRenderingOptimization() || !( mSimplifyMethod.simplifyHints() & simplifyHint ) )
    return false;
  // At the maximum scale and larger (a smaller denominator) geometries are drawn as they are.
  const double maximumScale = mSimplifyMethod.maximumScale();
  return !( maximumScale > 1 && renderContext.rendererScale() <= maximumScale );
}
