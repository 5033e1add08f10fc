/*
 * Reads the records of a memory provider through a snapshot, so fetching needs no lock and doesn't
 * see later edits. The source copies fields, records and subset string under the provider's mutex;
 * the iterator's constructor then chooses between a sorted id list and a scan of all records.
 * fetchFeature() tests each candidate against the subset string first and the request's filter
 * second, and rewind() starts again unless close() has been called.
 */
#include "providers/memory/orvmemoryfeatureiterator.h"
#include "providers/memory/orvmemoryprovider.h"
#include "providers/orvspatialindex.h"

#include <algorithm>

// mIndex is copied before locking because it holds the mutex; the shared pointer also keeps the
// mutex alive for iterators that outlive the provider.
OrvMemoryFeatureSource::OrvMemoryFeatureSource( const OrvMemoryProvider *p )
  : mIndex( p->mIndex )
{
  // Another thread may be changing the provider: everything is taken at one moment.
  QMutexLocker locker( &mIndex->mutex );
  mFields = p->mFields;
  mRecords = p->mRecords;
  mSubsetString = p->mSubsetString;
  mGeneration = mIndex->generation;
}

OrvFeatureIterator OrvMemoryFeatureSource::getFeatures( const OrvFeatureRequest &request )
{
  return OrvFeatureIterator( new OrvMemoryFeatureIterator( *this, request ) );
}

OrvMemoryFeatureIterator::OrvMemoryFeatureIterator( const OrvMemoryFeatureSource &source, const OrvFeatureRequest &request )
  : OrvAbstractFeatureIterator( request )
  , mSource( source )
  , mFilter( request, source.mFields )
{
  if ( !mSource.mSubsetString.isEmpty() )
  {
    mSubsetExpression.reset( new OrvExpression( mSource.mSubsetString ) );
    mSubsetContext.setFields( mSource.mFields );
    mSubsetExpression->prepare( &mSubsetContext );
  }

  switch ( mRequest.filterType() )
  {
    case OrvFeatureRequest::FilterFid:
      mUseIdList = true;
      mIds << mRequest.filterFid();
      break;
    case OrvFeatureRequest::FilterFids:
    {
      mUseIdList = true;
      const OrvFeatureIds fids = mRequest.filterFids();
      mIds = QList<OrvFeatureId>( fids.constBegin(), fids.constEnd() );
      std::sort( mIds.begin(), mIds.end() );
      break;
    }
    case OrvFeatureRequest::FilterRect:
    {
      // The index answers for the features as they are now: only a source
      // made since the last change may use it.
      QMutexLocker locker( &mSource.mIndex->mutex );
      // Otherwise all records are scanned: after an edit the index could lack a feature of this
      // snapshot, and the filter in fetchFeature() still picks the right ones without it.
      if ( mSource.mIndex->index && mSource.mIndex->generation == mSource.mGeneration )
      {
        mUseIdList = true;
        mIds = mSource.mIndex->index->intersects( mRequest.filterRect() );
        std::sort( mIds.begin(), mIds.end() );
      }
      break;
    }
    default:
      break;
  }
  // The subset expression may use the geometry even when the request doesn't ask for it.
  mReadGeometry = mFilter.needsGeometry() || ( mSubsetExpression && mSubsetExpression->needsGeometry() );
}

OrvMemoryFeatureIterator::~OrvMemoryFeatureIterator()
{
  close();
}

bool OrvMemoryFeatureIterator::fetchFeature( OrvFeature &feature )
{
  feature.setValid( false );
  if ( mClosed )
    return false;
  const OrvMemoryRecords &records = mSource.mRecords;
  for ( ;; )
  {
    int index;
    if ( mUseIdList )
    {
      if ( mIdPos >= mIds.size() )
        return false;
      // Requested ids may be missing from the snapshot; they are passed over, not treated as the
      // end.
      index = orvMemoryRecordIndex( records, mIds.at( mIdPos++ ) );
      if ( index < 0 )
        continue;
    }
    else
    {
      if ( mPos >= records.size() )
        return false;
      index = mPos++;
    }
    const OrvMemoryRecord &record = records.at( index );
    feature = OrvFeature( record.id );
    feature.setFields( mSource.mFields, false );
    feature.setAttributes( record.attributes );
    if ( mReadGeometry && !record.wkb.isEmpty() )
      feature.setGeometryAndOwnership( reinterpret_cast<const unsigned char *>( record.wkb.constData() ), record.wkb.size() );
    // The subset sees all attributes, as shape() comes only after it. A null result or an
    // evaluation error rejects the feature just as false does.
    if ( mSubsetExpression )
    {
      mSubsetContext.setFeature( feature );
      const QVariant v = mSubsetExpression->evaluate( &mSubsetContext );
      if ( mSubsetExpression->hasEvalError() || v.isNull() || !v.toBool() )
        continue;
    }
    if ( !mFilter.accept( feature ) )
      continue;
    mFilter.shape( feature );
    feature.setValid( true );
    return true;
  }
}

bool OrvMemoryFeatureIterator::rewind()
{
  if ( mClosed )
    return false;
  mIdPos = 0;
  mPos = 0;
  return true;
}

bool OrvMemoryFeatureIterator::close()
{
  mClosed = true;
  return true;
}
