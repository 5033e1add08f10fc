/*
 * Answers what a project publishes for WFS to one request, by joining the project's entries with
 * the rights of the access control. wfsLayers() is the gate: the transaction sets and the lookup
 * by type name accept an id if it is in that list, so a hidden layer stays out of them too. The
 * XML of feature types is left to OrvWfsSchema, which calls back into this object. Without a
 * project parser the methods give empty results or write nothing, and the precision falls back to
 * its default.
 */
#include "server/orvwfsprojectparser.h"

#include "layers/orvmaplayer.h"
#include "server/orvconfigcache.h"
#include "server/orvlayerview.h"
#include "server/orvserverprojectparser.h"
#include "server/orvwfsschema.h"
#include "vector/orvvectorlayer.h"

// The parser comes from the shared configuration cache and is not deleted here. It may be null, so
// methods test it before use.
OrvWFSProjectParser::OrvWFSProjectParser( const QString &filePath, const OrvAccessControl *accessControl )
  : mProjectParser( OrvConfigCache::instance()->serverConfiguration( filePath ) )
  , mAccessControl( accessControl )
{
}

QString OrvWFSProjectParser::serviceUrl() const
{
  return mProjectParser ? mProjectParser->serviceUrl() : QString();
}

QString OrvWFSProjectParser::wfsServiceUrl() const
{
  return mProjectParser ? mProjectParser->wfsServiceUrl() : QString();
}

QStringList OrvWFSProjectParser::wfsLayers() const
{
  QStringList ids;
  if ( !mProjectParser )
    return ids;
  for ( const QString &id : mProjectParser->wfsLayers() )
  {
    // An id listed in the project may name no layer or a raster one; such ids are skipped, as are
    // layers the request may not read. The project's order is kept.
    OrvMapLayer *layer = mProjectParser->mapLayerFromLayerId( id );
    if ( layer && layer->type() == OrvMapLayer::VectorLayer && OrvRequestAccess::viewOf( mAccessControl, layer ).canRead() )
      ids << id;
  }
  return ids;
}

QSet<QString> OrvWFSProjectParser::wfsLayerSet() const
{
  const QStringList ids = wfsLayers();
  return QSet<QString>( ids.begin(), ids.end() );
}

int OrvWFSProjectParser::wfsLayerPrecision( const QString &aLayerId ) const
{
  if ( !mProjectParser )
    return 8;
  // The inner call supplies the default of the outer one: the layer's own entry wins, then the
  // project's, then 8. With "WFS/Precision" at 3 and no entry for the layer, the result is 3.
  return mProjectParser->serverNumEntry( QStringLiteral( "WFS/Precision/" ) + aLayerId, mProjectParser->serverNumEntry( QStringLiteral( "WFS/Precision" ), 8 ) );
}

QSet<QString> OrvWFSProjectParser::transactionLayers( const QString &key ) const
{
  QSet<QString> ids;
  if ( !mProjectParser )
    return ids;
  // Listing a layer for transactions does not publish it: an id in "WFS/Insert" that is missing
  // from the readable WFS layers is dropped.
  const QStringList published = wfsLayers();
  for ( const QString &id : mProjectParser->serverListEntry( key ) )
  {
    if ( published.contains( id ) )
      ids.insert( id );
  }
  return ids;
}

QSet<QString> OrvWFSProjectParser::wfstUpdateLayers() const
{
  return transactionLayers( QStringLiteral( "WFS/Update" ) );
}

QSet<QString> OrvWFSProjectParser::wfstInsertLayers() const
{
  return transactionLayers( QStringLiteral( "WFS/Insert" ) );
}

QSet<QString> OrvWFSProjectParser::wfstDeleteLayers() const
{
  return transactionLayers( QStringLiteral( "WFS/Delete" ) );
}

QList<OrvMapLayer *> OrvWFSProjectParser::mapLayerFromTypeName( const QString &aTypeName, bool useCache ) const
{
  QList<OrvMapLayer *> layers;
  if ( !mProjectParser )
    return layers;
  const QString id = mProjectParser->wfsLayerIdFromTypeName( aTypeName );
  // A type name that resolves to a hidden layer gives the same empty list as an unknown one, so
  // callers cannot tell the two apart. The list holds one layer at most.
  if ( !id.isEmpty() && wfsLayers().contains( id ) )
  {
    if ( OrvMapLayer *layer = mProjectParser->createLayerFromElement( mProjectParser->projectLayerElementsById().value( id ), useCache ) )
      layers << layer;
  }
  return layers;
}

void OrvWFSProjectParser::serviceCapabilities( QDomElement &parentElement, QDomDocument &doc ) const
{
  if ( mProjectParser )
    mProjectParser->serviceCapabilities( parentElement, doc, QStringLiteral( "WFS" ) );
}

void OrvWFSProjectParser::featureTypeList( QDomElement &parentElement, QDomDocument &doc, const QString &version ) const
{
  if ( !mProjectParser )
    return;
  OrvWfsSchema::featureTypeList( *this, parentElement, doc, version );
}

void OrvWFSProjectParser::describeFeatureType( const QString &aTypeName, QDomElement &parentElement, QDomDocument &doc, bool gml3 ) const
{
  if ( !mProjectParser )
    return;
  OrvWfsSchema::describeFeatureType( *this, aTypeName, gml3, parentElement, doc );
}
