/*
 * Turns a finished image into bytes: both PNG formats go through the PNG writer, the 8-bit one
 * after a palette reduction, and JPEG through Qt's own writer. The content type is set only once
 * the bytes exist, so it stays untouched when an exception is thrown.
 */
#include "server/orvwmsimageencoder.h"

#include <QBuffer>

#include "rendering/orvpngwriter.h"
#include "server/orvmapserviceexception.h"
#include "server/orvwmspalette.h"

// Fractions are cut off, so 80.9 becomes 80. The parser's -1 falls outside the range and gives 90,
// as does a NaN, for which both comparisons are false.
OrvWmsImageEncoder::OrvWmsImageEncoder( double jpegQuality )
  : mJpegQuality( jpegQuality >= 0 && jpegQuality <= 100 ? static_cast<int>( jpegQuality ) : 90 )
{
}

QByteArray OrvWmsImageEncoder::encode( const QImage &image, OrvRequestParameters::ImageFormat format, QString &contentType ) const
{
  if ( format == OrvRequestParameters::Png || format == OrvRequestParameters::Png8 )
  {
    // An 8-bit PNG is asked for: the colours are reduced to a palette of the image's own first.
    QString error;
    QImage written = image;
    if ( format == OrvRequestParameters::Png8 )
    {
      written = OrvWmsPalette::indexed( image );
      if ( written.isNull() )
        throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "No memory for the 8-bit image" ) );
    }
    const QByteArray bytes = OrvPngWriter::encode( written, &error );
    if ( bytes.isEmpty() )
      throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "The image could not be written: %1" ).arg( error ) );
    contentType = QStringLiteral( "image/png" );
    return bytes;
  }
  if ( format != OrvRequestParameters::Jpeg )
    throw OrvMapServiceException( QStringLiteral( "InvalidFormat" ), QStringLiteral( "The image cannot be written in the output format asked for" ) );
  QByteArray bytes;
  QBuffer buffer( &bytes );
  buffer.open( QIODevice::WriteOnly );
  // JPEG has no alpha channel, so the image is brought to plain RGB before it is saved.
  if ( !image.convertToFormat( QImage::Format_RGB888 ).save( &buffer, "JPEG", mJpegQuality ) )
    throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "The image could not be written as JPEG" ) );
  contentType = QStringLiteral( "image/jpeg" );
  return bytes;
}
