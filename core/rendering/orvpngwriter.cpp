#include "rendering/orvpngwriter.h"

#include <QBuffer>
#include <QIODevice>
#include <QVector>

#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/orvfilewriter.h"

namespace
{
  //! zlib's level for the rows: on map images level 2 is as small as the
  //! default level 6 within a few per cent, in about half the time.
  const int ZLIB_LEVEL = 2;

  //! The bytes zlib gets before a chunk is written out.
  const size_t COMPRESSION_BUFFER = 1 << 16;

  //! Where libpng's output and its failure go.
  struct Sink
  {
    QIODevice *device = nullptr;
    QString error;
  };

  void writeData( png_structp png, png_bytep data, png_size_t length )
  {
    Sink *sink = static_cast<Sink *>( png_get_io_ptr( png ) );
    if ( sink->device->write( reinterpret_cast<const char *>( data ), static_cast<qint64>( length ) ) != static_cast<qint64>( length ) )
      png_error( png, "the image could not be written to its device" );
  }

  void flushData( png_structp )
  {
  }

  void onError( png_structp png, png_const_charp message )
  {
    Sink *sink = static_cast<Sink *>( png_get_error_ptr( png ) );
    if ( sink->error.isEmpty() )
      sink->error = QString::fromLatin1( message );
    png_longjmp( png, 1 );
  }

  void onWarning( png_structp, png_const_charp )
  {
  }

  //! The libpng write structures, destroyed together.
  class PngHandles
  {
    public:
      explicit PngHandles( Sink *sink )
        : mPng( png_create_write_struct( PNG_LIBPNG_VER_STRING, sink, onError, onWarning ) )
      {
        if ( mPng )
          mInfo = png_create_info_struct( mPng );
      }
      ~PngHandles() { png_destroy_write_struct( &mPng, mInfo ? &mInfo : nullptr ); }
      PngHandles( const PngHandles & ) = delete;
      PngHandles &operator=( const PngHandles & ) = delete;

      png_structp png() const { return mPng; }
      png_infop info() const { return mInfo; }

    private:
      png_structp mPng = nullptr;
      png_infop mInfo = nullptr;
  };

  //! Up to 256 colours of a 32-bit image and their palette indexes.
  class ColourTable
  {
    public:
      ColourTable() { std::memset( mIndex, -1, sizeof( mIndex ) ); }

      //! The index of \a colour, added when it is new; -1 once more than 256 colours are asked for.
      int indexOf( QRgb colour )
      {
        if ( colour == mLast && mLastIndex >= 0 )
          return mLastIndex;
        unsigned slot = ( colour * 2654435761u ) >> ( 32 - BITS );
        while ( mIndex[slot] >= 0 && mColours[slot] != colour )
          slot = ( slot + 1 ) & ( SLOTS - 1 );
        if ( mIndex[slot] < 0 )
        {
          if ( mCount == 256 )
            return -1;
          mColours[slot] = colour;
          mIndex[slot] = static_cast<short>( mCount );
          mByIndex[mCount++] = colour;
        }
        mLast = colour;
        mLastIndex = mIndex[slot];
        return mLastIndex;
      }

      int count() const { return mCount; }
      QRgb colour( int index ) const { return mByIndex[index]; }

    private:
      static const int BITS = 10;
      static const unsigned SLOTS = 1u << BITS;
      QRgb mColours[SLOTS] = {};
      short mIndex[SLOTS];
      QRgb mByIndex[256] = {};
      int mCount = 0;
      QRgb mLast = 0;
      int mLastIndex = -1;
  };

  //! How the rows of the file are made from the image.
  enum class Rows
  {
    Indexed8,   //!< the image's own indexes
    Palette,    //!< indexes of the colour table
    Rgb,        //!< opaque 32-bit pixels as RGB
    Rgba,       //!< straight 32-bit pixels as RGBA
    RgbaPremultiplied, //!< premultiplied 32-bit pixels as straight RGBA
  };

  struct Plan
  {
    const QImage *image = nullptr;
    Rows rows = Rows::Rgb;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    ColourTable *table = nullptr;
    png_color palette[256];
    png_byte alpha[256];
    int paletteSize = 0;
    int transparentCount = 0; //!< the entries that tRNS lists (up to the last not opaque)
    std::vector<png_text> *texts = nullptr;
    png_byte *row = nullptr;
    int level = ZLIB_LEVEL;
  };

  int paletteDepth( int colours )
  {
    return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
  }

  //! Fills the palette of \a plan from straight ARGB colours.
  void setPalette( Plan &plan, const QRgb *colours, int count )
  {
    plan.paletteSize = count;
    plan.transparentCount = 0;
    for ( int i = 0; i < count; ++i )
    {
      plan.palette[i].red = static_cast<png_byte>( qRed( colours[i] ) );
      plan.palette[i].green = static_cast<png_byte>( qGreen( colours[i] ) );
      plan.palette[i].blue = static_cast<png_byte>( qBlue( colours[i] ) );
      plan.alpha[i] = static_cast<png_byte>( qAlpha( colours[i] ) );
      if ( plan.alpha[i] != 255 )
        plan.transparentCount = i + 1;
    }
    plan.colourType = PNG_COLOR_TYPE_PALETTE;
    plan.bitDepth = paletteDepth( count );
  }

  //! True when every pixel of the 32-bit \a image is opaque.
  bool opaque( const QImage &image )
  {
    if ( image.format() == QImage::Format_RGB32 )
      return true;
    const int width = image.width();
    const int height = image.height();
    for ( int y = 0; y < height; ++y )
    {
      const QRgb *line = reinterpret_cast<const QRgb *>( image.constScanLine( y ) );
      for ( int x = 0; x < width; ++x )
        if ( qAlpha( line[x] ) != 255 )
          return false;
    }
    return true;
  }

  //! A 32-bit pixel as the table keeps it (an RGB32 pixel's unused byte set).
  inline QRgb key( QRgb pixel, bool rgb32 )
  {
    return rgb32 ? ( pixel | 0xff000000u ) : pixel;
  }

  /**
   * The palette indexes of a row of \a width 32-bit pixels into \a out;
   * false once the row takes \a table past 256 colours.
   */
  inline bool paletteRow( const QRgb *line, int width, bool rgb32, ColourTable &table, png_byte *out )
  {
    // Maps repeat a pixel along a row: the table is asked at each change.
    QRgb previous = ~line[0];
    int index = 0;
    for ( int x = 0; x < width; ++x )
    {
      const QRgb pixel = line[x];
      if ( pixel != previous )
      {
        index = table.indexOf( key( pixel, rgb32 ) );
        if ( index < 0 )
          return false;
        previous = pixel;
      }
      out[x] = static_cast<png_byte>( index );
    }
    return true;
  }

  //! Whether the 32-bit \a image has at most 256 colours; fills \a table with them (\a row: room for a row's indexes).
  bool fewColours( const QImage &image, ColourTable &table, png_byte *row )
  {
    const bool rgb32 = image.format() == QImage::Format_RGB32;
    const int width = image.width();
    const int height = image.height();
    for ( int y = 0; y < height; ++y )
    {
      if ( !paletteRow( reinterpret_cast<const QRgb *>( image.constScanLine( y ) ), width, rgb32, table, row ) )
        return false;
    }
    return true;
  }

  //! Row y of the file, in plan.row (or the image's own memory).
  png_bytep makeRow( const Plan &plan, int y )
  {
    const QImage &image = *plan.image;
    const int width = image.width();
    png_byte *out = plan.row;
    switch ( plan.rows )
    {
      case Rows::Indexed8:
        return const_cast<png_bytep>( image.constScanLine( y ) );
      case Rows::Palette:
        paletteRow( reinterpret_cast<const QRgb *>( image.constScanLine( y ) ), width, image.format() == QImage::Format_RGB32, *plan.table,
                    out );
        break;
      case Rows::Rgb:
      {
        const QRgb *line = reinterpret_cast<const QRgb *>( image.constScanLine( y ) );
        for ( int x = 0; x < width; ++x, out += 3 )
        {
          const QRgb p = line[x];
          out[0] = static_cast<png_byte>( qRed( p ) );
          out[1] = static_cast<png_byte>( qGreen( p ) );
          out[2] = static_cast<png_byte>( qBlue( p ) );
        }
        break;
      }
      case Rows::Rgba:
      case Rows::RgbaPremultiplied:
      {
        const bool premultiplied = plan.rows == Rows::RgbaPremultiplied;
        const QRgb *line = reinterpret_cast<const QRgb *>( image.constScanLine( y ) );
        for ( int x = 0; x < width; ++x, out += 4 )
        {
          const QRgb p = premultiplied ? qUnpremultiply( line[x] ) : line[x];
          out[0] = static_cast<png_byte>( qRed( p ) );
          out[1] = static_cast<png_byte>( qGreen( p ) );
          out[2] = static_cast<png_byte>( qBlue( p ) );
          out[3] = static_cast<png_byte>( qAlpha( p ) );
        }
        break;
      }
    }
    return plan.row;
  }

  /**
   * Writes the file by \a plan. libpng reports its failures by a long jump
   * back here: nothing in this frame has a destructor, and everything it
   * needs was made by the caller.
   */
  bool writeFile( png_structp png, png_infop info, const Plan &plan )
  {
    if ( setjmp( png_jmpbuf( png ) ) )
      return false;
    const QImage &image = *plan.image;
    png_set_IHDR( png, info, static_cast<png_uint_32>( image.width() ), static_cast<png_uint_32>( image.height() ),
                  plan.bitDepth, plan.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT );
    if ( plan.colourType == PNG_COLOR_TYPE_PALETTE )
    {
      png_set_PLTE( png, info, plan.palette, plan.paletteSize );
      if ( plan.transparentCount > 0 )
        png_set_tRNS( png, info, plan.alpha, plan.transparentCount, nullptr );
    }
    if ( image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0 )
      png_set_pHYs( png, info, static_cast<png_uint_32>( image.dotsPerMeterX() ), static_cast<png_uint_32>( image.dotsPerMeterY() ),
                    PNG_RESOLUTION_METER );
    if ( !plan.texts->empty() )
      png_set_text( png, info, plan.texts->data(), static_cast<int>( plan.texts->size() ) );
    png_set_compression_level( png, plan.level );
    png_set_compression_buffer_size( png, COMPRESSION_BUFFER );
    png_set_filter( png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE );
    png_write_info( png, info );
    if ( plan.bitDepth < 8 )
      png_set_packing( png );
    const int height = image.height();
    for ( int y = 0; y < height; ++y )
      png_write_row( png, makeRow( plan, y ) );
    png_write_end( png, info );
    return true;
  }
}

bool OrvPngWriter::write( const QImage &source, QIODevice *device, QString *error, int level )
{
  auto fail = [error]( const QString &message )
  {
    if ( error )
      *error = message;
    return false;
  };
  if ( source.isNull() )
    return fail( QStringLiteral( "The image is empty" ) );
  if ( !device || !device->isWritable() )
    return fail( QStringLiteral( "The device is not open for writing" ) );

  // Every other format is written from its 32-bit form.
  QImage image = source;
  switch ( image.format() )
  {
    case QImage::Format_Indexed8:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
      break;
    default:
      image = image.convertToFormat( image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32 );
      if ( image.isNull() )
        return fail( QStringLiteral( "The image could not be converted for writing" ) );
  }

  ColourTable table;
  Plan plan;
  plan.image = &image;
  plan.table = &table;
  plan.level = level < 0 ? ZLIB_LEVEL : std::min( level, 9 );
  std::vector<png_byte> row( static_cast<size_t>( image.width() ) * 4 );
  plan.row = row.data();
  if ( image.format() == QImage::Format_Indexed8 )
  {
    // Indexes past the colour table (which Qt allows) get opaque black entries.
    QVector<QRgb> colours = image.colorTable();
    int used = 0;
    const int width = image.width();
    for ( int y = 0; y < image.height(); ++y )
    {
      const uchar *line = image.constScanLine( y );
      for ( int x = 0; x < width; ++x )
        used = std::max( used, line[x] + 1 );
    }
    while ( colours.size() < used )
      colours << qRgb( 0, 0, 0 );
    setPalette( plan, colours.constData(), std::min( colours.size(), 256 ) );
    plan.rows = Rows::Indexed8;
  }
  else if ( fewColours( image, table, plan.row ) )
  {
    QRgb colours[256];
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    for ( int i = 0; i < table.count(); ++i )
      colours[i] = premultiplied ? qUnpremultiply( table.colour( i ) ) : table.colour( i );
    setPalette( plan, colours, table.count() );
    plan.rows = Rows::Palette;
  }
  else if ( opaque( image ) )
  {
    plan.rows = Rows::Rgb;
    plan.colourType = PNG_COLOR_TYPE_RGB;
  }
  else
  {
    plan.rows = image.format() == QImage::Format_ARGB32_Premultiplied ? Rows::RgbaPremultiplied : Rows::Rgba;
    plan.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  }

  // The text keys, as Qt's own writer keeps them: Latin-1 as tEXt, the rest as UTF-8 iTXt.
  std::vector<QByteArray> strings;
  std::vector<png_text> texts;
  const QStringList keys = image.textKeys();
  strings.reserve( 2 * static_cast<size_t>( keys.size() ) );
  for ( const QString &k : keys )
  {
    const QString value = image.text( k );
    const QByteArray keyBytes = k.toLatin1();
    if ( keyBytes.isEmpty() || keyBytes.size() > 79 || QString::fromLatin1( keyBytes ) != k )
      continue;
    const bool latin1 = QString::fromLatin1( value.toLatin1() ) == value;
    strings.push_back( keyBytes );
    png_charp keyData = strings.back().data();
    strings.push_back( latin1 ? value.toLatin1() : value.toUtf8() );
    png_text text;
    std::memset( &text, 0, sizeof( text ) );
    text.compression = latin1 ? PNG_TEXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_NONE;
    text.key = keyData;
    text.text = strings.back().data();
    text.text_length = static_cast<size_t>( strings.back().size() );
    texts.push_back( text );
  }
  plan.texts = &texts;

  Sink sink;
  sink.device = device;
  PngHandles handles( &sink );
  if ( !handles.png() || !handles.info() )
    return fail( QStringLiteral( "Out of memory for the PNG writer" ) );
  png_set_write_fn( handles.png(), &sink, writeData, flushData );
  if ( !writeFile( handles.png(), handles.info(), plan ) )
    return fail( sink.error.isEmpty() ? QStringLiteral( "The PNG file could not be written" ) : sink.error );
  return true;
}

QByteArray OrvPngWriter::encode( const QImage &image, QString *error )
{
  QByteArray bytes;
  QBuffer buffer( &bytes );
  buffer.open( QIODevice::WriteOnly );
  if ( !write( image, &buffer, error ) )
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
  if ( !write( image, file.device(), error ) )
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
