/*
 * Reads and writes WKB through a moving position. Reads check the bytes left before they move and
 * throw OrvWkbException when data runs out, which geometry readers catch. readHeader() must come
 * first for each geometry, since it sets the byte order for the numbers that follow and the
 * surface code. Both writers produce little-endian numbers: OrvWkbPtr fills a buffer of fixed
 * size, while OrvWkbWriter appends.
 */
#include "geometry/orvwkbptr.h"

#include <QtEndian>
#include <cstring>

#include "geometry/orvgeometryutils.h"
#include "geometry/orvpolygonsurfaces.h"

OrvWkbException::OrvWkbException( const QString &message )
  : OrvException( message )
{
}

OrvConstWkbPtr::OrvConstWkbPtr( const QByteArray &wkb )
  : mData( wkb.constData(), wkb.size() )
  , mEnd( wkb.size() )
{
}

// Null data gives an empty buffer. A negative size is raised to 0 because QByteArray would take it
// as a request to measure a null-terminated string.
OrvConstWkbPtr::OrvConstWkbPtr( const unsigned char *data, int size )
  : mData( data ? QByteArray( reinterpret_cast<const char *>( data ), qMax( 0, size ) ) : QByteArray() )
  , mEnd( mData.size() )
{
}

void OrvConstWkbPtr::need( int bytes ) const
{
  // Compared by subtraction, as mPos + bytes could overflow for a large request.
  if ( bytes < 0 || mEnd - mPos < bytes )
    throw OrvWkbException( QStringLiteral( "WKB data ends early: %1 more bytes needed at offset %2 of %3" ).arg( bytes ).arg( mPos ).arg( mEnd ) );
}

void OrvConstWkbPtr::enterParts()
{
  // Checked before counting, so nested data cannot drive readers into unlimited recursion.
  if ( mLevel >= OrvGeometryUtils::MAX_NESTING_LEVELS )
    throw OrvWkbException( OrvGeometryUtils::refuseNesting( QStringLiteral( "WKB" ) ) );
  ++mLevel;
}

unsigned char OrvConstWkbPtr::readByte()
{
  need( 1 );
  return static_cast<unsigned char>( mData.constData()[mPos++] );
}

quint32 OrvConstWkbPtr::readUInt32()
{
  need( 4 );
  const uchar *p = reinterpret_cast<const uchar *>( mData.constData() + mPos );
  mPos += 4;
  return mLittleEndian ? qFromLittleEndian<quint32>( p ) : qFromBigEndian<quint32>( p );
}

double OrvConstWkbPtr::readDouble()
{
  need( 8 );
  const uchar *p = reinterpret_cast<const uchar *>( mData.constData() + mPos );
  mPos += 8;
  const quint64 bits = mLittleEndian ? qFromLittleEndian<quint64>( p ) : qFromBigEndian<quint64>( p );
  double v;
  // The bytes are put in order as an integer and then copied, which avoids reading a double
  // through a pointer of another type.
  std::memcpy( &v, &bits, sizeof v );
  return v;
}

int OrvConstWkbPtr::readCount( int minBytesPerElement )
{
  const quint32 count = readUInt32();
  // Multiplied in 64 bits so the product cannot overflow. With 100 bytes left, a count of 1000 at
  // 4 bytes each is refused before anything is allocated for it. A minimum of 0 skips this test,
  // but the count must still fit an int.
  if ( count > 0x7fffffffu || ( minBytesPerElement > 0 && static_cast<qint64>( count ) * minBytesPerElement > remaining() ) )
    throw OrvWkbException( QStringLiteral( "WKB element count %1 exceeds the data" ).arg( count ) );
  return static_cast<int>( count );
}

OrvWKBTypes::Type OrvConstWkbPtr::readHeader()
{
  const unsigned char order = readByte();
  if ( order > 1 )
    throw OrvWkbException( QStringLiteral( "Invalid WKB byte order mark %1" ).arg( order ) );
  // Kept for later reads, so a nested geometry with its own header can switch the order.
  mLittleEndian = order == 1;
  quint32 code = readUInt32();
  // Extended (2.5D, measured, SRID) flag bits in the high byte.
  const bool extZ = code & 0x80000000u;
  const bool extM = code & 0x40000000u;
  // Must be read before the flag bits are masked off and before any content, or the SRID would be
  // taken for a count or coordinate.
  if ( code & 0x20000000u )
    readUInt32();  // an embedded SRID is skipped
  code &= 0x0fffffffu;
  int flat = 0;
  int dim = 0;
  // Reset so a plain geometry does not inherit the surface code of the header before it.
  mSurfaceCode = 0;
  const int codeFlat = static_cast<int>( code % 1000 );
  // For 1003, codeFlat is 3 and dim becomes 1000. Surface codes 15 to 17 pass through
  // typeOfCode().
  if ( code <= 3999 && ( ( codeFlat >= 1 && codeFlat <= 12 ) || OrvPolygonSurfaces::typeOfCode( codeFlat ) != OrvWKBTypes::Unknown ) )
  {
    flat = codeFlat;
    dim = static_cast<int>( code ) - codeFlat;
  }
  else
    throw OrvWkbException( QStringLiteral( "Unknown WKB geometry type %1" ).arg( code ) );
  // The Z flag alone on a basic type keeps the 2.5D form: 0x80000001 stays 0x80000001 and does not
  // become 1001.
  if ( extZ && !extM && dim == 0 && flat <= 6 )
    return static_cast<OrvWKBTypes::Type>( static_cast<int>( 0x80000000u + static_cast<unsigned>( flat ) ) );
  if ( extZ )
    dim |= 1000;
  // Both flags on a plain code give 3000, the M flag alone gives 2000.
  if ( extM )
    dim = ( dim == 1000 || extZ ) ? 3000 : ( dim == 0 ? 2000 : dim | 2000 );
  // The OR works on bits, not on thousands: 3000 | 2000 is 4088, which is brought back to 3000.
  if ( dim > 3000 )
    dim = 3000;
  const OrvWKBTypes::Type polygons = OrvPolygonSurfaces::typeOfCode( flat + dim );
  if ( polygons != OrvWKBTypes::Unknown )
  {
    // The returned type no longer tells a TIN from a multipolygon, so the flat code is kept for
    // surfaceCode().
    mSurfaceCode = flat;
    return polygons;
  }
  return static_cast<OrvWKBTypes::Type>( flat + dim );
}

OrvWkbPtr::OrvWkbPtr( const QByteArray &wkb )
  : mData( wkb.constData(), wkb.size() )
{
}

OrvWkbPtr::OrvWkbPtr( unsigned char *data, int size )
  : mData( data ? QByteArray( reinterpret_cast<const char *>( data ), qMax( 0, size ) ) : QByteArray() )
{
}

void OrvWkbPtr::need( int bytes ) const
{
  // The buffer does not grow, so its size must be right from the start.
  if ( mData.size() - mPos < bytes )
    throw OrvWkbException( QStringLiteral( "WKB buffer too small" ) );
}

void OrvWkbPtr::writeByte( unsigned char value )
{
  need( 1 );
  mData[mPos++] = static_cast<char>( value );
}

void OrvWkbPtr::writeUInt32( quint32 value )
{
  need( 4 );
  qToLittleEndian<quint32>( value, reinterpret_cast<uchar *>( mData.data() + mPos ) );
  mPos += 4;
}

void OrvWkbPtr::writeDouble( double value )
{
  need( 8 );
  quint64 bits;
  std::memcpy( &bits, &value, sizeof bits );
  qToLittleEndian<quint64>( bits, reinterpret_cast<uchar *>( mData.data() + mPos ) );
  mPos += 8;
}

void OrvWkbWriter::writeHeader( OrvWKBTypes::Type type )
{
  // Byte order mark 1 means little-endian and must agree with the order writeUInt32() and
  // writeDouble() use.
  mData.append( char( 1 ) );
  writeUInt32( static_cast<quint32>( type ) );
}

void OrvWkbWriter::writeUInt32( quint32 value )
{
  uchar b[4];
  qToLittleEndian<quint32>( value, b );
  mData.append( reinterpret_cast<const char *>( b ), 4 );
}

void OrvWkbWriter::writeDouble( double value )
{
  quint64 bits;
  std::memcpy( &bits, &value, sizeof bits );
  uchar b[8];
  qToLittleEndian<quint64>( bits, b );
  mData.append( reinterpret_cast<const char *>( b ), 8 );
}

