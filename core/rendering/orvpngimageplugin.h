#ifndef ORVPNGIMAGEPLUGIN_H
#define ORVPNGIMAGEPLUGIN_H

#include <QImageIOHandler>
#include <QImageIOPlugin>

/**
 * Qt's image writer for PNG in a process that uses this library: images
 * saved as PNG through QImage::save() or QImageWriter (a rendered map, an
 * exported layout page) are written by OrvPngWriter, in the smallest
 * lossless form at a fast zlib level, rather than by Qt's own writer,
 * which tries every row filter at zlib's default level. The pixels are the
 * same. The quality asked for (0 smallest to 100 largest, as Qt takes it)
 * picks zlib's level; the image's and the writer's text keys are kept.
 * Images of more than 8 bits a channel, images with a colour space and
 * files with a gamma are left to Qt's writer, and reading stays Qt's.
 */
class OrvPngImagePlugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA( IID "org.qt-project.Qt.QImageIOHandlerFactoryInterface" FILE "orvpngimageplugin.json" )

  public:
    Capabilities capabilities( QIODevice *device, const QByteArray &format ) const override;
    QImageIOHandler *create( QIODevice *device, const QByteArray &format = QByteArray() ) const override;
};

//! Writes one image for OrvPngImagePlugin.
class OrvPngImageHandler : public QImageIOHandler
{
  public:
    bool canRead() const override;
    bool read( QImage *image ) override;
    bool write( const QImage &image ) override;
    bool supportsOption( ImageOption option ) const override;
    void setOption( ImageOption option, const QVariant &value ) override;
    QVariant option( ImageOption option ) const override;

  private:
    int mQuality = -1;
    float mGamma = 0;
    QString mDescription;
};

#endif // ORVPNGIMAGEPLUGIN_H
