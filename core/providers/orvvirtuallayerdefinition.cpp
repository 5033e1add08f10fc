/*
 * Translates a virtual layer definition to and from a URL whose query holds one item for each
 * source layer and field, plus the geometry, uid and SQL query. Both directions depend on the same
 * rule: '&' separates items and ':' separates the parts of an item, so toUrl() encodes each
 * free-text part before joining and fromUrl() splits before decoding. Changing an item's layout or
 * a type name on one side needs the same change on the other, or stored URLs no longer read back.
 */
#include "providers/orvvirtuallayerdefinition.h"

#include <QUrlQuery>

namespace
{
  //! A part of the URL: percent-encoded, ':' and '&' included, with '/', '|', '=', '*', quotes and brackets kept as they are.
  QString encoded( const QString &part )
  {
    // "a:b&c" becomes "a%3Ab%26c", so it cannot be taken for separators. '=' may stay because
    // fromUrl() splits an item at its first '=' only. The result is plain ASCII, hence
    // fromLatin1().
    return QString::fromLatin1( QUrl::toPercentEncoding( part, "/|=*'(),;!$@" ) );
  }

  QString decoded( const QString &part )
  {
    return QUrl::fromPercentEncoding( part.toLatin1() );
  }

  // Several types share the default: UInt, for one, is written as "text" and is read back as
  // String.
  QString typeName( QVariant::Type type )
  {
    switch ( type )
    {
      case QVariant::Int:
        return QStringLiteral( "int" );
      case QVariant::LongLong:
        return QStringLiteral( "bigint" );
      case QVariant::Double:
        return QStringLiteral( "real" );
      case QVariant::Date:
        return QStringLiteral( "date" );
      case QVariant::DateTime:
        return QStringLiteral( "datetime" );
      case QVariant::Time:
        return QStringLiteral( "time" );
      case QVariant::Bool:
        return QStringLiteral( "boolean" );
      case QVariant::ByteArray:
        return QStringLiteral( "blob" );
      default:
        return QStringLiteral( "text" );
    }
  }

  // Accepts any letter case and a few synonyms that typeName() does not write, such as "integer"
  // and "double". An unknown name becomes a String field rather than an error.
  QVariant::Type typeOfName( const QString &name )
  {
    const QString n = name.toLower();
    if ( n == QLatin1String( "int" ) || n == QLatin1String( "integer" ) )
      return QVariant::Int;
    if ( n == QLatin1String( "bigint" ) )
      return QVariant::LongLong;
    if ( n == QLatin1String( "real" ) || n == QLatin1String( "double" ) )
      return QVariant::Double;
    if ( n == QLatin1String( "date" ) )
      return QVariant::Date;
    if ( n == QLatin1String( "datetime" ) )
      return QVariant::DateTime;
    if ( n == QLatin1String( "time" ) )
      return QVariant::Time;
    if ( n == QLatin1String( "boolean" ) )
      return QVariant::Bool;
    if ( n == QLatin1String( "blob" ) )
      return QVariant::ByteArray;
    return QVariant::String;
  }
}

OrvVirtualLayerDefinition::OrvVirtualLayerDefinition( const QString &filePath )
  : mFilePath( filePath )
{
}

void OrvVirtualLayerDefinition::addSource( const QString &name, const QString &ref )
{
  mSourceLayers.append( SourceLayer( name, ref ) );
}

void OrvVirtualLayerDefinition::addSource( const QString &name, const QString &source, const QString &provider,
    const QString &encoding )
{
  mSourceLayers.append( SourceLayer( name, source, provider, encoding ) );
}

bool OrvVirtualLayerDefinition::hasSourceLayer( const QString &name ) const
{
  for ( const SourceLayer &l : mSourceLayers )
  {
    // An exact comparison, so "Roads" does not match a layer named "roads".
    if ( l.name() == name )
      return true;
  }
  return false;
}

bool OrvVirtualLayerDefinition::hasReferencedLayers() const
{
  for ( const SourceLayer &l : mSourceLayers )
  {
    if ( l.isReferenced() )
      return true;
  }
  return false;
}

// Items may come in any order. Layers and fields add up in the order given, while a repeated query
// or uid replaces the earlier one. Unknown keys and items with too few parts are passed over
// without an error.
OrvVirtualLayerDefinition OrvVirtualLayerDefinition::fromUrl( const QUrl &url )
{
  OrvVirtualLayerDefinition def;
  if ( url.isLocalFile() )
    def.setFilePath( url.toLocalFile() );
  // The raw query, split before decoding, so that an encoded ':' or '&' stays inside its part.
  const QString query = url.query( QUrl::FullyEncoded );
  for ( const QString &item : query.split( '&', Qt::SkipEmptyParts ) )
  {
    const int eq = item.indexOf( '=' );
    // An item without '=', such as "nogeometry", is all key and has an empty value.
    const QString key = decoded( eq < 0 ? item : item.left( eq ) );
    const QString value = eq < 0 ? QString() : item.mid( eq + 1 );
    const QStringList parts = value.split( ':' );
    // The URL order is provider, source, name and an optional encoding, whereas addSource() takes
    // the name first: "layer=p:/d/a.shp:roads" gives name "roads", source "/d/a.shp" and provider
    // "p".
    if ( key == QLatin1String( "layer" ) && parts.size() >= 3 )
      def.addSource( decoded( parts.at( 2 ) ), decoded( parts.at( 1 ) ), decoded( parts.at( 0 ) ),
                     parts.size() > 3 ? decoded( parts.at( 3 ) ) : QString() );
    else if ( key == QLatin1String( "layer_ref" ) && parts.size() >= 2 )
      def.addSource( decoded( parts.at( 1 ) ), decoded( parts.at( 0 ) ) );
    else if ( key == QLatin1String( "query" ) )
      def.setQuery( decoded( value ) );
    else if ( key == QLatin1String( "uid" ) )
      def.setUid( decoded( value ) );
    else if ( key == QLatin1String( "nogeometry" ) )
      def.setGeometryWkbType( OrvWKBTypes::NoGeometry );
    else if ( key == QLatin1String( "geometry" ) )
    {
      def.setGeometryField( decoded( parts.value( 0 ) ) );
      // Type and SRID count only together: "geometry=g:1:4326" sets field g, type 1 and SRID 4326,
      // while "geometry=g:1" sets only the field.
      if ( parts.size() >= 3 )
      {
        bool ok = false;
        const int type = parts.at( 1 ).toInt( &ok );
        // toUrl() writes the type as a number; the other branch also takes it as a name.
        if ( ok )
          def.setGeometryWkbType( static_cast<OrvWKBTypes::Type>( type ) );
        else
          def.setGeometryWkbType( OrvWKBTypes::parseType( decoded( parts.at( 1 ) ) ) );
        def.setGeometrySrid( parts.at( 2 ).toLong() );
      }
    }
    else if ( key == QLatin1String( "field" ) && parts.size() >= 2 )
    {
      OrvFields fields = def.fields();
      const QVariant::Type type = typeOfName( decoded( parts.at( 1 ) ) );
      // The type name is written anew from the type, so a field given as "integer" carries "int".
      fields.append( OrvField( decoded( parts.at( 0 ) ), type, typeName( type ) ) );
      def.setFields( fields );
    }
  }
  return def;
}

QUrl OrvVirtualLayerDefinition::toUrl() const
{
  QStringList items;
  for ( const SourceLayer &l : mSourceLayers )
  {
    if ( l.isReferenced() )
      items << QStringLiteral( "layer_ref=%1:%2" ).arg( encoded( l.reference() ), encoded( l.name() ) );
    else
    {
      QString item = QStringLiteral( "layer=%1:%2:%3" ).arg( encoded( l.provider() ), encoded( l.source() ), encoded( l.name() ) );
      if ( !l.encoding().isEmpty() )
        item += ':' + encoded( l.encoding() );
      items << item;
    }
  }
  // NoGeometry goes first: a geometry field that is still set is then left out of the URL.
  if ( mGeometryWkbType == OrvWKBTypes::NoGeometry )
    items << QStringLiteral( "nogeometry" );
  else if ( !mGeometryField.isEmpty() )
  {
    QString item = QStringLiteral( "geometry=" ) + encoded( mGeometryField );
    if ( hasDefinedGeometry() )
      item += QStringLiteral( ":%1:%2" ).arg( static_cast<int>( mGeometryWkbType ) ).arg( mGeometrySrid );
    items << item;
  }
  if ( !mUid.isEmpty() )
    items << QStringLiteral( "uid=" ) + encoded( mUid );
  if ( !mQuery.isEmpty() )
    items << QStringLiteral( "query=" ) + encoded( mQuery );
  // Only name and type are written, so a field's length and precision do not survive the round
  // trip.
  for ( int i = 0; i < mFields.count(); ++i )
    items << QStringLiteral( "field=%1:%2" ).arg( encoded( mFields.at( i ).name() ), typeName( mFields.at( i ).type() ) );

  QString base;
  if ( !mFilePath.isEmpty() )
    base = QUrl::fromLocalFile( mFilePath ).toString( QUrl::FullyEncoded );
  return QUrl( base + '?' + items.join( '&' ) );
}

QString OrvVirtualLayerDefinition::toString() const
{
  return toUrl().toString();
}
