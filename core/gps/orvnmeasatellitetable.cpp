#include "gps/orvnmeasatellitetable.h"

#include <iterator>

#include <QHash>
#include <QSet>

namespace
{
  //! The system a talker reports: 'P' GPS (and SBAS), 'L' GLONASS, 'A' Galileo, 'B' BeiDou, 'Q' QZSS, 'I' NavIC; 0 for a mixed talker.
  char systemOfTalker( const QByteArray &talker )
  {
    if ( talker == "GP" )
      return 'P';
    if ( talker == "GL" )
      return 'L';
    if ( talker == "GA" )
      return 'A';
    if ( talker == "GB" || talker == "BD" )
      return 'B';
    if ( talker == "GQ" || talker == "QZ" )
      return 'Q';
    if ( talker == "GI" )
      return 'I';
    return 0;
  }

  //! The system of an NMEA 4.10 system id.
  char systemOfId( int systemId )
  {
    switch ( systemId )
    {
      case 1:
        return 'P';
      case 2:
        return 'L';
      case 3:
        return 'A';
      case 4:
        return 'B';
      case 5:
        return 'Q';
      case 6:
        return 'I';
      default:
        return 0;
    }
  }

  //! A satellite's number, unique across systems.
  int satelliteNumber( char system, int id )
  {
    switch ( system )
    {
      case 'A':
        return id >= 1 && id <= 36 ? 300 + id : id;
      case 'B':
        return id >= 1 && id <= 63 ? 400 + id : id;
      case 'Q':
        return id >= 1 && id <= 10 ? 192 + id : id;
      default:
        return id;
    }
  }

  void remember( QList<QByteArray> &order, const QByteArray &key )
  {
    if ( !order.contains( key ) )
      order << key;
  }
}

void OrvNmeaSatelliteTable::addInView( const QByteArray &talker, const QByteArray &signal, int index, int total, const QList<OrvSatelliteInfo> &satellites )
{
  const QByteArray key = talker + '/' + signal;
  remember( mInViewOrder, key );
  Cycle &cycle = mInView[key];
  // The first message of a cycle starts the talker's list anew; a message
  // out of turn leaves the cycle incomplete until the next one starts.
  if ( index == 1 )
    cycle = Cycle();
  if ( cycle.expected != 0 && cycle.expected != total )
    cycle.received = -1;
  cycle.expected = total;
  if ( cycle.received >= 0 && index == cycle.received + 1 )
    cycle.received = index;
  else
    cycle.received = -1;
  const char system = systemOfTalker( talker );
  for ( OrvSatelliteInfo sat : satellites )
  {
    sat.id = satelliteNumber( system, sat.id );
    cycle.satellites << sat;
  }
}

void OrvNmeaSatelliteTable::addInUse( const QByteArray &talker, int systemId, bool fix, const QList<int> &used )
{
  ++mUseRunLength;
  if ( !fix )
  {
    // No fix uses no satellite, of any system.
    mInUse.clear();
    return;
  }
  char system = systemOfId( systemId );
  if ( !system )
    system = systemOfTalker( talker );
  QByteArray key;
  if ( system )
    key = QByteArray( 1, system );
  else
  {
    // A mixed talker without system ids sends one GSA per system, one after
    // the other: the place in the run tells them apart, and the first of a
    // run replaces what the last run said.
    if ( mUseRunLength == 0 )
    {
      for ( auto it = mInUse.begin(); it != mInUse.end(); )
        it = it.key().startsWith( '#' ) ? mInUse.erase( it ) : std::next( it );
    }
    key = '#' + QByteArray::number( mUseRunLength );
  }
  remember( mInUseOrder, key );
  QList<int> &list = mInUse[key];
  list.clear();
  for ( int id : used )
    list << satelliteNumber( system, id );
}

void OrvNmeaSatelliteTable::fill( OrvGPSInformation &info ) const
{
  info.satPrn.clear();
  for ( const QByteArray &key : mInUseOrder )
  {
    const auto it = mInUse.constFind( key );
    if ( it == mInUse.constEnd() )
      continue;
    for ( int prn : *it )
      if ( !info.satPrn.contains( prn ) )
        info.satPrn << prn;
  }
  const QSet<int> used( info.satPrn.cbegin(), info.satPrn.cend() );

  // A satellite seen on several signals is listed once, with its strongest signal.
  info.satellitesInView.clear();
  QHash<int, int> row;
  bool complete = !mInViewOrder.isEmpty();
  for ( const QByteArray &key : mInViewOrder )
  {
    const Cycle &cycle = mInView[key];
    complete = complete && cycle.received == cycle.expected;
    for ( OrvSatelliteInfo sat : cycle.satellites )
    {
      sat.inUse = used.contains( sat.id );
      const auto seen = row.constFind( sat.id );
      if ( seen == row.constEnd() )
      {
        row.insert( sat.id, info.satellitesInView.size() );
        info.satellitesInView << sat;
      }
      else if ( sat.signal > info.satellitesInView[*seen].signal )
        info.satellitesInView[*seen].signal = sat.signal;
    }
  }
  info.satInfoComplete = complete;
}

void OrvNmeaSatelliteTable::clear()
{
  *this = OrvNmeaSatelliteTable();
}
