/*
 * Overrides GDAL's thread-local options through set(), which saves the old value first, and
 * unwinds them in the destructor, which must run on the same thread.
 */
#include "providers/orvgdalthreadoptions.h"

#include <cpl_conv.h>

OrvGdalThreadOptions::OrvGdalThreadOptions( const char *key, const char *value )
{
  set( QByteArray( key ), value );
}

OrvGdalThreadOptions::OrvGdalThreadOptions( const QStringList &options )
{
  for ( const QString &option : options )
  {
    const int eq = option.indexOf( '=' );
    if ( eq <= 0 )
      continue;
    set( option.left( eq ).trimmed().toUtf8(), option.mid( eq + 1 ).trimmed().toUtf8().constData() );
  }
}

OrvGdalThreadOptions::~OrvGdalThreadOptions()
{
  // A key set twice has two entries: with A unset, then 1, then 2, going backwards restores 1 and
  // then removes A.
  for ( int i = mPrevious.size() - 1; i >= 0; --i )
  {
    const Previous &p = mPrevious.at( i );
    CPLSetThreadLocalConfigOption( p.key.constData(), p.had ? p.value.constData() : nullptr );
  }
}

void OrvGdalThreadOptions::set( const QByteArray &key, const char *value )
{
  const char *old = CPLGetThreadLocalConfigOption( key.constData(), nullptr );
  mPrevious.append( { key, old != nullptr, QByteArray( old ) } );
  CPLSetThreadLocalConfigOption( key.constData(), value );
}
