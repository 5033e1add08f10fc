#ifndef ORVPNGIMAGEPLUGIN_H
#define ORVPNGIMAGEPLUGIN_H

#include <QImageIOHandler>
#include <QImageIOPlugin>

/**
 * Qt's image writer for PNG in a process that uses this library: images
 * saved as PNG through QImage::save() or QImageWriter (a rendered map, an
 * exported layout page) are written by OrvPngWriter, which makes the file
 * Qt's own writer makes (colour type, bit depth, values, offset, text keys
 * and resolution) in less time and never bigger. The quality asked for (0
 * smallest to 100 largest) picks zlib's level as it does for Qt's writer.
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
