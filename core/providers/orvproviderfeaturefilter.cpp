/*
 * Decides in memory whether a feature meets a request and strips what was not asked for. The
 * constructor turns the requested subset and the ordering into one flag per field, which shape()
 * and attributesToFetch() read. A reader fetches what attributesToFetch() and needsGeometry()
 * name, then calls accept() before shape(), since shaping may remove values the filters test.
 */
#include "providers/orvproviderfeaturefilter.h"

#include "providers/orvfilterrect.h"

OrvProviderFeatureFilter::OrvProviderFeatureFilter( const OrvFeatureRequest &request, const OrvFields &fields )
  : mRequest( request )
  , mFields( fields )
  , mSubset( request.flags() & OrvFeatureRequest::SubsetOfAttributes )
{
  if ( !mSubset )
    return;
  // Attributes that ordering needs stay in the result: the iterator sorts
  // the shaped features.
  mKeep.fill( false, fields.count() );
  // Indexes outside the fields are ignored: with 4 fields, subset 0 and 7 and ordering by field 2,
  // the flags are true, false, true, false.
  for ( int i : request.subsetOfAttributes() )
    if ( i >= 0 && i < mKeep.size() )
      mKeep[i] = true;
  for ( const QString &name : request.orderBy().usedAttributes() )
  {
    const int i = fields.fieldNameIndex( name );
    if ( i >= 0 )
      mKeep[i] = true;
  }
}

bool OrvProviderFeatureFilter::acceptRect( const OrvFeature &f ) const
{
  if ( !mRequest.filtersByRect() )
    return true;
  return orvMeetsFilterRect( mRequest, f.constGeometry() );
}

bool OrvProviderFeatureFilter::accept( const OrvFeature &f )
{
  switch ( mRequest.filterType() )
  {
    // Id filters name their features: a rectangle left in the request does not apply.
    case OrvFeatureRequest::FilterFid:
      return f.id() == mRequest.filterFid();
    case OrvFeatureRequest::FilterFids:
      return mRequest.filterFids().contains( f.id() );
    case OrvFeatureRequest::FilterExpression:
      // The rectangle goes first, so the expression is evaluated only for features that meet it.
      if ( !acceptRect( f ) )
        return false;
      return mRequest.acceptFeature( f );
    default:
      break;
  }
  return acceptRect( f );
}

void OrvProviderFeatureFilter::shape( OrvFeature &f ) const
{
  if ( mRequest.flags() & OrvFeatureRequest::NoGeometry )
    f.setGeometry( static_cast<OrvGeometry *>( nullptr ) );
  if ( !mSubset )
    return;
  OrvAttributes attrs = f.attributes();
  // Unwanted values become null in place, so the remaining attributes keep their indexes.
  for ( int i = 0; i < attrs.size(); ++i )
    if ( i >= mKeep.size() || !mKeep.at( i ) )
      attrs[i] = QVariant();
  f.setAttributes( attrs );
}

OrvAttributeList OrvProviderFeatureFilter::attributesToFetch() const
{
  if ( !mSubset )
    return OrvAttributeList();
  if ( mRequest.filterType() == OrvFeatureRequest::FilterExpression && mRequest.filterExpression() )
  {
    // An expression that may read any column needs them all, which the empty list stands for.
    const QStringList cols = mRequest.filterExpression()->referencedColumns();
    if ( cols.contains( OrvFeatureRequest::AllAttributes ) )
      return OrvAttributeList();
  }
  OrvAttributeList out;
  for ( int i = 0; i < mKeep.size(); ++i )
    if ( mKeep.at( i ) )
      out << i;
  // Columns only the filter uses are fetched too, though shape() nulls them later. In the example
  // above, a filter on field 3 gives 0, 2, 3.
  if ( mRequest.filterType() == OrvFeatureRequest::FilterExpression && mRequest.filterExpression() )
  {
    for ( const QString &name : mRequest.filterExpression()->referencedColumns() )
    {
      const int i = mFields.fieldNameIndex( name );
      if ( i >= 0 && !out.contains( i ) )
        out << i;
    }
  }
  return out;
}

bool OrvProviderFeatureFilter::needsGeometry() const
{
  if ( !( mRequest.flags() & OrvFeatureRequest::NoGeometry ) )
    return true;
  // The rectangle test needs the geometry even when the result drops it.
  if ( mRequest.filtersByRect() )
    return true;
  return mRequest.filterType() == OrvFeatureRequest::FilterExpression && mRequest.filterExpression()
         && mRequest.filterExpression()->needsGeometry();
}
