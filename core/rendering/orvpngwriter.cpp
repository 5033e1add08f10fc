#include "rendering/orvpngwriter.h"

#include <QBuffer>
#include <QIODevice>
#include <QVector>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "rendering/orvpngrowfilter.h"
#include "rendering/orvpngtextchunks.h"
#include "runtime/orvfilewriter.h"

namespace
{
  //! zlib's level Qt's writer leaves to libpng, which takes zlib's default.
  const int DEFAULT_LEVEL = 6;

  //! The level of unfiltered rows at the default quality (libdeflate's,
  //! which compresses them whole): on map images level 1 is within a few per
  //! cent of level 6 in a third of the time.
  const int FAST_LEVEL = 1;

  //! Unfiltered rows are taken on the evidence of a sample when they make
  //! at most this share of its bytes written as Qt writes them: the margin
  //! covers what the sample misses of the rest of the image.
  const double CLEAR_SHARE = 0.9;

  //! The sample: bands of consecutive rows spread over the image, about an
  //! eighth of it, at most SAMPLE_MAX rows and at least SAMPLE_MIN where it
  //! bounds the file by Qt's (SAMPLE_MIN_FAST otherwise).
  const int SAMPLE_BAND = 16;
  const int SAMPLE_MIN = 64;
  const int SAMPLE_MIN_FAST = 32;
  const int SAMPLE_MAX = 128;

  //! Unfiltered rows of more bytes than this are compressed as a stream
  //! (zlib's), not whole in memory (libdeflate's, faster at the same level).
  const size_t WHOLE_LIMIT = size_t( 64 ) << 20;

  //! The rows converted at once for formats Qt's writer converts.
  const int CONVERTED_BAND = 32;

  //! The most bytes of an IDAT chunk.
  const size_t IDAT_SIZE = size_t( 1 ) << 18;

  //! The colour types of a PNG file.
  enum ColourType : uchar
  {
    Grey = 0,
    Rgb = 2,
    Palette = 3,
    Rgba = 6,
  };

  //! How the rows of the file are made from the image's.
  enum class Rows
  {
    Raw,       //!< the image's own bytes (8-bit indexes, grey, RGB888, 1-bit MSB first)
    BitsSwapped, //!< 1-bit rows stored least significant bit first (MonoLSB)
    Rgb,       //!< 32-bit pixels as RGB
    Rgba,      //!< 32-bit pixels as RGBA
  };

  //! The file's form of an image, as Qt's writer chooses it.
  struct Form
  {
    ColourType colourType = Rgb;
    int bitDepth = 8;
    int channels = 3;
    Rows rows = Rows::Rgb;
    //! The format Qt's writer converts the rows to first; Format_Invalid: none.
    QImage::Format convertTo = QImage::Format_Invalid;
    QByteArray palette; //!< PLTE
    QByteArray alpha;   //!< tRNS: the entries up to the last not opaque

    size_t rowBytes( int width ) const { return ( static_cast<size_t>( width ) * channels * bitDepth + 7 ) / 8; }
    //! The bytes of a pixel for the filters (at least one).
    int filterStep() const { return std::max( 1, channels * bitDepth / 8 ); }
  };

  //! Fills the palette of \a form from \a colours, with opaque black entries for indexes past them up to \a used.
  void setPalette( Form &form, const QVector<QRgb> &colours, int used )
  {
    const int size = std::min( 256, std::max( colours.size(), used ) );
    int transparent = 0;
    QByteArray alpha;
    for ( int i = 0; i < size; ++i )
    {
      const QRgb colour = i < colours.size() ? colours.at( i ) : qRgb( 0, 0, 0 );
      form.palette.append( static_cast<char>( qRed( colour ) ) );
      form.palette.append( static_cast<char>( qGreen( colour ) ) );
      form.palette.append( static_cast<char>( qBlue( colour ) ) );
      alpha.append( static_cast<char>( qAlpha( colour ) ) );
      if ( qAlpha( colour ) != 255 )
        transparent = i + 1;
    }
    form.alpha = alpha.left( transparent );
  }

  //! One past the largest index of an Indexed8 image.
  int usedIndexes( const QImage &image )
  {
    int used = 0;
    const int width = image.width();
    for ( int y = 0; y < image.height(); ++y )
    {
      const uchar *line = image.constScanLine( y );
      used = std::max( used, static_cast<int>( *std::max_element( line, line + width ) ) + 1 );
    }
    return used;
  }

  /**
   * The form Qt's writer gives \a image: a palette for the 1-bit formats and
   * for an Indexed8 image (grey when its table is the grey ramp), grey for
   * Grayscale8, RGB or RGBA for the rest as the format has alpha, converted
   * to 32 bits a pixel first where the format is not already so. A palette
   * shorter than the indexes the image uses (which Qt allows) gets opaque
   * black entries, so that every index of the file names one.
   */
  Form formOf( const QImage &image )
  {
    Form form;
    switch ( image.format() )
    {
      case QImage::Format_Mono:
      case QImage::Format_MonoLSB:
        form.colourType = Palette;
        form.bitDepth = 1;
        form.channels = 1;
        form.rows = image.format() == QImage::Format_MonoLSB ? Rows::BitsSwapped : Rows::Raw;
        setPalette( form, image.colorTable(), 2 );
        break;
      case QImage::Format_Indexed8:
        form.channels = 1;
        form.rows = Rows::Raw;
        if ( image.isGrayscale() )
          form.colourType = Grey;
        else
        {
          form.colourType = Palette;
          setPalette( form, image.colorTable(), image.colorCount() < 256 ? usedIndexes( image ) : 0 );
        }
        break;
      case QImage::Format_Grayscale8:
        form.colourType = Grey;
        form.channels = 1;
        form.rows = Rows::Raw;
        break;
      case QImage::Format_RGB888:
        form.rows = Rows::Raw;
        break;
      case QImage::Format_RGB32:
        break;
      case QImage::Format_ARGB32:
        form.colourType = Rgba;
        form.channels = 4;
        form.rows = Rows::Rgba;
        break;
      default:
        if ( image.hasAlphaChannel() )
        {
          form.colourType = Rgba;
          form.channels = 4;
          form.rows = Rows::Rgba;
          form.convertTo = QImage::Format_ARGB32;
        }
        else
          form.convertTo = QImage::Format_RGB32;
        break;
    }
    return form;
  }

  //! The rows of the file, one at a time, in any order.
  class RowSource
  {
    public:
      RowSource( const QImage &image, const Form &form )
        : mImage( image )
        , mForm( form )
        , mOut( form.rowBytes( image.width() ) )
      {
      }

      int width() const { return mImage.width(); }

      /**
       * Makes every row of the file once, where it is not the image's own
       * memory: the rows are then read as often as the choice of filters
       * needs them, and converted once.
       */
      void keepRows()
      {
        if ( mForm.rows == Rows::Raw || !mKept.empty() )
          return;
        const size_t bytes = mOut.size();
        std::vector<uchar> kept( bytes * static_cast<size_t>( mImage.height() ) );
        for ( int y = 0; y < mImage.height(); ++y )
          std::memcpy( kept.data() + bytes * static_cast<size_t>( y ), row( y ), bytes );
        mKept.swap( kept );
        mBand = QImage();
      }

      //! Row \a y of the file (rowBytes() of them); valid until the next call.
      const uchar *row( int y )
      {
        if ( !mKept.empty() )
          return mKept.data() + mOut.size() * static_cast<size_t>( y );
        const int width = mImage.width();
        uchar *out = mOut.data();
        switch ( mForm.rows )
        {
          case Rows::Raw:
            return mImage.constScanLine( y );
          case Rows::BitsSwapped:
          {
            const uchar *line = mImage.constScanLine( y );
            for ( size_t i = 0; i < mOut.size(); ++i )
            {
              uchar b = line[i];
              b = static_cast<uchar>( ( b & 0xf0 ) >> 4 | ( b & 0x0f ) << 4 );
              b = static_cast<uchar>( ( b & 0xcc ) >> 2 | ( b & 0x33 ) << 2 );
              out[i] = static_cast<uchar>( ( b & 0xaa ) >> 1 | ( b & 0x55 ) << 1 );
            }
            break;
          }
          case Rows::Rgb:
          {
            const QRgb *line = pixels( y );
            for ( int x = 0; x < width; ++x, out += 3 )
            {
              const QRgb p = line[x];
              out[0] = static_cast<uchar>( qRed( p ) );
              out[1] = static_cast<uchar>( qGreen( p ) );
              out[2] = static_cast<uchar>( qBlue( p ) );
            }
            break;
          }
          case Rows::Rgba:
          {
            const QRgb *line = pixels( y );
            for ( int x = 0; x < width; ++x, out += 4 )
            {
              const QRgb p = line[x];
              out[0] = static_cast<uchar>( qRed( p ) );
              out[1] = static_cast<uchar>( qGreen( p ) );
              out[2] = static_cast<uchar>( qBlue( p ) );
              out[3] = static_cast<uchar>( qAlpha( p ) );
            }
            break;
          }
        }
        return mOut.data();
      }

    private:
      //! Row \a y as 32-bit pixels: the image's own, or converted by Qt's own conversion, as its writer converts it.
      const QRgb *pixels( int y )
      {
        if ( mForm.convertTo == QImage::Format_Invalid )
          return reinterpret_cast<const QRgb *>( mImage.constScanLine( y ) );
        if ( mBand.isNull() || y < mBandStart || y >= mBandStart + mBand.height() )
        {
          mBandStart = y - y % CONVERTED_BAND;
          const int rows = std::min( CONVERTED_BAND, mImage.height() - mBandStart );
          const QImage band( mImage.constScanLine( mBandStart ), mImage.width(), rows, mImage.bytesPerLine(), mImage.format() );
          mBand = band.convertToFormat( mForm.convertTo );
        }
        return reinterpret_cast<const QRgb *>( mBand.constScanLine( y - mBandStart ) );
      }

      const QImage &mImage;
      const Form &mForm;
      std::vector<uchar> mOut;
      std::vector<uchar> mKept;
      QImage mBand;
      int mBandStart = 0;
  };

  //! The libdeflate compressors of a thread, one a level, made on first use and freed with the thread.
  class Compressors
  {
    public:
      ~Compressors()
      {
        for ( libdeflate_compressor *c : mByLevel )
          if ( c )
            libdeflate_free_compressor( c );
      }

      //! The compressor of \a level (0 to 12); null without memory for it.
      libdeflate_compressor *of( int level )
      {
        if ( level < 0 || level > 12 )
          return nullptr;
        if ( !mByLevel[level] )
          mByLevel[level] = libdeflate_alloc_compressor( level );
        return mByLevel[level];
      }

    private:
      libdeflate_compressor *mByLevel[13] = {};
  };

  //! Rows of an image as (first, one past the last).
  using Bands = std::vector<std::pair<int, int>>;

  //! The rows of the sample of an image of \a height rows, as bands.
  Bands sampleBands( int height, int least )
  {
    const int wanted = std::min( SAMPLE_MAX, std::max( least, height / 8 ) );
    if ( wanted >= height )
      return { { 0, height } };
    const int bands = std::max( 1, wanted / SAMPLE_BAND );
    Bands out;
    for ( int b = 0; b < bands; ++b )
    {
      const int start = static_cast<int>( ( static_cast<qint64>( height - SAMPLE_BAND ) * b ) / std::max( 1, bands - 1 ) );
      out.emplace_back( start, std::min( height, start + SAMPLE_BAND ) );
    }
    return out;
  }

  //! How the image data is compressed.
  struct Compression
  {
    bool filtered = false; //!< rows filtered by libpng's adaptive choice
    int level = DEFAULT_LEVEL;
    //! All rows at once by libdeflate; otherwise as a stream by zlib, as libpng compresses them.
    bool whole = false;
  };

  //! Writes the chunks of a PNG file to a device, and remembers a failed write.
  class ChunkWriter
  {
    public:
      explicit ChunkWriter( QIODevice *device )
        : mDevice( device )
      {
        put( "\x89PNG\r\n\x1a\n", 8 );
      }

      bool isOk() const { return mOk; }

      void chunk( const char *type, const char *data, size_t size )
      {
        uchar head[8];
        put32( head, static_cast<quint32>( size ) );
        std::memcpy( head + 4, type, 4 );
        uLong crc = crc32( 0L, head + 4, 4 );
        if ( size > 0 )
          crc = crc32_z( crc, reinterpret_cast<const Bytef *>( data ), size );
        uchar tail[4];
        put32( tail, static_cast<quint32>( crc ) );
        put( reinterpret_cast<const char *>( head ), 8 );
        if ( size > 0 )
          put( data, size );
        put( reinterpret_cast<const char *>( tail ), 4 );
      }

      void chunk( const char *type, const QByteArray &data ) { chunk( type, data.constData(), static_cast<size_t>( data.size() ) ); }


      static void put32( uchar *at, quint32 value )
      {
        at[0] = static_cast<uchar>( value >> 24 );
        at[1] = static_cast<uchar>( value >> 16 );
        at[2] = static_cast<uchar>( value >> 8 );
        at[3] = static_cast<uchar>( value );
      }

    private:
      void put( const char *data, size_t size )
      {
        if ( mOk && mDevice->write( data, static_cast<qint64>( size ) ) != static_cast<qint64>( size ) )
          mOk = false;
      }

      QIODevice *mDevice;
      bool mOk = true;
  };

  QByteArray be32( quint32 value )
  {
    QByteArray out( 4, Qt::Uninitialized );
    ChunkWriter::put32( reinterpret_cast<uchar *>( out.data() ), value );
    return out;
  }

  //! Writes the chunks before the image data: header, palette, offset, resolution and \a texts.
  void writeHeader( ChunkWriter &writer, const QImage &image, const Form &form, const QVector<OrvPngTextChunks::Chunk> &texts )
  {
    QByteArray header = be32( static_cast<quint32>( image.width() ) ) + be32( static_cast<quint32>( image.height() ) );
    header += static_cast<char>( form.bitDepth );
    header += static_cast<char>( form.colourType );
    header += QByteArray( 3, '\0' ); // deflate, adaptive filtering, no interlace
    writer.chunk( "IHDR", header );
    if ( form.colourType == Palette )
    {
      writer.chunk( "PLTE", form.palette );
      if ( !form.alpha.isEmpty() )
        writer.chunk( "tRNS", form.alpha );
    }
    const QPoint offset = image.offset();
    if ( !offset.isNull() )
      writer.chunk( "oFFs", be32( static_cast<quint32>( offset.x() ) ) + be32( static_cast<quint32>( offset.y() ) ) + '\0' );
    if ( image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0 )
      writer.chunk( "pHYs", be32( static_cast<quint32>( std::max( 0, image.dotsPerMeterX() ) ) ) +
                              be32( static_cast<quint32>( std::max( 0, image.dotsPerMeterY() ) ) ) + '\1' );
    for ( const OrvPngTextChunks::Chunk &text : texts )
      writer.chunk( text.type, text.data );
  }

  //! Where compressed image data goes: IDAT chunks of a file (of IDAT_SIZE bytes but the last), or memory.
  class DataSink
  {
    public:
      explicit DataSink( ChunkWriter *writer = nullptr )
        : mWriter( writer )
      {
      }

      void put( const char *data, size_t size )
      {
        mKept.append( data, static_cast<int>( size ) );
        if ( !mWriter )
          return;
        int at = 0;
        for ( ; mKept.size() - at >= static_cast<int>( IDAT_SIZE ); at += static_cast<int>( IDAT_SIZE ) )
          mWriter->chunk( "IDAT", mKept.constData() + at, IDAT_SIZE );
        mKept.remove( 0, at );
      }

      //! Writes what is left as the last chunk.
      void finish()
      {
        if ( mWriter && !mKept.isEmpty() )
          mWriter->chunk( "IDAT", mKept );
        mKept.clear();
      }

      const QByteArray &kept() const { return mKept; }

    private:
      ChunkWriter *mWriter;
      QByteArray mKept;
  };

  /**
   * Compresses the rows of \a bands (each band filtered as if it began an
   * image) into \a sink; false if there was no memory for it.
   */
  bool compress( RowSource &source, const Form &form, const Compression &compression, const Bands &bands, DataSink &sink )
  {
    const size_t rowBytes = form.rowBytes( source.width() );
    OrvPngRowFilter rows( rowBytes, form.filterStep(), compression.filtered );
    if ( compression.whole )
    {
      size_t count = 0;
      for ( const auto &band : bands )
        count += static_cast<size_t>( band.second - band.first );
      const size_t bytes = count * ( rowBytes + 1 );
      // Every byte is written before it is read: the buffers are not cleared.
      std::unique_ptr<uchar[]> data( new uchar[bytes] );
      uchar *p = data.get();
      for ( const auto &band : bands )
      {
        rows.restart();
        for ( int y = band.first; y < band.second; ++y, p += rowBytes + 1 )
          rows.filter( source.row( y ), p );
      }
      thread_local Compressors compressors;
      libdeflate_compressor *compressor = compressors.of( compression.level );
      if ( !compressor )
        return false;
      const size_t bound = libdeflate_zlib_compress_bound( compressor, bytes );
      std::unique_ptr<char[]> out( new char[bound] );
      const size_t size = libdeflate_zlib_compress( compressor, data.get(), bytes, out.get(), bound );
      if ( size == 0 )
        return false;
      sink.put( out.get(), size );
      return true;
    }

    z_stream stream;
    std::memset( &stream, 0, sizeof( stream ) );
    if ( deflateInit2( &stream, compression.level, Z_DEFLATED, 15, 8, compression.filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY ) != Z_OK )
      return false;
    std::unique_ptr<z_stream, int ( * )( z_stream * )> closer( &stream, deflateEnd );
    std::vector<uchar> row( rowBytes + 1 );
    std::vector<char> out( IDAT_SIZE );
    auto drain = [&]( int flush )
    {
      int status = Z_OK;
      do
      {
        stream.next_out = reinterpret_cast<Bytef *>( out.data() );
        stream.avail_out = static_cast<uInt>( out.size() );
        status = deflate( &stream, flush );
        if ( status == Z_STREAM_ERROR )
          return false;
        const size_t produced = out.size() - stream.avail_out;
        if ( produced > 0 )
          sink.put( out.data(), produced );
      } while ( stream.avail_out == 0 || ( flush == Z_FINISH && status != Z_STREAM_END ) );
      return true;
    };
    for ( const auto &band : bands )
    {
      rows.restart();
      for ( int y = band.first; y < band.second; ++y )
      {
        rows.filter( source.row( y ), row.data() );
        stream.next_in = row.data();
        stream.avail_in = static_cast<uInt>( row.size() );
        if ( !drain( Z_NO_FLUSH ) )
          return false;
      }
    }
    stream.next_in = nullptr;
    stream.avail_in = 0;
    return drain( Z_FINISH );
  }

  //! zlib's level of Qt's writer at \a quality.
  int levelOfQuality( int quality )
  {
    if ( quality < 0 )
      return DEFAULT_LEVEL;
    return ( 100 - std::min( quality, 100 ) ) * 9 / 91;
  }
}

namespace
{
  /**
   * Writes \a image as PNG to \a device. With \a qtsBound, no bigger than
   * Qt's writer makes it at \a quality (OrvPngWriter::write()); otherwise
   * as small as the faster of the two ways of filtering makes it.
   */
  bool writePng( const QImage &image, QIODevice *device, QString *error, int quality, bool qtsBound )
  {
    auto fail = [error]( const QString &message )
    {
      if ( error )
        *error = message;
      return false;
    };
    if ( image.isNull() )
      return fail( QStringLiteral( "The image is empty" ) );
    if ( !device || !device->isWritable() )
      return fail( QStringLiteral( "The device is not open for writing" ) );

    QVector<OrvPngTextChunks::Chunk> texts;
    QString textError;
    if ( !OrvPngTextChunks::make( image, texts, &textError ) )
      return fail( textError );

    const Form form = formOf( image );
    RowSource source( image, form );
    const int height = image.height();
    const size_t total = static_cast<size_t>( height ) * ( form.rowBytes( image.width() ) + 1 );
    const Bands all { { 0, height } };
    if ( total <= WHOLE_LIMIT )
      source.keepRows();

    // Qt's writer: libpng's adaptive filters for rows of a byte a pixel or
    // more that are not palette indexes, at the quality's level. The other
    // way: unfiltered rows, whole (at a fast level for the default quality).
    Compression qts;
    qts.level = levelOfQuality( quality );
    qts.filtered = form.colourType != Palette && form.bitDepth >= 8;
    Compression unfiltered;
    unfiltered.level = quality < 0 ? FAST_LEVEL : qts.level;
    unfiltered.whole = total <= WHOLE_LIMIT;
    // Without Qt's bound, filtered rows are compressed as the unfiltered ones.
    Compression filtered = qts;
    if ( !qtsBound )
    {
      filtered.level = unfiltered.level;
      filtered.whole = unfiltered.whole;
    }

    QByteArray data; // the image data, where the choice made it already
    Compression chosen = filtered;
    if ( !filtered.filtered )
      chosen = qtsBound ? qts : unfiltered;
    else if ( qts.level > 0 )
    {
      const Bands sample = sampleBands( height, qtsBound ? SAMPLE_MIN : SAMPLE_MIN_FAST );
      DataSink fast, slow;
      if ( !compress( source, form, unfiltered, sample, fast ) || !compress( source, form, filtered, sample, slow ) )
        return fail( QStringLiteral( "Out of memory for the PNG writer" ) );
      const double a = fast.kept().size(), b = slow.kept().size();
      if ( sample == all )
        data = a <= b ? fast.kept() : slow.kept();
      else if ( a <= ( qtsBound ? CLEAR_SHARE : 1.0 ) * b )
        chosen = unfiltered;
    }

    ChunkWriter writer( device );
    writeHeader( writer, image, form, texts );
    DataSink sink( &writer );
    if ( !data.isEmpty() )
      sink.put( data.constData(), static_cast<size_t>( data.size() ) );
    else if ( !compress( source, form, chosen, all, sink ) )
      return fail( QStringLiteral( "Out of memory for the PNG writer" ) );
    sink.finish();
    writer.chunk( "IEND", nullptr, 0 );
    if ( !writer.isOk() )
      return fail( QStringLiteral( "The image could not be written to its device" ) );
    return true;
  }
}

bool OrvPngWriter::write( const QImage &image, QIODevice *device, QString *error, int quality )
{
  return writePng( image, device, error, quality, true );
}

QByteArray OrvPngWriter::encode( const QImage &image, QString *error )
{
  QByteArray bytes;
  QBuffer buffer( &bytes );
  buffer.open( QIODevice::WriteOnly );
  if ( !writePng( image, &buffer, error, -1, false ) )
    return QByteArray();
  buffer.close();
  return bytes;
}

bool OrvPngWriter::save( const QImage &image, const QString &path, QString *error )
{
  OrvFileWriter file( path );
  if ( !file.open() )
  {
    if ( error )
      *error = QStringLiteral( "%1 could not be opened for writing" ).arg( path );
    return false;
  }
  if ( !writePng( image, file.device(), error, -1, false ) )
  {
    file.cancelWriting();
    return false;
  }
  if ( !file.commit() )
  {
    if ( error )
      *error = QStringLiteral( "%1 could not be written" ).arg( path );
    return false;
  }
  return true;
}
