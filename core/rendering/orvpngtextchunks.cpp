#include "rendering/orvpngtextchunks.h"

#include <QMap>

#include <zlib.h>

#include <cstring>
#include <memory>

namespace
{
  //! The longest keyword.
  const int KEYWORD_MAX = 79;

  //! Text of this many characters or more is compressed.
  const int COMPRESSED_FROM = 40;

  //! Text up to this many bytes is compressed with a window only as large as it needs.
  const int SMALL_TEXT = 16384;

  //! \a bytes up to the first null byte.
  QByteArray toNull( const QByteArray &bytes )
  {
    const int end = bytes.indexOf( '\0' );
    return end < 0 ? bytes : bytes.left( end );
  }

  /**
   * The keyword of \a key: its Latin-1 bytes up to a null byte, each run of
   * spaces and of characters a keyword cannot hold (controls, 127 to 160)
   * made one space, none leading or trailing, at most 79 bytes.
   */
  QByteArray keyword( const QString &key )
  {
    const QByteArray latin = toNull( key.left( KEYWORD_MAX ).toLatin1() );
    QByteArray out;
    bool space = true;
    for ( int i = 0; i < latin.size() && out.size() < KEYWORD_MAX; ++i )
    {
      const uchar c = static_cast<uchar>( latin.at( i ) );
      if ( ( c > 32 && c <= 126 ) || c >= 161 )
      {
        out += static_cast<char>( c );
        space = false;
      }
      else if ( !space )
      {
        out += ' ';
        space = true;
      }
    }
    if ( space && !out.isEmpty() )
      out.chop( 1 );
    return out;
  }

  //! Whether \a text needs iTXt: a character past Latin-1, a control other than a line feed, or one of 127 to 159.
  bool needsInternational( const QString &text )
  {
    for ( const QChar c : text )
    {
      const ushort u = c.unicode();
      if ( u > 0xff || ( u < 0x20 && u != '\n' ) || ( u > 0x7e && u < 0xa0 ) )
        return true;
    }
    return false;
  }

  /**
   * \a text compressed as a zlib stream: the default level and strategy,
   * the window shrunk to the smallest that holds a short text, and the
   * stream's header naming the smallest window its length needs.
   */
  QByteArray compressed( const QByteArray &text )
  {
    const size_t size = static_cast<size_t>( text.size() );
    int windowBits = 15;
    if ( size <= SMALL_TEXT )
    {
      unsigned half = 1u << ( windowBits - 1 );
      // zlib needs 262 bytes of window beyond the data to see all of it.
      while ( size + 262 <= half )
      {
        half >>= 1;
        --windowBits;
      }
    }
    z_stream stream;
    std::memset( &stream, 0, sizeof( stream ) );
    if ( deflateInit2( &stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY ) != Z_OK )
      return QByteArray();
    std::unique_ptr<z_stream, int ( * )( z_stream * )> closer( &stream, deflateEnd );
    QByteArray out( static_cast<int>( deflateBound( &stream, static_cast<uLong>( size ) ) ), Qt::Uninitialized );
    stream.next_in = reinterpret_cast<Bytef *>( const_cast<char *>( text.constData() ) );
    stream.avail_in = static_cast<uInt>( size );
    stream.next_out = reinterpret_cast<Bytef *>( out.data() );
    stream.avail_out = static_cast<uInt>( out.size() );
    if ( deflate( &stream, Z_FINISH ) != Z_STREAM_END )
      return QByteArray();
    out.resize( static_cast<int>( stream.total_out ) );

    // The header's window: the smallest power of two from 256 that holds the text.
    uchar *head = reinterpret_cast<uchar *>( out.data() );
    if ( size <= SMALL_TEXT && out.size() >= 2 && ( head[0] & 0x0f ) == 8 && ( head[0] & 0xf0 ) <= 0x70 )
    {
      unsigned info = head[0] >> 4;
      unsigned half = 1u << ( info + 7 );
      if ( size <= half )
      {
        do
        {
          half >>= 1;
          --info;
        } while ( info > 0 && size <= half );
        head[0] = static_cast<uchar>( info << 4 | 8 );
        unsigned flags = head[1] & 0xe0u;
        flags += 0x1f - ( ( static_cast<unsigned>( head[0] ) << 8 ) + flags ) % 0x1f;
        head[1] = static_cast<uchar>( flags );
      }
    }
    return out;
  }
}

bool OrvPngTextChunks::make( const QImage &image, QVector<Chunk> &chunks, QString *error )
{
  QMap<QString, QString> texts;
  const QStringList keys = image.textKeys();
  for ( const QString &key : keys )
    if ( !key.isEmpty() )
      texts.insert( key, image.text( key ) );
  for ( auto it = texts.constBegin(); it != texts.constEnd(); ++it )
  {
    const QByteArray key = keyword( it.key() );
    if ( key.isEmpty() )
    {
      if ( error )
        *error = QStringLiteral( "The text key \"%1\" cannot be written as a PNG keyword" ).arg( it.key() );
      return false;
    }
    const QString &value = it.value();
    const bool international = needsInternational( value );
    const QByteArray text = toNull( international ? value.toUtf8() : value.toLatin1() );
    QByteArray packed;
    if ( value.length() >= COMPRESSED_FROM && !text.isEmpty() )
    {
      packed = compressed( text );
      if ( packed.isEmpty() )
      {
        if ( error )
          *error = QStringLiteral( "The text of \"%1\" could not be compressed" ).arg( it.key() );
        return false;
      }
    }
    QByteArray data = key + '\0';
    if ( international )
    {
      data += packed.isEmpty() ? '\0' : '\1';
      data += '\0'; // deflate
      data += QByteArrayLiteral( "UTF-8" ) + '\0';
      data += toNull( it.key().toUtf8() ) + '\0';
      data += packed.isEmpty() ? text : packed;
      chunks.append( { "iTXt", data } );
    }
    else if ( !packed.isEmpty() )
    {
      data += '\0'; // deflate
      chunks.append( { "zTXt", data + packed } );
    }
    else
      chunks.append( { "tEXt", data + text } );
  }
  return true;
}
