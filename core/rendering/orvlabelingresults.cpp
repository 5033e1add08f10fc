/*
 * Answers label queries by passing them to the search tree that stores the placed labels.
 */
#include "rendering/orvlabelingresults.h"

QList<OrvLabelPosition> OrvLabelingResults::labelsAtPosition( const OrvPoint &p ) const
{
  return mTree.labelsAtPosition( p );
}

QList<OrvLabelPosition> OrvLabelingResults::labelsWithinRect( const OrvRectangle &r ) const
{
  return mTree.labelsWithinRect( r );
}
