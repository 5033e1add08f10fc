/*
 * Writes features as GeoJSON text and reads such text back into fields and features. The export
 * joins pieces of text, with each name and property value passed through encodeValue, which keeps
 * the field order and exact integers that Qt's JSON objects would lose. Both readers start from
 * featureObjects, which parses the text and lists the feature objects; one then converts values
 * and geometries, while the other works out field types and walks the same bytes again for the key
 * order. Text that cannot be parsed is logged and gives an empty result.
 */
#include "ogc/orvjsonutils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTextCodec>

#include <cmath>
#include <limits>
#include <vector>

#include <cpl_error.h>
#include <ogr_api.h>

#include "crs/orvcoordinatetransform.h"
#include "runtime/orvexception.h"
#include "geometry/orvgeometry.h"
#include "geometry/orvgeometryutils.h"
#include "ogc/orvjsonkeyorder.h"
#include "app/orvmessagelog.h"

namespace
{
  // A JSON value for a scalar variant other than an integer: numbers JSON
  // cannot hold become null.
  QJsonValue jsonValue( const QVariant &value )
  {
    switch ( value.type() )
    {
      case QVariant::Double:
      {
        const double d = value.toDouble();
        // A default QJsonValue is null, which stands in for NaN and the infinities.
        return std::isfinite( d ) ? QJsonValue( d ) : QJsonValue();
      }
      case QVariant::Bool:
        return QJsonValue( value.toBool() );
      case QVariant::Date:
        return value.toDate().toString( Qt::ISODate );
      case QVariant::DateTime:
        return value.toDateTime().toString( Qt::ISODate );
      default:
        return value.toString();
    }
  }

  // JSON text of one value (QJsonDocument writes only arrays and objects).
  QString jsonText( const QJsonValue &value )
  {
    // The value goes into an array of one and the brackets are cut off again: the text a becomes
    // ["a"] and then "a", with the escaping done by Qt.
    QJsonArray wrapper;
    wrapper.append( value );
    const QString text = QString::fromUtf8( QJsonDocument( wrapper ).toJson( QJsonDocument::Compact ) );
    return text.mid( 1, text.size() - 2 );
  }

  // Elements of "features" that are not objects are skipped, just as orvJsonPropertyKeys skips
  // them, so an index means the same feature in both lists. A root of any other type gives an
  // empty list without a message.
  QList<QJsonObject> featureObjects( const QByteArray &utf8, const char *what, bool *collection = nullptr )
  {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson( utf8, &error );
    QList<QJsonObject> features;
    // Set before the first return, so the caller has a defined value even when parsing fails.
    if ( collection )
      *collection = false;
    if ( error.error != QJsonParseError::NoError )
    {
      OrvMessageLog::logMessage( QObject::tr( "Cannot read %1 from JSON: %2 at offset %3" ).arg( QString::fromLatin1( what ), error.errorString() ).arg( error.offset ), QStringLiteral( "JSON" ) );
      return features;
    }
    const QJsonObject root = doc.object();
    if ( root.value( QStringLiteral( "type" ) ).toString() == QLatin1String( "FeatureCollection" ) )
    {
      if ( collection )
        *collection = true;
      for ( const QJsonValue &f : root.value( QStringLiteral( "features" ) ).toArray() )
        if ( f.isObject() )
          features << f.toObject();
    }
    else if ( root.value( QStringLiteral( "type" ) ).toString() == QLatin1String( "Feature" ) )
      features << root;
    return features;
  }

  // A property value as a variant: integers exact (64-bit where they need
  // it), arrays and objects as their compact JSON text.
  QVariant propertyValue( const QJsonValue &v )
  {
    if ( v.isArray() )
      return QString::fromUtf8( QJsonDocument( v.toArray() ).toJson( QJsonDocument::Compact ) );
    if ( v.isObject() )
      return QString::fromUtf8( QJsonDocument( v.toObject() ).toJson( QJsonDocument::Compact ) );
    return v.toVariant();
  }
}

namespace
{
  // The geometry of a GeoJSON geometry object (read by OGR, handed over as
  // ISO WKB); an empty geometry for null or an unreadable object, with the
  // reason in \a error for the latter.
  OrvGeometry geometryFromJson( const QJsonValue &value, QString &error )
  {
    OrvGeometry geometry;
    // A missing "geometry" member arrives as undefined and counts as null. The error stays empty,
    // which is how the caller tells no geometry from a bad one.
    if ( value.isUndefined() || value.isNull() )
      return geometry;
    if ( !value.isObject() )
    {
      error = QObject::tr( "a geometry must be a JSON object" );
      return geometry;
    }
    const QByteArray text = QJsonDocument( value.toObject() ).toJson( QJsonDocument::Compact );
    // The reset makes sure that a message read below belongs to this call. The quiet handler keeps
    // OGR from printing the error but still lets it be recorded, and it is popped at once so that
    // other code keeps its own handler.
    CPLErrorReset();
    CPLPushErrorHandler( CPLQuietErrorHandler );
    OGRGeometryH ogr = OGR_G_CreateGeometryFromJson( text.constData() );
    CPLPopErrorHandler();
    if ( !ogr )
    {
      const QString reason = QString::fromUtf8( CPLGetLastErrorMsg() );
      error = reason.isEmpty() ? QObject::tr( "not a GeoJSON geometry" ) : reason;
      return geometry;
    }
    const int size = OGR_G_WkbSize( ogr );
    // The buffer stays empty for a size of zero or less, and the export is then not tried.
    std::vector<unsigned char> wkb( size > 0 ? size : 0 );
    if ( size > 0 && OGR_G_ExportToIsoWkb( ogr, wkbNDR, wkb.data() ) == OGRERR_NONE )
      geometry.fromWkb( wkb.data(), size );
    // The handle belongs to this function and is released on the one path that has it, after its
    // last use.
    OGR_G_DestroyGeometry( ogr );
    // A failed export and WKB that gave no geometry both show here as an empty geometry.
    if ( geometry.isEmpty() )
      error = QObject::tr( "geometry type not supported" );
    return geometry;
  }
}

OrvJSONExporter::OrvJSONExporter( OrvVectorLayer *vectorLayer, int precision )
  : mPrecision( precision )
{
  setVectorLayer( vectorLayer );
}

QString OrvJSONExporter::exportFeature( const OrvFeature &feature, const QVariantMap &extraProperties, const QVariant &id ) const
{
  // Written piece by piece so that the properties keep the field order.
  QString s = QStringLiteral( "{\n   \"type\":\"Feature\",\n   \"id\":" );
  // A given id may be text or a number and is encoded to match; without one the feature's own
  // number is written.
  s += id.isValid() ? OrvJSONUtils::encodeValue( id ) : QString::number( feature.id() );
  s += QStringLiteral( ",\n" );
  // GeoJSON coordinates are WGS 84 longitude/latitude: other source CRSs are transformed.
  QString geometry = QStringLiteral( "null" );
  const OrvGeometry *geom = feature.constGeometry();
  if ( mIncludeGeometry && geom && !geom->isEmpty() )
  {
    // The transformation changes the geometry in place, so it works on a copy and leaves the
    // caller's feature as it was.
    OrvGeometry copy( *geom );
    bool ok = true;
    // Without a valid CRS there is nothing to transform from, and the coordinates are written as
    // they are.
    if ( mCrs.isValid() && mCrs.authid() != QLatin1String( "EPSG:4326" ) )
    {
      try
      {
        // transform() returns 0 on success. Another result and an exception end alike: the
        // geometry stays null and the feature is still written.
        ok = copy.transform( OrvCoordinateTransform( mCrs, OrvCoordinateReferenceSystem( QStringLiteral( "EPSG:4326" ) ) ) ) == 0;
      }
      catch ( const OrvCsException & )
      {
        ok = false;
      }
    }
    // JSON has no number for a coordinate that is not finite (one given so,
    // or one the transformation could not reach): no geometry, as for a
    // geometry that cannot be transformed.
    if ( ok && copy.constGet() && OrvGeometryUtils::hasFiniteVertices( *copy.constGet(), true ) )
      geometry = copy.exportToGeoJSON( mPrecision );
  }
  s += QStringLiteral( "   \"geometry\":" ) + geometry + QStringLiteral( ",\n" );

  QStringList properties;
  if ( mIncludeAttributes )
  {
    const OrvFields *fields = feature.fields();
    const OrvAttributes attributes = feature.attributes();
    // Stops at the shorter of the two lists, and does not run at all for a feature without fields.
    for ( int i = 0; fields && i < fields->count() && i < attributes.count(); ++i )
    {
      // An empty mAttributeIndexes selects all attributes, and an exclusion beats a selection:
      // with 0 and 2 selected and 2 excluded, only 0 is written.
      if ( ( !mAttributeIndexes.isEmpty() && !mAttributeIndexes.contains( i ) ) || mExcludedAttributeIndexes.contains( i ) )
        continue;
      properties << OrvJSONUtils::encodeValue( fields->at( i ).name() ) + ':' + OrvJSONUtils::encodeValue( attributes.at( i ) );
    }
  }
  for ( auto it = extraProperties.constBegin(); it != extraProperties.constEnd(); ++it )
    properties << OrvJSONUtils::encodeValue( it.key() ) + ':' + OrvJSONUtils::encodeValue( it.value() );
  if ( mIncludeRelatedAttributes )
    properties << relatedProperties( feature );

  // With no properties the join is empty, and the braces with white space between them are still a
  // valid object.
  s += QStringLiteral( "   \"properties\":{\n      " ) + properties.join( QStringLiteral( ",\n      " ) ) + QStringLiteral( "\n   }\n}" );
  return s;
}

QString OrvJSONExporter::exportFeatures( const QList<OrvFeature> &features ) const
{
  QStringList parts;
  for ( const OrvFeature &f : features )
    parts << exportFeature( f );
  // An empty list gives a collection with an empty "features" array, which is valid too.
  return QStringLiteral( "{ \"type\": \"FeatureCollection\",\n    \"features\":[\n" ) + parts.join( QStringLiteral( ",\n" ) ) + QStringLiteral( "\n]}" );
}

QString OrvJSONUtils::encodeValue( const QVariant &value )
{
  // Integers are written as their digits: Qt's JSON values hold numbers as
  // doubles, which round those past 2^53.
  if ( value.isNull() || !value.isValid() )
    return QStringLiteral( "null" );
  // Nulls must be gone by now, since a null integer would be written as 0 below.
  switch ( value.type() )
  {
    case QVariant::Int:
    case QVariant::LongLong:
      return QString::number( value.toLongLong() );
    case QVariant::UInt:
    case QVariant::ULongLong:
      // Read as unsigned, because values above 9223372036854775807 do not fit the signed type.
      return QString::number( value.toULongLong() );
    case QVariant::List:
    case QVariant::StringList:
    {
      QStringList items;
      // Each item goes through this function again, so nested lists and maps work and integers
      // inside them stay exact.
      for ( const QVariant &v : value.toList() )
        items << encodeValue( v );
      return '[' + items.join( ',' ) + ']';
    }
    case QVariant::Map:
    {
      QStringList members;
      // Members come in the sorted key order of the map.
      const QVariantMap map = value.toMap();
      for ( auto it = map.constBegin(); it != map.constEnd(); ++it )
        members << encodeValue( it.key() ) + ':' + encodeValue( it.value() );
      return '{' + members.join( ',' ) + '}';
    }
    default:
      return jsonText( jsonValue( value ) );
  }
}

QString OrvJSONUtils::exportAttributes( const OrvFeature &feature )
{
  // Gives just the object of names and values, with no geometry and no selection of attributes.
  QStringList parts;
  const OrvFields *fields = feature.fields();
  const OrvAttributes attributes = feature.attributes();
  for ( int i = 0; fields && i < fields->count() && i < attributes.count(); ++i )
    parts << encodeValue( fields->at( i ).name() ) + ':' + encodeValue( attributes.at( i ) );
  return '{' + parts.join( ',' ) + '}';
}

QList<OrvFeature> OrvJSONUtils::stringToFeatureList( const QString &string, const OrvFields &fields, QTextCodec *encoding )
{
  Q_UNUSED( encoding ) // the text is Unicode already
  QList<OrvFeature> result;
  for ( const QJsonObject &object : featureObjects( string.toUtf8(), "features" ) )
  {
    // A missing id, or one that is not a number, becomes 0; the text "12" becomes 12.
    OrvFeature feature( fields, object.value( QStringLiteral( "id" ) ).toVariant().toLongLong() );
    feature.setValid( true );
    const QJsonObject properties = object.value( QStringLiteral( "properties" ) ).toObject();
    for ( int i = 0; i < fields.count(); ++i )
    {
      const OrvField field = fields.at( i );
      const QJsonValue v = properties.value( field.name() );
      // Properties are looked up by field name, so those without a field are ignored. An absent or
      // null one is not set.
      if ( v.isUndefined() || v.isNull() )
        continue;
      QVariant value = propertyValue( v );
      // A value that does not fit, such as "abc" for an integer field, becomes a null of the
      // field's type. A field without a type takes the value as it was read.
      if ( field.type() != QVariant::Invalid && !value.convert( field.type() ) )
        value = QVariant( field.type() );
      feature.setAttribute( i, value );
    }
    QString error;
    const OrvGeometry geometry = geometryFromJson( object.value( QStringLiteral( "geometry" ) ), error );
    // A bad geometry is logged and costs the feature only its geometry; the attributes are kept.
    if ( !error.isEmpty() )
      OrvMessageLog::logMessage( QObject::tr( "Cannot read the geometry of feature %1 from JSON: %2" ).arg( feature.id() ).arg( error ), QStringLiteral( "JSON" ) );
    else if ( !geometry.isEmpty() )
      feature.setGeometry( geometry );
    result << feature;
  }
  return result;
}

OrvFields OrvJSONUtils::stringToFields( const QString &string, QTextCodec *encoding )
{
  Q_UNUSED( encoding ) // the text is Unicode already
  OrvFields fields;
  // The parser and the key walk must see the same bytes, as their results are matched by index
  // below.
  const QByteArray utf8 = string.toUtf8();
  bool collection = false;
  const QList<QJsonObject> objects = featureObjects( utf8, "fields", &collection );
  if ( objects.isEmpty() )
    return fields;
  // Fields come in the order the document gives the keys (reconciled
  // between features), not in Qt's sorted key order.
  const QList<QStringList> written = orvJsonPropertyKeys( utf8, collection );
  QList<QStringList> keysPerFeature;
  QMap<QString, QVariant::Type> types;
  for ( int i = 0; i < objects.size(); ++i )
  {
    const QJsonObject properties = objects.at( i ).value( QStringLiteral( "properties" ) ).toObject();
    QStringList keys;
    // The parsed object decides which keys count, and a key repeated in the text keeps its first
    // place.
    for ( const QString &key : written.value( i ) )
      if ( properties.contains( key ) && !keys.contains( key ) )
        keys << key;
    // Keys that the walk did not give are added at the end, so each property gets its field.
    for ( auto it = properties.constBegin(); it != properties.constEnd(); ++it )
      if ( !keys.contains( it.key() ) )
        keys << it.key();
    keysPerFeature << keys;

    for ( auto it = properties.constBegin(); it != properties.constEnd(); ++it )
    {
      // Stays Invalid for a JSON null, which tells nothing about the type.
      QVariant::Type t = QVariant::Invalid;
      const QJsonValue v = it.value();
      if ( v.isBool() )
        t = QVariant::Bool;
      else if ( v.isDouble() )
      {
        // Qt keeps integers that fit 64 bits exact; others are doubles.
        const QVariant number = v.toVariant();
        if ( number.type() == QVariant::LongLong )
        {
          const qlonglong n = number.toLongLong();
          // 5 is an Int, while 3000000000 is beyond 32 bits and becomes a LongLong.
          t = n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() ? QVariant::Int : QVariant::LongLong;
        }
        else
          t = QVariant::Double;
      }
      else if ( v.isString() || v.isArray() || v.isObject() )
        t = QVariant::String;
      // The first sighting is stored even when it is null, so that the key is known; later nulls
      // change nothing.
      if ( !types.contains( it.key() ) )
      {
        types.insert( it.key(), t );
      }
      else if ( t != QVariant::Invalid )
      {
        // Widen: int < int64 < double < string; a bool mixed with anything else is a string.
        QVariant::Type &known = types[it.key()];
        // The values 1, 2.5 and "x" take a field from Int to Double to String. Rank 4 is shared by
        // String and Bool, which does no harm: a bool against a non-bool is settled before the
        // ranks are compared.
        auto rank = []( QVariant::Type x ) { return x == QVariant::Int ? 1 : x == QVariant::LongLong ? 2 : x == QVariant::Double ? 3 : 4; };
        if ( known == QVariant::Invalid )
          known = t;
        else if ( ( known == QVariant::Bool ) != ( t == QVariant::Bool ) )
          known = QVariant::String;
        else if ( rank( t ) > rank( known ) )
          known = t;
      }
    }
  }
  // Features with the keys a, c and a, b, c give the fields a, b, c, each once.
  for ( const QString &name : orvJsonConsolidatedKeyOrder( keysPerFeature ) )
  {
    // A key that was null in every feature has no type to go by and becomes a string.
    const QVariant::Type t = types.value( name ) == QVariant::Invalid ? QVariant::String : types.value( name );
    fields.append( OrvField( name, t, QString::fromLatin1( QVariant::typeToName( t ) ) ) );
  }
  return fields;
}
