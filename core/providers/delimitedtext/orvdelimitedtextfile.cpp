/*
 * Splits a file into records with a byte-level state machine over a sliding buffer, decoding a
 * field once its bytes are complete. open() checks the options and calls rewind(), which steps
 * over a byte order mark and the skipped lines; nextRecord() then takes bytes from getByte(),
 * which calls fill() when the buffer is used up. The file's own position stays at mBufferStart +
 * mLength, so seek() can move within the buffer and fill() still carries on from its end.
 */
#include "providers/delimitedtext/orvdelimitedtextfile.h"

#include <QTextCodec>

namespace
{
  const int kBufferSize = 1 << 20;
  //! The first read after a seek: a record is usually short, and the next seek may be far.
  const int kSeekReadSize = 1 << 14;
}

bool OrvDelimitedTextFile::encodingSupported( const QString &encoding )
{
  QTextCodec *codec = QTextCodec::codecForName( encoding.toLatin1() );
  if ( !codec )
    return false;
  // Records are split on raw bytes: the codec must write ASCII as ASCII.
  const QString probe = QStringLiteral( ",;:|\t\"'\\\r\n 0123456789azAZ.-_" );
  // UTF-16 fails here, as it writes two bytes for each of these characters.
  return codec->fromUnicode( probe ) == probe.toLatin1();
}

bool OrvDelimitedTextFile::open( const QString &path, const Options &options )
{
  close();
  mOptions = options;
  mError.clear();
  if ( mOptions.delimiters.isEmpty() )
  {
    mError = QStringLiteral( "No delimiter given" );
    return false;
  }
  for ( char c : mOptions.delimiters )
  {
    // Each byte of the list is a delimiter by itself. One above 127 could be part of a multi-byte
    // character and would cut it in two.
    if ( c == '\n' || c == '\r' || c == mOptions.quote || static_cast<unsigned char>( c ) > 127 )
    {
      mError = QStringLiteral( "The delimiter may not be a line end, the quote character or a non-ASCII character" );
      return false;
    }
  }
  if ( !encodingSupported( mOptions.encoding ) )
  {
    mError = QStringLiteral( "Encoding %1 is unknown or not ASCII-compatible" ).arg( mOptions.encoding );
    return false;
  }
  mCodec = QTextCodec::codecForName( mOptions.encoding.toLatin1() );
  mUtf8 = mCodec->mibEnum() == 106;
  mFile.setFileName( path );
  if ( !mFile.open( QIODevice::ReadOnly ) )
  {
    mError = QStringLiteral( "Cannot open %1: %2" ).arg( path, mFile.errorString() );
    return false;
  }
  // The buffer must have its size before rewind(), which already reads through fill().
  mBuffer.resize( kBufferSize );
  return rewind();
}

void OrvDelimitedTextFile::close()
{
  if ( mFile.isOpen() )
    mFile.close();
  mBufferStart = mDataStart = 0;
  mPos = mLength = 0;
}

bool OrvDelimitedTextFile::fill()
{
  // At the end of the file mLength drops to 0, so further calls leave the position where it is and
  // getByte() keeps returning -1.
  mBufferStart += mLength;
  mPos = 0;
  const qint64 n = mFile.read( mBuffer.data(), mReadSize );
  mLength = n > 0 ? static_cast<int>( n ) : 0;
  // Reading on: larger reads, up to the whole buffer.
  mReadSize = std::min( mReadSize * 4, static_cast<int>( mBuffer.size() ) );
  return mLength > 0;
}

bool OrvDelimitedTextFile::rewind()
{
  if ( !seek( 0 ) )
    return false;
  mLine = 1;
  // A UTF-8 byte order mark is not part of the first field.
  if ( mUtf8 )
  {
    // The test stops at the first byte that differs, so one to three bytes may have been read;
    // seeking to 0 gives them back.
    if ( getByte() != 0xEF || getByte() != 0xBB || getByte() != 0xBF )
      seek( 0 );
  }
  skipLines();
  mDataStart = tell();
  mLine = 1 + mOptions.skipLines;
  return true;
}

void OrvDelimitedTextFile::skipLines()
{
  // Lines are counted without regard to quotes: a line end inside a quoted field counts as well.
  // CRLF counts once.
  for ( int n = 0; n < mOptions.skipLines; )
  {
    const int c = getByte();
    if ( c < 0 )
      return;
    if ( c == '\n' )
      ++n;
    else if ( c == '\r' )
    {
      ++n;
      const int next = getByte();
      // A byte may be put back only if one was read; after -1 mPos can be 0 and would turn
      // negative.
      if ( next >= 0 && next != '\n' )
        ungetByte();
    }
  }
}

bool OrvDelimitedTextFile::seek( qint64 offset )
{
  if ( !mFile.isOpen() )
    return false;
  // Within what is read already: no file access (records asked for in file order are often near).
  if ( offset >= mBufferStart && offset < mBufferStart + mLength )
  {
    mPos = static_cast<int>( offset - mBufferStart );
    return true;
  }
  if ( !mFile.seek( offset ) )
    return false;
  mBufferStart = offset;
  mPos = mLength = 0;
  mReadSize = kSeekReadSize;
  return true;
}

QString OrvDelimitedTextFile::decode( const QByteArray &bytes ) const
{
  QString s = mUtf8 ? QString::fromUtf8( bytes ) : mCodec->toUnicode( bytes );
  return mOptions.trimFields ? s.trimmed() : s;
}

OrvDelimitedTextFile::Status OrvDelimitedTextFile::nextRecord( QStringList &fields, qint64 *offset )
{
  fields.clear();
  bool isDelimiter[256] = {};
  for ( char d : mOptions.delimiters )
    isDelimiter[static_cast<unsigned char>( d )] = true;
  const int quote = static_cast<unsigned char>( mOptions.quote );
  const int escape = static_cast<unsigned char>( mOptions.escape );

  // Blank lines hold no record.
  int c = getByte();
  while ( c == '\n' || c == '\r' )
  {
    if ( c == '\r' )
    {
      const int next = getByte();
      if ( next >= 0 && next != '\n' )
        ungetByte();
    }
    ++mLine;
    c = getByte();
  }
  if ( c < 0 )
    return EndOfFile;

  // The record's first byte has been read already, hence the - 1: in "\n\na,b" the a is read at 2,
  // tell() gives 3 and the offset is 2.
  if ( offset )
    *offset = tell() - 1;
  mRecordLine = mLine;
  QByteArray field;
  bool quoted = false;     // the field started with a quote
  bool inQuotes = false;   // inside the quotes now
  bool tooLong = false;
  qint64 size = 0;

  auto endField = [&]()
  {
    if ( !tooLong )
    {
      // This keeps a missing value apart from an empty one: a,,"" gives "a", a null string and an
      // empty string.
      if ( field.isEmpty() )
        fields << ( quoted ? QStringLiteral( "" ) : QString() );
      else
        fields << decode( field );
    }
    field.clear();
    quoted = false;
  };
  auto append = [&]( int byte )
  {
    if ( tooLong )
      return;
    if ( ++size > maxRecordBytes() )
    {
      // What was gathered is dropped, but the loop runs on to the record's end, so the next call
      // starts at a new record.
      tooLong = true;
      field.clear();
      fields.clear();
      return;
    }
    field.append( static_cast<char>( byte ) );
  };

  for ( ;; c = getByte() )
  {
    if ( c < 0 )
    {
      // An unclosed quote takes in the rest of the file, so the next call returns EndOfFile.
      if ( inQuotes )
      {
        fields.clear();
        mError = QStringLiteral( "Line %1: quoted field not closed before the end of the file" ).arg( mRecordLine );
        return RecordInvalid;
      }
      endField();
      break;
    }
    if ( inQuotes )
    {
      // Any byte after the escape is taken literally, not just a quote. Outside quotes the escape
      // is an ordinary character.
      if ( c == escape && escape != quote )
      {
        const int next = getByte();
        if ( next < 0 )
          continue;  // the end of the file is reported above
        if ( next == '\n' )
          ++mLine;
        append( next );
      }
      else if ( c == quote )
      {
        const int next = getByte();
        // Two quotes write one, also when a separate escape is set. Otherwise the quoted part
        // ends, and bytes up to the next delimiter still join the field: "ab"c gives abc.
        if ( next == quote )
          append( quote );
        else
        {
          inQuotes = false;
          if ( next >= 0 )
            ungetByte();
        }
      }
      else
      {
        if ( c == '\n' )
          ++mLine;
        append( c );
      }
    }
    else if ( isDelimiter[c] )
      endField();
    else if ( c == '\n' || c == '\r' )
    {
      if ( c == '\r' )
      {
        const int next = getByte();
        if ( next >= 0 && next != '\n' )
          ungetByte();
      }
      ++mLine;
      endField();
      break;
    }
    else if ( c == quote && field.isEmpty() && !quoted )
    {
      inQuotes = true;
      quoted = true;
    }
    else
      append( c );
  }

  if ( tooLong )
  {
    fields.clear();
    mError = QStringLiteral( "Line %1: record longer than %2 bytes" ).arg( mRecordLine ).arg( maxRecordBytes() );
    return RecordInvalid;
  }
  return RecordOk;
}
