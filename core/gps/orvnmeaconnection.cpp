#include "gps/orvnmeaconnection.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <QMetaMethod>
#include <QVarLengthArray>

namespace
{
  //! No NMEA line is longer; a longer run without a line end is noise.
  constexpr int MAX_LINE = 4096;

  //! The comma-separated fields of a sentence without '$' and checksum,
  //! read in place (the sentence outlives them).
  struct Fields
  {
    QVarLengthArray<QByteArray, 24> items;

    Fields( const char *data, int len )
    {
      int start = 0;
      for ( int i = 0; i <= len; ++i )
      {
        if ( i == len || data[i] == ',' )
        {
          items.append( QByteArray::fromRawData( data + start, i - start ) );
          start = i + 1;
        }
      }
    }
    int size() const { return items.size(); }
    QByteArray at( int i ) const { return i < items.size() ? items[i] : QByteArray(); }
    bool has( int i ) const { return i < items.size() && !items[i].isEmpty(); }
    //! Numbers are read without the locale: NMEA always writes a point.
    double number( int i, bool *ok = nullptr ) const
    {
      double v = 0;
      bool good = false;
      if ( has( i ) )
      {
        const char *b = items[i].constData();
        const char *e = b + items[i].size();
        if ( *b == '+' )
          ++b;
        const auto r = std::from_chars( b, e, v );
        good = r.ec == std::errc() && r.ptr == e && std::isfinite( v );
      }
      if ( ok )
        *ok = good;
      return good ? v : 0;
    }
    int integer( int i, bool *ok = nullptr ) const
    {
      int v = 0;
      bool good = false;
      if ( has( i ) )
      {
        const char *b = items[i].constData();
        const char *e = b + items[i].size();
        if ( *b == '+' )
          ++b;
        const auto r = std::from_chars( b, e, v );
        good = r.ec == std::errc() && r.ptr == e;
      }
      if ( ok )
        *ok = good;
      return good ? v : 0;
    }
    //! Field i into target, when it is there.
    void read( int i, double &target ) const
    {
      if ( has( i ) )
        target = number( i );
    }
    void read( int i, int &target ) const
    {
      if ( has( i ) )
        target = integer( i );
    }
    //! ddmm.mmmm / dddmm.mmmm with its hemisphere, as signed degrees.
    bool degrees( int i, double &out ) const
    {
      bool ok = false;
      const double raw = number( i, &ok );
      const QByteArray hemi = at( i + 1 );
      if ( !ok || raw < 0 || hemi.size() != 1 )
        return false;
      const double deg = std::floor( raw / 100 );
      const double value = deg + ( raw - deg * 100 ) / 60.0;
      out = ( hemi == "S" || hemi == "W" ) ? -value : value;
      return true;
    }
    //! hhmmss.sss
    QTime time( int i ) const
    {
      const QByteArray t = at( i );
      if ( t.size() < 6 )
        return QTime();
      const int h = t.left( 2 ).toInt(), m = t.mid( 2, 2 ).toInt();
      const double s = t.mid( 4 ).toDouble();
      return QTime( h, m, static_cast<int>( s ), static_cast<int>( std::round( ( s - std::floor( s ) ) * 1000 ) ) % 1000 );
    }
  };

  //! The body of a sentence ("GPGGA,...") when the line is one with a matching (or no) checksum.
  bool sentenceBody( const QByteArray &line, const char *&body, int &len )
  {
    if ( line.size() < 7 || line.at( 0 ) != '$' )
      return false;
    const char *data = line.constData() + 1;
    int end = line.size() - 1;
    const int star = line.lastIndexOf( '*' );
    if ( star > 0 )
    {
      if ( line.size() - star < 3 )
        return false;
      unsigned char sum = 0;
      for ( int i = 1; i < star; ++i )
        sum ^= static_cast<unsigned char>( line.at( i ) );
      bool ok = false;
      const int given = line.mid( star + 1, 2 ).toInt( &ok, 16 );
      if ( !ok || given != sum )
        return false;
      end = star - 1;
    }
    for ( int i = 1; i <= end; ++i )
    {
      const unsigned char c = static_cast<unsigned char>( line.at( i ) );
      if ( c < 0x20 || c > 0x7e )
        return false;
    }
    body = data;
    len = end;
    return true;
  }
}

OrvNMEAConnection::OrvNMEAConnection( QIODevice *dev )
  : OrvGPSConnection( dev )
{
}

void OrvNMEAConnection::clearLastGPSInformation()
{
  OrvGPSConnection::clearLastGPSInformation();
  mSatellites.clear();
  mStringBuffer.clear();
}

void OrvNMEAConnection::parseData()
{
  if ( !mSource )
    return;
  const qint64 available = mSource->bytesAvailable();
  const QByteArray data = mSource->read( available > 0 ? available : 65536 );
  if ( data.isEmpty() )
    return;
  if ( mStatus != GPSDataReceived )
    mStatus = DataReceived;
  processBytes( data );
}

void OrvNMEAConnection::processBytes( const QByteArray &data )
{
  mStringBuffer.append( data );
  processStringBuffer();
}

void OrvNMEAConnection::processStringBuffer()
{
  bool changed = false;
  int start = 0;
  for ( ;; )
  {
    const int eol = mStringBuffer.indexOf( '\n', start );
    if ( eol < 0 )
      break;
    int end = eol;
    if ( end > start && mStringBuffer.at( end - 1 ) == '\r' )
      --end;
    if ( end - start <= MAX_LINE )
    {
      // A sentence starts at the last '$' of its line: noise before it is dropped.
      const int dollar = end > start ? mStringBuffer.lastIndexOf( '$', end - 1 ) : -1;
      if ( dollar >= start )
        changed = processSentence( QByteArray::fromRawData( mStringBuffer.constData() + dollar, end - dollar ) ) || changed;
    }
    start = eol + 1;
  }
  mStringBuffer.remove( 0, start );
  // A line that never ends is not kept growing.
  if ( mStringBuffer.size() > MAX_LINE )
    mStringBuffer.clear();
  if ( changed )
  {
    mStatus = GPSDataReceived;
    emit stateChanged( mLastGPSInformation );
  }
}

bool OrvNMEAConnection::processSentence( const QByteArray &line )
{
  const char *body = nullptr;
  int len = 0;
  if ( !sentenceBody( line, body, len ) || len < 6 )
    return false;
  static const QMetaMethod sentenceSignal = QMetaMethod::fromSignal( &OrvGPSConnection::nmeaSentenceReceived );
  if ( isSignalConnected( sentenceSignal ) )
    emit nmeaSentenceReceived( QString::fromLatin1( line.constData(), line.size() ) );
  // Talker (GP, GN, GL, GA, ...) then the sentence type.
  const QByteArray type( body + 2, 3 );
  if ( type != "GSA" )
    mSatellites.endOfUseRun();
  if ( type == "GGA" )
    processGGASentence( body, len );
  else if ( type == "RMC" )
    processRMCSentence( body, len );
  else if ( type == "GSV" )
    processGSVSentence( body, len );
  else if ( type == "VTG" )
    processVTGSentence( body, len );
  else if ( type == "GSA" )
    processGSASentence( body, len );
  else if ( type == "GST" )
    processGSTSentence( body, len );
  else
    return false;
  return true;
}

void OrvNMEAConnection::processGGASentence( const char *data, int len )
{
  const Fields f( data, len );
  // 1 time, 2-3 latitude, 4-5 longitude, 6 quality, 7 satellites, 8 hdop, 9 altitude
  f.read( 6, mLastGPSInformation.quality );
  // Quality 0 is no fix: whatever position the sentence carries is not one.
  double lat, lon;
  if ( f.integer( 6 ) > 0 && f.degrees( 2, lat ) && f.degrees( 4, lon ) )
  {
    mLastGPSInformation.latitude = lat;
    mLastGPSInformation.longitude = lon;
    f.read( 9, mLastGPSInformation.elevation );
  }
  f.read( 7, mLastGPSInformation.satellitesUsed );
  f.read( 8, mLastGPSInformation.hdop );
  const QTime t = f.time( 1 );
  if ( t.isValid() )
  {
    const QDate d = mLastGPSInformation.utcDateTime.isValid() ? mLastGPSInformation.utcDateTime.date() : QDate();
    if ( d.isValid() )
      mLastGPSInformation.utcDateTime = QDateTime( d, t, Qt::UTC );
  }
}

void OrvNMEAConnection::processRMCSentence( const char *data, int len )
{
  const Fields f( data, len );
  // 1 time, 2 status, 3-4 latitude, 5-6 longitude, 7 speed (knots), 8 course, 9 date ddmmyy
  const QByteArray status = f.at( 2 );
  if ( status.size() == 1 )
    mLastGPSInformation.status = QChar( status.at( 0 ) );
  // Status V (void) is no fix: position, speed and course stay at the last fix.
  if ( status == "A" )
  {
    double lat, lon;
    if ( f.degrees( 3, lat ) && f.degrees( 5, lon ) )
    {
      mLastGPSInformation.latitude = lat;
      mLastGPSInformation.longitude = lon;
    }
    if ( f.has( 7 ) )
      mLastGPSInformation.speed = f.number( 7 ) * 1.852;
    f.read( 8, mLastGPSInformation.direction );
  }
  const QByteArray d = f.at( 9 );
  const QTime t = f.time( 1 );
  if ( d.size() == 6 && t.isValid() )
  {
    // Two-digit years: 80 to 99 are of the 1900s, as receivers of that time wrote them.
    const int yy = d.mid( 4, 2 ).toInt();
    const QDate date( yy >= 80 ? 1900 + yy : 2000 + yy, d.mid( 2, 2 ).toInt(), d.left( 2 ).toInt() );
    if ( date.isValid() )
      mLastGPSInformation.utcDateTime = QDateTime( date, t, Qt::UTC );
  }
}

void OrvNMEAConnection::processGSVSentence( const char *data, int len )
{
  const Fields f( data, len );
  // 1 number of messages, 2 this message, 3 satellites in view, then id,
  // elevation, azimuth, signal per satellite; NMEA 4.10 ends with a signal id.
  const int total = f.integer( 1 );
  const int index = f.integer( 2 );
  if ( total < 1 || index < 1 || index > total )
    return;
  const bool signalId = f.size() > 4 && ( f.size() - 4 ) % 4 == 1;
  const int end = signalId ? f.size() - 1 : f.size();
  QList<OrvSatelliteInfo> satellites;
  // A satellite needs its id, elevation and azimuth; its signal may be left out.
  for ( int i = 4; i + 2 < end && f.has( i ); i += 4 )
  {
    OrvSatelliteInfo sat;
    sat.id = f.integer( i );
    sat.elevation = f.integer( i + 1 );
    sat.azimuth = f.integer( i + 2 );
    sat.signal = i + 3 < end ? f.integer( i + 3 ) : 0;
    satellites << sat;
  }
  mSatellites.addInView( QByteArray( data, 2 ), signalId ? f.at( end ) : QByteArray(), index, total, satellites );
  mSatellites.fill( mLastGPSInformation );
}

void OrvNMEAConnection::processVTGSentence( const char *data, int len )
{
  const Fields f( data, len );
  // 1 course (true), 3 course (magnetic), 5 speed knots, 7 speed km/h, 9 mode (N: not valid)
  if ( f.at( 9 ) == "N" )
    return;
  f.read( 1, mLastGPSInformation.direction );
  if ( f.has( 7 ) )
    mLastGPSInformation.speed = f.number( 7 );
  else if ( f.has( 5 ) )
    mLastGPSInformation.speed = f.number( 5 ) * 1.852;
}

void OrvNMEAConnection::processGSASentence( const char *data, int len )
{
  const Fields f( data, len );
  // 1 mode (A/M), 2 fix type (1 none, 2 2D, 3 3D), 3-14 satellites used,
  // 15 pdop, 16 hdop, 17 vdop; NMEA 4.10 adds 18, the system id.
  const QByteArray mode = f.at( 1 );
  if ( mode.size() == 1 )
    mLastGPSInformation.fixMode = QChar( mode.at( 0 ) );
  f.read( 2, mLastGPSInformation.fixType );
  QList<int> used;
  for ( int i = 3; i <= 14; ++i )
    if ( f.has( i ) )
      used << f.integer( i );
  const bool fix = !f.has( 2 ) || f.integer( 2 ) >= 2;
  mSatellites.addInUse( QByteArray( data, 2 ), f.integer( 18 ), fix, used );
  mSatellites.fill( mLastGPSInformation );
  f.read( 15, mLastGPSInformation.pdop );
  f.read( 16, mLastGPSInformation.hdop );
  f.read( 17, mLastGPSInformation.vdop );
}

void OrvNMEAConnection::processGSTSentence( const char *data, int len )
{
  const Fields f( data, len );
  // 6 latitude error, 7 longitude error, 8 altitude error (metres, 1 sigma)
  if ( f.has( 6 ) && f.has( 7 ) )
    mLastGPSInformation.hacc = std::sqrt( f.number( 6 ) * f.number( 6 ) + f.number( 7 ) * f.number( 7 ) );
  f.read( 8, mLastGPSInformation.vacc );
}
