// Test helper: writes an image given as raw pixels through the core
// library's PNG writer, which has no Python face of its own (the server and
// the checkers write through it).
#include <QImage>
#include <QVector>

#include <cstring>

#include "rendering/orvpngwriter.h"
#include "rendering/orvrunsdeflate.h"

extern "C" {

// Writes the width x height image of the given QImage format (rows of
// bytesPerLine bytes; colours is the colour table of an indexed image) to
// path, with a resolution in dots per metre (0: none) and one text key
// (null: none). Returns 1 on success; else 0 and the reason in error.
int orvtest_write_png( const unsigned char *pixels, int width, int height, int bytesPerLine, int format,
                       const unsigned int *colours, int colourCount, int dotsPerMeter,
                       const char *textKey, const char *textValue, const char *path, char *error, int errorSize )
{
  QImage image( pixels, width, height, bytesPerLine, static_cast<QImage::Format>( format ) );
  QVector<QRgb> table;
  for ( int i = 0; i < colourCount; ++i )
    table << colours[i];
  if ( !table.isEmpty() )
    image.setColorTable( table );
  if ( dotsPerMeter > 0 )
  {
    image.setDotsPerMeterX( dotsPerMeter );
    image.setDotsPerMeterY( dotsPerMeter );
  }
  if ( textKey )
    image.setText( QString::fromUtf8( textKey ), QString::fromUtf8( textValue ) );
  QString message;
  if ( OrvPngWriter::save( image, QString::fromUtf8( path ), &message ) )
    return 1;
  const QByteArray bytes = message.toUtf8();
  std::strncpy( error, bytes.constData(), static_cast<size_t>( errorSize - 1 ) );
  error[errorSize - 1] = 0;
  return 0;
}

// Compresses size bytes of data as runs of one byte into out (room for
// outSize bytes); returns the size of the zlib stream, -1 if it has no room,
// 0 if it could not be made.
long orvtest_runs_deflate( const unsigned char *data, size_t size, int level, unsigned char *out, size_t outSize )
{
  const QByteArray stream = OrvRunsDeflate::compress( data, size, level );
  if ( stream.isEmpty() )
    return 0;
  if ( static_cast<size_t>( stream.size() ) > outSize )
    return -1;
  std::memcpy( out, stream.constData(), static_cast<size_t>( stream.size() ) );
  return stream.size();
}
}
