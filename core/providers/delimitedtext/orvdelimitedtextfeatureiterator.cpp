/*
 * Answers feature requests on a delimited text file, with a separate file handle for each
 * iterator. The constructor settles which columns and geometry to parse and whether to visit
 * listed ids or all records in order. fetchFeature() then takes records from readCandidate(),
 * builds features and returns the first that passes both the subset and the request's filter. Ids
 * are 1-based and count valid records, so id n lies at offsets[n - 1].
 */
#include "providers/delimitedtext/orvdelimitedtextfeatureiterator.h"

#include <algorithm>

#include "providers/delimitedtext/orvdelimitedtextsource.h"

OrvDelimitedTextFeatureSource::OrvDelimitedTextFeatureSource( std::shared_ptr<OrvDelimitedTextSource> source,
    const QString &subset )
  : mSource( std::move( source ) )
  , mSubset( subset )
{
}

OrvFeatureIterator OrvDelimitedTextFeatureSource::getFeatures( const OrvFeatureRequest &request )
{
  return OrvFeatureIterator( new OrvDelimitedTextFeatureIterator( mSource, mSubset, request, this ) );
}

OrvDelimitedTextFeatureIterator::OrvDelimitedTextFeatureIterator( std::shared_ptr<OrvDelimitedTextSource> source,
    const QString &subset, const OrvFeatureRequest &request, OrvDelimitedTextFeatureSource *owner, bool useIndex )
  : OrvAbstractFeatureIterator( request )
  , mSource( std::move( source ) )
  , mFilter( request, mSource->fields )
{
  if ( !subset.isEmpty() )
  {
    mSubset.reset( new OrvExpression( subset ) );
    mSubsetContext.setFields( mSource->fields );
    mSubset->prepare( &mSubsetContext );
  }
  // The subset is evaluated on the feature built for the request, so its need for geometry counts
  // too.
  mFetchGeometry = mSource->hasGeometry() && ( mFilter.needsGeometry() || ( mSubset && mSubset->needsGeometry() ) );
  mFetchAttributes = mFilter.attributesToFetch();
  // An empty list stands for all attributes and needs no widening. Otherwise the subset's columns
  // are added: a request for column 0 with a subset on column 2 reads 0 and 2.
  if ( mSubset && !mFetchAttributes.isEmpty() )
  {
    // The subset reads its own columns.
    const QStringList cols = mSubset->referencedColumns();
    if ( cols.contains( OrvFeatureRequest::AllAttributes ) )
      mFetchAttributes.clear();
    else
    {
      for ( const QString &name : cols )
      {
        const int i = mSource->fields.fieldNameIndex( name );
        if ( i >= 0 && !mFetchAttributes.contains( i ) )
          mFetchAttributes << i;
      }
    }
  }
  // With a subset of attributes that is empty, no attribute is read at all.
  if ( ( request.flags() & OrvFeatureRequest::SubsetOfAttributes ) && mFetchAttributes.isEmpty() && !mSubset
       && request.filterType() != OrvFeatureRequest::FilterExpression )
    mFetchAttributes << -1;

  switch ( request.filterType() )
  {
    case OrvFeatureRequest::FilterFid:
      mUseCandidates = true;
      mCandidates << request.filterFid();
      break;
    case OrvFeatureRequest::FilterFids:
    {
      mUseCandidates = true;
      for ( OrvFeatureId id : request.filterFids() )
        mCandidates << id;
      // Ids follow file order, so sorting makes the reads run forwards and lets near records come
      // from the buffer.
      std::sort( mCandidates.begin(), mCandidates.end() );
      break;
    }
    default:
      if ( useIndex && request.filtersByRect() && mSource->hasGeometry() )
      {
        mUseCandidates = true;
        // Index hits are only candidates; fetchFeature() still puts each through mFilter.
        for ( OrvFeatureId id : mSource->spatialIndex( mSource )->intersects( request.filterRect() ) )
          mCandidates << id;
        std::sort( mCandidates.begin(), mCandidates.end() );
      }
      break;
  }

  if ( !mFile.open( mSource->path, mSource->options ) )
  {
    // Closed before the owner is told of an opening, so a later close() returns early and reports
    // nothing.
    mClosed = true;
    return;
  }
  if ( mSource->useHeader )
  {
    QStringList header;
    // Reading in file order goes on from here, so the record after the header gets id 1.
    while ( mFile.nextRecord( header ) == OrvDelimitedTextFile::RecordInvalid )
      ;
  }
  if ( owner )
    owner->iteratorOpened( this );
}

OrvDelimitedTextFeatureIterator::~OrvDelimitedTextFeatureIterator()
{
  close();
}

bool OrvDelimitedTextFeatureIterator::rewind()
{
  // fetchFeature() closes the iterator at the end of the data, so rewinding works only before
  // that.
  if ( mClosed )
    return false;
  mCandidateIndex = 0;
  mNextId = 1;
  if ( !mUseCandidates && !mSource->offsets.isEmpty() )
    return mFile.seek( mSource->offsets.first() );
  return true;
}

bool OrvDelimitedTextFeatureIterator::close()
{
  if ( mClosed )
    return false;
  mFile.close();
  reportClosed();
  mClosed = true;
  return true;
}

bool OrvDelimitedTextFeatureIterator::readCandidate( QStringList &record, OrvFeatureId &id )
{
  if ( mUseCandidates )
  {
    while ( mCandidateIndex < mCandidates.size() )
    {
      id = mCandidates.at( mCandidateIndex++ );
      // A request may name ids that do not exist: with 3 records, 0 and 4 are passed over.
      if ( id < 1 || id > mSource->offsets.size() )
        continue;
      if ( mFile.seek( mSource->offsets.at( id - 1 ) ) && mFile.nextRecord( record ) == OrvDelimitedTextFile::RecordOk )
        return true;
    }
    return false;
  }
  for ( ;; )
  {
    switch ( mFile.nextRecord( record ) )
    {
      case OrvDelimitedTextFile::RecordOk:
        // Only valid records take a number: if the second of three is broken, the third gets id 2,
        // in step with offsets.
        id = mNextId++;
        return true;
      case OrvDelimitedTextFile::RecordInvalid:
        continue;  // not a feature; counted by the provider's errors
      case OrvDelimitedTextFile::EndOfFile:
        return false;
    }
  }
}

bool OrvDelimitedTextFeatureIterator::acceptSubset( const OrvFeature &f )
{
  if ( !mSubset )
    return true;
  mSubsetContext.setFeature( f );
  const QVariant v = mSubset->evaluate( &mSubsetContext );
  // An error or a null result rejects the feature, as a null condition does in an SQL WHERE.
  return !mSubset->hasEvalError() && v.isValid() && !v.isNull() && v.toBool();
}

bool OrvDelimitedTextFeatureIterator::fetchFeature( OrvFeature &f )
{
  if ( mClosed )
    return false;
  QStringList record;
  OrvFeatureId id;
  while ( readCandidate( record, id ) )
  {
    mSource->makeFeature( record, id, mFetchGeometry, mFetchAttributes, f );
    if ( !acceptSubset( f ) || !mFilter.accept( f ) )
      continue;
    mFilter.shape( f );
    return true;
  }
  close();
  return false;
}
