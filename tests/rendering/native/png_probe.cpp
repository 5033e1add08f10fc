// Test helper: writes an image given as raw pixels through the core
// library's PNG writer, which has no Python face of its own (the server and
// the checkers write through it).
#include <QImage>
#include <QVector>

#include <cstring>

#include "rendering/orvpngwriter.h"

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
}
