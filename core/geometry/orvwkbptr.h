#ifndef ORVWKBPTR_H
#define ORVWKBPTR_H

#include <QByteArray>

#include "runtime/orvexception.h"
#include "geometry/orvwkbtypes.h"
#include "runtime/orvo_core_export.h"
#include "runtime/orvwatchedvalue.h"

/**
 * Thrown when a WKB cursor would read past the end of its bytes or meets a
 * value that cannot be right (an unknown byte order, an impossible count).
 * Parsers catch it and report failure.
 */
class ORVO_CORE_EXPORT OrvWkbException : public OrvException
{
  public:
    explicit OrvWkbException( const QString &message );
};

/**
 * Read-only cursor over a buffer of WKB data. The cursor holds its bytes
 * (shared with its copies), so it stays valid whatever happens to the
 * buffer it was made from, and every read is checked against the end.
 * Multi-byte values are read in the byte order of the geometry being read
 * (set by readHeader()).
 */
class ORVO_CORE_EXPORT OrvConstWkbPtr : public OrvWatchedValue
{
  public:
    //! A cursor over a copy of the given bytes, at their start.
    explicit OrvConstWkbPtr( const QByteArray &wkb );
    //! A cursor over a copy of size bytes at data.
    OrvConstWkbPtr( const unsigned char *data, int size );

    //! Reads the byte order mark and the geometry type word of a geometry
    //! and returns the type, with ISO, 2.5D and extended codes normalised to
    //! the codes of OrvWKBTypes.
    OrvWKBTypes::Type readHeader();
    //! The flat ISO code of the surface of polygons (OrvPolygonSurfaces: a
    //! polyhedral surface, a TIN, a triangle) that the last header read named
    //! and readHeader() gave as the polygons it is made of; 0 for any other kind.
    int surfaceCode() const { return mSurfaceCode; }

    double readDouble();
    quint32 readUInt32();
    int readInt32() { return static_cast<int>( readUInt32() ); }
    //! Reads an element count and checks that the remaining bytes can hold
    //! at least count * minBytesPerElement bytes.
    int readCount( int minBytesPerElement );
    unsigned char readByte();

    int remaining() const { return mEnd - mPos; }
    int position() const { return mPos; }
    int size() const { return mEnd; }
    bool atEnd() const { return mPos >= mEnd; }

    const QByteArray &buffer() const { return mData; }

    //! Steps into the parts (members or rings) of the geometry at the
    //! cursor: the cursor and its copies then read one level deeper. Throws
    //! (and logs the refusal) when the parts would lie deeper than the
    //! nesting levels that geometries may have. A geometry without parts
    //! does not step in: it takes no level more.
    void enterParts();

  private:
    void need( int bytes ) const;

    QByteArray mData;
    int mPos = 0;
    int mEnd = 0;
    bool mLittleEndian = true;
    int mLevel = 1;  //!< nesting level of the geometry at the cursor, 1 at the top
  int mSurfaceCode = 0;
};

/**
 * Writable cursor over a buffer of WKB bytes. It is kept for callers that
 * build WKB by hand; like the read-only cursor it holds its bytes and
 * checks every write against the end.
 */
class ORVO_CORE_EXPORT OrvWkbPtr
{
  public:
    explicit OrvWkbPtr( const QByteArray &wkb );
    OrvWkbPtr( unsigned char *data, int size );

    void writeByte( unsigned char value );
    void writeUInt32( quint32 value );
    void writeDouble( double value );

    int remaining() const { return mData.size() - mPos; }
    const QByteArray &buffer() const { return mData; }

  private:
    void need( int bytes ) const;

    QByteArray mData;
    int mPos = 0;
};

/**
 * Appends WKB values in little-endian byte order (the order every geometry
 * of this library writes).
 */
class ORVO_CORE_EXPORT OrvWkbWriter
{
  public:
    explicit OrvWkbWriter( int reserve = 0 ) { mData.reserve( reserve ); }
    void writeHeader( OrvWKBTypes::Type type );
    void writeUInt32( quint32 value );
    void writeDouble( double value );
    const QByteArray &data() const { return mData; }

  private:
    QByteArray mData;
};

#endif
