/*
 * Maps layers and fields to the XML of WFS and reads requests back to them. Field names become
 * unique XML names in xmlNames(), and the schema, the lookup of requested names and the rewriting
 * of filters share those names through propertyNames(), so a change there affects all three.
 * featureTypeList() and describeFeatureType() append to a document the caller owns, walking the
 * layers that the project parser lets the request see. Feature ids are split into type and number
 * here, and filters made up of ids are recognized apart from those with conditions.
 */
#include "server/orvwfsschema.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QRegularExpression>
#include <QSet>
#include <QVector>

#include "crs/orvcoordinatereferencesystem.h"
#include "crs/orvcoordinatetransform.h"
#include "feature/orvfields.h"
#include "geometry/orvgeometry.h"
#include "layers/orvmaplayer.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvvectordataprovider.h"
#include "runtime/orvexception.h"
#include "server/orvfeatureconditions.h"
#include "server/orvlayerstatekeeper.h"
#include "server/orvlayerview.h"
#include "server/orvmapserviceexception.h"
#include "server/orvpublishedcrs.h"
#include "server/orvserverprojectparser.h"
#include "server/orvwfsprojectparser.h"
#include "server/orvwmsutils.h"
#include "vector/orvvectorlayer.h"

namespace
{
  //! The property type of \a layer's geometries in the GML of \a gml3 (else GML 2), as the feature writer writes them.
  QString gmlGeometryType( const OrvVectorLayer *layer, bool gml3 )
  {
    // The same test decides what is declared here and what a writer should be told through
    // setMultiType(); if they differ, the answer does not validate against its own schema.
    const bool multi = OrvWfsSchema::writesMultiType( layer );
    switch ( layer->geometryType() )
    {
      case Orvo::Point:
        return multi ? QStringLiteral( "gml:MultiPointPropertyType" ) : QStringLiteral( "gml:PointPropertyType" );
      case Orvo::Line:
        // GML 3 differs from GML 2 for multi types alone: its lines and polygons are gathered as
        // curves and surfaces, while single ones keep the same property type in both.
        if ( multi )
          return gml3 ? QStringLiteral( "gml:MultiCurvePropertyType" ) : QStringLiteral( "gml:MultiLineStringPropertyType" );
        return QStringLiteral( "gml:LineStringPropertyType" );
      case Orvo::Polygon:
        if ( multi )
          return gml3 ? QStringLiteral( "gml:MultiSurfacePropertyType" ) : QStringLiteral( "gml:MultiPolygonPropertyType" );
        return QStringLiteral( "gml:PolygonPropertyType" );
      // Other kinds of geometry are declared with the general property type, which admits
      // whichever geometry a feature has.
      default:
        return QStringLiteral( "gml:GeometryPropertyType" );
    }
  }

  QString xsdType( const QVariant::Type type )
  {
    switch ( type )
    {
      case QVariant::Int:
      case QVariant::UInt:
        return QStringLiteral( "int" );
      case QVariant::LongLong:
      case QVariant::ULongLong:
        return QStringLiteral( "long" );
      case QVariant::Double:
        return QStringLiteral( "double" );
      case QVariant::Bool:
        return QStringLiteral( "boolean" );
      case QVariant::Date:
        return QStringLiteral( "date" );
      case QVariant::DateTime:
        return QStringLiteral( "dateTime" );
      // Types without a case of their own, times among them, are declared as strings.
      default:
        return QStringLiteral( "string" );
    }
  }
}

namespace
{
  //! In the name characters of XML 1.0's fifth edition (start characters when \a start).
  bool fifthEditionNameChar( uint c, bool start )
  {
    // The gaps are meant: 0xD7 and 0xF7 are the multiplication and division signs, and 0x37E is
    // the Greek question mark. The colon is missing although XML allows it, because it would split
    // the name into a prefix and a local part.
    if ( c == '_' || ( c >= 'A' && c <= 'Z' ) || ( c >= 'a' && c <= 'z' ) || ( c >= 0xC0 && c <= 0xD6 ) || ( c >= 0xD8 && c <= 0xF6 )
         || ( c >= 0xF8 && c <= 0x2FF ) || ( c >= 0x370 && c <= 0x37D ) || ( c >= 0x37F && c <= 0x1FFF ) || ( c >= 0x200C && c <= 0x200D )
         || ( c >= 0x2070 && c <= 0x218F ) || ( c >= 0x2C00 && c <= 0x2FEF ) || ( c >= 0x3001 && c <= 0xD7FF ) || ( c >= 0xF900 && c <= 0xFDCF )
         || ( c >= 0xFDF0 && c <= 0xFFFD ) || ( c >= 0x10000 && c <= 0xEFFFF ) )
      return true;
    return !start && ( c == '-' || c == '.' || ( c >= '0' && c <= '9' ) || c == 0xB7 || ( c >= 0x300 && c <= 0x36F ) || ( c >= 0x203F && c <= 0x2040 ) );
  }

  /**
   * In the name characters of the earlier editions (their appendix B,
   * built on Unicode 2.0, which many readers still use): letters as start
   * characters, digits, marks and modifier letters after them, none with
   * a compatibility decomposition and none beyond the basic plane.
   */
  bool firstEditionNameChar( uint c, bool start )
  {
    if ( c == '_' || ( c >= 'A' && c <= 'Z' ) || ( c >= 'a' && c <= 'z' ) )
      return true;
    // The rest of ASCII is settled here: hyphen, dot and digits may follow a first character, and
    // everything else, such as a blank or a colon, is refused.
    if ( c < 0x80 )
      return !start && ( c == '-' || c == '.' || ( c >= '0' && c <= '9' ) );
    // Shuts out the compatibility area and all that lies beyond the basic plane. The enclosing
    // marks 0x20DD to 0x20E0 need naming because the switch below would let marks of their
    // category through.
    if ( c >= 0xF900 || ( c >= 0x20DD && c <= 0x20E0 ) )
      return false;
    // Letters and marks that common readers (expat, Qt's) do not take in
    // names, in or out of them: the middle dot too.
    static const uint outside[][2] = { { 0xB7, 0xB7 }, { 0x2B9, 0x2BA }, { 0x2C6, 0x2CF }, { 0x374, 0x374 }, { 0x387, 0x387 }, { 0x950, 0x950 },
      { 0xAD0, 0xAD0 }, { 0xB83, 0xB83 }, { 0xE2F, 0xE2F }, { 0xEAF, 0xEAF }, { 0xF00, 0xF00 }, { 0xF88, 0xF8B }, { 0x1100, 0x11FF },
      { 0x2132, 0x2132 }, { 0x3006, 0x3006 } };
    for ( const auto &range : outside )
    {
      if ( c >= range[0] && c <= range[1] )
        return false;
    }
    // The tables of Unicode in Qt are newer than the ones those editions were built on, so
    // characters added after version 2.0 are refused even when they are letters.
    const QChar::UnicodeVersion version = QChar::unicodeVersion( c );
    if ( version == QChar::Unicode_Unassigned || version > QChar::Unicode_2_0 )
      return false;
    const QChar::Decomposition decomposition = QChar::decompositionTag( c );
    if ( decomposition != QChar::NoDecomposition && decomposition != QChar::Canonical )
      return false;
    // These are modifier letters, which the switch below takes only after the first character; the
    // earlier editions count them as letters, so they may also begin a name.
    if ( ( c >= 0x2BB && c <= 0x2C1 ) || c == 0x559 || c == 0x6E5 || c == 0x6E6 )
      return true;
    switch ( QChar::category( c ) )
    {
      case QChar::Letter_Lowercase:
      case QChar::Letter_Uppercase:
      case QChar::Letter_Other:
      case QChar::Letter_Titlecase:
      case QChar::Number_Letter:
        return true;
      case QChar::Mark_SpacingCombining:
      case QChar::Mark_Enclosing:
      case QChar::Mark_NonSpacing:
      case QChar::Letter_Modifier:
      case QChar::Number_DecimalDigit:
        return !start;
      default:
        return false;
    }
  }

  bool nameChar( uint c, bool start )
  {
    // A character must pass both rule sets, so that old and new readers alike accept the name. The
    // middle dot 0xB7 passes the fifth edition inside a name but not the earlier set, so it ends
    // up escaped.
    return fifthEditionNameChar( c, start ) && firstEditionNameChar( c, start );
  }

  //! \a name as an XML name: characters that cannot stand where they are as _xHHHH_ (blanks as '_' when \a blanksAsUnderscores).
  QString escapedName( const QString &name, bool blanksAsUnderscores )
  {
    // An element needs a name, so an empty field name gets a lone underscore; xmlNames() numbers
    // it if another field already has that.
    if ( name.isEmpty() )
      return QStringLiteral( "_" );
    QString out;
    bool start = true;
    // Goes by code points, not UTF-16 units, so a character beyond the basic plane is escaped once
    // and not as two surrogates.
    for ( const uint c : name.toUcs4() )
    {
      // The blank becomes an underscore even in first place, where an underscore may stand.
      if ( c == ' ' && blanksAsUnderscores )
        out += QLatin1Char( '_' );
      else if ( nameChar( c, start ) )
        out += QString::fromUcs4( &c, 1 );
      else
        out += QStringLiteral( "_x%1_" ).arg( c, 4, 16, QLatin1Char( '0' ) ).toUpper().replace( QLatin1String( "_X" ), QLatin1String( "_x" ) );
      start = false;
    }
    return out;
  }

  /**
   * Whether \a extent, the box of the rows \a view shows, bounds features:
   * not where no feature has a geometry (or there is none), whose extent is
   * empty or null, but where every feature lies at the origin, whose extent
   * is null too.
   */
  bool boundsFeatures( const OrvLayerView &view, const OrvRectangle &extent )
  {
    // Inverted edges mark an extent that holds nothing, and an infinite or NaN edge could not be
    // written as a number.
    if ( !extent.isFinite() || extent.xMinimum() > extent.xMaximum() || extent.yMinimum() > extent.yMaximum() )
      return false;
    if ( !extent.isNull() )
      return true;
    // A null extent is ambiguous, so the rows decide. The keeper is declared first and is
    // therefore destroyed last, after the iterator and the conditions that depend on the narrowed
    // layer.
    OrvLayerStateKeeper keeper;
    view.narrow( keeper );
    OrvFeatureConditions conditions( view );
    OrvFeatureIterator it = view.layer()->getFeatures( conditions.request() );
    OrvFeature feature;
    while ( it.nextFeature( feature ) )
    {
      // The first shown feature with a non-empty geometry settles it, so the layer is read to its
      // end just when there is none.
      if ( conditions.accept( feature ) && feature.constGeometry() && !feature.constGeometry()->isEmpty() )
        return true;
    }
    // Reached when no row was found: the iterator is checked before the answer is taken to be that
    // nothing is there, as a read that failed would look the same.
    conditions.check( it );
    return false;
  }

  /**
   * \a extent of \a from in \a to, as the map services box it (its edges
   * densified), widened to the extremes along its edges: a point of an edge
   * (a feature on it) may reach past the densified points, as a UTM zone's
   * northern edge does in latitude at its central meridian. Each extreme is
   * searched between the points beside the farthest one.
   */
  OrvRectangle boxHolding( const OrvRectangle &extent, const OrvCoordinateReferenceSystem &from, const OrvCoordinateReferenceSystem &to )
  {
    OrvRectangle box = OrvWmsUtils::transformed( extent, from, to );
    if ( box.isNull() || !from.isValid() || !to.isValid() || from == to )
      return box;
    try
    {
      const OrvCoordinateTransform ct( from, to );
      // A box clipped to the area of use of \a to keeps to it.
      if ( !( ct.transformBoundingBox( extent ) == box ) )
        return box;
      // The first corner is repeated at the end, so that each of the four edges runs from
      // corners[edge] to corners[edge + 1].
      const double corners[5][2] = { { extent.xMinimum(), extent.yMinimum() }, { extent.xMaximum(), extent.yMinimum() },
        { extent.xMaximum(), extent.yMaximum() }, { extent.xMinimum(), extent.yMaximum() }, { extent.xMinimum(), extent.yMinimum() } };
      constexpr int steps = 64;
      for ( int edge = 0; edge < 4; ++edge )
      {
        const double *a = corners[edge], *b = corners[edge + 1];
        // The transformed point at t (0 to 1) along the edge.
        const auto at = [&]( double t ) { return ct.transform( a[0] + ( b[0] - a[0] ) * t, a[1] + ( b[1] - a[1] ) * t ); };
        // The 65 points of an edge are transformed once and serve its four searches, for the least
        // and greatest x and y.
        std::vector<OrvPoint> points;
        for ( int i = 0; i <= steps; ++i )
          points.push_back( at( double( i ) / steps ) );
        // x, then y; the minimum (sign 1), then the maximum (-1).
        for ( int axis = 0; axis < 2; ++axis )
        {
          for ( const double sign : { 1.0, -1.0 } )
          {
            // The sign turns the search for a maximum into one for a minimum: with -1, the values
            // 3 and 7 become -3 and -7, and 7 wins as the smaller.
            const auto value = [&]( const OrvPoint &p ) { return sign * ( axis == 0 ? p.x() : p.y() ); };
            int best = 0;
            for ( int i = 1; i <= steps; ++i )
            {
              if ( value( points[i] ) < value( points[best] ) )
                best = i;
            }
            // Golden-section search between the neighbours of the best point.
            double lo = double( std::max( best - 1, 0 ) ) / steps, hi = double( std::min( best + 1, steps ) ) / steps;
            const double ratio = ( std::sqrt( 5.0 ) - 1 ) / 2;
            // Each round keeps about 0.618 of the range, so 40 rounds narrow 2/64 of an edge to
            // roughly 1.4e-10 of it. That leaves the extreme value far closer than the 64 steps
            // do.
            for ( int k = 0; k < 40 && hi - lo > 1e-15; ++k )
            {
              const double m1 = hi - ratio * ( hi - lo ), m2 = lo + ratio * ( hi - lo );
              if ( value( at( m1 ) ) < value( at( m2 ) ) )
                hi = m2;
              else
                lo = m1;
            }
            const OrvPoint p = at( ( lo + hi ) / 2 );
            // Combining can widen the box but not shrink it, so a search that ends in a lesser
            // extreme does no harm; a point that is not finite would spoil the box and is passed
            // over.
            if ( std::isfinite( p.x() ) && std::isfinite( p.y() ) )
              box.combineExtentWith( OrvRectangle( p.x(), p.y(), p.x(), p.y() ) );
          }
        }
      }
    }
    catch ( const OrvCsException & )
    {
      // An edge that does not transform whole: the box the map services give.
    }
    return box;
  }

  //! \a name less a namespace prefix.
  QString localName( const QString &name )
  {
    // Without a colon indexOf() gives -1, so mid( 0 ) returns the whole name; "gml:id" gives "id".
    // The cut is at the first colon.
    return name.mid( name.indexOf( QLatin1Char( ':' ) ) + 1 );
  }
}

QDate OrvWfsSchema::dateValue( const QString &text )
{
  // Takes a date with an optional time zone up to 14:00 either way, and drops the zone without
  // shifting the day: "2020-05-01+02:00" gives 2020-05-01. A text with a time of day does not
  // match and gives an invalid date, as does 2020-02-30, which matches but is no day.
  static const QRegularExpression date( QStringLiteral( "^(\\d{4}-\\d{2}-\\d{2})(?:Z|[+-](?:(?:0\\d|1[0-3]):[0-5]\\d|14:00))?$" ) );
  const QRegularExpressionMatch m = date.match( text.trimmed() );
  return m.hasMatch() ? QDate::fromString( m.captured( 1 ), Qt::ISODate ) : QDate();
}

bool OrvWfsSchema::writesMultiType( const OrvVectorLayer *layer )
{
  // A layer of a single type still counts as multi when its provider says that features of that
  // type may hold several parts, since one type must be declared for all its features.
  if ( Orvo::isMultiType( layer->wkbType() ) )
    return true;
  const OrvVectorDataProvider *provider = layer->dataProvider();
  return provider && provider->singleTypeHoldsParts();
}

bool OrvWfsSchema::isXmlName( const QString &name )
{
  if ( name.isEmpty() )
    return false;
  bool start = true;
  // The first code point is held to the stricter rule for start characters, the later ones to the
  // wider rule, just as in escapedName().
  for ( const uint c : name.toUcs4() )
  {
    if ( !nameChar( c, start ) )
      return false;
    start = false;
  }
  return true;
}

QStringList OrvWfsSchema::xmlNames( const QStringList &names, const QStringList &reserved )
{
  QSet<QString> taken( reserved.begin(), reserved.end() );
  QVector<QString> result( names.size() );
  // Names that are valid as they stand are given out first, so that an escaped name cannot take
  // one from a field later in the list. A reserved name, or the second of two equal names, is left
  // for the next pass.
  for ( int i = 0; i < names.size(); ++i )
  {
    if ( !taken.contains( names.at( i ) ) && isXmlName( names.at( i ) ) )
    {
      result[i] = names.at( i );
      taken.insert( names.at( i ) );
    }
  }
  for ( int i = 0; i < names.size(); ++i )
  {
    // Null marks a name still to be made; the names given out above are not empty and so not null.
    if ( !result.at( i ).isNull() )
      continue;
    // For "a b" beside "a_b", the readable form "a_b" is taken already, so the full escape
    // "a_x0020_b" is used.
    QString name = escapedName( names.at( i ), true );
    if ( taken.contains( name ) )
      name = escapedName( names.at( i ), false );
    const QString base = name;
    // Numbering is the last resort and starts at 2: a field "geometry" of a spatial layer becomes
    // "geometry_2", as the plain name is reserved. An underscore and digits are valid after the
    // start, so the name stays an XML name.
    for ( int n = 2; taken.contains( name ); ++n )
      name = QStringLiteral( "%1_%2" ).arg( base ).arg( n );
    result[i] = name;
    taken.insert( name );
  }
  return QStringList( result.begin(), result.end() );
}

QStringList OrvWfsSchema::propertyNames( const OrvFields &fields, bool spatial )
{
  QStringList names;
  for ( int i = 0; i < fields.count(); ++i )
    names << fields.at( i ).name();
  // The result runs parallel to the fields, so a field index is also the index of its XML name.
  // Pass the same fields and the same spatial flag wherever names are compared, as both affect the
  // outcome.
  return xmlNames( names, spatial ? QStringList { QStringLiteral( "geometry" ) } : QStringList() );
}

QString OrvWfsSchema::withoutIndex( const QString &name )
{
  // "name[1]" and "name [ 1 ]" give "name", since a property occurs once and its first occurrence
  // is the property itself. "name[2]" keeps its index and so matches no ordinary property.
  static const QRegularExpression first( QStringLiteral( "^(.*\\S)\\s*\\[\\s*1\\s*\\]$" ) );
  const QRegularExpressionMatch m = first.match( name.trimmed() );
  return m.hasMatch() ? m.captured( 1 ) : name.trimmed();
}

int OrvWfsSchema::indexOfName( const QStringList &names, const QStringList &xmlNames, const QString &requested )
{
  const auto lookUp = [&]( const QString &name )
  {
    // XML names go before the fields' own names, because one field's XML name may equal another
    // field's raw name, and the XML name is what the schema shows to clients.
    int index = xmlNames.indexOf( name );
    if ( index < 0 )
      index = xmlNames.indexOf( localName( name ) );
    return index < 0 ? names.indexOf( name ) : index;
  };
  const QString name = requested.trimmed();
  const int index = lookUp( name );
  // The name is tried with its index first, so a field really called "x[1]" is found before "x".
  // The result is -1 when neither form is known.
  return index >= 0 || withoutIndex( name ) == name ? index : lookUp( withoutIndex( name ) );
}

void OrvWfsSchema::namePropertiesByField( QDomElement &filter, const OrvFields &fields, bool spatial )
{
  QStringList names;
  for ( int i = 0; i < fields.count(); ++i )
    names << fields.at( i ).name();
  const QStringList properties = propertyNames( fields, spatial );
  // Elements are gathered before any is changed, as replacing one during the walk would cut off
  // its siblings. QDomElement is a handle to a shared node, so changes made through these copies
  // reach the caller's filter.
  QList<QDomElement> elements;
  QList<QDomElement> pending { filter };
  while ( !pending.isEmpty() )
  {
    const QDomElement e = pending.takeLast();
    if ( localName( e.tagName() ) == QLatin1String( "PropertyName" ) )
      elements << e;
    for ( QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
      pending << c;
  }
  const auto setText = []( QDomElement &e, const QString &text )
  {
    // The text may be split over several nodes, so the children are removed before a single text
    // node is put in.
    while ( !e.firstChild().isNull() )
      e.removeChild( e.firstChild() );
    e.appendChild( e.ownerDocument().createTextNode( text ) );
  };
  for ( QDomElement &e : elements )
  {
    // On a spatial layer "geometry" means the geometry even when a field has that name, as the
    // field is then published under another name. This is tested before the fields for that
    // reason.
    if ( spatial && localName( withoutIndex( e.text() ) ) == QLatin1String( "geometry" ) )
    {
      // The geometry's property, which every operator takes (PropertyIsNull
      // selects the features without one): the feature's geometry, written
      // as the function of expressions that gives it.
      QDomElement geometry = e.ownerDocument().createElementNS( QStringLiteral( "http://www.opengis.net/ogc" ), QStringLiteral( "ogc:Function" ) );
      geometry.setAttribute( QStringLiteral( "name" ), QStringLiteral( "$geometry" ) );
      e.parentNode().replaceChild( geometry, e );
      continue;
    }
    const int index = indexOfName( names, properties, e.text() );
    // An unknown name is left as it stands in the filter.
    if ( index < 0 )
      continue;
    const QVariant::Type type = fields.at( index ).type();
    if ( type == QVariant::Date || type == QVariant::DateTime )
    {
      // The literals it is compared with (beside it, or as the bounds of
      // a PropertyIsBetween): an xsd:date with a time zone stands for the
      // day it names, which the expression compares.
      QList<QDomElement> literals;
      // Literals are found through the parent, so those on either side of the property are seen,
      // whichever is written first.
      const QDomElement comparison = e.parentNode().toElement();
      for ( QDomElement c = comparison.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
      {
        const QString name = localName( c.tagName() );
        if ( name == QLatin1String( "Literal" ) )
          literals << c;
        else if ( name == QLatin1String( "LowerBoundary" ) || name == QLatin1String( "UpperBoundary" ) )
        {
          for ( QDomElement b = c.firstChildElement(); !b.isNull(); b = b.nextSiblingElement() )
          {
            if ( localName( b.tagName() ) == QLatin1String( "Literal" ) )
              literals << b;
          }
        }
      }
      for ( QDomElement &literal : literals )
      {
        const QDate date = dateValue( literal.text() );
        // A literal that is no plain date, such as one with a time of day, keeps its text;
        // "2020-05-01Z" becomes "2020-05-01".
        if ( date.isValid() )
          setText( literal, date.toString( Qt::ISODate ) );
      }
    }
    if ( e.text() != names.at( index ) )
      setText( e, names.at( index ) );
  }
}

bool OrvWfsSchema::readFeatureId( const QString &fid, QString &type, OrvFeatureId &id )
{
  const QString text = fid.trimmed();
  // Splits at the last dot, because a type name may contain dots itself: "roads.main.12" gives
  // type "roads.main" and id 12. Without a dot, mid( 0 ) takes the whole text as the number and
  // the type is empty.
  const int dot = text.lastIndexOf( QLatin1Char( '.' ) );
  bool ok = false;
  const qlonglong value = text.mid( dot + 1 ).toLongLong( &ok );
  type = dot < 0 ? QString() : text.left( dot ).trimmed();
  // Refuses "roads." for want of a number and ".12" for want of a type. The type is set even then,
  // but id changes on success alone.
  if ( !ok || ( dot >= 0 && type.isEmpty() ) )
    return false;
  id = value;
  return true;
}

bool OrvWfsSchema::featureIdOf( const QString &fid, const QString &layerId, const OrvServerProjectParser &project, OrvFeatureId &id )
{
  QString type;
  // A bare number is accepted for whichever layer is asked about. On a type of another layer the
  // result is false although id has already been set, so callers must go by the result.
  return readFeatureId( fid, type, id ) && ( type.isEmpty() || project.wfsLayerIdFromTypeName( type ) == layerId );
}

bool OrvWfsSchema::filterFeatureIds( const QDomElement &filter, QStringList &fids )
{
  fids.clear();
  const auto isId = []( const QDomElement &e )
  {
    const QString name = localName( e.tagName() );
    return name == QLatin1String( "FeatureId" ) || name == QLatin1String( "GmlObjectId" );
  };
  QDomElement e = filter.firstChildElement();
  // A filter without elements, or one that begins with a condition, is no filter of ids, and the
  // list stays empty.
  if ( e.isNull() || !isId( e ) )
    return false;
  for ( ; !e.isNull(); e = e.nextSiblingElement() )
  {
    // Ids stand alone in a filter: one beside other conditions is no filter of ids.
    if ( !isId( e ) )
    {
      fids.clear();
      return false;
    }
    QString fid = e.attribute( QStringLiteral( "fid" ) );
    // A GmlObjectId's gml:id, read with the namespaces of the request or without them.
    if ( fid.isEmpty() )
      fid = e.attributeNS( QStringLiteral( "http://www.opengis.net/gml" ), QStringLiteral( "id" ) );
    if ( fid.isEmpty() )
      fid = e.attribute( QStringLiteral( "gml:id" ) );
    // An id element without a readable id adds an empty string, so the list has an entry for each
    // element; readFeatureId() refuses such an entry. Duplicates are kept.
    fids << fid;
  }
  return true;
}

void OrvWfsSchema::featureTypeList( const OrvWFSProjectParser &parser, QDomElement &parentElement, QDomDocument &doc, const QString &version )
{
  OrvServerProjectParser *project = parser.projectParser();
  const bool v100 = version == QLatin1String( "1.0.0" );
  QDomElement list = doc.createElement( QStringLiteral( "FeatureTypeList" ) );
  if ( v100 )
  {
    QDomElement operations = doc.createElement( QStringLiteral( "Operations" ) );
    operations.appendChild( doc.createElement( QStringLiteral( "Query" ) ) );
    list.appendChild( operations );
  }
  const QHash<QString, QString> typeNames = project->wfsTypeNames();
  const QSet<QString> inserts = parser.wfstInsertLayers(), updates = parser.wfstUpdateLayers(), deletes = parser.wfstDeleteLayers();
  OrvCoordinateReferenceSystem wgs84;
  wgs84.createFromOgcWmsCrs( QStringLiteral( "EPSG:4326" ) );
  for ( const QString &id : parser.wfsLayers() )
  {
    OrvVectorLayer *layer = qobject_cast<OrvVectorLayer *>( project->mapLayerFromLayerId( id ) );
    if ( !layer )
      continue;
    QDomElement type = doc.createElement( QStringLiteral( "FeatureType" ) );
    // Appended before it is filled, so the places below that go on to the next layer leave the
    // type in the list and merely omit its box.
    list.appendChild( type );
    // The WFS schemas fix the order of a type's children: name, title, reference system,
    // operations, box. The blocks below must keep that order.
    OrvWmsUtils::appendText( doc, type, QStringLiteral( "Name" ), typeNames.value( id ) );
    OrvWmsUtils::appendText( doc, type, QStringLiteral( "Title" ), layer->title().isEmpty() ? layer->name() : layer->title() );
    // A table without geometry has neither reference system nor box.
    const bool spatial = layer->isSpatial();
    const OrvCoordinateReferenceSystem published = OrvPublishedCrs::of( layer->crs(), project->projectCRS() );
    if ( spatial )
      OrvWmsUtils::appendText( doc, type, v100 ? QStringLiteral( "SRS" ) : QStringLiteral( "DefaultSRS" ), published.authid() );
    else if ( !v100 )
      type.appendChild( doc.createElement( QStringLiteral( "NoSRS" ) ) );
    const OrvLayerView view = OrvRequestAccess::viewOf( parser.accessControl(), layer );
    if ( v100 )
    {
      QDomElement ops = doc.createElement( QStringLiteral( "Operations" ) );
      ops.appendChild( doc.createElement( QStringLiteral( "Query" ) ) );
      // A transaction is offered when the project opens the layer to it and the access control
      // grants it to this request; either one alone is not enough.
      if ( inserts.contains( id ) && view.canInsert() )
        ops.appendChild( doc.createElement( QStringLiteral( "Insert" ) ) );
      if ( updates.contains( id ) && view.canUpdate() )
        ops.appendChild( doc.createElement( QStringLiteral( "Update" ) ) );
      if ( deletes.contains( id ) && view.canDelete() )
        ops.appendChild( doc.createElement( QStringLiteral( "Delete" ) ) );
      type.appendChild( ops );
    }
    // The box of the rows the request may read; none for a type with no
    // geometry to bound (both versions let it be left out).
    if ( !spatial )
      continue;
    const OrvRectangle extent = view.shownExtent();
    if ( !boundsFeatures( view, extent ) )
      continue;
    // In the CRS the type is published in, as WFS 1.0.0 has it (its name
    // notwithstanding) and its clients read it; in WGS 84 in 1.1.0.
    const OrvRectangle box = boxHolding( extent, layer->crs(), v100 ? published : wgs84 );
    // A null box made from an extent that was not null means that no usable box came out of the
    // transformation, so none is stated. A null extent has passed boundsFeatures(), so it belongs
    // to features at the origin and is kept.
    if ( box.isNull() && !extent.isNull() )
      continue;
    if ( v100 )
    {
      QDomElement bbox = doc.createElement( QStringLiteral( "LatLongBoundingBox" ) );
      bbox.setAttribute( QStringLiteral( "minx" ), OrvWmsUtils::number( box.xMinimum() ) );
      bbox.setAttribute( QStringLiteral( "miny" ), OrvWmsUtils::number( box.yMinimum() ) );
      bbox.setAttribute( QStringLiteral( "maxx" ), OrvWmsUtils::number( box.xMaximum() ) );
      bbox.setAttribute( QStringLiteral( "maxy" ), OrvWmsUtils::number( box.yMaximum() ) );
      type.appendChild( bbox );
    }
    else
    {
      QDomElement bbox = doc.createElement( QStringLiteral( "ows:WGS84BoundingBox" ) );
      // The corners of this element are in longitude, latitude order, so x comes before y here,
      // whatever the axis order of EPSG:4326.
      OrvWmsUtils::appendText( doc, bbox, QStringLiteral( "ows:LowerCorner" ), OrvWmsUtils::number( box.xMinimum() ) + ' ' + OrvWmsUtils::number( box.yMinimum() ) );
      OrvWmsUtils::appendText( doc, bbox, QStringLiteral( "ows:UpperCorner" ), OrvWmsUtils::number( box.xMaximum() ) + ' ' + OrvWmsUtils::number( box.yMaximum() ) );
      type.appendChild( bbox );
    }
  }
  parentElement.appendChild( list );
}

void OrvWfsSchema::describeFeatureType( const OrvWFSProjectParser &parser, const QString &typeNames, bool gml3, QDomElement &parentElement, QDomDocument &doc )
{
  OrvServerProjectParser *project = parser.projectParser();
  const QHash<QString, QString> published = project->wfsTypeNames();
  QStringList names = typeNames.split( QLatin1Char( ',' ), Qt::SkipEmptyParts );
  // An empty list, or one of commas alone, asks for the types that the request may read.
  if ( names.isEmpty() )
  {
    for ( const QString &id : parser.wfsLayers() )
      names << published.value( id );
  }
  for ( const QString &requested : qAsConst( names ) )
  {
    const QList<OrvMapLayer *> layers = parser.mapLayerFromTypeName( requested );
    OrvVectorLayer *layer = layers.isEmpty() ? nullptr : qobject_cast<OrvVectorLayer *>( layers.first() );
    // Unknown and hidden types get the same error. The exception leaves the types described before
    // it in the document, so the caller should discard what was built.
    if ( !layer )
      throw OrvMapServiceException( QStringLiteral( "InvalidParameterValue" ), QStringLiteral( "Feature type \"%1\" does not exist" ).arg( requested.trimmed() ) );
    const QString name = published.value( layer->id() );
    QDomElement element = doc.createElement( QStringLiteral( "element" ) );
    element.setAttribute( QStringLiteral( "name" ), name );
    // The reference carries the orvo prefix while the complexType below is named without it, since
    // a schema names its own types without a prefix; the two must stay in step.
    element.setAttribute( QStringLiteral( "type" ), QStringLiteral( "orvo:%1Type" ).arg( name ) );
    element.setAttribute( QStringLiteral( "substitutionGroup" ), QStringLiteral( "gml:_Feature" ) );
    parentElement.appendChild( element );
    QDomElement complex = doc.createElement( QStringLiteral( "complexType" ) );
    complex.setAttribute( QStringLiteral( "name" ), QStringLiteral( "%1Type" ).arg( name ) );
    QDomElement content = doc.createElement( QStringLiteral( "complexContent" ) );
    QDomElement extension = doc.createElement( QStringLiteral( "extension" ) );
    extension.setAttribute( QStringLiteral( "base" ), QStringLiteral( "gml:AbstractFeatureType" ) );
    QDomElement sequence = doc.createElement( QStringLiteral( "sequence" ) );
    // The geometry comes first because the feature writer puts it before the attributes, and an
    // xsd sequence fixes the order of its elements.
    if ( layer->isSpatial() )
    {
      QDomElement geom = doc.createElement( QStringLiteral( "element" ) );
      geom.setAttribute( QStringLiteral( "name" ), QStringLiteral( "geometry" ) );
      geom.setAttribute( QStringLiteral( "type" ), gmlGeometryType( layer, gml3 ) );
      // Zero occurrences are allowed, as the writer omits a geometry that is missing, cannot be
      // transformed or is not finite.
      geom.setAttribute( QStringLiteral( "minOccurs" ), QStringLiteral( "0" ) );
      geom.setAttribute( QStringLiteral( "maxOccurs" ), QStringLiteral( "1" ) );
      sequence.appendChild( geom );
    }
    const OrvFields fields = layer->fields();
    // Names are made from all fields, hidden ones included, so that the numbering of clashing
    // names is the same for every user and fits the names used in answers and filters.
    const QStringList properties = propertyNames( fields, layer->isSpatial() );
    const QStringList attributes = OrvRequestAccess::viewOf( parser.accessControl(), layer ).shownNames();
    for ( const QString &attribute : qAsConst( attributes ) )
    {
      const int index = fields.fieldNameIndex( attribute );
      // A name shown by the access control that is not among the layer's fields has no type to
      // declare and is passed over.
      if ( index < 0 )
        continue;
      QDomElement e = doc.createElement( QStringLiteral( "element" ) );
      e.setAttribute( QStringLiteral( "name" ), properties.at( index ) );
      e.setAttribute( QStringLiteral( "type" ), xsdType( fields.at( index ).type() ) );
      e.setAttribute( QStringLiteral( "nillable" ), QStringLiteral( "true" ) );
      e.setAttribute( QStringLiteral( "minOccurs" ), QStringLiteral( "0" ) );
      sequence.appendChild( e );
    }
    extension.appendChild( sequence );
    content.appendChild( extension );
    complex.appendChild( content );
    parentElement.appendChild( complex );
  }
}
