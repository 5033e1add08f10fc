/*
 * Turns the text of a record into coordinates, geometries and features by means of the columns,
 * types and decimal point found in the scan. The provider uses pointOf() and geometryOf() during
 * that scan, and makeFeature() builds features with the same rules. The spatial index is built on
 * demand and kept as long as the source.
 */
#include "providers/delimitedtext/orvdelimitedtextsource.h"

#include <QDateTime>
#include <QFileInfo>

#include "providers/delimitedtext/orvdelimitedtextcolumntype.h"
#include "providers/delimitedtext/orvdelimitedtextfeatureiterator.h"
#include "geometry/orvgeometry.h"
#include "types/orvpoint.h"

namespace
{
  bool toCoordinate( const QString &text, QChar decimalPoint, double &value )
  {
    bool ok = false;
    value = OrvDelimitedTextColumnType::withPoint( text.trimmed(), decimalPoint ).toDouble( &ok );
    return ok && std::isfinite( value );
  }
}

QPair<qint64, qint64> OrvDelimitedTextSource::stampOf( const QString &path )
{
  const QFileInfo info( path );
  return qMakePair( info.size(), info.exists() ? info.lastModified().toMSecsSinceEpoch() : qint64( -1 ) );
}

// The caller owns the returned geometry. A record too short to reach the column reads as empty
// text and gives null.
OrvGeometry *OrvDelimitedTextSource::geometryOf( const QStringList &record ) const
{
  if ( wktColumn >= 0 )
  {
    const QString wkt = record.value( wktColumn ).trimmed();
    if ( wkt.isEmpty() )
      return nullptr;
    OrvGeometry g = OrvGeometry::fromWkt( wkt );
    return g.isEmpty() ? nullptr : new OrvGeometry( g );
  }
  double x, y;
  return pointOf( record, x, y ) ? new OrvGeometry( OrvGeometry::fromPoint( OrvPoint( x, y ) ) ) : nullptr;
}

bool OrvDelimitedTextSource::pointOf( const QStringList &record, double &x, double &y ) const
{
  return xColumn >= 0 && yColumn >= 0 && toCoordinate( record.value( xColumn ), decimalPoint, x )
         && toCoordinate( record.value( yColumn ), decimalPoint, y );
}

void OrvDelimitedTextSource::makeFeature( const QStringList &record, OrvFeatureId id, bool geometry,
    const OrvAttributeList &attributes, OrvFeature &f ) const
{
  f.setFields( fields, true );
  f.setFeatureId( id );
  f.setValid( true );
  auto setField = [&]( int i )
  {
    const OrvField &field = fields.at( i );
    // i is a field index, translated to the file's column. Missing fields are converted from a
    // null string.
    f.setAttribute( i, OrvDelimitedTextColumnType::convert( record.value( fieldColumns.at( i ) ), field.type(), decimalPoint ) );
  };
  if ( attributes.isEmpty() )
  {
    for ( int i = 0; i < fields.count(); ++i )
      setField( i );
  }
  else
  {
    for ( int i : attributes )
      if ( i >= 0 && i < fields.count() )
        setField( i );
  }
  f.setGeometry( geometry ? geometryOf( record ) : static_cast<OrvGeometry *>( nullptr ) );
}

OrvSpatialIndex *OrvDelimitedTextSource::spatialIndex( const std::shared_ptr<OrvDelimitedTextSource> &self )
{
  // Held while the index is built, so a second caller waits and gets the same index. The pointer
  // stays owned by the source. No subset is applied, so the index remains right when the filter
  // changes.
  QMutexLocker locker( &mIndexMutex );
  if ( !mIndex )
  {
    // Every feature, read once in file order, without attributes.
    OrvFeatureRequest request;
    request.setSubsetOfAttributes( OrvAttributeList() );
    OrvFeatureIterator it( new OrvDelimitedTextFeatureIterator( self, QString(), request, nullptr, false ) );
    mIndex.reset( new OrvSpatialIndex( it ) );
  }
  return mIndex.get();
}
