#ifndef ORVMEMORYRECORD_H
#define ORVMEMORYRECORD_H

#include <algorithm>

#include <QByteArray>
#include <QVector>

#include "feature/orvfeature.h"
#include "feature/orvfield.h"
#include "runtime/orvtypes.h"

/**
 * One feature of a memory provider, kept small: its id, its attribute
 * values and its geometry as WKB (empty for none). A feature of a point
 * layer with a few attributes takes about 200 bytes this way, where a
 * feature object with a geometry object takes half as much again.
 */
struct OrvMemoryRecord
{
  OrvFeatureId id = 0;
  OrvAttributes attributes;
  QByteArray wkb;

  //! The record as a feature of \a fields.
  OrvFeature toFeature( const OrvFields &fields ) const
  {
    OrvFeature f( id );
    f.setFields( fields, false );
    f.setAttributes( attributes );
    if ( !wkb.isEmpty() )
      f.setGeometryAndOwnership( reinterpret_cast<const unsigned char *>( wkb.constData() ), wkb.size() );
    f.setValid( true );
    return f;
  }

  //! The record's geometry, null when it has none.
  OrvGeometry geometry() const
  {
    OrvGeometry g;
    if ( !wkb.isEmpty() )
      g.fromWkb( wkb );
    return g;
  }
};

Q_DECLARE_TYPEINFO( OrvMemoryRecord, Q_MOVABLE_TYPE );

//! The records of a provider, in increasing id order (shared until changed).
typedef QVector<OrvMemoryRecord> OrvMemoryRecords;

//! The position of the record of \a id in \a records, -1 when there is none.
inline int orvMemoryRecordIndex( const OrvMemoryRecords &records, OrvFeatureId id )
{
  auto it = std::lower_bound( records.constBegin(), records.constEnd(), id,
                              []( const OrvMemoryRecord &r, OrvFeatureId v ) { return r.id < v; } );
  return it != records.constEnd() && it->id == id ? int( it - records.constBegin() ) : -1;
}

#endif
