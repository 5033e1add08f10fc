#ifndef ORVDELIMITEDTEXTFILE_H
#define ORVDELIMITEDTEXTFILE_H

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

class QTextCodec;

/**
 * A streaming reader of delimited text records (CSV, TSV and the like).
 *
 * Records are split on the raw bytes, so that the delimiter, quote, escape
 * and line-end characters must be ASCII and the encoding ASCII-compatible
 * (UTF-8, Latin-1, the Windows and ISO code pages...); each field is then
 * decoded on its own. Quoting follows RFC 4180: a field starting with the
 * quote character runs to the matching quote, may hold delimiters and line
 * ends, and writes a quote as two quotes (or as escape + quote when the
 * escape character differs from the quote). Lines end with LF, CRLF or CR.
 *
 * Only one record is ever held in memory; a record longer than
 * maxRecordBytes() is skipped and reported as invalid.
 */
class OrvDelimitedTextFile
{
  public:
    struct Options
    {
      QByteArray delimiters = ",";
      char quote = '"';
      char escape = '"';
      QString encoding = QStringLiteral( "UTF-8" );
      //! Physical lines to skip before the first record.
      int skipLines = 0;
      bool trimFields = false;
    };

    enum Status
    {
      RecordOk,
      //! The record is broken (unterminated quote, too long); its text is not returned.
      RecordInvalid,
      EndOfFile,
    };

    OrvDelimitedTextFile() = default;
    OrvDelimitedTextFile( const OrvDelimitedTextFile & ) = delete;
    OrvDelimitedTextFile &operator=( const OrvDelimitedTextFile & ) = delete;

    //! Opens \a path; false with error() set when it cannot be read.
    bool open( const QString &path, const Options &options );
    void close();

    /**
     * Reads the next non-blank record into \a fields. \a offset receives
     * the byte offset where it starts (for seek()); an empty (null)
     * field is a null string, a quoted empty field an empty one.
     */
    Status nextRecord( QStringList &fields, qint64 *offset = nullptr );
    //! Goes back to the first record (after the skipped lines).
    bool rewind();
    //! Continues reading at \a offset, which nextRecord() reported.
    bool seek( qint64 offset );

    //! 1-based physical line where the last record returned starts.
    qint64 recordLine() const { return mRecordLine; }
    QString error() const { return mError; }

    static qint64 maxRecordBytes() { return 16 * 1024 * 1024; }

    //! Whether \a encoding names a codec that this reader can split records for.
    static bool encodingSupported( const QString &encoding );

  private:
    //! The next byte, or -1 at the end of the file.
    inline int getByte()
    {
      if ( mPos < mLength )
        return static_cast<unsigned char>( mBuffer[mPos++] );
      return fill() ? static_cast<unsigned char>( mBuffer[mPos++] ) : -1;
    }
    inline void ungetByte() { --mPos; }
    bool fill();
    qint64 tell() const { return mBufferStart + mPos; }
    QString decode( const QByteArray &bytes ) const;
    void skipLines();

    QFile mFile;
    Options mOptions;
    QTextCodec *mCodec = nullptr;
    bool mUtf8 = true;
    QByteArray mBuffer;
    int mPos = 0;
    int mLength = 0;
    //! Bytes the next fill() reads.
    int mReadSize = 1 << 20;
    qint64 mBufferStart = 0;
    qint64 mDataStart = 0;
    qint64 mLine = 1;
    qint64 mRecordLine = 0;
    QString mError;
};

#endif
