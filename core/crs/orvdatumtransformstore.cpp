/*
 * Remembers for each layer which datum transform numbers to use between a source and a destination
 * CRS, and fetches the matching transform from the shared cache. Entries come from addEntry() or
 * from project XML and are consulted only in transformation(), which checks them against the
 * current CRSs. The store owns no transforms: the pointers it returns belong to the cache.
 */
#include "crs/orvdatumtransformstore.h"

#include <QDomDocument>
#include <QDomElement>

#include "crs/orvcoordinatetransformcache.h"

OrvDatumTransformStore::OrvDatumTransformStore( const OrvCoordinateReferenceSystem &destCrs )
  : mDestCRS( destCrs )
{
}

void OrvDatumTransformStore::clear()
{
  mEntries.clear();
}

void OrvDatumTransformStore::setDestinationCrs( const OrvCoordinateReferenceSystem &destCrs )
{
  // Entries name their destination, so ones made for another CRS are
  // simply no longer used.
  mDestCRS = destCrs;
}

void OrvDatumTransformStore::addEntry( const QString &layerID, const QString &srcAuthId, const QString &destAuthId,
                                       int srcDatumTransform, int destDatumTransform )
{
  mEntries.insert( layerID, Entry{ srcAuthId, destAuthId, srcDatumTransform, destDatumTransform } );
}

bool OrvDatumTransformStore::hasEntryForLayer( const QString &layerId ) const
{
  return mEntries.contains( layerId );
}

const OrvCoordinateTransform *OrvDatumTransformStore::transformation( const QString &layerId,
    const OrvCoordinateReferenceSystem &layerCrs ) const
{
  const QString srcAuthId = layerCrs.authid();
  const QString destAuthId = mDestCRS.authid();
  // A CRS of no authority id (a file's own) is transformed all the same.
  if ( srcAuthId.isEmpty() || destAuthId.isEmpty() )
    return OrvCoordinateTransformCache::instance()->transform( layerCrs, mDestCRS );
  // Null here means that no transformation is needed, so callers must expect it.
  if ( srcAuthId == destAuthId )
    return nullptr;
  const auto it = mEntries.constFind( layerId );
  // The entry counts only while both ids still match. One made for EPSG:4326 to EPSG:3857 is
  // passed over once the destination is EPSG:32633, and the call below then uses the default datum
  // numbers of -1.
  if ( it != mEntries.constEnd() && it->srcAuthId == srcAuthId && it->destAuthId == destAuthId )
    return OrvCoordinateTransformCache::instance()->transform( it->srcAuthId, it->destAuthId,
           it->srcDatumTransform, it->destDatumTransform );
  return OrvCoordinateTransformCache::instance()->transform( srcAuthId, destAuthId );
}

// Replaces the current entries, even when the node has no such element: the store is then left
// empty. The destination CRS is not part of the XML and stays as it was.
void OrvDatumTransformStore::readXML( const QDomNode &parentNode )
{
  clear();
  const QDomElement info = parentNode.firstChildElement( QStringLiteral( "layer_coordinate_transform_info" ) );
  for ( QDomElement e = info.firstChildElement( QStringLiteral( "layer_coordinate_transform" ) ); !e.isNull();
        e = e.nextSiblingElement( QStringLiteral( "layer_coordinate_transform" ) ) )
  {
    const QString layerId = e.attribute( QStringLiteral( "layerid" ) );
    if ( layerId.isEmpty() )
      continue;
    // A missing datum attribute reads as -1, the same default that the cache's transform() has.
    addEntry( layerId, e.attribute( QStringLiteral( "srcAuthId" ) ), e.attribute( QStringLiteral( "destAuthId" ) ),
              e.attribute( QStringLiteral( "srcDatumTransform" ), QStringLiteral( "-1" ) ).toInt(),
              e.attribute( QStringLiteral( "destDatumTransform" ), QStringLiteral( "-1" ) ).toInt() );
  }
}

// Element and attribute names must stay the same as in readXML(). The outer element is written
// even without entries.
void OrvDatumTransformStore::writeXML( QDomNode &parentNode, QDomDocument &theDoc ) const
{
  QDomElement info = theDoc.createElement( QStringLiteral( "layer_coordinate_transform_info" ) );
  for ( auto it = mEntries.constBegin(); it != mEntries.constEnd(); ++it )
  {
    QDomElement e = theDoc.createElement( QStringLiteral( "layer_coordinate_transform" ) );
    e.setAttribute( QStringLiteral( "layerid" ), it.key() );
    e.setAttribute( QStringLiteral( "srcAuthId" ), it->srcAuthId );
    e.setAttribute( QStringLiteral( "destAuthId" ), it->destAuthId );
    e.setAttribute( QStringLiteral( "srcDatumTransform" ), QString::number( it->srcDatumTransform ) );
    e.setAttribute( QStringLiteral( "destDatumTransform" ), QString::number( it->destDatumTransform ) );
    info.appendChild( e );
  }
  parentNode.appendChild( info );
}
