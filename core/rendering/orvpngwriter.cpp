#include "rendering/orvpngwriter.h"

#include <QBuffer>
#include <QIODevice>
#include <QVector>

#include <libdeflate.h>
#include <zlib.h>

#if defined( __SSE2__ )
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "rendering/orvpngrowfilter.h"
#include "rendering/orvpngtextchunks.h"
#include "rendering/orvrunsdeflate.h"
#include "runtime/orvfilewriter.h"

namespace
{
  //! zlib's level Qt's writer leaves to libpng, which takes zlib's default.
  const int DEFAULT_LEVEL = 6;

  //! The level of unfiltered rows at the default quality (libdeflate's):
  //! on map images level 1 is within a few per cent of level 6 in a third
  //! of the time.
  const int FAST_LEVEL = 1;

  //! A faster way is taken on the evidence of a sample of the rows where
  //! it makes at most this share of the sample as libdeflate compresses
  //! Qt's rows at Qt's level (within a few per cent of Qt's own size): the
  //! margin covers that and what the sample misses of the rest of the image.
  //! Unfiltered rows are taken at this share of Qt's own size too.
  const double CLEAR_SHARE = 0.9;

  //! Runs of one byte are tried where at least this share of the filtered
  //! rows' bytes are zeros (a flat image): elsewhere they cannot win. Of a
  //! flat image's rows a sample tells the whole closely: runs are taken
  //! where they make at most RUNS_SHARE of Qt's own size of the sample.
  const double RUNS_ZERO_SHARE = 0.9;
  const double RUNS_SHARE = 0.98;

  //! The sample: about an eighth of the image's rows, at least SAMPLE_MIN
  //! and at most SAMPLE_MAX, in SAMPLE_BANDS bands of consecutive rows (of
  //! SAMPLE_BAND_MIN rows at least), one amid each of as many equal slices
  //! of the image: an image flat at its edges and busy within (a tile at
  //! the edge of the data), or the reverse, is sampled where it is busy.
  const int SAMPLE_BANDS = 8;
  const int SAMPLE_BAND_MIN = 4;
  const int SAMPLE_MIN = 32;
  const int SAMPLE_MAX = 128;

  //! A faster way's file of the whole image is taken as it is where the
  //! rest of the image is like its sample: where the way makes no more of
  //! the whole, row for row, than this share of what it makes of the
  //! sample. Then the sample's share of Qt's size holds for the whole (far
  //! more closely than Qt's size of the sample scaled by rows foretells
  //! that size); where it makes more, the rows outside the sample are
  //! busier than the sample, and the rows are compressed as Qt compresses
  //! them too and the smaller taken: a faster way never makes a bigger file.
  const double LIKE_SAMPLE_SHARE = 1.1;

  //! Below this many bytes of Qt's own size as the sample foretells it, the
  //! foretelling is mostly the sample's own overhead (the stream's header
  //! and blocks), so a faster way's file is always checked against Qt's:
  //! the rows of such a file are flat, and compressed quickly.
  const double TRUSTED_LEAST = 32 * 1024;

  //! Images of more bytes than this are compressed as a stream by zlib,
  //! as Qt's writer does, not whole in memory.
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
      int height() const { return mImage.height(); }

      //! Row \a y of the file (rowBytes() of them); valid until the next call.
      const uchar *row( int y )
      {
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
            int x = 0;
#if defined( __SSE2__ )
            // 0xAARRGGBB to the bytes R, G, B, A: red and blue change places.
            const __m128i alphaGreen = _mm_set1_epi32( static_cast<int>( 0xff00ff00u ) );
            const __m128i low = _mm_set1_epi32( 0xff );
            for ( ; x + 4 <= width; x += 4, out += 16 )
            {
              const __m128i p = _mm_loadu_si128( reinterpret_cast<const __m128i *>( line + x ) );
              const __m128i redBlue = _mm_or_si128( _mm_and_si128( _mm_srli_epi32( p, 16 ), low ), _mm_slli_epi32( _mm_and_si128( p, low ), 16 ) );
              _mm_storeu_si128( reinterpret_cast<__m128i *>( out ), _mm_or_si128( _mm_and_si128( p, alphaGreen ), redBlue ) );
            }
#endif
            for ( ; x < width; ++x, out += 4 )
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
        if ( mBandRows == 0 || y < mBandStart || y >= mBandStart + mBandRows )
        {
          mBandStart = y - y % CONVERTED_BAND;
          mBandRows = std::min( CONVERTED_BAND, mImage.height() - mBandStart );
          // Opaque premultiplied pixels are their own straight pixels.
          mBandOwn = mImage.format() == QImage::Format_ARGB32_Premultiplied && opaque( mBandStart, mBandRows );
          if ( !mBandOwn )
          {
            const QImage band( mImage.constScanLine( mBandStart ), mImage.width(), mBandRows, mImage.bytesPerLine(), mImage.format() );
            mBand = band.convertToFormat( mForm.convertTo );
          }
        }
        if ( mBandOwn )
          return reinterpret_cast<const QRgb *>( mImage.constScanLine( y ) );
        return reinterpret_cast<const QRgb *>( mBand.constScanLine( y - mBandStart ) );
      }

      //! Whether the \a rows 32-bit rows from \a first are all opaque.
      bool opaque( int first, int rows ) const
      {
        const int width = mImage.width();
        for ( int y = first; y < first + rows; ++y )
        {
          const QRgb *line = reinterpret_cast<const QRgb *>( mImage.constScanLine( y ) );
          int x = 0;
#if defined( __SSE2__ )
          const __m128i alpha = _mm_set1_epi32( static_cast<int>( 0xff000000u ) );
          __m128i all = alpha;
          for ( ; x + 4 <= width; x += 4 )
            all = _mm_and_si128( all, _mm_loadu_si128( reinterpret_cast<const __m128i *>( line + x ) ) );
          if ( _mm_movemask_epi8( _mm_cmpeq_epi32( _mm_and_si128( all, alpha ), alpha ) ) != 0xffff )
            return false;
#endif
          for ( ; x < width; ++x )
            if ( qAlpha( line[x] ) != 255 )
              return false;
        }
        return true;
      }

      const QImage &mImage;
      const Form &mForm;
      std::vector<uchar> mOut;
      QImage mBand;
      int mBandStart = 0;
      int mBandRows = 0;
      bool mBandOwn = false;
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
    const int rows = std::max( SAMPLE_BAND_MIN, wanted / SAMPLE_BANDS );
    const int bands = std::max( 1, wanted / rows );
    Bands out;
    int end = 0;
    for ( int b = 0; b < bands; ++b )
    {
      // Amid slice b of the image, after the band before it.
      const qint64 middle = ( static_cast<qint64>( height ) * ( 2 * b + 1 ) ) / ( 2 * bands );
      const int start = std::max( end, std::min( height - rows, static_cast<int>( middle ) - rows / 2 ) );
      if ( start >= height )
        break;
      end = std::min( height, start + rows );
      if ( !out.empty() && out.back().second == start )
        out.back().second = end;
      else
        out.emplace_back( start, end );
    }
    return out;
  }

  //! How the image data is compressed as a stream, as Qt's writer compresses it.
  struct Compression
  {
    bool filtered = false; //!< rows filtered by libpng's adaptive choice
    int level = DEFAULT_LEVEL;
    int strategy = Z_DEFAULT_STRATEGY;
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

    private:
      ChunkWriter *mWriter;
      QByteArray mKept;
  };

  //! Compresses the rows of the image into \a sink as a zlib stream; false if there was no memory for it.
  bool compress( RowSource &source, const Form &form, const Compression &compression, DataSink &sink )
  {
    const size_t rowBytes = form.rowBytes( source.width() );
    OrvPngRowFilter rows( rowBytes, form.filterStep(), compression.filtered );
    z_stream stream;
    std::memset( &stream, 0, sizeof( stream ) );
    if ( deflateInit2( &stream, compression.level, Z_DEFLATED, 15, 8, compression.strategy ) != Z_OK )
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
    for ( int y = 0; y < source.height(); ++y )
    {
      rows.filter( source.row( y ), row.data() );
      stream.next_in = row.data();
      stream.avail_in = static_cast<uInt>( row.size() );
      if ( !drain( Z_NO_FLUSH ) )
        return false;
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
  //! Bytes in memory, not cleared when made.
  struct Bytes
  {
    std::unique_ptr<uchar[]> data;
    size_t size = 0;

    explicit Bytes( size_t n = 0 )
      : data( n ? new uchar[n] : nullptr )
      , size( n )
    {
    }
  };

  //! The share of zero bytes of \a data.
  double zeroShare( const Bytes &data )
  {
    size_t zeros = 0;
    size_t i = 0;
    const uchar *p = data.data.get();
#if defined( __SSE2__ )
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8( 1 );
    __m128i acc = zero;
    for ( ; i + 16 <= data.size; i += 16 )
    {
      const __m128i isZero = _mm_and_si128( _mm_cmpeq_epi8( _mm_loadu_si128( reinterpret_cast<const __m128i *>( p + i ) ), zero ), one );
      acc = _mm_add_epi64( acc, _mm_sad_epu8( isZero, zero ) );
    }
    zeros = static_cast<size_t>( _mm_cvtsi128_si64( acc ) ) + static_cast<size_t>( _mm_cvtsi128_si64( _mm_unpackhi_epi64( acc, acc ) ) );
#endif
    for ( ; i < data.size; ++i )
      zeros += p[i] == 0;
    return data.size ? static_cast<double>( zeros ) / static_cast<double>( data.size ) : 0.0;
  }

  //! The ways the image data is compressed in memory.
  enum class Way
  {
    Qts,        //!< Qt's rows as Qt's writer compresses them (zlib at Qt's level and strategy)
    Deflate,    //!< Qt's rows, libdeflate at Qt's level (as small as Qt's or a few per cent more)
    Unfiltered, //!< unfiltered rows, libdeflate at the fast level
    Runs,       //!< Qt's rows as runs of one byte (OrvRunsDeflate)
  };

  //! The rows of the file in memory, each behind its filter byte, and their compression.
  class RowsInMemory
  {
    public:
      RowsInMemory( RowSource &source, const Form &form, bool adaptive, int level, int fastLevel )
        : mSource( source )
        , mRowBytes( form.rowBytes( source.width() ) )
        , mStep( form.filterStep() )
        , mAdaptive( adaptive )
        , mLevel( level )
        , mFastLevel( fastLevel )
      {
      }

      //! Filters every row of the image (\a height of them) as libpng filters them for Qt's writer; false without memory.
      bool filterAll( int height )
      {
        mQts = Bytes( static_cast<size_t>( height ) * ( mRowBytes + 1 ) );
        if ( !mQts.data )
          return false;
        OrvPngRowFilter filter( mRowBytes, mStep, mAdaptive );
        uchar *p = mQts.data.get();
        for ( int y = 0; y < height; ++y, p += mRowBytes + 1 )
          filter.filter( mSource.row( y ), p );
        return true;
      }

      /**
       * The rows of \a bands as \a way compresses them: unfiltered, or Qt's
       * rows as filterAll() filters them (where it did not, each band
       * filtered after the row above it); \a inContext false: each band as if
       * it began an image.
       */
      Bytes rows( Way way, const Bands &bands, bool inContext = true )
      {
        if ( way != Way::Unfiltered && !mQts.data )
          return filteredBands( bands, inContext );
        size_t count = 0;
        for ( const auto &band : bands )
          count += static_cast<size_t>( band.second - band.first );
        Bytes out( count * ( mRowBytes + 1 ) );
        uchar *p = out.data.get();
        for ( const auto &band : bands )
          for ( int y = band.first; y < band.second; ++y, p += mRowBytes + 1 )
          {
            if ( way == Way::Unfiltered )
            {
              p[0] = 0;
              std::memcpy( p + 1, mSource.row( y ), mRowBytes );
            }
            else
              std::memcpy( p, mQts.data.get() + static_cast<size_t>( y ) * ( mRowBytes + 1 ), mRowBytes + 1 );
          }
        return out;
      }

      const Bytes &qtsRows() const { return mQts; }

      //! The rows of \a bands filtered by libpng's choice, each band after the row above it or, \a inContext false, as if it began an image.
      Bytes filteredBands( const Bands &bands, bool inContext )
      {
        size_t count = 0;
        for ( const auto &band : bands )
          count += static_cast<size_t>( band.second - band.first );
        Bytes out( count * ( mRowBytes + 1 ) );
        OrvPngRowFilter filter( mRowBytes, mStep, mAdaptive );
        uchar *p = out.data.get();
        for ( const auto &band : bands )
        {
          if ( inContext && band.first > 0 )
            filter.restart( mSource.row( band.first - 1 ) );
          else
            filter.restart();
          for ( int y = band.first; y < band.second; ++y, p += mRowBytes + 1 )
            filter.filter( mSource.row( y ), p );
        }
        return out;
      }

      //! \a data compressed as \a way does it as a zlib stream; empty without memory.
      QByteArray compressed( Way way, const Bytes &data ) const
      {
        if ( way == Way::Runs )
          return OrvRunsDeflate::compress( data.data.get(), data.size, mLevel );
        if ( way == Way::Qts )
        {
          // zlib's raw stream behind a zlib header, with the checksum libdeflate computes faster.
          const int zlevel = std::max( 1, mLevel );
          const int strategy = mAdaptive ? Z_FILTERED : Z_DEFAULT_STRATEGY;
          z_stream stream;
          std::memset( &stream, 0, sizeof( stream ) );
          if ( deflateInit2( &stream, zlevel, Z_DEFLATED, -15, 8, strategy ) != Z_OK )
            return QByteArray();
          std::unique_ptr<z_stream, int ( * )( z_stream * )> closer( &stream, deflateEnd );
          const uLong bound = deflateBound( &stream, static_cast<uLong>( data.size ) ) + 6;
          if ( bound > static_cast<uLong>( std::numeric_limits<int>::max() ) )
            return QByteArray();
          QByteArray out( static_cast<int>( bound ), Qt::Uninitialized );
          uchar *head = reinterpret_cast<uchar *>( out.data() );
          OrvRunsDeflate::writeZlibHeader( head, zlevel );
          stream.next_in = data.data.get();
          stream.avail_in = static_cast<uInt>( data.size );
          stream.next_out = head + 2;
          stream.avail_out = static_cast<uInt>( bound - 6 );
          if ( deflate( &stream, Z_FINISH ) != Z_STREAM_END )
            return QByteArray();
          const size_t size = 2 + stream.total_out;
          OrvRunsDeflate::writeZlibTrailer( head + size, data.data.get(), data.size );
          out.resize( static_cast<int>( size + 4 ) );
          return out;
        }
        thread_local Compressors compressors;
        libdeflate_compressor *compressor = compressors.of( way == Way::Unfiltered ? mFastLevel : mLevel );
        if ( !compressor )
          return QByteArray();
        const size_t bound = libdeflate_zlib_compress_bound( compressor, data.size );
        if ( bound > static_cast<size_t>( std::numeric_limits<int>::max() ) )
          return QByteArray();
        QByteArray out( static_cast<int>( bound ), Qt::Uninitialized );
        const size_t size = libdeflate_zlib_compress( compressor, data.data.get(), data.size, out.data(), bound );
        if ( size == 0 )
          return QByteArray();
        out.resize( static_cast<int>( size ) );
        return out;
      }

    private:
      RowSource &mSource;
      size_t mRowBytes;
      int mStep;
      bool mAdaptive;
      int mLevel;
      int mFastLevel;
      Bytes mQts;
  };

  /**
   * Chooses how the rows of \a source are compressed, no bigger than Qt's
   * writer makes them at \a level and as fast as the image allows, and
   * with \a inMemory compresses them into \a data (empty without memory);
   * otherwise the caller compresses the rows as a stream the way returned.
   *
   * A sample of the rows is compressed by the faster ways: for a flat image
   * (filtered rows nearly all zeros) Qt's rows as runs of one byte, taken
   * where they are within their share of Qt's own size of the sample (by
   * far the fastest way, if not always the smallest); otherwise unfiltered
   * rows at \a fastLevel (images of fine repeated patterns, whose rows
   * repeat the row above them), taken where they are clearly smaller than
   * libdeflate makes of Qt's rows at Qt's level or, where they may be,
   * within their share of Qt's own size of the sample; otherwise Qt's own
   * way. An image that is its own sample takes the smallest of them all.
   */
  Way compressRows( RowSource &source, const Form &form, bool adaptive, int level, int fastLevel, bool inMemory, QByteArray &data )
  {
    const int height = source.height();
    RowsInMemory rows( source, form, adaptive, level, fastLevel );
    const Bands all { { 0, height } };
    const Bands sample = sampleBands( height, SAMPLE_MIN );
    const bool whole = inMemory && sample == all;
    // Every row is filtered only where the image is its sample or filtered
    // rows are chosen: a sample is filtered as those rows are in the image.
    // A stream's sample is filtered band by band, as if each began an image.
    if ( whole && !rows.filterAll( height ) )
      return Way::Qts;
    const Bytes qtsSample = whole ? Bytes() : rows.rows( Way::Deflate, sample, inMemory );
    const Bytes &qts = whole ? rows.qtsRows() : qtsSample;

    // The faster ways on the sample, each with the share of Qt's size it is taken at.
    struct Candidate
    {
      Way way;
      double share;
      QByteArray data;
    };
    std::vector<Candidate> candidates;
    if ( zeroShare( qts ) >= RUNS_ZERO_SHARE )
      candidates.push_back( { Way::Runs, RUNS_SHARE, rows.compressed( Way::Runs, qts ) } );
    const bool flat = !candidates.empty();
    const bool unfiltered = adaptive || fastLevel != level;
    auto addUnfiltered = [&]
    {
      if ( unfiltered )
        candidates.push_back( { Way::Unfiltered, CLEAR_SHARE, rows.compressed( Way::Unfiltered, rows.rows( Way::Unfiltered, sample ) ) } );
    };
    // A flat image's runs are the fastest way by far: where they are within
    // their share of Qt's own size they are taken, smaller ways or not, and
    // the unfiltered rows are tried only where they are not.
    if ( whole || !flat )
      addUnfiltered();
    // The smallest candidate of at most \a share (each its own where none is given) of \a reference bytes; null if none.
    auto pick = [&candidates]( double reference, double share = 0.0 ) -> const Candidate *
    {
      const Candidate *best = nullptr;
      for ( const Candidate &c : candidates )
        if ( !c.data.isEmpty() && c.data.size() <= ( share > 0 ? share : c.share ) * reference &&
             ( !best || c.data.size() < best->data.size() ) )
          best = &c;
      return best;
    };

    if ( whole )
    {
      // The sample is the image: the smallest of Qt's own way and the others.
      data = rows.compressed( Way::Qts, qts );
      if ( data.isEmpty() )
        return Way::Qts;
      const Candidate *c = pick( data.size() - 1, 1.0 );
      if ( !c )
        return Way::Qts;
      data = c->data;
      return c->way;
    }

    // libdeflate at Qt's level makes about Qt's size, faster than Qt's own
    // way: a way clearly smaller than that is taken; otherwise one within
    // its share of Qt's own size on the sample, where one may be. Runs of a
    // flat image are rarely clearly smaller: Qt's own size is found at once.
    const Candidate *c = nullptr;
    bool mayBe = flat;
    // Qt's own size of the sample, or about it (libdeflate at Qt's level).
    int qtsSampleSize = 0;
    if ( !flat )
    {
      const QByteArray deflated = rows.compressed( Way::Deflate, qts );
      if ( deflated.isEmpty() )
        return Way::Qts;
      qtsSampleSize = deflated.size();
      c = pick( deflated.size(), CLEAR_SHARE );
      mayBe = !c && pick( deflated.size(), 1.0 );
    }
    if ( mayBe )
    {
      const QByteArray own = rows.compressed( Way::Qts, qts );
      if ( !own.isEmpty() )
      {
        qtsSampleSize = own.size();
        c = pick( own.size() );
        if ( flat && !c )
        {
          addUnfiltered();
          c = pick( own.size() );
        }
      }
    }
    const Way chosen = c ? c->way : Way::Qts;
    if ( inMemory && chosen == Way::Unfiltered )
      data = rows.compressed( chosen, rows.rows( Way::Unfiltered, all ) );
    else if ( inMemory && rows.filterAll( height ) )
      data = rows.compressed( chosen, rows.qtsRows() );
    if ( inMemory && c && !data.isEmpty() )
    {
      // Qt's own size of the whole image as the sample foretells it, by its
      // share of the rows, and whether the rest is busier than the sample.
      size_t sampled = 0;
      for ( const auto &band : sample )
        sampled += static_cast<size_t>( band.second - band.first );
      const double rowsShare = static_cast<double>( height ) / static_cast<double>( sampled );
      const double foretold = static_cast<double>( qtsSampleSize ) * rowsShare;
      const bool busier = data.size() > LIKE_SAMPLE_SHARE * static_cast<double>( c->data.size() ) * rowsShare;
      if ( ( foretold < TRUSTED_LEAST || busier ) && ( rows.qtsRows().data || rows.filterAll( height ) ) )
      {
        const QByteArray own = rows.compressed( Way::Qts, rows.qtsRows() );
        if ( !own.isEmpty() && own.size() < data.size() )
        {
          data = own;
          return Way::Qts;
        }
      }
    }
    return chosen;
  }

  /**
   * Writes \a image as PNG to \a device, no bigger than Qt's writer makes it
   * at \a quality.
   */
  bool writePng( const QImage &image, QIODevice *device, QString *error, int quality )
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

    // Qt's writer: libpng's adaptive filters for rows of a byte a pixel or
    // more that are not palette indexes, at the quality's level.
    Compression qts;
    qts.level = levelOfQuality( quality );
    qts.filtered = form.colourType != Palette && form.bitDepth >= 8;

    qts.strategy = qts.filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY;
    QByteArray data; // the image data, where it was compressed in memory
    Compression stream = qts;
    if ( qts.level > 0 )
    {
      const bool inMemory = total <= WHOLE_LIMIT;
      const int fastLevel = quality < 0 ? FAST_LEVEL : qts.level;
      const Way way = compressRows( source, form, qts.filtered, qts.level, fastLevel, inMemory, data );
      if ( inMemory && data.isEmpty() )
        return fail( QStringLiteral( "Out of memory for the PNG writer" ) );
      if ( way == Way::Unfiltered )
      {
        stream.filtered = false;
        stream.level = fastLevel;
        stream.strategy = Z_DEFAULT_STRATEGY;
      }
      else if ( way == Way::Runs )
        stream.strategy = Z_RLE;
    }

    ChunkWriter writer( device );
    writeHeader( writer, image, form, texts );
    DataSink sink( &writer );
    if ( !data.isEmpty() )
      sink.put( data.constData(), static_cast<size_t>( data.size() ) );
    else if ( !compress( source, form, stream, sink ) )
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
  return writePng( image, device, error, quality );
}

QByteArray OrvPngWriter::encode( const QImage &image, QString *error )
{
  QByteArray bytes;
  QBuffer buffer( &bytes );
  buffer.open( QIODevice::WriteOnly );
  if ( !writePng( image, &buffer, error, -1 ) )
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
  if ( !writePng( image, file.device(), error, -1 ) )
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
