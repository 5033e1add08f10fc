// Test helper: calls a vector data provider the way the core library does
// (a layer, the registry), so that the calls reach a provider written in
// Python through its overrides.
#include <cstring>

#include "providers/orvfeaturesource.h"
#include "providers/orvvectordataprovider.h"

namespace
{
  OrvVectorDataProvider *provider( void *p )
  {
    return static_cast<OrvVectorDataProvider *>( p );
  }
}

extern "C" {

// Adds \a n features (attribute 0 set to 10 * i); writes the ids the
// provider handed back into \a ids and returns the provider's result.
int orvtest_add_features( void *p, int n, long long *ids )
{
  OrvFeatureList list;
  for ( int i = 0; i < n; ++i )
  {
    OrvFeature f( provider( p )->fields(), -1 );
    f.setAttribute( 0, 10 * i );
    list << f;
  }
  const bool ok = provider( p )->addFeatures( list );
  for ( int i = 0; i < n; ++i )
    ids[i] = i < list.size() ? list.at( i ).id() : -2;
  return ok;
}

// Calls enumValues with a list holding "kept"; writes the list after the
// call, comma-separated.
void orvtest_enum_values( void *p, int index, char *out, int size )
{
  QStringList values;
  values << QStringLiteral( "kept" );
  provider( p )->enumValues( index, values );
  std::strncpy( out, values.join( QLatin1Char( ',' ) ).toUtf8().constData(), size - 1 );
  out[size - 1] = 0;
}

int orvtest_field_count( void *p )
{
  // The fields outlive the call that returned them.
  const OrvFields fields = provider( p )->fields();
  return fields.count();
}

long orvtest_feature_count( void *p )
{
  return provider( p )->featureCount();
}

int orvtest_capabilities( void *p )
{
  return provider( p )->capabilities();
}

int orvtest_is_valid( void *p )
{
  return provider( p )->isValid();
}

// Reads every feature through the provider's iterator; returns their number.
long orvtest_iterate( void *p )
{
  OrvFeatureIterator it = provider( p )->getFeatures( OrvFeatureRequest() );
  OrvFeature f;
  long n = 0;
  while ( it.nextFeature( f ) )
    ++n;
  return n;
}

void orvtest_force_reload( void *p )
{
  provider( p )->forceReload();
}

// The provider's name, as the registry and layers read it.
void orvtest_name( void *p, char *out, int size )
{
  std::strncpy( out, provider( p )->name().toUtf8().constData(), size - 1 );
  out[size - 1] = 0;
}
}

extern "C" {

// Takes a feature source from the provider, reads it and deletes it, as a
// layer hands a source to a rendering thread and drops it afterwards.
long orvtest_source_count( void *p )
{
  OrvAbstractFeatureSource *source = provider( p )->featureSource();
  if ( !source )
    return -1;
  long n = 0;
  {
    OrvFeatureIterator it = source->getFeatures( OrvFeatureRequest() );
    OrvFeature f;
    while ( it.nextFeature( f ) )
      ++n;
  }
  delete source;
  return n;
}
}
