/*
 * Keeps features added through addFeature() on the store's own field collection, even when
 * setFields() replaces that collection later.
 */
#include "vector/orvfeaturestore.h"

OrvFeatureStore::OrvFeatureStore( const OrvFields &fields, const OrvCoordinateReferenceSystem &crs )
  : mFields( fields )
  , mCrs( crs )
{
}

void OrvFeatureStore::setFields( const OrvFields &fields )
{
  mFields = fields;
  for ( OrvFeature &f : mFeatures )
    f.setFields( mFields, false );
}

void OrvFeatureStore::addFeature( const OrvFeature &feature )
{
  OrvFeature f( feature );
  f.setFields( mFields, false );
  mFeatures.append( f );
}
