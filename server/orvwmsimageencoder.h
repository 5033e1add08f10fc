#ifndef ORVWMSIMAGEENCODER_H
#define ORVWMSIMAGEENCODER_H

#include <QByteArray>
#include <QImage>

#include "server/orvrequestparameters.h"

/**
 * Writes the images of the map service (maps, legends, layout pages) as
 * PNG, 8-bit PNG or JPEG.
 */
class OrvWmsImageEncoder
{
  public:
    //! \a jpegQuality from 0 to 100; any other value gives 90.
    explicit OrvWmsImageEncoder( double jpegQuality );

    //! The bytes of \a image in \a format; \a contentType its MIME type. Throws an InvalidFormat exception for another format.
    QByteArray encode( const QImage &image, OrvRequestParameters::ImageFormat format, QString &contentType ) const;

  private:
    int mJpegQuality = 90;
};

#endif
