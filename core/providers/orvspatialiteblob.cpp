/*
 * Converts geometries between SpatiaLite blobs and WKB through a gaia geometry collection that
 * lives only for the call; empty or unparsable input gives an empty array.
 */
#include "providers/orvspatialiteblob.h"

#include <cstdlib>

#include <sqlite3.h>
#include <spatialite/gaiageo.h>

namespace
{
  // Frees the geometry on each return path of the converters; a copy would free it twice.
  struct GeomColl
  {
    explicit GeomColl( gaiaGeomCollPtr g ) : geom( g ) {}
    ~GeomColl()
    {
      if ( geom )
        gaiaFreeGeomColl( geom );
    }
    gaiaGeomCollPtr geom;
  };

  // Takes ownership of a buffer gaia allocated: the bytes are copied before the free, and null
  // data gives an empty array.
  QByteArray takeBuffer( unsigned char *data, int size )
  {
    QByteArray out;
    if ( data && size > 0 )
      out = QByteArray( reinterpret_cast<const char *>( data ), size );
    std::free( data );
    return out;
  }
}

// The size test comes first to keep at() in range; 0x7C is at 38 because 1 + 1 + 4 + 4 * 8 bytes
// precede it.
bool OrvSpatialiteBlob::isBlob( const QByteArray &blob )
{
  // start 0x00, byte order, srid, MBR, 0x7C ... end 0xFE
  return blob.size() >= 45 && static_cast<unsigned char>( blob.at( 0 ) ) == 0x00
         && static_cast<unsigned char>( blob.at( 38 ) ) == 0x7C
         && static_cast<unsigned char>( blob.at( blob.size() - 1 ) ) == 0xFE;
}

QByteArray OrvSpatialiteBlob::toWkb( const QByteArray &blob )
{
  if ( blob.isEmpty() )
    return QByteArray();
  GeomColl g( gaiaFromSpatiaLiteBlobWkb( reinterpret_cast<const unsigned char *>( blob.constData() ),
                                         static_cast<unsigned int>( blob.size() ) ) );
  if ( !g.geom )
    return QByteArray();
  unsigned char *wkb = nullptr;
  int size = 0;
  gaiaToWkb( g.geom, &wkb, &size );
  return takeBuffer( wkb, size );
}

QByteArray OrvSpatialiteBlob::fromWkb( const QByteArray &wkb, int srid )
{
  if ( wkb.isEmpty() )
    return QByteArray();
  GeomColl g( gaiaFromWkb( reinterpret_cast<const unsigned char *>( wkb.constData() ),
                           static_cast<unsigned int>( wkb.size() ) ) );
  if ( !g.geom )
    return QByteArray();
  // Plain WKB carries no SRID, so it is set before the blob is written.
  g.geom->Srid = srid;
  unsigned char *blob = nullptr;
  int size = 0;
  gaiaToSpatiaLiteBlobWkb( g.geom, &blob, &size );
  return takeBuffer( blob, size );
}
