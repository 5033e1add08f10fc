/*
 * Builds a map from type name to feature class, either from an XML schema held as a DOM tree or
 * from GML data read as a stream. Both readers empty the map first and fill it again, so the
 * accessors answer for the latest call and find nothing after one that returned false. Both decide
 * for each property whether it is a geometry attribute or a field with a type, and put the reason
 * for a failure in mError.
 */
#include "ogc/orvgmlschema.h"

#include <QDomDocument>
#include <QSet>
#include <QXmlStreamReader>

#include <limits>

#include "runtime/orvxmlutils.h"

namespace
{
  const QString XS_NS = QStringLiteral( "http://www.w3.org/2001/XMLSchema" );

  QString localName( const QString &qname )
  {
    const int colon = qname.indexOf( ':' );
    return colon < 0 ? qname : qname.mid( colon + 1 );
  }

  // Looks at direct children, in document order. localName() is empty for nodes made without
  // namespace processing; the tag name without its prefix is compared then.
  QList<QDomElement> childElementsNamed( const QDomElement &parent, const QString &local )
  {
    QList<QDomElement> list;
    for ( QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
      if ( e.localName() == local || ( e.localName().isEmpty() && localName( e.tagName() ) == local ) )
        list << e;
    return list;
  }

  // Gives the first match or a null element. A null element has no children and empty attributes,
  // so calls can be nested along a path without a test at each step.
  QDomElement childElement( const QDomElement &parent, const QString &local )
  {
    const QList<QDomElement> list = childElementsNamed( parent, local );
    return list.isEmpty() ? QDomElement() : list.first();
  }

  // The field type of an XML schema simple type.
  QVariant::Type fieldType( const QString &xsType )
  {
    static const QSet<QString> ints { "int", "integer", "short", "byte", "nonNegativeInteger", "positiveInteger",
                                      "negativeInteger", "nonPositiveInteger", "unsignedInt", "unsignedShort", "unsignedByte" };
    // Without the prefix, "xs:int" and "xsd:int" are the same type. A name that matches nothing
    // below, an empty one included, ends as a string.
    const QString t = localName( xsType );
    if ( ints.contains( t ) )
      return QVariant::Int;
    if ( t == QLatin1String( "long" ) || t == QLatin1String( "unsignedLong" ) )
      return QVariant::LongLong;
    if ( t == QLatin1String( "decimal" ) || t == QLatin1String( "double" ) || t == QLatin1String( "float" ) )
      return QVariant::Double;
    if ( t == QLatin1String( "date" ) )
      return QVariant::Date;
    if ( t == QLatin1String( "dateTime" ) )
      return QVariant::DateTime;
    if ( t == QLatin1String( "boolean" ) )
      return QVariant::Bool;
    return QVariant::String;
  }

  bool isGeometryPropertyType( const QString &type )
  {
    const QString t = localName( type );
    // "PropertyType" has 12 characters: "gml:PointPropertyType" becomes "PointPropertyType" and
    // then "Point", which is a geometry. "FeaturePropertyType" leaves "Feature" and is refused.
    return t.endsWith( QLatin1String( "PropertyType" ) ) && OrvGmlSchema::isGeometryElement( t.left( t.size() - 12 ) );
  }

  QString typeNameOf( QVariant::Type type )
  {
    switch ( type )
    {
      case QVariant::Int: return QStringLiteral( "integer" );
      case QVariant::LongLong: return QStringLiteral( "integer64" );
      case QVariant::Double: return QStringLiteral( "double" );
      case QVariant::Date: return QStringLiteral( "date" );
      case QVariant::DateTime: return QStringLiteral( "datetime" );
      case QVariant::Bool: return QStringLiteral( "boolean" );
      default: return QStringLiteral( "string" );
    }
  }
}

OrvGmlFeatureClass::OrvGmlFeatureClass( const QString &name, const QString &path )
  : mName( name )
  , mPath( path )
{
}

int OrvGmlFeatureClass::fieldIndex( const QString &name ) const
{
  // The comparison is case-sensitive, and the first of several equal names wins.
  for ( int i = 0; i < mFields.size(); ++i )
    if ( mFields.at( i ).name() == name )
      return i;
  return -1;
}

OrvGmlSchema::OrvGmlSchema() = default;

bool OrvGmlSchema::isGeometryElement( const QString &name )
{
  // These are names without prefix, compared case-sensitively, so callers strip a prefix such as
  // "gml:" first.
  static const QSet<QString> names { "Point", "LineString", "Polygon", "MultiPoint", "MultiLineString", "MultiPolygon",
                                     "MultiGeometry", "MultiCurve", "MultiSurface", "Curve", "Surface", "LinearRing",
                                     "Box", "Envelope", "Geometry", "GeometryCollection", "CompositeCurve", "CompositeSurface",
                                     "PolygonPatch", "Solid", "MultiSolid", "OrientableCurve", "OrientableSurface" };
  return names.contains( name );
}

bool OrvGmlSchema::parseXSD( const QByteArray &xml )
{
  // Cleared before parsing, so that a document that fails does not leave the classes of an earlier
  // one behind.
  mFeatureClassMap.clear();
  QDomDocument dom;
  QString message;
  int line = 0, column = 0;
  if ( !OrvXmlUtils::setContent( dom, xml, true, &message, &line, &column ) )
  {
    mError.append( tr( "Cannot parse the schema: %1 at line %2, column %3" ).arg( message ).arg( line ).arg( column ), tr( "GML schema" ) );
    return false;
  }
  const QDomElement root = dom.documentElement();
  if ( root.localName() != QLatin1String( "schema" ) )
  {
    mError.append( tr( "The document is no XML schema (its root is %1)" ).arg( root.tagName() ), tr( "GML schema" ) );
    return false;
  }

  // The named types are collected before the elements are read, because an element may refer to a
  // type declared further down.
  QMap<QString, QDomElement> complexTypes;
  for ( const QDomElement &ct : childElementsNamed( root, QStringLiteral( "complexType" ) ) )
    complexTypes.insert( ct.attribute( QStringLiteral( "name" ) ), ct );

  for ( const QDomElement &element : childElementsNamed( root, QStringLiteral( "element" ) ) )
  {
    // The substitution group marks an element as a feature: _Feature is the head of the group in
    // GML 2 and 3.1, AbstractFeature in GML 3.2. Elements of other groups are passed over.
    const QString substitution = localName( element.attribute( QStringLiteral( "substitutionGroup" ) ) );
    if ( substitution != QLatin1String( "_Feature" ) && substitution != QLatin1String( "AbstractFeature" ) )
      continue;
    const QString name = element.attribute( QStringLiteral( "name" ) );
    // A type declared by name is preferred; the anonymous complexType inside the element is used
    // when the lookup finds none.
    QDomElement type = complexTypes.value( localName( element.attribute( QStringLiteral( "type" ) ) ) );
    if ( type.isNull() )
      type = childElement( element, QStringLiteral( "complexType" ) );
    if ( type.isNull() )
    {
      // One feature element without a type does not stop the reading: it is reported, the others
      // are still read and the result stays true.
      mError.append( tr( "No type found for the feature element %1" ).arg( name ), tr( "GML schema" ) );
      continue;
    }

    OrvGmlFeatureClass featureClass( name, QString() );
    // A type that extends a GML base type has its properties below complexContent and extension,
    // any other directly below the type. When there is no sequence in either place, the loops
    // below have nothing to visit and the class is stored without fields.
    QDomElement sequence = childElement( childElement( childElement( type, QStringLiteral( "complexContent" ) ), QStringLiteral( "extension" ) ), QStringLiteral( "sequence" ) );
    if ( sequence.isNull() )
      sequence = childElement( type, QStringLiteral( "sequence" ) );
    // A type with a member property is the container of the features, not a feature class. The
    // whole sequence is checked first, so that no class is stored for it.
    bool isCollection = false;
    for ( const QDomElement &property : childElementsNamed( sequence, QStringLiteral( "element" ) ) )
    {
      const QString n = property.attribute( QStringLiteral( "name" ) );
      isCollection |= n == QLatin1String( "featureMember" ) || n == QLatin1String( "featureMembers" ) || n == QLatin1String( "member" );
    }
    if ( isCollection )
      continue;
    for ( const QDomElement &property : childElementsNamed( sequence, QStringLiteral( "element" ) ) )
    {
      QString propName = property.attribute( QStringLiteral( "name" ) );
      QString propType = property.attribute( QStringLiteral( "type" ) );
      if ( propName.isEmpty() )
      {
        // <element ref="gml:pointProperty"/> and the like
        const QString ref = localName( property.attribute( QStringLiteral( "ref" ) ) );
        // A reference has no name of its own, so its local name serves: "gml:pointProperty" gives
        // the geometry attribute "pointProperty". Other references are left out.
        if ( ref.endsWith( QLatin1String( "Property" ) ) )
          featureClass.geometryAttributes() << ref;
        continue;
      }
      if ( propType.isEmpty() )
      {
        // Without a type attribute the type is the base of an inline simpleType. Failing that, the
        // first element of an inline complexType is examined: a reference to a geometry, such as
        // "gml:Polygon", makes the property a geometry attribute.
        const QDomElement restriction = childElement( childElement( property, QStringLiteral( "simpleType" ) ), QStringLiteral( "restriction" ) );
        propType = restriction.attribute( QStringLiteral( "base" ) );
        if ( propType.isEmpty() )
        {
          const QDomElement nested = childElement( childElement( childElement( property, QStringLiteral( "complexType" ) ), QStringLiteral( "sequence" ) ), QStringLiteral( "element" ) );
          if ( isGeometryElement( localName( nested.attribute( QStringLiteral( "ref" ) ) ) ) )
          {
            featureClass.geometryAttributes() << propName;
            continue;
          }
        }
      }
      if ( isGeometryPropertyType( propType ) )
      {
        featureClass.geometryAttributes() << propName;
        continue;
      }
      // A property still without a type here, such as a nested structure that holds no geometry,
      // becomes a string field.
      const QVariant::Type t = fieldType( propType );
      const QDomElement restriction = childElement( childElement( property, QStringLiteral( "simpleType" ) ), QStringLiteral( "restriction" ) );
      // A facet that is absent reads as an empty attribute, which toInt() turns into 0, so 0 means
      // that no limit is stated. maxLength goes before totalDigits: with totalDigits 10 and
      // fractionDigits 2 the field gets 10 and 2.
      const int length = childElement( restriction, QStringLiteral( "maxLength" ) ).attribute( QStringLiteral( "value" ) ).toInt();
      const int digits = childElement( restriction, QStringLiteral( "totalDigits" ) ).attribute( QStringLiteral( "value" ) ).toInt();
      const int fraction = childElement( restriction, QStringLiteral( "fractionDigits" ) ).attribute( QStringLiteral( "value" ) ).toInt();
      featureClass.fields() << OrvField( propName, t, typeNameOf( t ), length ? length : digits, fraction );
    }
    mFeatureClassMap.insert( name, featureClass );
  }
  return true;
}

bool OrvGmlSchema::guessSchema( const QByteArray &data )
{
  mFeatureClassMap.clear();
  QXmlStreamReader xml( data );

  // Per type: field order, and for each field whether every value so far was an int / a real.
  struct Guess
  {
    QStringList order;
    QMap<QString, QPair<bool, bool>> numeric;
    QSet<QString> wide; // integers beyond 32 bits
    QStringList geometries;
  };
  QMap<QString, Guess> guesses;
  QStringList typeOrder;

  // Counts the open elements, and the role of an element follows from it. With the root at 1 and
  // featureMember at 2, the feature is at 3, its properties at 4 and their content at 5.
  int depth = 0;
  // Stays -1 outside a member, which keeps the depth tests below from matching there.
  int memberDepth = -1;   // depth of the featureMember(s) element
  QString currentType;
  QString currentProperty;
  QString text;
  bool propertyHasChildren = false;
  while ( !xml.atEnd() )
  {
    xml.readNext();
    if ( xml.isStartElement() )
    {
      ++depth;
      const QString name = xml.name().toString();
      // Tested only outside a member, so that an element called "member" within a feature is
      // judged by its depth like its siblings.
      if ( memberDepth < 0 && ( name == QLatin1String( "featureMember" ) || name == QLatin1String( "featureMembers" ) || name == QLatin1String( "member" ) ) )
        memberDepth = depth;
      else if ( memberDepth > 0 && depth == memberDepth + 1 )
      {
        currentType = name;
        if ( !guesses.contains( name ) )
          typeOrder << name;
        // The access creates the entry, so a type whose features hold no usable property still
        // gets a class.
        guesses[name];
      }
      else if ( memberDepth > 0 && depth == memberDepth + 2 )
      {
        // GML's own properties (boundedBy, name, description) are no fields.
        currentProperty = xml.namespaceUri().startsWith( QLatin1String( "http://www.opengis.net/gml" ) ) ? QString() : name;
        // The reader may deliver one value in several pieces, so the text is gathered from here to
        // the end of the property.
        text.clear();
        propertyHasChildren = false;
      }
      else if ( memberDepth > 0 && depth == memberDepth + 3 )
      {
        // Set for any child element, so that the end of this property does not take the text
        // around its children for a value.
        propertyHasChildren = true;
        if ( isGeometryElement( name ) && !currentProperty.isEmpty() )
        {
          Guess &g = guesses[currentType];
          if ( !g.geometries.contains( currentProperty ) )
            g.geometries << currentProperty;
        }
      }
    }
    else if ( xml.isCharacters() && memberDepth > 0 && depth == memberDepth + 2 )
      text += xml.text();
    else if ( xml.isEndElement() )
    {
      // The depth is lowered at the end of this branch, so it is still that of the property here.
      // An empty currentProperty marks one of GML's own properties.
      if ( memberDepth > 0 && depth == memberDepth + 2 && !propertyHasChildren && !currentProperty.isEmpty() )
      {
        Guess &g = guesses[currentType];
        if ( !g.order.contains( currentProperty ) )
        {
          g.order << currentProperty;
          // Both flags start true and values can only clear them.
          g.numeric.insert( currentProperty, qMakePair( true, true ) );
        }
        const QString value = text.trimmed();
        // An empty value says nothing about the type and leaves the flags alone.
        if ( !value.isEmpty() )
        {
          bool isInt = false, isReal = false;
          const qlonglong asInt = value.toLongLong( &isInt );
          value.toDouble( &isReal );
          // 3000000000 is read as an integer but exceeds the int limit of 2147483647, so the field
          // needs 64 bits.
          if ( isInt && ( asInt > std::numeric_limits<int>::max() || asInt < std::numeric_limits<int>::min() ) )
            g.wide.insert( currentProperty );
          QPair<bool, bool> &n = g.numeric[currentProperty];
          // For the values 1 and 2.5 the first flag falls at 2.5 while the second holds, which
          // gives a real; a later "abc" clears the second too and leaves a string.
          n.first = n.first && isInt;
          n.second = n.second && isReal;
        }
      }
      // The member is closed, and the next one sets the depth again.
      if ( depth == memberDepth )
        memberDepth = -1;
      --depth;
    }
  }
  // The loop also ends on an XML error. What was guessed up to there covers part of the data and
  // is dropped.
  if ( xml.hasError() )
  {
    mError.append( tr( "Cannot read the GML data: %1 at line %2, column %3" ).arg( xml.errorString() ).arg( xml.lineNumber() ).arg( xml.columnNumber() ), tr( "GML schema" ) );
    mFeatureClassMap.clear();
    return false;
  }

  for ( const QString &type : typeOrder )
  {
    const Guess &g = guesses[type];
    OrvGmlFeatureClass featureClass( type, QString() );
    featureClass.geometryAttributes() = g.geometries;
    for ( const QString &field : g.order )
    {
      // A property can be a geometry in one feature and empty in another, and is then in both
      // lists; the geometry wins.
      if ( g.geometries.contains( field ) )
        continue;
      const QPair<bool, bool> n = g.numeric.value( field );
      // Takes the narrowest type that fits: 5 and 3000000000 give a 64-bit integer, 5 and 2.5 a
      // double. The wide mark counts only while all values are integers.
      const QVariant::Type t = n.first ? ( g.wide.contains( field ) ? QVariant::LongLong : QVariant::Int ) : n.second ? QVariant::Double : QVariant::String;
      featureClass.fields() << OrvField( field, t, typeNameOf( t ) );
    }
    mFeatureClassMap.insert( type, featureClass );
  }
  return true;
}

QStringList OrvGmlSchema::typeNames() const
{
  // The names come sorted, as the map keeps its keys, not in document order.
  return mFeatureClassMap.keys();
}

QList<OrvField> OrvGmlSchema::fields( const QString &typeName )
{
  // An unknown name gives an empty list and adds nothing to the map.
  return mFeatureClassMap.value( typeName ).fields();
}

QStringList OrvGmlSchema::geometryAttributes( const QString &typeName )
{
  return mFeatureClassMap.value( typeName ).geometryAttributes();
}
