#include "providers/orvfeaturesource.h"

#include <QMutexLocker>

OrvAbstractFeatureSource::OrvAbstractFeatureSource()
  : mIterators( std::make_shared<OrvFeatureSourceIterators>() )
{
}

OrvAbstractFeatureSource::OrvAbstractFeatureSource( const OrvAbstractFeatureSource &other )
  : mIterators( std::make_shared<OrvFeatureSourceIterators>() )
{
  // The copy's own record of the same iterators; they report their closing
  // to the record they were opened with.
  QMutexLocker locker( &other.mIterators->mutex );
  mIterators->open = other.mIterators->open;
}

// The open iterators are only recorded, never called from here: they keep
// their record and what they read from, and go on without the source.
OrvAbstractFeatureSource::~OrvAbstractFeatureSource() = default;

void OrvAbstractFeatureSource::iteratorOpened( OrvAbstractFeatureIterator *it )
{
  if ( !it )
    return;
  it->reportClosed();
  QMutexLocker locker( &mIterators->mutex );
  mIterators->open.insert( it );
  it->mOpenedBy = mIterators;
}

void OrvAbstractFeatureSource::iteratorClosed( OrvAbstractFeatureIterator *it )
{
  if ( it && it->mOpenedBy == mIterators )
  {
    it->reportClosed();
    return;
  }
  QMutexLocker locker( &mIterators->mutex );
  mIterators->open.remove( it );
}
