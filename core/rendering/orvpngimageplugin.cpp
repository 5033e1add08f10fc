// The plugin is built into the library and registered when it is loaded.
#define QT_STATICPLUGIN

#include "rendering/orvpngimageplugin.h"

#include <QColorSpace>
#include <QImage>
#include <QImageWriter>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QVariant>
#include <QtPlugin>

#include "rendering/orvpngwriter.h"

namespace
{
  //! Set while a write is handed on to Qt's own writer: the plugin stands aside.
  thread_local bool tHandedOn = false;

  //! Whether OrvPngWriter keeps every bit of \a format's pixels.
  bool keepsPixels( QImage::Format format )
  {
    switch ( format )
    {
      case QImage::Format_RGBX64:
      case QImage::Format_RGBA64:
      case QImage::Format_RGBA64_Premultiplied:
      case QImage::Format_Grayscale16:
      case QImage::Format_BGR30:
      case QImage::Format_A2BGR30_Premultiplied:
      case QImage::Format_RGB30:
      case QImage::Format_A2RGB30_Premultiplied:
        return false;
      default:
        return true;
    }
  }

  /**
   * The text keys of a writer's Description option ("key: text" pairs with
   * blank lines between, as QImageWriter::setText() passes them), read as
   * Qt's writer reads them: the key up to the first colon, the text from
   * the second character after it, simplified; a pair with a space before
   * its first colon is the text of the key "Description", and a pair of a
   * blank key is left out.
   */
  QList<QPair<QString, QString>> descriptionTexts( const QString &description )
  {
    QList<QPair<QString, QString>> texts;
    if ( description.isEmpty() )
      return texts;
    for ( const QString &pair : description.split( QStringLiteral( "\n\n" ) ) )
    {
      const int colon = pair.indexOf( QLatin1Char( ':' ) );
      if ( colon >= 0 && pair.indexOf( QLatin1Char( ' ' ) ) < colon )
      {
        if ( !pair.trimmed().isEmpty() )
          texts.append( qMakePair( QStringLiteral( "Description" ), pair.simplified() ) );
        continue;
      }
      const QString key = pair.left( colon );
      if ( !key.trimmed().isEmpty() )
        texts.append( qMakePair( key, pair.mid( colon + 2 ).simplified() ) );
    }
    return texts;
  }
}

QImageIOPlugin::Capabilities OrvPngImagePlugin::capabilities( QIODevice *device, const QByteArray &format ) const
{
  if ( tHandedOn || format.toLower() != "png" )
    return {};
  if ( device && !device->isWritable() )
    return {};
  return CanWrite;
}

QImageIOHandler *OrvPngImagePlugin::create( QIODevice *device, const QByteArray &format ) const
{
  OrvPngImageHandler *handler = new OrvPngImageHandler;
  handler->setDevice( device );
  handler->setFormat( format.isEmpty() ? QByteArray( "png" ) : format );
  return handler;
}

bool OrvPngImageHandler::canRead() const
{
  return false;
}

bool OrvPngImageHandler::read( QImage * )
{
  return false;
}

bool OrvPngImageHandler::write( const QImage &image )
{
  if ( !device() )
    return false;
  if ( !keepsPixels( image.format() ) || mGamma != 0 || image.colorSpace().isValid() )
  {
    // Qt's writer, asked for the same file (it picks its handler when it writes).
    QImageWriter writer( device(), "png" );
    writer.setQuality( mQuality );
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    writer.setGamma( mGamma );
    QT_WARNING_POP
    for ( const auto &text : descriptionTexts( mDescription ) )
      writer.setText( text.first, text.second );
    tHandedOn = true;
    const bool written = writer.write( image );
    tHandedOn = false;
    return written;
  }
  QImage written = image;
  for ( const auto &text : descriptionTexts( mDescription ) )
    written.setText( text.first, text.second );
  return OrvPngWriter::write( written, device(), nullptr, mQuality );
}

bool OrvPngImageHandler::supportsOption( ImageOption option ) const
{
  return option == Quality || option == Gamma || option == Description;
}

void OrvPngImageHandler::setOption( ImageOption option, const QVariant &value )
{
  if ( option == Quality )
    mQuality = value.toInt();
  else if ( option == Gamma )
    mGamma = value.toFloat();
  else if ( option == Description )
    mDescription = value.toString();
}

QVariant OrvPngImageHandler::option( ImageOption option ) const
{
  if ( option == Quality )
    return mQuality;
  if ( option == Gamma )
    return mGamma;
  if ( option == Description )
    return mDescription;
  return QVariant();
}

Q_IMPORT_PLUGIN( OrvPngImagePlugin )

#include "moc_orvpngimageplugin.cpp"
