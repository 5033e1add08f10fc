/*
 * Turns layer items into records and carries a list of them through drag and drop or the
 * clipboard. Encoding writes a record count, then each record as one JSON text, into a binary
 * stream under a private mime type. Decoding checks the type, reads the count and rebuilds the
 * records from their texts. The stream layout and the order of the JSON fields are shared by both
 * directions, so each must be changed on both sides together.
 */
#include "browser/orvmimedatautils.h"

#include <QDataStream>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>

#include "browser/orvlayeritem.h"

namespace
{
  const QString MIME_TYPE = QStringLiteral( "application/x-vnd.orvo.uri" );
  //! Records at most, so that damaged data cannot make a huge list.
  const quint32 MAX_RECORDS = 1000000;

  QJsonArray toJson( const QStringList &list )
  {
    QJsonArray a;
    for ( const QString &s : list )
      a << s;
    return a;
  }

  QStringList fromJson( const QJsonValue &v )
  {
    QStringList list;
    for ( const QJsonValue &s : v.toArray() )
      list << s.toString();
    return list;
  }
}

OrvMimeDataUtils::Uri::Uri( OrvLayerItem *layer )
{
  // For null the strings and lists stay empty.
  if ( !layer )
    return;
  providerKey = layer->providerKey();
  name = layer->layerName();
  uri = layer->uri();
  supportedCrs = layer->supportedCRS();
  supportedFormats = layer->supportedFormats();
  switch ( layer->mapLayerType() )
  {
    case OrvMapLayer::VectorLayer:
      layerType = QStringLiteral( "vector" );
      break;
    case OrvMapLayer::RasterLayer:
      layerType = QStringLiteral( "raster" );
      break;
    case OrvMapLayer::PluginLayer:
      layerType = QStringLiteral( "plugin" );
      break;
  }
}

OrvMimeDataUtils::Uri::Uri( QString &encData )
{
  // A JSON array of the six fields, as data() writes it.
  const QJsonDocument doc = QJsonDocument::fromJson( encData.toUtf8() );
  // Text that does not parse also ends here, since a failed parse gives a null document, which is
  // no array.
  if ( !doc.isArray() )
    return;
  const QJsonArray a = doc.array();
  // QJsonArray::at() past the end gives an undefined value and toString() turns that into an empty
  // string, so a shorter array leaves its last fields empty.
  layerType = a.at( 0 ).toString();
  providerKey = a.at( 1 ).toString();
  name = a.at( 2 ).toString();
  uri = a.at( 3 ).toString();
  supportedCrs = fromJson( a.at( 4 ) );
  supportedFormats = fromJson( a.at( 5 ) );
}

QString OrvMimeDataUtils::Uri::data() const
{
  // The position of a value is its only key: the constructor reads index 0 as the layer type up to
  // index 5 as the formats.
  const QJsonArray a { layerType, providerKey, name, uri, toJson( supportedCrs ), toJson( supportedFormats ) };
  return QString::fromUtf8( QJsonDocument( a ).toJson( QJsonDocument::Compact ) );
}

QMimeData *OrvMimeDataUtils::encodeUriList( const UriList &layers )
{
  QByteArray bytes;
  QDataStream stream( &bytes, QIODevice::WriteOnly );
  stream << quint32( layers.size() );
  for ( const Uri &u : layers )
    stream << u.data();
  QMimeData *mime = new QMimeData;
  mime->setData( MIME_TYPE, bytes );
  return mime;
}

bool OrvMimeDataUtils::isUriList( const QMimeData *data )
{
  return data && data->hasFormat( MIME_TYPE );
}

OrvMimeDataUtils::UriList OrvMimeDataUtils::decodeUriList( const QMimeData *data )
{
  UriList list;
  if ( !isUriList( data ) )
    return list;
  const QByteArray bytes = data->data( MIME_TYPE );
  QDataStream stream( bytes );
  quint32 count = 0;
  stream >> count;
  // The count comes from the data, so it is not relied on alone: the loop also stops at the record
  // limit or at the first stream error.
  for ( quint32 i = 0; i < count && i < MAX_RECORDS && stream.status() == QDataStream::Ok; ++i )
  {
    QString text;
    stream >> text;
    // A record cut short is dropped, but those before it stay. With a count of 3 and bytes for
    // two, the list holds 2.
    if ( stream.status() != QDataStream::Ok )
      break;
    list << Uri( text );
  }
  return list;
}
