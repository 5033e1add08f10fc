/*
 * Holds the shared groundwork of the geometry classes: reading and writing WKT and WKB, GML and
 * JSON text, checks on curves and rings, and plane arithmetic for arcs, segments and angles. WKT
 * is parsed into a tree of WktNode first; geomFromWktNode() then creates the geometry for a node's
 * type word and lets that class fill itself from the node. WKB goes through geomFromWkb(), with
 * readPart() for geometries nested in a larger buffer. The arc functions all rest on arcSweep(),
 * and fall back to straight lines when three points give no circle.
 */
#include "geometry/orvgeometryutils.h"

#include <QtMath>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "geometry/orvcircularstringv2.h"
#include "geometry/orvcompoundcurvev2.h"
#include "geometry/orvcurvepolygonv2.h"
#include "geometry/orvgeometrycollectionv2.h"
#include "geometry/orvlinestringv2.h"
#include "app/orvmessagelog.h"
#include "geometry/orvmultigeometries.h"
#include "types/orvnumberformat.h"
#include "geometry/orvpolygonsurfaces.h"
#include "geometry/orvpolygonv2.h"

// Declared before the namespace opens, because the function lives at global scope; declared
// inside, the name would mean another function. geometryFromWktNode() calls it for points.
bool orvPointFromWktNode( OrvPointV2 *p, const OrvGeometryUtils::WktNode &node );

namespace OrvGeometryUtils
{

QString formatNumber( double value, int precision )
{
  if ( std::isnan( value ) )
    return QStringLiteral( "nan" );
  if ( std::isinf( value ) )
    return value > 0 ? QStringLiteral( "inf" ) : QStringLiteral( "-inf" );
  precision = orvDecimals( precision );
  // Fixed notation of the largest double needs 309 digits before the point, which fits. If many
  // decimals are asked for as well and the text does not fit, to_chars reports an error and the
  // 'g' form below is used.
  char buf[400];
  std::to_chars_result r;
  if ( precision == ORV_MAX_DECIMALS )
    r = std::to_chars( buf, buf + sizeof buf, value, std::chars_format::fixed );  // shortest text that reads back exactly
  else
    r = std::to_chars( buf, buf + sizeof buf, value, std::chars_format::fixed, precision );
  if ( r.ec != std::errc() )
    return QString::number( value, 'g', 17 );
  char *end = r.ptr;
  // Zeros are cut only after a decimal point, so 12.500 becomes 12.5 and 3.000 becomes 3, but 100
  // stays 100.
  if ( std::find( buf, end, '.' ) != end )
  {
    while ( end > buf && end[-1] == '0' )
      --end;
    if ( end > buf && end[-1] == '.' )
      --end;
  }
  // A small negative value can round to nothing: -0.0004 with 3 decimals is written -0.000,
  // trimmed to -0, and returned as 0.
  if ( end - buf == 2 && buf[0] == '-' && buf[1] == '0' )
    return QStringLiteral( "0" );
  return QString::fromLatin1( buf, static_cast<int>( end - buf ) );
}

QString nestingError( const QString &what )
{
  return QStringLiteral( "%1 nested too deeply (more than %2 levels)" ).arg( what ).arg( MAX_NESTING_LEVELS );
}

void refusePartClone()
{
  OrvMessageLog::logMessage( QStringLiteral( "A part's clone() gave no copy of its own; the copy of its holder leaves the part out." ), QStringLiteral( "Geometry" ) );
}

// Logs the message and also returns it, so that a parser can hand the same text to its caller as
// the error.
QString refuseNesting( const QString &what )
{
  const QString message = nestingError( what );
  OrvMessageLog::logMessage( message, what );
  return message;
}

// Stops at the first vertex with a NaN or infinite value. A geometry without vertices gives false,
// so a true result also says that there is at least one vertex. With xyOnly set, z and m are not
// looked at.
bool hasFiniteVertices( const OrvAbstractGeometryV2 &geometry, bool xyOnly )
{
  OrvVertexId id;
  OrvPointV2 p;
  bool any = false;
  while ( geometry.nextVertex( id, p ) )
  {
    if ( !std::isfinite( p.x() ) || !std::isfinite( p.y() ) )
      return false;
    if ( !xyOnly && ( ( p.is3D() && !std::isfinite( p.z() ) ) || ( p.isMeasure() && !std::isfinite( p.m() ) ) ) )
      return false;
    any = true;
  }
  return any;
}

// Counts the geometry itself as one level and adds the deepest of its parts: a line string gives
// 1, a polygon with plain rings 2, a multipolygon of such polygons 3. An empty collection gives 1.
// The pointer must not be null.
int nestingLevels( const OrvAbstractGeometryV2 *g )
{
  // Points and lines of points hold nothing: told by their type, without
  // the casts below (which cost most where they fail).
  const OrvWKBTypes::Type flat = OrvWKBTypes::flatType( g->wkbType() );
  switch ( flat )
  {
    case OrvWKBTypes::Point:
    case OrvWKBTypes::LineString:
    case OrvWKBTypes::CircularString:
      return 1;
    default:
      break;
  }
  int inner = 0;
  // A polygon is tried first where the type says it is one.
  const bool polygonal = flat == OrvWKBTypes::Polygon || flat == OrvWKBTypes::CurvePolygon;
  const OrvCurvePolygonV2 *p = polygonal ? dynamic_cast<const OrvCurvePolygonV2 *>( g ) : nullptr;
  if ( const OrvGeometryCollectionV2 *c = p ? nullptr : dynamic_cast<const OrvGeometryCollectionV2 *>( g ) )
  {
    for ( int i = 0; i < c->numGeometries(); ++i )
      inner = std::max( inner, nestingLevels( c->geometryN( i ) ) );
  }
  else if ( p || ( p = dynamic_cast<const OrvCurvePolygonV2 *>( g ) ) )
  {
    if ( p->exteriorRing() )
      inner = nestingLevels( p->exteriorRing() );
    for ( int i = 0; i < p->numInteriorRings(); ++i )
      inner = std::max( inner, nestingLevels( p->interiorRing( i ) ) );
  }
  else if ( const OrvCompoundCurveV2 *cc = dynamic_cast<const OrvCompoundCurveV2 *>( g ) )
    inner = cc->nCurves() > 0 ? 1 : 0;
  return 1 + inner;
}

namespace
{
  // A recursive-descent parser with one cursor, mPos. Helpers that look ahead may skip blanks, and
  // a caller that tries a word and does not want it puts the cursor back itself. The first failure
  // ends the whole parse, so counters and half-filled nodes are not restored on the way out.
  class WktParser
  {
    public:
      explicit WktParser( const QString &t ) : mText( t ) {}

      bool parse( WktNode &node, QString *error )
      {
        if ( !parseTyped( node ) )
        {
          if ( error )
            *error = mError.isEmpty() ? QStringLiteral( "invalid WKT" ) : mError;
          return false;
        }
        skipSpace();
        // One geometry must use up the whole text: "POINT (1 2) x" is an error, while blanks at
        // the end are fine.
        if ( mPos != mText.size() )
        {
          if ( error )
            *error = QStringLiteral( "unexpected text at position %1" ).arg( mPos );
          return false;
        }
        return true;
      }

    private:
      void skipSpace()
      {
        while ( mPos < mText.size() && mText.at( mPos ).isSpace() )
          ++mPos;
      }
      bool peek( QChar c )
      {
        skipSpace();
        return mPos < mText.size() && mText.at( mPos ) == c;
      }
      bool take( QChar c )
      {
        if ( peek( c ) )
        {
          ++mPos;
          return true;
        }
        return false;
      }
      // Returns the letters at the cursor in lower case, or an empty string when something else
      // stands there. Digits and brackets end a word, so "POINT(1 2)" gives "point".
      QString word()
      {
        skipSpace();
        const int start = mPos;
        while ( mPos < mText.size() && ( mText.at( mPos ).isLetter() || mText.at( mPos ) == QLatin1Char( '_' ) ) )
          ++mPos;
        return mText.mid( start, mPos - start ).toLower();
      }
      bool number( double &v )
      {
        skipSpace();
        const int start = mPos;
        while ( mPos < mText.size() )
        {
          const QChar c = mText.at( mPos );
          if ( c.isDigit() || c == QLatin1Char( '.' ) || c == QLatin1Char( '-' ) || c == QLatin1Char( '+' ) || c == QLatin1Char( 'e' ) || c == QLatin1Char( 'E' ) )
            ++mPos;
          else if ( c.isLetter() && mPos - start < 4 )  // nan, inf
            ++mPos;
          else
            break;
        }
        bool ok = false;
        const QString s = mText.mid( start, mPos - start );
        const QString lower = s.toLower();
        if ( lower == QLatin1String( "nan" ) )
        {
          v = std::numeric_limits<double>::quiet_NaN();
          return true;
        }
        if ( lower == QLatin1String( "inf" ) || lower == QLatin1String( "+inf" ) || lower == QLatin1String( "-inf" ) )
        {
          v = lower.startsWith( '-' ) ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
          return true;
        }
        v = s.toDouble( &ok );
        if ( !ok )
        {
          mPos = start;
          mError = QStringLiteral( "number expected at position %1" ).arg( start );
        }
        return ok;
      }
      bool startsNumber()
      {
        skipSpace();
        if ( mPos >= mText.size() )
          return false;
        const QChar c = mText.at( mPos );
        if ( c.isDigit() || c == QLatin1Char( '-' ) || c == QLatin1Char( '+' ) || c == QLatin1Char( '.' ) )
          return true;
        // No type word in the parser's table begins with nan or inf, so this look ahead cannot
        // take a nested geometry for a number.
        const QString rest = mText.mid( mPos, 3 ).toLower();
        return rest == QLatin1String( "nan" ) || rest == QLatin1String( "inf" );
      }

      // Reads a type word, its dimension and its body. The dimension may be joined to the word
      // (POINTZ) or stand alone (POINT Z); both leave the bare word in node.type and set
      // dimensionGiven.
      bool parseTyped( WktNode &node )
      {
        QString w = word();
        if ( w.isEmpty() )
        {
          mError = QStringLiteral( "geometry type expected at position %1" ).arg( mPos );
          return false;
        }
        // Compact dimension suffixes: POINTZ, LINESTRINGZM, POLYGONM.
        static const char *const words[] = { "point", "linestring", "polygon", "multipoint", "multilinestring", "multipolygon",
                                             "geometrycollection", "circularstring", "compoundcurve", "curvepolygon", "multicurve", "multisurface", "triangle",
                                             "tin", "polyhedralsurface"
                                           };
        bool known = false;
        for ( const char *k : words )
        {
          const QString kw = QString::fromLatin1( k );
          if ( w == kw )
          {
            known = true;
            break;
          }
          if ( w.startsWith( kw ) )
          {
            const QString suffix = w.mid( kw.size() );
            if ( suffix == QLatin1String( "z" ) || suffix == QLatin1String( "m" ) || suffix == QLatin1String( "zm" ) )
            {
              w = kw;
              node.dimensionGiven = true;
              node.hasZ = suffix.contains( 'z' );
              node.hasM = suffix.contains( 'm' );
              known = true;
              break;
            }
          }
        }
        if ( !known )
        {
          mError = QStringLiteral( "unknown geometry type '%1'" ).arg( w );
          return false;
        }
        node.type = w;
        if ( !node.dimensionGiven )
        {
          // The next word may be a dimension, EMPTY or something else. In the last case the cursor
          // is put back, and parseBody() reports what it finds there.
          const int save = mPos;
          const QString dim = word();
          if ( dim == QLatin1String( "z" ) || dim == QLatin1String( "m" ) || dim == QLatin1String( "zm" ) )
          {
            node.dimensionGiven = true;
            node.hasZ = dim.contains( 'z' );
            node.hasM = dim.contains( 'm' );
          }
          else if ( dim == QLatin1String( "empty" ) )
          {
            node.empty = true;
            return true;
          }
          else
            mPos = save;
        }
        return parseBody( node );
      }

      // "EMPTY" or "( content )".
      bool parseBody( WktNode &node )
      {
        skipSpace();
        const int save = mPos;
        if ( word() == QLatin1String( "empty" ) )
        {
          node.empty = true;
          return true;
        }
        mPos = save;
        // Depth counts open brackets, so "POLYGON ((0 0, ...))" uses two levels and EMPTY uses
        // none. Without the limit, a long row of opening brackets would recurse until the stack
        // ran out.
        if ( ++mDepth > MAX_NESTING_LEVELS )
        {
          mError = refuseNesting( QStringLiteral( "WKT" ) );
          return false;
        }
        if ( !take( '(' ) )
        {
          mError = QStringLiteral( "'(' expected at position %1" ).arg( mPos );
          return false;
        }
        // The first token decides what the bracket holds. "MULTIPOINT (0 0, 1 1)" becomes one
        // coordinate list, "MULTIPOINT ((0 0), (1 1))" two children. The forms cannot be mixed: a
        // bracket after the comma in a coordinate list gives an empty tuple, which is refused.
        if ( startsNumber() )
        {
          node.coordinateList = true;
          do
          {
            QVector<double> tuple;
            while ( startsNumber() )
            {
              double v;
              if ( !number( v ) )
                return false;
              tuple << v;
            }
            if ( tuple.size() < 2 || tuple.size() > 4 )
            {
              mError = QStringLiteral( "a coordinate needs 2 to 4 numbers (position %1)" ).arg( mPos );
              return false;
            }
            // Later code takes the dimension of a list from its first tuple, so every tuple in it
            // must have the same length.
            if ( !node.coordinates.isEmpty() && node.coordinates.first().size() != tuple.size() )
            {
              mError = QStringLiteral( "coordinates of mixed dimension (position %1)" ).arg( mPos );
              return false;
            }
            node.coordinates << tuple;
          }
          while ( take( ',' ) );
        }
        else
        {
          do
          {
            // A child without a type word is either a bare bracket or EMPTY; its type stays empty
            // and the holder chooses a default. Anything else must be a full typed geometry, which
            // also makes "()" an error.
            WktNode child;
            if ( peek( '(' ) )
            {
              if ( !parseBody( child ) )
                return false;
            }
            else
            {
              const int s2 = mPos;
              if ( word() == QLatin1String( "empty" ) )
                child.empty = true;
              else
              {
                mPos = s2;
                if ( !parseTyped( child ) )
                  return false;
              }
            }
            node.children << child;
          }
          while ( take( ',' ) );
        }
        --mDepth;
        if ( !take( ')' ) )
        {
          mError = QStringLiteral( "')' expected at position %1" ).arg( mPos );
          return false;
        }
        return true;
      }

      QString mText;
      int mPos = 0;
      int mDepth = 0;
      QString mError;
  };
}

// Expects a fresh node: coordinates and children are appended to what it already holds. After a
// failure the node may be partly filled and should not be used.
bool parseWkt( const QString &wkt, WktNode &node, QString *error )
{
  WktParser p( wkt );
  return p.parse( node, error );
}

// The node's own word wins over the number of values given. When the search ends without a word or
// a coordinate, as for a bare EMPTY, both flags are false.
void nodeDimension( const WktNode &node, bool &hasZ, bool &hasM )
{
  if ( node.dimensionGiven )
  {
    hasZ = node.hasZ;
    hasM = node.hasM;
    return;
  }
  hasZ = hasM = false;
  // Without a word of its own, a node takes the dimension of its first part,
  // down to the first part that names one (CURVEPOLYGON (COMPOUNDCURVE M
  // (...)) is M); failing that, a third value is z and a fourth is m.
  const WktNode *n = &node;
  while ( n )
  {
    if ( n->dimensionGiven )
    {
      hasZ = n->hasZ;
      hasM = n->hasM;
      return;
    }
    if ( !n->coordinates.isEmpty() )
    {
      hasZ = n->coordinates.first().size() >= 3;
      hasM = n->coordinates.first().size() >= 4;
      return;
    }
    n = n->children.isEmpty() ? nullptr : &n->children.first();
  }
}

// Maps values by position. With only m asked for, the third value is m, so "POINT M (1 2 5)" gets
// m = 5; with z and m, the third is z and the fourth m. Values that are asked for but absent
// become 0, and surplus ones are dropped.
QVector<OrvPointV2> nodePoints( const WktNode &node, bool hasZ, bool hasM )
{
  QVector<OrvPointV2> pts;
  pts.reserve( node.coordinates.size() );
  const OrvWKBTypes::Type t = OrvWKBTypes::zmType( OrvWKBTypes::Point, hasZ, hasM );
  for ( const QVector<double> &c : node.coordinates )
  {
    double z = 0, m = 0;
    if ( hasZ && c.size() > 2 )
      z = c[2];
    if ( hasM )
    {
      if ( hasZ && c.size() > 3 )
        m = c[3];
      else if ( !hasZ && c.size() > 2 )
        m = c[2];
    }
    pts << OrvPointV2( t, c[0], c[1], z, m );
  }
  return pts;
}

QString wktType( OrvWKBTypes::Type type )
{
  // Indexed by the flat type number, so the order must follow the type values 1 to 12; the range
  // check below guards the lookup.
  static const char *const names[] = { "Unknown", "Point", "LineString", "Polygon", "MultiPoint", "MultiLineString", "MultiPolygon",
                                       "GeometryCollection", "CircularString", "CompoundCurve", "CurvePolygon", "MultiCurve", "MultiSurface"
                                     };
  const int f = OrvWKBTypes::flatType( type );
  if ( f < 1 || f > 12 )
    return QStringLiteral( "Unknown" );
  QString s = QString::fromLatin1( names[f] );
  const bool z = OrvWKBTypes::hasZ( type ), m = OrvWKBTypes::hasM( type );
  if ( z || m )
    s += QLatin1Char( ' ' ) + QString( z ? "Z" : "" ) + QString( m ? "M" : "" );
  return s;
}

// Returns a new, empty geometry owned by the caller, or null for a type outside the list. Only the
// flat type counts: the z and m of the argument are not applied.
OrvAbstractGeometryV2 *geometryForType( OrvWKBTypes::Type type )
{
  switch ( OrvWKBTypes::flatType( type ) )
  {
    case OrvWKBTypes::Point: return new OrvPointV2();
    case OrvWKBTypes::LineString: return new OrvLineStringV2();
    case OrvWKBTypes::Polygon: return new OrvPolygonV2();
    case OrvWKBTypes::MultiPoint: return new OrvMultiPointV2();
    case OrvWKBTypes::MultiLineString: return new OrvMultiLineStringV2();
    case OrvWKBTypes::MultiPolygon: return new OrvMultiPolygonV2();
    case OrvWKBTypes::GeometryCollection: return new OrvGeometryCollectionV2();
    case OrvWKBTypes::CircularString: return new OrvCircularStringV2();
    case OrvWKBTypes::CompoundCurve: return new OrvCompoundCurveV2();
    case OrvWKBTypes::CurvePolygon: return new OrvCurvePolygonV2();
    case OrvWKBTypes::MultiCurve: return new OrvMultiCurveV2();
    case OrvWKBTypes::MultiSurface: return new OrvMultiSurfaceV2();
    default: return nullptr;
  }
}

// Triangles, TINs and polyhedral surfaces have no class here and give null. geomFromWktNode()
// rewrites those words to polygon or multipolygon before it asks.
OrvAbstractGeometryV2 *geometryForWktType( const QString &typeWord )
{
  const QString t = typeWord.toLower();
  if ( t == QLatin1String( "point" ) ) return new OrvPointV2();
  if ( t == QLatin1String( "linestring" ) ) return new OrvLineStringV2();
  if ( t == QLatin1String( "polygon" ) ) return new OrvPolygonV2();
  if ( t == QLatin1String( "multipoint" ) ) return new OrvMultiPointV2();
  if ( t == QLatin1String( "multilinestring" ) ) return new OrvMultiLineStringV2();
  if ( t == QLatin1String( "multipolygon" ) ) return new OrvMultiPolygonV2();
  if ( t == QLatin1String( "geometrycollection" ) ) return new OrvGeometryCollectionV2();
  if ( t == QLatin1String( "circularstring" ) ) return new OrvCircularStringV2();
  if ( t == QLatin1String( "compoundcurve" ) ) return new OrvCompoundCurveV2();
  if ( t == QLatin1String( "curvepolygon" ) ) return new OrvCurvePolygonV2();
  if ( t == QLatin1String( "multicurve" ) ) return new OrvMultiCurveV2();
  if ( t == QLatin1String( "multisurface" ) ) return new OrvMultiSurfaceV2();
  return nullptr;
}

// The cursor is taken by value, so the caller's own does not advance; readPart() makes up for
// that. The header is read from a second copy because fromWkb() must start at the header again.
OrvAbstractGeometryV2 *geomFromWkb( OrvConstWkbPtr wkb )
{
  try
  {
    OrvConstWkbPtr peek( wkb );
    const OrvWKBTypes::Type type = peek.readHeader();
    OrvAbstractGeometryV2 *g = geometryForType( type );
    if ( !g )
      return nullptr;
    // A triangle's polygon holds the triangle's ring; a TIN's parts are
    // triangles, each checked as it is read.
    if ( !g->fromWkb( wkb ) || ( peek.surfaceCode() == OrvPolygonSurfaces::Triangle && !OrvPolygonSurfaces::isTriangle( g ) ) )
    {
      delete g;
      return nullptr;
    }
    return g;
  }
  catch ( const OrvWkbException & )
  {
    return nullptr;
  }
}

OrvAbstractGeometryV2 *geomFromWkt( const QString &wkt )
{
  WktNode node;
  if ( !parseWkt( wkt, node ) )
    return nullptr;
  return geomFromWktNode( node, QString() );
}

bool geometryFromWktNode( OrvAbstractGeometryV2 *g, const WktNode &node )
{
  if ( OrvPointV2 *p = dynamic_cast<OrvPointV2 *>( g ) )
    return orvPointFromWktNode( p, node );
  if ( OrvPointSequenceCurveV2 *c = dynamic_cast<OrvPointSequenceCurveV2 *>( g ) )
    return c->fromWktNode( node );
  if ( OrvCompoundCurveV2 *c = dynamic_cast<OrvCompoundCurveV2 *>( g ) )
    return c->fromWktNode( node );
  if ( OrvCurvePolygonV2 *p = dynamic_cast<OrvCurvePolygonV2 *>( g ) )
    return p->fromWktNode( node );
  if ( OrvGeometryCollectionV2 *c = dynamic_cast<OrvGeometryCollectionV2 *>( g ) )
    return c->fromWktNode( node );
  return false;
}

// The default type serves nodes without a word, such as the parts of a MULTIPOLYGON. The caller
// owns the result; null means an unknown word or content that the class refused.
OrvAbstractGeometryV2 *geomFromWktNode( const WktNode &node, const QString &defaultType )
{
  const int surface = OrvPolygonSurfaces::codeOfWktWord( node.type.isEmpty() ? defaultType : node.type );
  if ( surface )
  {
    // Read as the polygons it is made of: its faces (rings) are untyped.
    // A triangle's ring (each of a TIN's) is taken closed as it is given.
    WktNode polygons = node;
    // After this rewrite the recursive call below no longer sees a surface word, so it goes one
    // step deep. "TIN (((0 0, 1 0, 0 1, 0 0)))" is read as a multipolygon whose one child is
    // marked as a triangle.
    polygons.type = surface == OrvPolygonSurfaces::Triangle ? QStringLiteral( "polygon" ) : QStringLiteral( "multipolygon" );
    polygons.triangle = surface == OrvPolygonSurfaces::Triangle;
    for ( WktNode &child : polygons.children )
    {
      if ( !child.type.isEmpty() )
        return nullptr;
      child.triangle = surface == OrvPolygonSurfaces::Tin;
    }
    std::unique_ptr<OrvAbstractGeometryV2> g( geomFromWktNode( polygons, QString() ) );
    if ( !g || ( surface == OrvPolygonSurfaces::Triangle && !OrvPolygonSurfaces::isTriangle( g.get() ) )
         || ( surface == OrvPolygonSurfaces::Tin && !OrvPolygonSurfaces::isTin( g.get() ) ) )
      return nullptr;
    return g.release();
  }
  OrvAbstractGeometryV2 *g = geometryForWktType( node.type.isEmpty() ? defaultType : node.type );
  if ( !g )
    return nullptr;
  if ( !geometryFromWktNode( g, node ) )
  {
    delete g;
    return nullptr;
  }
  return g;
}

// The type word must be in lower case and without a dimension, as the parser stores it:
// "linestring" matches "LINESTRINGZ (...)".
bool parseWktOfType( const QString &wkt, const QString &typeWord, WktNode &node )
{
  return parseWkt( wkt, node ) && node.type == typeWord;
}

// Hands the holder's dimension down to a child that names none. In "MULTIPOINT M ((1 2 3))" the
// child alone would read 3 as z; with the holder's flags it is m.
WktNode childWithDimension( const WktNode &child, bool hasZ, bool hasM )
{
  WktNode c = child;
  if ( !c.dimensionGiven )
  {
    c.dimensionGiven = true;
    c.hasZ = hasZ;
    c.hasM = hasM;
  }
  return c;
}

// A node without a word is a line string, as in polygon rings. The allowed list must name curve
// types only, since the cast at the end relies on it.
OrvCurveV2 *curveFromWktNode( const WktNode &node, const QVector<OrvWKBTypes::Type> &allowed )
{
  std::unique_ptr<OrvAbstractGeometryV2> g( geometryForWktType( node.type.isEmpty() ? QStringLiteral( "linestring" ) : node.type ) );
  if ( !g || !allowed.contains( OrvWKBTypes::flatType( g->wkbType() ) ) || !geometryFromWktNode( g.get(), node ) )
    return nullptr;
  return static_cast<OrvCurveV2 *>( g.release() );
}

namespace
{
  QString pointText( const OrvPointV2 &p )
  {
    return formatNumber( p.x(), 17 ) + QLatin1Char( ' ' ) + formatNumber( p.y(), 17 );
  }

  bool sameXy( const OrvPointV2 &a, const OrvPointV2 &b )
  {
    return a.x() == b.x() && a.y() == b.y();
  }

  //! Whether a part that starts at b goes on from a part that ends at a:
  //! within a few units in the last place of their magnitude, as OGR joins
  //! them (the values are kept as they are).
  bool joins( const OrvPointV2 &a, const OrvPointV2 &b )
  {
    // The allowance grows with the size of the coordinate but does not fall below 1e-14: at 500000
    // it is 5e-9. A NaN joins nothing, because the comparison is then false.
    auto near = []( double u, double v ) { return std::fabs( u - v ) <= 1e-14 * std::max( 1.0, std::fabs( u ) ); };
    return near( a.x(), b.x() ) && near( a.y(), b.y() );
  }
}

// Returns an empty string when the curve is fine. Arcs share their end points, so a circular
// string has 3, 5, 7 and so on points. An empty one is accepted by itself but not as part of a
// compound curve, and a line string is checked only as such a part.
QString curveFault( const OrvCurveV2 *curve, bool compoundPart )
{
  const int n = curve->numPoints();
  if ( dynamic_cast<const OrvCircularStringV2 *>( curve ) )
  {
    if ( n == 0 && !compoundPart )
      return QString();
    if ( n < 3 )
      return QStringLiteral( "a circular string needs at least 3 points (it has %1)" ).arg( n );
    if ( n % 2 == 0 )
      return QStringLiteral( "a circular string needs an odd number of points (it has %1)" ).arg( n );
  }
  else if ( compoundPart && n < 2 )
    return QStringLiteral( "a line string in a compound curve needs at least 2 points (it has %1)" ).arg( n );
  return QString();
}

QString compoundCurveFault( const QList<OrvCurveV2 *> &parts )
{
  for ( int i = 0; i < parts.size(); ++i )
  {
    // The part is checked before its ends are compared, so startPoint() and endPoint() are not
    // asked of an empty curve. The message counts parts from 1.
    const QString fault = curveFault( parts.at( i ), true );
    if ( !fault.isEmpty() )
      return fault;
    if ( i > 0 && !joins( parts.at( i - 1 )->endPoint(), parts.at( i )->startPoint() ) )
      return QStringLiteral( "the parts of a compound curve do not join: part %1 ends at %2, part %3 starts at %4" )
             .arg( i ).arg( pointText( parts.at( i - 1 )->endPoint() ) ).arg( i + 1 ).arg( pointText( parts.at( i )->startPoint() ) );
  }
  return QString();
}

// Takes over the ring and returns the curve to use from now on, which may be a different object.
// Only x and y decide whether it is closed, compared exactly; a differing z adds no point. An
// empty ring is returned as it is.
OrvCurveV2 *closeRing( OrvCurveV2 *ring )
{
  if ( ring->numPoints() == 0 )
    return ring;
  const OrvPointV2 start = ring->startPoint();
  if ( sameXy( start, ring->endPoint() ) )
    return ring;
  if ( OrvLineStringV2 *line = dynamic_cast<OrvLineStringV2 *>( ring ) )
  {
    line->addVertex( start );
    return line;
  }
  if ( OrvCompoundCurveV2 *compound = dynamic_cast<OrvCompoundCurveV2 *>( ring ) )
  {
    compound->close();
    return compound;
  }
  // A circular string goes on as the first part of a compound curve.
  OrvCompoundCurveV2 *joined = new OrvCompoundCurveV2();
  joined->addCurve( ring );
  joined->close();
  return joined;
}

// Owns the ring from the first statement of either branch: on failure it is deleted, reason is set
// and null is returned, so the caller must not touch the old pointer again.
OrvCurveV2 *readRing( OrvCurveV2 *ring, bool triangle, QString &reason )
{
  if ( triangle )
  {
    std::unique_ptr<OrvCurveV2> kept( ring );
    const OrvPointV2 start = ring->startPoint(), end = ring->endPoint();
    const bool closed = sameXy( start, end ) && ( !ring->is3D() || start.z() == end.z() );
    if ( ring->numPoints() != 0 && ( !closed || ring->numPoints() != 4 ) )
    {
      reason = QStringLiteral( "a triangle's ring must hold 4 points and end where it starts, z included" );
      return nullptr;
    }
    return kept.release();
  }
  std::unique_ptr<OrvCurveV2> kept( closeRing( ring ) );
  // Counted after closing: three distinct corners become 4 points and pass, two points become 3
  // and are refused. An empty ring passes, and circular or compound rings are not held to this
  // count.
  if ( dynamic_cast<const OrvLineStringV2 *>( kept.get() ) && kept->numPoints() > 0 && kept->numPoints() < 4 )
  {
    reason = QStringLiteral( "a ring needs at least 4 points (it has %1)" ).arg( kept->numPoints() );
    return nullptr;
  }
  return kept.release();
}

void logEngineFailure( const char *operation, const QString &error )
{
  OrvMessageLog::logMessage( QStringLiteral( "%1 failed: %2" ).arg( QLatin1String( operation ),
                             error.isEmpty() ? QStringLiteral( "the geometry engine gave no result" ) : error ),
                             QStringLiteral( "GEOS" ) );
}

// Returns false every time, so that a reader can log and leave in one return statement.
bool refuseReading( const QString &what, const QString &reason )
{
  OrvMessageLog::logMessage( QStringLiteral( "%1 refused: %2" ).arg( what, reason ), what );
  return false;
}

namespace
{
  //! Moves the cursor past one whole geometry's bytes.
  void skipGeometry( OrvConstWkbPtr &wkb )
  {
    const OrvWKBTypes::Type type = wkb.readHeader();
    const int dims = OrvWKBTypes::coordDimensions( type );
    auto skipPoints = [&wkb, dims]( int n )
    {
      for ( int i = 0; i < n * dims; ++i )
        wkb.readDouble();
    };
    switch ( OrvWKBTypes::flatType( type ) )
    {
      case OrvWKBTypes::Point:
        skipPoints( 1 );
        break;
      case OrvWKBTypes::LineString:
      case OrvWKBTypes::CircularString:
        skipPoints( wkb.readCount( 8 * dims ) );
        break;
      case OrvWKBTypes::Polygon:
      {
        const int rings = wkb.readCount( 4 );
        for ( int r = 0; r < rings; ++r )
          skipPoints( wkb.readCount( 8 * dims ) );
        break;
      }
      default:
      {
        // A part with a count takes at least 9 bytes: one for the byte order, four for the type
        // and four for the count.
        const int parts = wkb.readCount( 9 );
        for ( int i = 0; i < parts; ++i )
          skipGeometry( wkb );
        break;
      }
    }
  }
}

// Returns a geometry that the caller owns, with the cursor on the next part. Null means that the
// part could not be read, and the caller should then stop, since the cursor no longer marks a
// known place.
OrvAbstractGeometryV2 *readPart( OrvConstWkbPtr &wkb )
{
  OrvAbstractGeometryV2 *g = geomFromWkb( wkb );
  if ( !g )
    return nullptr;
  // The part was parsed from a copy of the cursor: step over its bytes as
  // they stand (the part read may be longer: its rings closed).
  try
  {
    skipGeometry( wkb );
  }
  catch ( const OrvWkbException & )
  {
    delete g;
    return nullptr;
  }
  return g;
}

// Takes over the rings. None gives null, one is returned itself, and more are gathered into a
// multi line string if all are plain lines, or else a multi curve. A ring that the container
// refuses is deleted here.
OrvAbstractGeometryV2 *boundaryOfRings( const QVector<OrvAbstractGeometryV2 *> &rings )
{
  if ( rings.size() <= 1 )
    return rings.value( 0 );
  bool lines = true;
  for ( const OrvAbstractGeometryV2 *r : rings )
    lines = lines && OrvWKBTypes::flatType( r->wkbType() ) == OrvWKBTypes::LineString;
  OrvMultiCurveV2 *multi = lines ? new OrvMultiLineStringV2() : new OrvMultiCurveV2();
  for ( OrvAbstractGeometryV2 *r : rings )
    if ( !multi->addGeometry( r ) )
      delete r;
  return multi;
}

// Must agree with what partsWkb() writes: 9 bytes for byte order, type and count, then each part
// with its own header. Two plain 2D points of 21 bytes each make 51.
int partsWkbSize( const QVector<OrvAbstractGeometryV2 *> &parts )
{
  int size = 9;
  for ( const OrvAbstractGeometryV2 *g : parts )
    size += g->wkbSize();
  return size;
}

QByteArray partsWkb( OrvWKBTypes::Type type, const QVector<OrvAbstractGeometryV2 *> &parts )
{
  OrvWkbWriter w( 9 );
  w.writeHeader( type );
  w.writeUInt32( parts.size() );
  QByteArray out = w.data();
  for ( const OrvAbstractGeometryV2 *g : parts )
    out.append( g->asWkb() );
  return out;
}

QString partsWkt( const QString &typeStr, const QStringList &partTexts )
{
  if ( partTexts.isEmpty() )
    return typeStr + QStringLiteral( " EMPTY" );
  return typeStr + QStringLiteral( " (" ) + partTexts.join( QStringLiteral( ", " ) ) + QLatin1Char( ')' );
}

// The cut at the first bracket also removes a dimension word, so "LineString Z (0 0 1, ...)"
// becomes "(0 0 1, ...)" and the holder's type has to state the dimension. Other curves keep their
// word, as without one they would be read back as line strings.
QString memberCurveWkt( const OrvCurveV2 *curve, int precision )
{
  const QString t = curve->asWkt( precision );
  if ( dynamic_cast<const OrvLineStringV2 *>( curve ) )
  {
    // A plain line string member is written without its type word; an empty
    // one is just EMPTY, as in "POLYGON ((0 0, 1 0, 1 1, 0 0), EMPTY)".
    const int open = t.indexOf( QLatin1Char( '(' ) );
    return open < 0 ? QStringLiteral( "EMPTY" ) : t.mid( open );
  }
  return t;
}

QDomElement gmlMembers( QDomDocument &doc, const QString &ns, const QString &name, const QString &member,
                        const QVector<OrvAbstractGeometryV2 *> &parts, int precision, bool gml3 )
{
  QDomElement e = doc.createElementNS( ns, name );
  for ( const OrvAbstractGeometryV2 *g : parts )
  {
    QDomElement m = doc.createElementNS( ns, member );
    m.appendChild( gml3 ? g->asGML3( doc, precision, ns ) : g->asGML2( doc, precision, ns ) );
    e.appendChild( m );
  }
  return e;
}

// The measure is called through a member pointer, so a virtual one runs the override of each
// part's class. No parts give 0.
double sumOverParts( const QVector<OrvAbstractGeometryV2 *> &parts, double ( OrvAbstractGeometryV2::*measure )() const )
{
  double sum = 0;
  for ( const OrvAbstractGeometryV2 *g : parts )
    sum += ( g->*measure )();
  return sum;
}

// Parts that answer with a negative distance are skipped, and on a tie the earlier part wins. If
// no part answers, the result is -1, partIndex is -1 and the other outputs keep their old values.
// The vertex id is passed on as the part gave it; partIndex tells which part it belongs to.
double closestPartSegment( const QVector<OrvAbstractGeometryV2 *> &parts, const OrvPointV2 &pt, OrvPointV2 &segmentPt,
                           OrvVertexId &vertexAfter, bool *leftOf, double epsilon, int &partIndex )
{
  double best = -1;
  partIndex = -1;
  for ( int i = 0; i < parts.size(); ++i )
  {
    OrvPointV2 sp;
    OrvVertexId va;
    bool left = false;
    const double d = parts.at( i )->closestSegment( pt, sp, va, &left, epsilon );
    if ( d >= 0 && ( best < 0 || d < best ) )
    {
      best = d;
      partIndex = i;
      segmentPt = sp;
      vertexAfter = va;
      if ( leftOf )
        *leftOf = left;
    }
  }
  return best;
}

bool circleCenterRadius( const OrvPointV2 &p1, const OrvPointV2 &p2, const OrvPointV2 &p3, double &radius, double &cx, double &cy )
{
  const double ax = p1.x(), ay = p1.y(), bx = p2.x(), by = p2.y(), qx = p3.x(), qy = p3.y();
  // A closed arc (first and last point equal) is a full circle through p2.
  if ( qFuzzyCompare( ax + 1, qx + 1 ) && qFuzzyCompare( ay + 1, qy + 1 ) )
  {
    // With the first and last point equal, p2 is taken as the opposite end of a diameter: (0,0),
    // (2,0), (0,0) gives centre (1,0) and radius 1.
    cx = ( ax + bx ) / 2.0;
    cy = ( ay + by ) / 2.0;
    radius = std::sqrt( ( cx - ax ) * ( cx - ax ) + ( cy - ay ) * ( cy - ay ) );
    return radius > 0;
  }
  // d is four times the signed area of the triangle, so it nears zero when the points lie on a
  // line. The limit grows with the coordinates, as rounding errors do. For (1,0), (0,1), (-1,0), d
  // is 4, the centre (0,0) and the radius 1.
  const double d = 2.0 * ( ax * ( by - qy ) + bx * ( qy - ay ) + qx * ( ay - by ) );
  if ( std::fabs( d ) < 1e-12 * ( 1 + std::fabs( ax ) + std::fabs( bx ) + std::fabs( qx ) + std::fabs( ay ) + std::fabs( by ) + std::fabs( qy ) ) )
    return false;
  const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = qx * qx + qy * qy;
  cx = ( a2 * ( by - qy ) + b2 * ( qy - ay ) + c2 * ( ay - by ) ) / d;
  cy = ( a2 * ( qx - bx ) + b2 * ( ax - qx ) + c2 * ( bx - ax ) ) / d;
  radius = std::sqrt( ( cx - ax ) * ( cx - ax ) + ( cy - ay ) * ( cy - ay ) );
  return std::isfinite( radius );
}

namespace
{
  // fmod keeps the sign of its first argument, so a negative angle needs a full turn added: -90
  // degrees becomes 270.
  double normAngle( double a )
  {
    a = std::fmod( a, 2 * M_PI );
    if ( a < 0 )
      a += 2 * M_PI;
    return a;
  }

  // Start angle and signed sweep of the arc p1-p2-p3 around its centre.
  bool arcSweep( const OrvPointV2 &p1, const OrvPointV2 &p2, const OrvPointV2 &p3, double &cx, double &cy, double &r, double &a1, double &sweep )
  {
    if ( !circleCenterRadius( p1, p2, p3, r, cx, cy ) )
      return false;
    a1 = std::atan2( p1.y() - cy, p1.x() - cx );
    const double a2 = std::atan2( p2.y() - cy, p2.x() - cx );
    const double a3 = std::atan2( p3.y() - cy, p3.x() - cx );
    if ( p1.x() == p3.x() && p1.y() == p3.y() )
    {
      // Full circle; direction from the orientation of p1 -> p2 about the centre.
      sweep = 2 * M_PI;
      const double cross = ( p1.x() - cx ) * ( p2.y() - cy ) - ( p1.y() - cy ) * ( p2.x() - cx );
      if ( cross < 0 )
        sweep = -sweep;
      return true;
    }
    // Both angles are measured counter-clockwise from p1. From (1,0) to (-1,0) through (0,1), p2
    // comes at 90 degrees, before p3 at 180, so the sweep is +180. Through (0,-1), p2 comes at
    // 270, after p3, so the sweep is 180 - 360 = -180.
    const double ccw13 = normAngle( a3 - a1 );
    const double ccw12 = normAngle( a2 - a1 );
    if ( ccw12 <= ccw13 )
      sweep = ccw13;          // counter-clockwise passes through p2
    else
      sweep = ccw13 - 2 * M_PI;  // clockwise
    return true;
  }
}

// Appends the points from p1 to p3, both included. Consecutive arcs share an end, so a caller that
// chains them gets that point twice unless it drops one.
void segmentizeArc( const OrvPointV2 &p1, const OrvPointV2 &p2, const OrvPointV2 &p3, QVector<OrvPointV2> &out,
                    double tolerance, int toleranceType, bool hasZ, bool hasM )
{
  double cx, cy, r, a1, sweep;
  const OrvWKBTypes::Type t = OrvWKBTypes::zmType( OrvWKBTypes::Point, hasZ, hasM );
  if ( !arcSweep( p1, p2, p3, cx, cy, r, a1, sweep ) )
  {
    // Collinear points: a straight piece.
    out << p1 << p2 << p3;
    return;
  }
  double step;
  // A chord over the angle step lies at most r * (1 - cos(step / 2)) from its arc; solved for
  // step, radius 10 and tolerance 1 give about 0.90 radians. In the other branch the tolerance is
  // itself an angle in radians, with one degree as the default.
  if ( toleranceType == OrvAbstractGeometryV2::MaximumDifference && tolerance > 0 && tolerance < r )
    step = 2 * std::acos( 1 - tolerance / r );
  else
    step = tolerance > 1e-6 ? tolerance : M_PI / 180;
  // Rounding up keeps a piece within the step: a half circle at 0.90 needs 3.48, so 4 pieces. The
  // cap then limits the output for very small tolerances.
  int n = qMax( 1, static_cast<int>( std::ceil( std::fabs( sweep ) / step ) ) );
  n = qMin( n, 100000 );
  // Angle of p2, to give its z and m to the right half.
  const double a2 = std::atan2( p2.y() - cy, p2.x() - cx );
  double s2 = sweep > 0 ? normAngle( a2 - a1 ) : -normAngle( a1 - a2 );
  // When p2 falls on p1 the angle between them is zero, and the division by s2 below would fail;
  // half the sweep stands in for it.
  if ( std::fabs( s2 ) < 1e-15 )
    s2 = sweep / 2;
  for ( int i = 0; i <= n; ++i )
  {
    const double f = static_cast<double>( i ) / n;
    const double s = sweep * f;
    double x, y;
    // The ends are copied instead of computed, since cos and sin would shift them by rounding and
    // neighbouring pieces or a closed ring would no longer meet exactly.
    if ( i == 0 )
    {
      x = p1.x();
      y = p1.y();
    }
    else if ( i == n )
    {
      x = p3.x();
      y = p3.y();
    }
    else
    {
      x = cx + r * std::cos( a1 + s );
      y = cy + r * std::sin( a1 + s );
    }
    double z = 0, m = 0;
    const double g = s / s2;  // position relative to p2
    // z and m run linearly with the angle, first from p1 to p2, then from p2 to p3. With values 0,
    // 10 and 30 and p2 halfway, a quarter of the sweep gives 5 and three quarters give 20.
    auto interp = [&]( double v1, double v2, double v3 ) {
      if ( std::fabs( s ) <= std::fabs( s2 ) )
        return v1 + ( v2 - v1 ) * g;
      const double h = ( s - s2 ) / ( sweep - s2 );
      return v2 + ( v3 - v2 ) * h;
    };
    if ( hasZ )
      z = interp( p1.z(), p2.z(), p3.z() );
    if ( hasM )
      m = interp( p1.m(), p2.m(), p3.m() );
    out << OrvPointV2( t, x, y, z, m );
  }
}

// For points on a line this is the length of the two straight pieces; otherwise angle times
// radius, so a half circle of radius 2 gives about 6.28.
double arcLength( const OrvPointV2 &p1, const OrvPointV2 &p2, const OrvPointV2 &p3 )
{
  double cx, cy, r, a1, sweep;
  if ( !arcSweep( p1, p2, p3, cx, cy, r, a1, sweep ) )
    return std::sqrt( p1.distanceSquared( p2.x(), p2.y() ) ) + std::sqrt( p2.distanceSquared( p3.x(), p3.y() ) );
  return std::fabs( sweep ) * r;
}

// The area between an arc and its chord, signed by direction so that it can be added to the signed
// area of a ring drawn with chords. A counter-clockwise half circle of radius 1 gives pi / 2.
// Points on a line enclose nothing and give 0.
double circularSegmentArea( const OrvPointV2 &p1, const OrvPointV2 &p2, const OrvPointV2 &p3 )
{
  double cx, cy, r, a1, sweep;
  if ( !arcSweep( p1, p2, p3, cx, cy, r, a1, sweep ) )
    return 0.0;
  const double a = std::fabs( sweep );
  const double seg = r * r * ( a - std::sin( a ) ) / 2.0;
  // A counter-clockwise arc bulges to the right of its chord direction.
  return sweep > 0 ? seg : -seg;
}

// Returns the squared distance. If the direction from the centre to the point falls within the
// sweep, the nearest point lies on that ray; otherwise it is the nearer end. For the upper half of
// the unit circle, (0,3) gives (0,1) and 4, while (2,-1) gives the end (1,0) and 2.
double closestPointOnArc( const OrvPointV2 &p1, const OrvPointV2 &p2, const OrvPointV2 &p3, double x, double y, double &outX, double &outY )
{
  double cx, cy, r, a1, sweep;
  if ( !arcSweep( p1, p2, p3, cx, cy, r, a1, sweep ) )
  {
    double mx1, my1, mx2, my2;
    const double d1 = sqrDistToLine( x, y, p1.x(), p1.y(), p2.x(), p2.y(), mx1, my1, 0 );
    const double d2 = sqrDistToLine( x, y, p2.x(), p2.y(), p3.x(), p3.y(), mx2, my2, 0 );
    if ( d1 <= d2 )
    {
      outX = mx1;
      outY = my1;
      return d1;
    }
    outX = mx2;
    outY = my2;
    return d2;
  }
  const double a = std::atan2( y - cy, x - cx );
  // Measured in the arc's own direction, so that one comparison with the size of the sweep serves
  // both directions.
  const double rel = sweep > 0 ? normAngle( a - a1 ) : normAngle( a1 - a );
  if ( rel <= std::fabs( sweep ) )
  {
    outX = cx + r * std::cos( a );
    outY = cy + r * std::sin( a );
  }
  else
  {
    const double d1 = p1.distanceSquared( x, y ), d3 = p3.distanceSquared( x, y );
    outX = d1 <= d3 ? p1.x() : p3.x();
    outY = d1 <= d3 ? p1.y() : p3.y();
  }
  return ( outX - x ) * ( outX - x ) + ( outY - y ) * ( outY - y );
}

OrvRectangle arcBoundingBox( const OrvPointV2 &p1, const OrvPointV2 &p2, const OrvPointV2 &p3 )
{
  double xmin = qMin( p1.x(), p3.x() ), xmax = qMax( p1.x(), p3.x() );
  double ymin = qMin( p1.y(), p3.y() ), ymax = qMax( p1.y(), p3.y() );
  double cx, cy, r, a1, sweep;
  if ( !arcSweep( p1, p2, p3, cx, cy, r, a1, sweep ) )
  {
    xmin = qMin( xmin, p2.x() );
    xmax = qMax( xmax, p2.x() );
    ymin = qMin( ymin, p2.y() );
    ymax = qMax( ymax, p2.y() );
    return OrvRectangle( xmin, ymin, xmax, ymax );
  }
  // An arc can reach beyond its ends only where it crosses one of the four axis directions from
  // the centre. The upper half of the unit circle has ends at y = 0; the crossing at 90 degrees
  // raises the top to 1, and the one at 270 is outside the sweep.
  for ( int k = 0; k < 4; ++k )
  {
    const double q = k * M_PI_2;
    const double rel = sweep > 0 ? normAngle( q - a1 ) : normAngle( a1 - q );
    if ( rel <= std::fabs( sweep ) )
    {
      const double x = cx + r * std::cos( q ), y = cy + r * std::sin( q );
      xmin = qMin( xmin, x );
      xmax = qMax( xmax, x );
      ymin = qMin( ymin, y );
      ymax = qMax( ymax, y );
    }
  }
  return OrvRectangle( xmin, ymin, xmax, ymax );
}

// Measures to the segment, not to the endless line: t is held between 0 and 1, and a segment
// without length yields its first point. For (3,4) and the segment (0,0) to (10,0), t is 0.3, the
// nearest point (3,0) and the result 16. Distances below epsilon are reported as exactly 0.
double sqrDistToLine( double px, double py, double x1, double y1, double x2, double y2, double &minX, double &minY, double epsilon )
{
  const double dx = x2 - x1, dy = y2 - y1;
  const double len2 = dx * dx + dy * dy;
  double t = 0;
  if ( len2 > 0 )
    t = qBound( 0.0, ( ( px - x1 ) * dx + ( py - y1 ) * dy ) / len2, 1.0 );
  minX = x1 + t * dx;
  minY = y1 + t * dy;
  const double d = ( minX - px ) * ( minX - px ) + ( minY - py ) * ( minY - py );
  return d < epsilon * epsilon ? 0.0 : d;
}

// The size is twice the area of the triangle formed with the line, and 0 means on the line. For
// the line (0,0) to (1,0), the point (0,1) gives -1.
double leftOfLine( double x, double y, double x1, double y1, double x2, double y2 )
{
  // Negative when the point lies to the left of the directed line.
  return -( ( x2 - x1 ) * ( y - y1 ) - ( y2 - y1 ) * ( x - x1 ) );
}

// x comes first in atan2 to turn the usual angle into a bearing: a line due east gives pi / 2. Two
// equal points give 0.
double lineAngle( double x1, double y1, double x2, double y2 )
{
  const double a = std::atan2( x2 - x1, y2 - y1 );  // clockwise from north
  return normAngle( a );
}

double averageAngle( double x1, double y1, double x2, double y2, double x3, double y3 )
{
  const double a1 = lineAngle( x1, y1, x2, y2 );
  const double a2 = lineAngle( x2, y2, x3, y3 );
  // The direction halfway through the smaller turn; a plain mean would fail across north. For
  // bearings 10 and 350 degrees the clockwise difference is 340, so the result is 10 - 20 / 2 = 0,
  // not 180.
  double clockwiseDiff = normAngle( a2 - a1 );
  double res = a1 + clockwiseDiff / 2.0;
  if ( clockwiseDiff > M_PI )
    res = a1 - ( 2 * M_PI - clockwiseDiff ) / 2.0;
  return normAngle( res );
}

// haveA is both read and set: the first call returns b alone, so the caller's initial rectangle
// does not pull the union towards its own values. Pass the same flag through the whole loop.
OrvRectangle combine( const OrvRectangle &a, const OrvRectangle &b, bool &haveA )
{
  if ( !haveA )
  {
    haveA = true;
    return b;
  }
  return OrvRectangle( qMin( a.xMinimum(), b.xMinimum() ), qMin( a.yMinimum(), b.yMinimum() ),
                       qMax( a.xMaximum(), b.xMaximum() ), qMax( a.yMaximum(), b.yMaximum() ) );
}

// Writes x and y only, as "1,2 3,4", with both separators stated as attributes.
QDomElement gml2Coordinates( QDomDocument &doc, const QString &ns, const QVector<OrvPointV2> &points, int precision )
{
  QDomElement e = doc.createElementNS( ns, QStringLiteral( "coordinates" ) );
  e.setAttribute( QStringLiteral( "cs" ), QStringLiteral( "," ) );
  e.setAttribute( QStringLiteral( "ts" ), QStringLiteral( " " ) );
  QStringList parts;
  parts.reserve( points.size() );
  for ( const OrvPointV2 &p : points )
    parts << formatNumber( p.x(), precision ) + QLatin1Char( ',' ) + formatNumber( p.y(), precision );
  e.appendChild( doc.createTextNode( parts.join( QLatin1Char( ' ' ) ) ) );
  return e;
}

// The values form one flat list, so srsDimension is what tells a reader where each point ends:
// with 3, "1 2 5 3 4 6" is two points. m is not written.
QDomElement gml3PosList( QDomDocument &doc, const QString &ns, const QVector<OrvPointV2> &points, int precision, bool is3D )
{
  QDomElement e = doc.createElementNS( ns, QStringLiteral( "posList" ) );
  e.setAttribute( QStringLiteral( "srsDimension" ), is3D ? 3 : 2 );
  QStringList parts;
  for ( const OrvPointV2 &p : points )
  {
    parts << formatNumber( p.x(), precision ) << formatNumber( p.y(), precision );
    if ( is3D )
      parts << formatNumber( p.z(), precision );
  }
  e.appendChild( doc.createTextNode( parts.join( QLatin1Char( ' ' ) ) ) );
  return e;
}

// Yields "[[1, 2], [3, 4]]"; z and m are left out, and no points give "[]".
QString jsonPoints( const QVector<OrvPointV2> &points, int precision )
{
  QStringList parts;
  parts.reserve( points.size() );
  for ( const OrvPointV2 &p : points )
    parts << QStringLiteral( "[%1, %2]" ).arg( formatNumber( p.x(), precision ), formatNumber( p.y(), precision ) );
  return QLatin1Char( '[' ) + parts.join( QStringLiteral( ", " ) ) + QLatin1Char( ']' );
}

// The order x, y, z, m is the one nodePoints() reads. With m alone it comes third, where z would
// stand, so the type word in front must say M.
QString wktCoordinate( const OrvPointV2 &p, int precision, bool is3D, bool isMeasure )
{
  QString s = formatNumber( p.x(), precision ) + QLatin1Char( ' ' ) + formatNumber( p.y(), precision );
  if ( is3D )
    s += QLatin1Char( ' ' ) + formatNumber( p.z(), precision );
  if ( isMeasure )
    s += QLatin1Char( ' ' ) + formatNumber( p.m(), precision );
  return s;
}

// An empty list gives "()", which the parser here refuses, so a caller must write EMPTY itself in
// that case.
QString wktPoints( const QVector<OrvPointV2> &points, int precision, bool is3D, bool isMeasure )
{
  QStringList parts;
  parts.reserve( points.size() );
  for ( const OrvPointV2 &p : points )
    parts << wktCoordinate( p, precision, is3D, isMeasure );
  return QLatin1Char( '(' ) + parts.join( QStringLiteral( ", " ) ) + QLatin1Char( ')' );
}

}
