/*
 * Keeps an object's custom properties in a map ordered by key and moves them to and from a DOM
 * element. readXml() and writeXml() walk the property elements and leave the typed values to
 * readProperty() and writeProperty(), which have to stay mirror images: the type attribute one
 * writes decides the branch the other takes. Picture file keys also pass through
 * OrvFilePathContext in both directions.
 */
#include "layers/orvobjectcustomproperties.h"

#include <QDomElement>

#include "app/orvfilepathcontext.h"
#include "layers/orvxmlvalueutils.h"

namespace
{
  const QString kElement = QStringLiteral( "customproperties" );

  //! Whether the property \a key names a picture file, written relative to the document as symbol files are.
  bool namesPictureFile( const QString &key )
  {
    return OrvObjectCustomProperties::pictureFileKeys().contains( key );
  }

  // List items are read by this same function, so a list within a list gets its types back at each
  // depth.
  QVariant readProperty( const QDomElement &e )
  {
    const QString typeName = e.attribute( QStringLiteral( "type" ) );
    if ( typeName == QLatin1String( "QStringList" ) )
    {
      QStringList values;
      for ( QDomElement v = e.firstChildElement( QStringLiteral( "value" ) ); !v.isNull(); v = v.nextSiblingElement( QStringLiteral( "value" ) ) )
        values << v.text();
      return values;
    }
    if ( typeName == QLatin1String( "QVariantList" ) )
    {
      QVariantList values;
      for ( QDomElement v = e.firstChildElement( QStringLiteral( "value" ) ); !v.isNull(); v = v.nextSiblingElement( QStringLiteral( "value" ) ) )
        values << readProperty( v );
      return values;
    }
    // Neither attribute is what writeProperty() leaves for an invalid variant, so an invalid value
    // survives a save. A value without a type is taken as a string.
    if ( !e.hasAttribute( QStringLiteral( "value" ) ) && typeName.isEmpty() )
      return QVariant();
    QVariant value( e.attribute( QStringLiteral( "value" ) ) );
    if ( typeName.isEmpty() )
      return value;
    const int type = QMetaType::type( typeName.toLatin1().constData() );
    if ( type == QMetaType::UnknownType )
      return value;
    // The null mark is tested before the conversion: a null int is written with the value 0 and
    // would otherwise come back as a plain 0.
    if ( e.attribute( QStringLiteral( "null" ) ) == QLatin1String( "1" ) )
      return QVariant( static_cast<QVariant::Type>( type ) );
    if ( value.convert( type ) )
      return value;
    // A failed convert() has already changed value, so the text is fetched again from the
    // attribute and returned as a string.
    return QVariant( e.attribute( QStringLiteral( "value" ) ) );
  }

  void writeProperty( QDomElement &e, const QVariant &value, QDomDocument &doc )
  {
    switch ( value.type() )
    {
      case QVariant::Invalid:
        break;
      case QVariant::StringList:
        e.setAttribute( QStringLiteral( "type" ), QStringLiteral( "QStringList" ) );
        for ( const QString &s : value.toStringList() )
        {
          QDomElement v = doc.createElement( QStringLiteral( "value" ) );
          v.appendChild( doc.createTextNode( s ) );
          e.appendChild( v );
        }
        break;
      case QVariant::List:
        e.setAttribute( QStringLiteral( "type" ), QStringLiteral( "QVariantList" ) );
        for ( const QVariant &item : value.toList() )
        {
          QDomElement v = doc.createElement( QStringLiteral( "value" ) );
          writeProperty( v, item, doc );
          e.appendChild( v );
        }
        break;
      case QVariant::Double:
        e.setAttribute( QStringLiteral( "type" ), QStringLiteral( "double" ) );
        e.setAttribute( QStringLiteral( "value" ), OrvXmlValueUtils::formatDouble( value.toDouble() ) );
        break;
      default:
        e.setAttribute( QStringLiteral( "type" ), QString::fromLatin1( value.typeName() ) );
        if ( value.isNull() )
          e.setAttribute( QStringLiteral( "null" ), QStringLiteral( "1" ) );
        e.setAttribute( QStringLiteral( "value" ), value.toString() );
        break;
    }
  }
}

void OrvObjectCustomProperties::setValue( const QString &key, const QVariant &value )
{
  mMap[key] = value;
}

QVariant OrvObjectCustomProperties::value( const QString &key, const QVariant &defaultValue ) const
{
  return mMap.value( key, defaultValue );
}

void OrvObjectCustomProperties::remove( const QString &key )
{
  mMap.remove( key );
}

void OrvObjectCustomProperties::readXml( const QDomNode &parentNode, const QString &keyStartsWith )
{
  const QDomElement propsElement = parentNode.firstChildElement( kElement );
  // A parent without the element leaves the map as it is, even when no prefix is given. An element
  // that is present but empty does clear it.
  if ( propsElement.isNull() )
    return;

  if ( keyStartsWith.isEmpty() )
  {
    mMap.clear();
  }
  else
  {
    // With the prefix "labeling/", the key labeling/size is dropped here and title stays. erase()
    // returns the next entry, so only the other branch advances.
    for ( auto it = mMap.begin(); it != mMap.end(); )
    {
      if ( it.key().startsWith( keyStartsWith ) )
        it = mMap.erase( it );
      else
        ++it;
    }
  }

  for ( QDomElement e = propsElement.firstChildElement( QStringLiteral( "property" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "property" ) ) )
  {
    const QString key = e.attribute( QStringLiteral( "key" ) );
    // Any key starts with an empty prefix, so this one test serves both modes. When a key occurs
    // twice, the later element wins.
    if ( key.isEmpty() || !key.startsWith( keyStartsWith ) )
      continue;
    const QVariant value = readProperty( e );
    mMap[key] = namesPictureFile( key ) ? QVariant( OrvFilePathContext::readPath( value.toString() ) ) : value;
  }
}

const QStringList &OrvObjectCustomProperties::pictureFileKeys()
{
  // namesPictureFile() compares the full key, case included, for reading and writing alike, so a
  // key added here changes both together.
  static const QStringList keys { QStringLiteral( "labeling/shapeSVGFile" ) };
  return keys;
}

void OrvObjectCustomProperties::writeXml( QDomNode &parentNode, QDomDocument &doc ) const
{
  // One element only: a second write replaces the first.
  for ( QDomElement old = parentNode.firstChildElement( kElement ); !old.isNull(); old = parentNode.firstChildElement( kElement ) )
    parentNode.removeChild( old );

  QDomElement propsElement = doc.createElement( kElement );
  for ( auto it = mMap.constBegin(); it != mMap.constEnd(); ++it )
  {
    QDomElement e = doc.createElement( QStringLiteral( "property" ) );
    e.setAttribute( QStringLiteral( "key" ), it.key() );
    writeProperty( e, namesPictureFile( it.key() ) ? QVariant( OrvFilePathContext::writeSymbolPath( it.value().toString() ) ) : it.value(), doc );
    propsElement.appendChild( e );
  }
  parentNode.appendChild( propsElement );
}
