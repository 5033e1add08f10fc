#ifndef ORVPOSTGRESBINARYCOPY_H
#define ORVPOSTGRESBINARYCOPY_H

#include <QByteArray>
#include <QString>
#include <QVariant>

/**
 * Rows of a COPY ... FROM STDIN (FORMAT binary) stream, encoded into one
 * buffer: the header, then per row the column count and each value as a
 * length and its bytes in the type's binary form, then the trailer.
 */
class OrvPostgresBinaryCopy
{
  public:
    //! The column types a row can hold; Geometry takes WKB.
    enum Kind
    {
      Int2,
      Int4,
      Int8,
      Float4,
      Float8,
      Numeric,
      Text,
      Bool,
      Date,
      Time,
      Timestamp,
      //! An instant: written as UTC, a local time taken in the process's zone.
      TimestampTz,
      Bytea,
      Geometry,
    };

    //! Starts the stream with its header.
    OrvPostgresBinaryCopy();

    void beginRow( int columns );
    void addNull();
    /**
     * Adds \a value as a \a kind value; false with \a error (and nothing
     * added) when it cannot be one, as a number out of the type's range
     * or text that is no number.
     */
    bool add( const QVariant &value, Kind kind, QString &error );
    void addBytes( const QByteArray &bytes );
    //! Ends the stream with its trailer.
    void finish();

    //! What is encoded and not yet taken.
    int size() const { return mBuffer.size(); }
    //! Takes what is encoded.
    QByteArray take();

    //! A decimal number's text ("-12.50") in the binary numeric form; empty when it is none.
    static QByteArray numeric( const QString &decimal );

  private:
    void put16( qint16 v );
    void put32( qint32 v );
    void put64( qint64 v );

    QByteArray mBuffer;
};

#endif
