#include "providers/orvfeaturesource.h"

OrvAbstractFeatureSource::OrvAbstractFeatureSource() = default;

OrvAbstractFeatureSource::OrvAbstractFeatureSource( const OrvAbstractFeatureSource &other )
  : mActiveIterators( other.mActiveIterators )
{
}

// The open iterators are only recorded, never called from here: one that
// went away without reporting its closing must not be touched.
OrvAbstractFeatureSource::~OrvAbstractFeatureSource() = default;

void OrvAbstractFeatureSource::iteratorOpened( OrvAbstractFeatureIterator *it )
{
  if ( it )
    mActiveIterators.insert( it );
}

void OrvAbstractFeatureSource::iteratorClosed( OrvAbstractFeatureIterator *it )
{
  mActiveIterators.remove( it );
}
