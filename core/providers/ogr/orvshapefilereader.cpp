/*
 * Decodes simple 2D shapes and .dbf values straight from the file bytes, and answers ThroughOgr
 * wherever the outcome might differ from OGR's. open() has to succeed first: it checks the three
 * headers against each other and loads the .shx into mOffsets and mLengths, by which readShape()
 * finds a record. readRow() points mRow into the window of mDbf, and value() then decodes single
 * columns from it. The .shp and the .dbf have a window each, so reading a shape leaves the current
 * row in place.
 */
#include "providers/ogr/orvshapefilereader.h"

#include "geometry/orvlinestringv2.h"
#include "geometry/orvmultigeometries.h"
#include "geometry/orvpointv2.h"
#include "geometry/orvpolygonv2.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
  //! The window read at once; records longer than this get a window of their own size.
  const int WINDOW = 256 * 1024;

  enum ShapeType
  {
    NullShape = 0,
    PointShape = 1,
    PolyLineShape = 3,
    PolygonShape = 5,
    MultiPointShape = 8,
  };

  inline qint32 littleInt( const char *p ) { return qFromLittleEndian<qint32>( p ); }
  // Shapefiles mix byte orders: the file code, offsets and lengths are big-endian, while shape
  // types, counts and coordinates are little-endian.
  inline qint32 bigInt( const char *p ) { return qFromBigEndian<qint32>( p ); }
  inline double littleDouble( const char *p )
  {
    // Copied because the bytes may lie at any alignment. Nothing is swapped, which is why open()
    // refuses hosts that are not little-endian.
    double d;
    std::memcpy( &d, p, sizeof d );
    return d;
  }

  //! The bytes of a field, trimmed of blanks on both sides as the driver trims them.
  void trimmed( const char *&begin, const char *&end )
  {
    while ( begin < end && *begin == ' ' )
      ++begin;
    while ( end > begin && end[-1] == ' ' )
      --end;
  }

  bool allOf( const char *begin, const char *end, char c )
  {
    // An empty range gives true; value() relies on this to take a blank number field, empty after
    // trimming, as null.
    for ( const char *p = begin; p < end; ++p )
    {
      if ( *p != c )
        return false;
    }
    return true;
  }

  //! An optional sign and digits only; false for anything else.
  bool parseInteger( const char *begin, const char *end, qint64 &out )
  {
    bool negative = false;
    if ( begin < end && ( *begin == '+' || *begin == '-' ) )
      negative = *begin++ == '-';
    // Eighteen digits always fit a qint64, so the loop below cannot overflow; longer runs are
    // refused even when they are leading zeros.
    if ( begin == end || end - begin > 18 )
      return false;
    qint64 v = 0;
    for ( const char *p = begin; p < end; ++p )
    {
      if ( *p < '0' || *p > '9' )
        return false;
      v = v * 10 + ( *p - '0' );
    }
    out = negative ? -v : v;
    return true;
  }

  //! A plain decimal number: sign, digits, a point and digits (no exponent).
  bool parseDecimal( const char *begin, const char *end, double &out )
  {
    const char *p = begin;
    // std::from_chars takes a minus sign but no plus sign, so a plus is dropped from the range and
    // a minus is only stepped over for the check.
    if ( begin < end && *begin == '+' )
      p = ++begin;
    else if ( begin < end && *begin == '-' )
      ++p;
    int digits = 0;
    bool point = false;
    for ( ; p < end; ++p )
    {
      if ( *p >= '0' && *p <= '9' )
        ++digits;
      else if ( *p == '.' && !point )
        point = true;
      else
        return false;
    }
    // Refuses a lone sign or point; "5." and ".5" have a digit and pass.
    if ( digits == 0 )
      return false;
    // Correctly rounded, as the C library's strtod that OGR uses is.
    const std::from_chars_result r = std::from_chars( begin, end, out, std::chars_format::fixed );
    // A number out of the range of double, or one not consumed to its last byte, counts as a
    // failure.
    return r.ec == std::errc() && r.ptr == end;
  }

  bool isAscii( const char *begin, const char *end )
  {
    for ( const char *p = begin; p < end; ++p )
    {
      // Printable characters only: a tab or a DEL byte also makes the text fail this test.
      if ( static_cast<unsigned char>( *p ) < 0x20 || static_cast<unsigned char>( *p ) > 0x7e )
        return false;
    }
    return true;
  }

  bool hasControl( const char *begin, const char *end )
  {
    for ( const char *p = begin; p < end; ++p )
    {
      if ( static_cast<unsigned char>( *p ) < 0x20 )
        return true;
    }
    return false;
  }

  bool validUtf8( const char *begin, const char *end )
  {
    const unsigned char *p = reinterpret_cast<const unsigned char *>( begin );
    const unsigned char *e = reinterpret_cast<const unsigned char *>( end );
    while ( p < e )
    {
      const unsigned char c = *p;
      int follow;
      unsigned int code;
      // The lead byte tells how many bytes follow. Refused as leads are 80 to bf (continuation
      // bytes), c0 and c1 (overlong forms only) and f5 upwards (past Unicode's end).
      if ( c < 0x80 )
      {
        ++p;
        continue;
      }
      else if ( c >= 0xc2 && c <= 0xdf )
      {
        follow = 1;
        code = c & 0x1f;
      }
      else if ( c >= 0xe0 && c <= 0xef )
      {
        follow = 2;
        code = c & 0x0f;
      }
      else if ( c >= 0xf0 && c <= 0xf4 )
      {
        follow = 3;
        code = c & 0x07;
      }
      else
        return false;
      // A sequence cut off by the end of the text is invalid, as when a fixed-width column ends
      // within a character.
      if ( e - p <= follow )
        return false;
      for ( int k = 1; k <= follow; ++k )
      {
        if ( ( p[k] & 0xc0 ) != 0x80 )
          return false;
        // Each following byte adds six bits: c3 a9 gives 3, then 3 * 64 + 0x29 = 0xe9.
        code = ( code << 6 ) | ( p[k] & 0x3f );
      }
      // Overlong forms, surrogates and code points past Unicode's end.
      if ( ( follow == 2 && code < 0x800 ) || ( follow == 3 && ( code < 0x10000 || code > 0x10ffff ) ) || ( code >= 0xd800 && code <= 0xdfff ) )
        return false;
      p += follow + 1;
    }
    return true;
  }
}

OrvShapefileReader::File::~File()
{
  close();
}

bool OrvShapefileReader::File::open( const QString &path )
{
  close();
  mFd = ::open( QFile::encodeName( path ).constData(), O_RDONLY | O_CLOEXEC );
  if ( mFd < 0 )
    return false;
  struct stat st;
  // A directory can be opened for reading as well, so the kind is checked on the descriptor.
  if ( fstat( mFd, &st ) != 0 || !S_ISREG( st.st_mode ) )
  {
    close();
    return false;
  }
  mSize = st.st_size;
  return true;
}

void OrvShapefileReader::File::close()
{
  if ( mFd >= 0 )
    ::close( mFd );
  mFd = -1;
  mSize = 0;
  mStart = mLength = 0;
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<char>().swap( mBuffer );
}

// The pointer returned holds only until the next read() or close() of the same File, since either
// may move or free the window.
const char *OrvShapefileReader::File::read( qint64 offset, int length )
{
  if ( mFd < 0 || offset < 0 || length < 0 )
    return nullptr;
  // The whole request must lie in the window. With bytes 0 to 262143 loaded, 100 bytes at 262100
  // end at 262200, so the window is read anew from 262100.
  if ( offset >= mStart && offset + length <= mStart + mLength )
    return mBuffer.data() + ( offset - mStart );
  const size_t want = static_cast<size_t>( std::max( length, WINDOW ) );
  if ( mBuffer.size() < want )
    mBuffer.resize( want );
  size_t got = 0;
  while ( got < want )
  {
    const ssize_t n = ::pread( mFd, mBuffer.data() + got, want - got, offset + static_cast<qint64>( got ) );
    if ( n < 0 && errno == EINTR )
      continue;
    // The end of the file and a read error both stop here. What was read stays as a shorter
    // window, and the call fails only if that is less than the length asked for.
    if ( n <= 0 )
      break;
    got += static_cast<size_t>( n );
  }
  mStart = offset;
  mLength = static_cast<qint64>( got );
  if ( mLength < length )
    return nullptr;
  return mBuffer.data();
}

OrvShapefileReader::~OrvShapefileReader()
{
  close();
}

QString OrvShapefileReader::companion( const QString &shp, const char *ext )
{
  const QString base = shp.left( shp.size() - 3 );
  const QString lower = base + QLatin1String( ext );
  if ( QFileInfo::exists( lower ) )
    return lower;
  const QString upper = base + QString::fromLatin1( ext ).toUpper();
  return QFileInfo::exists( upper ) ? upper : QString();
}

bool OrvShapefileReader::open( const QString &path )
{
  close();
  if ( Q_BYTE_ORDER != Q_LITTLE_ENDIAN )
    return false;
  // The path must be the one companion() would pick: "roads.SHP" is refused when "roads.shp"
  // exists beside it, and a mixed-case "roads.Shp" is refused in any case.
  if ( !path.endsWith( QLatin1String( ".shp" ), Qt::CaseInsensitive ) || companion( path, "shp" ) != path )
    return false;
  const QString shx = companion( path, "shx" );
  const QString dbf = companion( path, "dbf" );
  // Local, because the .shx is needed only here: its entries are copied into the vectors and the
  // file closes on return.
  File index;
  if ( shx.isEmpty() || dbf.isEmpty() || !mShp.open( path ) || !index.open( shx ) || !mDbf.open( dbf ) )
  {
    close();
    return false;
  }

  // The .shp header: its shape type and bounds.
  const char *h = mShp.read( 0, 100 );
  if ( !h || bigInt( h ) != 9994 )
  {
    close();
    return false;
  }
  // Bytes 32 to 67: four for the shape type and 32 for the four doubles of the bounds, kept to be
  // compared byte for byte with the .shx.
  const QByteArray kindAndBounds( h + 32, 36 );
  mShapeType = littleInt( h + 32 );
  mBounds = { littleDouble( h + 36 ), littleDouble( h + 44 ), littleDouble( h + 52 ), littleDouble( h + 60 ) };
  if ( mShapeType != PointShape && mShapeType != PolyLineShape && mShapeType != PolygonShape && mShapeType != MultiPointShape )
  {
    close();
    return false;
  }
  if ( std::isnan( mBounds.xMin ) || std::isnan( mBounds.yMin ) || std::isnan( mBounds.xMax ) || std::isnan( mBounds.yMax ) )
  {
    close();
    return false;
  }

  // The .shx: its length must be the header's, a whole number of entries.
  // OGR takes the shape type and the bounds from the .shx header: both headers must tell the same.
  const char *ih = index.read( 0, 100 );
  if ( !ih || bigInt( ih ) != 9994 || static_cast<qint64>( bigInt( ih + 24 ) ) * 2 != index.size() || ( index.size() - 100 ) % 8 != 0
       || QByteArray::fromRawData( ih + 32, 36 ) != kindAndBounds )
  {
    close();
    return false;
  }
  // Keeps 8 * mRecords, the length passed to read() below, within int: 8 * 256000000 is
  // 2048000000.
  if ( ( index.size() - 100 ) / 8 > 256000000 )
  {
    close();
    return false;
  }
  mRecords = static_cast<int>( ( index.size() - 100 ) / 8 );
  mOffsets.resize( mRecords );
  mLengths.resize( mRecords );
  // Without records there is nothing to read; ih merely stands in as a pointer that is not null,
  // and the loop never uses it.
  const char *entries = mRecords > 0 ? index.read( 100, 8 * mRecords ) : ih;
  if ( !entries )
  {
    close();
    return false;
  }
  for ( int i = 0; i < mRecords; ++i )
  {
    // Offsets are stored in 16-bit words: 50 means byte 100, just behind the file header. The cast
    // comes before the doubling so that large offsets do not overflow.
    mOffsets[i] = static_cast<qint64>( bigInt( entries + 8 * i ) ) * 2;
    // Lengths stay in 16-bit words, unlike the offsets; readShape() doubles them after checking
    // their range.
    mLengths[i] = bigInt( entries + 8 * i + 4 );
  }

  // The .dbf header and its columns.
  const char *dh = mDbf.read( 0, 32 );
  if ( !dh )
  {
    close();
    return false;
  }
  const qint64 rows = static_cast<quint32>( littleInt( dh + 4 ) );
  mHeaderLength = qFromLittleEndian<quint16>( dh + 8 );
  mRecordLength = qFromLittleEndian<quint16>( dh + 10 );
  // There must be a row for each .shx entry, as one index serves both shape and row. A header has
  // at least 32 bytes and a terminator, and the file must be long enough for all rows.
  if ( rows != mRecords || mHeaderLength < 33 || mRecordLength < 1
       || mDbf.size() < mHeaderLength + rows * mRecordLength )
  {
    close();
    return false;
  }
  const char *fields = mDbf.read( 32, mHeaderLength - 32 );
  if ( !fields )
  {
    close();
    return false;
  }
  // Byte 0 of a row is its deletion mark, so columns start at 1. Widths of 10 and 5 give the
  // offsets 1 and 11, and a row of at least 16 bytes.
  int offset = 1;
  // Ends at the terminator or when no whole 32-byte descriptor is left. The length is tested
  // first, so the terminator test stays within the bytes read.
  for ( int i = 0; 32 * ( i + 1 ) <= mHeaderLength - 32 && fields[32 * i] != '\r'; ++i )
  {
    const char *d = fields + 32 * i;
    Column c;
    // A name may fill all 11 bytes without a closing NUL, hence the bounded length.
    c.name = QByteArray( d, static_cast<int>( strnlen( d, 11 ) ) );
    c.type = d[11];
    c.width = static_cast<unsigned char>( d[16] );
    c.decimals = static_cast<unsigned char>( d[17] );
    c.offset = offset;
    // Text columns wider than 255 bytes are written in more than one way: leave them to OGR.
    if ( c.type == 'C' && c.decimals != 0 )
    {
      close();
      return false;
    }
    offset += c.width;
    mColumns << c;
  }
  // With this, value() can add any column's offset and width to mRow without leaving the row that
  // readRow() fetched.
  if ( offset > mRecordLength )
  {
    close();
    return false;
  }
  return true;
}

void OrvShapefileReader::close()
{
  mShp.close();
  mDbf.close();
  mOffsets.clear();
  mLengths.clear();
  mRecords = 0;
  mShapeType = 0;
  mColumns.clear();
  // It pointed into the buffer that mDbf.close() has just freed.
  mRow = nullptr;
  rewind();
}

OrvShapefileReader::Step OrvShapefileReader::nextRow()
{
  // At the end mRecord stays on the last record, so further calls keep returning End. Nothing is
  // read here: rows marked deleted are stepped to as well, and readRow() tells them apart.
  if ( mRecord + 1 >= mRecords )
    return End;
  ++mRecord;
  return Row;
}

void OrvShapefileReader::restart()
{
  mRecord = -1;
}

OrvShapefileReader::Result OrvShapefileReader::readRow( int index )
{
  mRow = nullptr;
  if ( index < 0 || index >= mRecords )
    return ThroughOgr;
  // The index is widened before multiplying, as a row's position can pass the range of int. mRow
  // is then valid until the next readRow() or close().
  mRow = mDbf.read( mHeaderLength + static_cast<qint64>( index ) * mRecordLength, mRecordLength );
  if ( !mRow )
    return ThroughOgr;
  return *mRow == '*' ? Deleted : Done;
}

// Needs a readRow() that found its row. Blank fields give a null QVariant of the asked type, and
// value is left untouched when the answer is ThroughOgr.
OrvShapefileReader::Result OrvShapefileReader::value( int column, QVariant::Type type, bool utf8, bool latin1, QVariant &value ) const
{
  if ( !mRow || column < 0 || column >= mColumns.size() )
    return ThroughOgr;
  const Column &c = mColumns.at( column );
  const char *begin = mRow + c.offset;
  const char *end = begin + c.width;
  switch ( type )
  {
    case QVariant::String:
    {
      if ( c.type != 'C' )
        return ThroughOgr;
      // The driver reads a field as a C string: it ends at the first NUL.
      end = begin + strnlen( begin, static_cast<size_t>( c.width ) );
      trimmed( begin, end );
      if ( begin == end )
      {
        value = QVariant( QVariant::String );
        return Done;
      }
      // Printable ASCII reads the same in UTF-8 and Latin-1, so neither flag is needed.
      if ( isAscii( begin, end ) )
      {
        value = QString::fromLatin1( begin, static_cast<int>( end - begin ) );
        return Done;
      }
      if ( hasControl( begin, end ) )
        return ThroughOgr;
      // UTF-8 comes first, because Latin-1 would accept any bytes. With both flags set, text that
      // is not valid UTF-8 falls through to Latin-1.
      if ( utf8 && validUtf8( begin, end ) )
      {
        value = QString::fromUtf8( begin, static_cast<int>( end - begin ) );
        return Done;
      }
      if ( latin1 )
      {
        value = QString::fromLatin1( begin, static_cast<int>( end - begin ) );
        return Done;
      }
      return ThroughOgr;
    }
    case QVariant::Int:
    case QVariant::LongLong:
    case QVariant::Double:
    {
      if ( c.type != 'N' && c.type != 'F' )
        return ThroughOgr;
      trimmed( begin, end );
      if ( allOf( begin, end, '*' ) )
      {
        // Blank or starred out: null.
        value = QVariant( type );
        return Done;
      }
      if ( type == QVariant::Double )
      {
        double d;
        if ( !parseDecimal( begin, end, d ) )
          return ThroughOgr;
        value = d;
        return Done;
      }
      qint64 v;
      // "12.0" in a column asked for as an integer fails here and goes to OGR, with no rounding
      // done.
      if ( !parseInteger( begin, end, v ) )
        return ThroughOgr;
      if ( type == QVariant::Int )
      {
        // 3000000000 asked for as Int is left to OGR, not wrapped.
        if ( v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max() )
          return ThroughOgr;
        value = static_cast<int>( v );
      }
      else
        value = static_cast<qlonglong>( v );
      return Done;
    }
    case QVariant::Date:
    {
      if ( c.type != 'D' || c.width != 8 )
        return ThroughOgr;
      if ( allOf( begin, end, ' ' ) || allOf( begin, end, '0' ) )
      {
        value = QVariant( QVariant::Date );
        return Done;
      }
      qint64 ymd;
      // The parser accepts a sign, so "+2024011" would pass as eight bytes; the first byte has to
      // be a digit.
      if ( !parseInteger( begin, end, ymd ) || *begin < '0' || *begin > '9' )
        return ThroughOgr;
      // 20240315 splits into 2024, 202403 % 100 = 3 and 15.
      const QDate date( static_cast<int>( ymd / 10000 ), static_cast<int>( ymd / 100 % 100 ), static_cast<int>( ymd % 100 ) );
      if ( !date.isValid() )
        return ThroughOgr;
      value = date;
      return Done;
    }
    default:
      return ThroughOgr;
  }
}

OrvShapefileReader::Result OrvShapefileReader::readShape( int index, std::unique_ptr<OrvAbstractGeometryV2> &geometry, bool &hasBox, Box &box, Box &envelope )
{
  // Cleared first, so that Done with a null geometry means a null shape; box and envelope are then
  // left as they were.
  geometry.reset();
  hasBox = false;
  if ( index < 0 || index >= mRecords )
    return ThroughOgr;
  const int length = mLengths[index];
  const qint64 offset = mOffsets[index];
  // A record: its number and content length (in 16-bit words), then the content.
  if ( length < 2 || length > std::numeric_limits<int>::max() / 2 - 8 || offset < 100 || offset + 8 + 2 * static_cast<qint64>( length ) > mShp.size() )
    return ThroughOgr;
  // The bound on length above keeps both this and size + 8 within int.
  const int size = 2 * length;
  // The eight extra bytes are the record's own header, whose length has to equal the one from the
  // .shx.
  const char *record = mShp.read( offset, size + 8 );
  if ( !record || bigInt( record + 4 ) != length )
    return ThroughOgr;
  const char *content = record + 8;
  const int type = littleInt( content );
  if ( type == NullShape )
    return Done;
  if ( type != mShapeType )
    return ThroughOgr;

  if ( type == PointShape )
  {
    // Four bytes of type and two doubles.
    if ( size < 20 )
      return ThroughOgr;
    const double x = littleDouble( content + 4 ), y = littleDouble( content + 12 );
    // OGR reads a point of NaN coordinates as an empty point.
    if ( std::isnan( x ) || std::isnan( y ) )
      return ThroughOgr;
    geometry.reset( new OrvPointV2( x, y ) );
    envelope = { x, y, x, y };
    return Done;
  }

  if ( size < 40 )
    return ThroughOgr;
  // Set before the remaining checks, so hasBox and box mean something only when the result is
  // Done.
  hasBox = true;
  box = { littleDouble( content + 4 ), littleDouble( content + 12 ), littleDouble( content + 20 ), littleDouble( content + 28 ) };
  const bool multipoint = type == MultiPointShape;
  // A multipoint stores no part count; counting it as one part lets it pass the shared checks
  // below.
  const qint64 parts = multipoint ? 1 : littleInt( content + 36 );
  if ( !multipoint && size < 44 )
    return ThroughOgr;
  const qint64 points = littleInt( content + ( multipoint ? 36 : 40 ) );
  // Where the coordinates start. A line of 2 parts and 5 points has them at 44 + 8 = 52 and needs
  // 52 + 80 = 132 bytes.
  const qint64 header = multipoint ? 40 : 44 + 4 * parts;
  if ( parts < 1 || points < 1 || points > 50000000 || parts > points || header + 16 * points > size )
    return ThroughOgr;
  // Polygons of several rings are sorted into shells and holes by OGR.
  if ( type == PolygonShape && parts != 1 )
    return ThroughOgr;

  // A member, so its memory is reused from record to record. Copying also gives the doubles the
  // alignment they may lack in the window.
  mPoints.resize( static_cast<size_t>( 2 * points ) );
  std::memcpy( mPoints.data(), content + header, static_cast<size_t>( 16 * points ) );
  // An inverted, infinite box: the first vertex sets all four sides.
  double xmin = std::numeric_limits<double>::infinity(), ymin = xmin, xmax = -xmin, ymax = -xmin;
  for ( qint64 i = 0; i < points; ++i )
  {
    const double x = mPoints[2 * i], y = mPoints[2 * i + 1];
    if ( std::isnan( x ) || std::isnan( y ) )
      return ThroughOgr;
    xmin = std::min( xmin, x );
    xmax = std::max( xmax, x );
    ymin = std::min( ymin, y );
    ymax = std::max( ymax, y );
  }
  envelope = { xmin, ymin, xmax, ymax };

  if ( multipoint )
  {
    std::unique_ptr<OrvMultiPointV2> multi( new OrvMultiPointV2() );
    for ( qint64 i = 0; i < points; ++i )
      multi->addGeometry( new OrvPointV2( mPoints[2 * i], mPoints[2 * i + 1] ) );
    geometry = std::move( multi );
    return Done;
  }

  // Part starts: from 0, rising, each part of two points at least, so all
  // of them within the record's points. Compared as 64-bit numbers: a
  // difference of two stored starts can pass the range of int.
  std::vector<int> &starts = mStarts;
  // The extra entry holds the point count as the end of the last part: starts 0 and 3 with 5
  // points become 0, 3, 5, which are parts of 3 and 2 points.
  starts.resize( static_cast<size_t>( parts ) + 1 );
  for ( int i = 0; i < parts; ++i )
    starts[i] = littleInt( content + 44 + 4 * i );
  starts[static_cast<size_t>( parts )] = static_cast<int>( points );
  if ( starts[0] != 0 )
    return ThroughOgr;
  for ( int i = 0; i < parts; ++i )
  {
    if ( static_cast<qint64>( starts[i + 1] ) - static_cast<qint64>( starts[i] ) < 2 )
      return ThroughOgr;
  }

  if ( type == PolygonShape )
  {
    // One ring: OGR keeps it as it is stored, when it is closed.
    const double *p = mPoints.data();
    // Index of the last vertex's x among the interleaved values: 6 for 4 points, the fewest a
    // closed triangle has.
    const qint64 last = 2 * ( points - 1 );
    if ( points < 4 || p[0] != p[last] || p[1] != p[last + 1] )
      return ThroughOgr;
    std::unique_ptr<OrvLineStringV2> ring( new OrvLineStringV2() );
    ring->setInterleaved( p, static_cast<int>( points ), false );
    std::unique_ptr<OrvPolygonV2> polygon( new OrvPolygonV2() );
    polygon->setExteriorRing( ring.release() );
    geometry = std::move( polygon );
    return Done;
  }

  // Lines: one part is a line string, several a multi line string.
  if ( parts == 1 )
  {
    std::unique_ptr<OrvLineStringV2> line( new OrvLineStringV2() );
    line->setInterleaved( mPoints.data(), static_cast<int>( points ), false );
    geometry = std::move( line );
    return Done;
  }
  std::unique_ptr<OrvMultiLineStringV2> multi( new OrvMultiLineStringV2() );
  for ( int i = 0; i < parts; ++i )
  {
    OrvLineStringV2 *line = new OrvLineStringV2();
    // Each vertex is two doubles, so a part starting at vertex 3 begins at double 6.
    line->setInterleaved( mPoints.data() + 2 * starts[i], starts[i + 1] - starts[i], false );
    multi->addGeometry( line );
  }
  geometry = std::move( multi );
  return Done;
}
