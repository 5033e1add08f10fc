/*
 * Keeps the provider's source URI and properties. An authentication configuration is expanded only
 * on reading, so the stored URI stays as it was given.
 */
#include "providers/orvdataprovider.h"
#include "providers/orvdatasourceuri.h"

OrvDataProvider::OrvDataProvider( const QString &uri )
  : mDataSourceURI( uri )
{
}

OrvDataProvider::~OrvDataProvider() = default;

void OrvDataProvider::setDataSourceUri( const QString &uri )
{
  mDataSourceURI = uri;
}

QString OrvDataProvider::dataSourceUri( bool expandAuthConfig ) const
{
  // A text search spares other URIs the parsing. On a match the text is rebuilt, so key order and
  // quoting may differ.
  if ( expandAuthConfig && mDataSourceURI.contains( QLatin1String( "authcfg" ) ) )
    return OrvDataSourceURI( mDataSourceURI ).uri( true );
  return mDataSourceURI;
}

bool OrvDataProvider::setSubsetString( const QString &, bool )
{
  return false;
}

void OrvDataProvider::setProviderProperty( ProviderProperty property, const QVariant &value )
{
  mProviderProperties.insert( property, value );
}

QVariant OrvDataProvider::providerProperty( ProviderProperty property, const QVariant &defaultValue ) const
{
  return mProviderProperties.value( property, defaultValue );
}
