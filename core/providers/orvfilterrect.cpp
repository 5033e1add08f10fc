/*
 * Tests a geometry against a request's filter rectangle: the cheap bounding box test comes first,
 * and the exact shape is built only when ExactIntersect asks for it.
 */
#include "providers/orvfilterrect.h"

OrvGeometry orvFilterRectGeometry( const OrvRectangle &rect )
{
  // The negated comparison makes a NaN bound count as flat too. With x from 5 to 5 and y from 0 to
  // 3, the result is the line (5,0) to (5,3).
  const bool flatX = !( rect.xMaximum() > rect.xMinimum() );
  const bool flatY = !( rect.yMaximum() > rect.yMinimum() );
  if ( flatX && flatY )
    return OrvGeometry::fromPoint( OrvPoint( rect.xMinimum(), rect.yMinimum() ) );
  if ( flatX || flatY )
    return OrvGeometry::fromPolyline( OrvPolyline() << OrvPoint( rect.xMinimum(), rect.yMinimum() )
                                      << OrvPoint( rect.xMaximum(), rect.yMaximum() ) );
  return OrvGeometry::fromRect( rect );
}

bool orvMeetsFilterRect( const OrvFeatureRequest &request, const OrvGeometry *geometry )
{
  if ( !geometry || geometry->isEmpty() )
    return false;
  const OrvRectangle rect = request.filterRect();
  if ( !geometry->boundingBox().intersects( rect ) )
    return false;
  if ( !( request.flags() & OrvFeatureRequest::ExactIntersect ) )
    return true;
  const OrvGeometry shape = orvFilterRectGeometry( rect );
  return geometry->intersects( &shape );
}
