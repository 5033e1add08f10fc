/*
 * Answers which rasters of a project are published as coverages to the current access control,
 * finds the layer behind a coverage name, and hands the XML writing to OrvWcsDescription. Every
 * lookup by name goes through the filtered id list, so the filter has one place. When the project
 * could not be read, the methods give empty results or write nothing.
 */
#include "server/orvwcsprojectparser.h"

#include "layers/orvmaplayer.h"
#include "server/orvconfigcache.h"
#include "server/orvlayerview.h"
#include "server/orvserverprojectparser.h"
#include "server/orvwcsdescription.h"

// The project parser comes from the shared cache and is not deleted here. It may be null, which
// the methods below test.
OrvWCSProjectParser::OrvWCSProjectParser( const QString &filePath, const OrvAccessControl *accessControl )
  : mProjectParser( OrvConfigCache::instance()->serverConfiguration( filePath ) )
  , mAccessControl( accessControl )
{
}

QString OrvWCSProjectParser::serviceUrl() const
{
  return mProjectParser ? mProjectParser->serviceUrl() : QString();
}

QString OrvWCSProjectParser::wcsServiceUrl() const
{
  return mProjectParser ? mProjectParser->wcsServiceUrl() : QString();
}

QStringList OrvWCSProjectParser::wcsLayers() const
{
  QStringList ids;
  if ( !mProjectParser )
    return ids;
  for ( const QString &id : mProjectParser->wcsLayers() )
  {
    OrvMapLayer *layer = mProjectParser->mapLayerFromLayerId( id );
    // An id is kept if its layer can be obtained, is a raster and may be read under this access
    // control.
    if ( layer && layer->type() == OrvMapLayer::RasterLayer && OrvRequestAccess::viewOf( mAccessControl, layer ).canRead() )
      ids << id;
  }
  return ids;
}

QList<OrvMapLayer *> OrvWCSProjectParser::mapLayerFromCoverage( const QString &cName, bool useCache ) const
{
  QList<OrvMapLayer *> layers;
  if ( !mProjectParser )
    return layers;
  // A hidden layer is not in this list, so asking for it by name gives the same empty result as a
  // name that does not exist.
  for ( const QString &id : wcsLayers() )
  {
    const QDomElement e = mProjectParser->projectLayerElementsById().value( id );
    if ( mProjectParser->layerName( e ) == cName )
    {
      if ( OrvMapLayer *layer = mProjectParser->createLayerFromElement( e, useCache ) )
        layers << layer;
      // The first layer of that name settles the search, even if it could not be created, so the
      // list holds one layer or none.
      break;
    }
  }
  return layers;
}

void OrvWCSProjectParser::serviceCapabilities( QDomElement &parentElement, QDomDocument &doc ) const
{
  if ( mProjectParser )
    OrvWcsDescription::service( *this, parentElement, doc );
}

void OrvWCSProjectParser::wcsContentMetadata( QDomElement &parentElement, QDomDocument &doc ) const
{
  if ( mProjectParser )
    OrvWcsDescription::contentMetadata( *this, parentElement, doc, QString(), false );
}

void OrvWCSProjectParser::describeCoverage( const QString &aCoveName, QDomElement &parentElement, QDomDocument &doc ) const
{
  // The name may be a comma-separated list; an empty one describes every coverage.
  if ( mProjectParser )
    OrvWcsDescription::contentMetadata( *this, parentElement, doc, aCoveName, true );
}
