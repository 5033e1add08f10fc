/*
 * Builds up the description of a query and tests single features against it. A setter for a filter
 * value also makes that filter the current one and leaves the values of the others stored, so the
 * last filter set decides. acceptFeature() goes through filterType() rather than the stored type,
 * so both give the same answer about which filter applies.
 */
#include "orvfeaturerequest.h"

const QString OrvFeatureRequest::AllAttributes = QStringLiteral( "#!allattributes!#" );

OrvFeatureRequest::OrvFeatureRequest() = default;

OrvFeatureRequest::OrvFeatureRequest( OrvFeatureId fid )
  : mFilter( FilterFid )
  , mFilterFid( fid )
{
}

OrvFeatureRequest::OrvFeatureRequest( const OrvRectangle &rect )
  : mFilter( FilterRect )
  , mFilterRect( rect )
{
}

OrvFeatureRequest::OrvFeatureRequest( const OrvFeatureRequest &rh ) = default;
OrvFeatureRequest &OrvFeatureRequest::operator=( const OrvFeatureRequest &rh ) = default;
OrvFeatureRequest::~OrvFeatureRequest() = default;

OrvFeatureRequest::FilterType OrvFeatureRequest::filterType() const
{
  // A rectangle counts here only while no other filter is set: after setFilterFid() an older
  // rectangle is still stored but has no effect.
  if ( mFilter == FilterNone && !mFilterRect.isNull() )
    return FilterRect;
  return mFilter;
}

OrvFeatureRequest &OrvFeatureRequest::setFilterRect( const OrvRectangle &rect )
{
  mFilter = FilterRect;
  mFilterRect = rect;
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::setFilterFid( OrvFeatureId fid )
{
  mFilter = FilterFid;
  mFilterFid = fid;
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::setFilterFids( const OrvFeatureIds &fids )
{
  mFilter = FilterFids;
  mFilterFids = fids;
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::disableFilter()
{
  mFilter = FilterNone;
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::setFlags( Flags flags )
{
  mFlags = flags;
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::setSubsetOfAttributes( const OrvAttributeList &attrs )
{
  mFlags |= SubsetOfAttributes;
  mAttrs = attrs;
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::setSubsetOfAttributes( const QStringList &attrNames, const OrvFields &fields )
{
  // The marker wins wherever it stands in the list: other names beside it are ignored and the
  // restriction to a subset is lifted.
  if ( attrNames.contains( AllAttributes ) )
  {
    mFlags &= ~Flags( SubsetOfAttributes );
    mAttrs.clear();
    return *this;
  }
  mFlags |= SubsetOfAttributes;
  mAttrs.clear();
  for ( const QString &name : attrNames )
  {
    // Each index is stored once, in the order of the names. With "a" at index 0 and "x" unknown,
    // the names a, x, a give the list [0]. If no name is known the list stays empty while the flag
    // remains set.
    const int idx = fields.fieldNameIndex( name );
    if ( idx >= 0 && !mAttrs.contains( idx ) )
      mAttrs.append( idx );
  }
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::setSimplifyMethod( const OrvSimplifyMethod &simplifyMethod )
{
  mSimplifyMethod = simplifyMethod;
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::setLimit( long limit )
{
  mLimit = limit;
  return *this;
}

bool OrvFeatureRequest::acceptFeature( const OrvFeature &feature ) const
{
  switch ( filterType() )
  {
    case FilterFid:
      return feature.id() == mFilterFid;
    case FilterFids:
      return mFilterFids.contains( feature.id() );
    case FilterRect:
    {
      const OrvGeometry *g = feature.constGeometry();
      // A feature without geometry can't meet a rectangle, so it is refused rather than let
      // through.
      if ( !g )
        return false;
      // An L-shaped line whose bounding box overlaps the rectangle, but which does not touch it
      // itself, passes without ExactIntersect and fails with it.
      if ( mFlags & ExactIntersect )
        return g->intersects( mFilterRect );
      return g->boundingBox().intersects( mFilterRect );
    }
    default:
      return true;
  }
}
