/*
 * Keeps an ordered list of owned part geometries and answers geometry questions by asking the
 * parts and combining their replies. Parts enter through insertGeometry(), takeParts() or
 * copyParts(), and each way marks the part as held through adopt(), which is how a second
 * collection knows to refuse it. The bounding box and coordinate sequence go through the shared
 * mCache, so code that changes parts or their coordinates has to call clearCache() afterwards. The
 * WKB and WKT readers empty the collection first, add parts through addGeometry(), and leave it
 * empty again on failure. Position-based calls pick the part by index and mostly hand it the
 * position with part number 0.
 */
#include "geometry/orvgeometrycollectionv2.h"

#include <QPainter>
#include <memory>

#include "geometry/orvcurvev2.h"
#include "geometry/orvgeometryutils.h"
#include "geometry/orvmultigeometries.h"
#include "geometry/orvpolygonsurfaces.h"
#include "geometry/orvpointv2.h"

using namespace OrvGeometryUtils;

OrvGeometryCollectionV2::OrvGeometryCollectionV2()
{
  // Set to a constant because a virtual baseType() call in a constructor would not reach a
  // subclass's override.
  mWkbType = OrvWKBTypes::GeometryCollection;
}

OrvGeometryCollectionV2::OrvGeometryCollectionV2( const OrvGeometryCollectionV2 &c )
  : OrvAbstractGeometryV2( c )
  , mCache( c.mCache )
{
  mGeometries.reserve( c.mGeometries.size() );
  copyParts( c );
}

OrvGeometryCollectionV2 &OrvGeometryCollectionV2::operator=( const OrvGeometryCollectionV2 &c )
{
  // Without this test, self-assignment would delete the parts before they could be copied.
  if ( &c != this )
  {
    OrvAbstractGeometryV2::operator=( c );
    qDeleteAll( mGeometries );
    mGeometries.clear();
    copyParts( c );
    // Copied last, so the results kept for the deleted parts are replaced together with those
    // parts.
    mCache = c.mCache;
  }
  return *this;
}

void OrvGeometryCollectionV2::copyParts( const OrvGeometryCollectionV2 &c )
{
  for ( const OrvAbstractGeometryV2 *g : c.mGeometries )
  {
    // A clone that some geometry holds already is not taken either.
    OrvAbstractGeometryV2 *part = clonePart( g );
    // A null clone is skipped as well, so the copy can end up with fewer parts than c, and later
    // parts then sit at lower indexes.
    if ( part && !part->mParent )
    {
      mGeometries << part;
      adopt( part );
    }
  }
}

OrvGeometryCollectionV2::~OrvGeometryCollectionV2()
{
  // Parts a few ahead are fetched while one goes: each waits for memory
  // of its own otherwise.
  OrvAbstractGeometryV2 *const *parts = mGeometries.constData();
  const int n = mGeometries.size();
  for ( int i = 0; i < n; ++i )
  {
    // The bound keeps the look-ahead inside the array: with 6 parts, only i = 0 and i = 1
    // prefetch, for parts 4 and 5. The prefetch is a hint and does not affect which parts are
    // deleted.
    if ( i + 4 < n )
      __builtin_prefetch( parts[i + 4] );
    delete parts[i];
  }
}

OrvGeometryCollectionV2 *OrvGeometryCollectionV2::clone() const
{
  return new OrvGeometryCollectionV2( *this );
}

void OrvGeometryCollectionV2::clear()
{
  qDeleteAll( mGeometries );
  mGeometries.clear();
  // Going back to the flat type drops any Z or M that the former parts brought in.
  mWkbType = baseType();
  clearCache();
}

OrvRectangle OrvGeometryCollectionV2::boundingBox() const
{
  return mCache.boundingBox( [this] { return calculateBoundingBox(); } );
}

OrvRectangle OrvGeometryCollectionV2::calculateBoundingBox() const
{
  // This zero box is also the result when there are no parts or all of them are empty. Empty parts
  // are skipped so that their boxes cannot stretch the result.
  OrvRectangle box( 0, 0, 0, 0 );
  bool have = false;
  for ( const OrvAbstractGeometryV2 *g : mGeometries )
  {
    if ( !g->isEmpty() )
      box = combine( box, g->boundingBox(), have );
  }
  return box;
}

void OrvGeometryCollectionV2::clearCache() const
{
  mCache.clear();
}

int OrvGeometryCollectionV2::dimension() const
{
  // The highest dimension among the parts wins: a point (0) with a line (1) gives 1. A collection
  // without parts gives 0.
  int dim = 0;
  for ( const OrvAbstractGeometryV2 *g : mGeometries )
    dim = qMax( dim, g->dimension() );
  return dim;
}

OrvAbstractGeometryV2 *OrvGeometryCollectionV2::boundary() const
{
  // Callers must be ready for null here, whatever the parts are.
  return nullptr;
}

OrvAbstractGeometryV2 *OrvGeometryCollectionV2::geometryN( int n ) const
{
  // The range test lets the vertex and ring methods pass on a caller's part number unchecked and
  // simply test the result for null.
  return n >= 0 && n < mGeometries.size() ? mGeometries.at( n ) : nullptr;
}

bool OrvGeometryCollectionV2::addGeometry( OrvAbstractGeometryV2 *g )
{
  return insertGeometry( g, mGeometries.size() );
}

bool OrvGeometryCollectionV2::insertGeometry( OrvAbstractGeometryV2 *g, int index )
{
  // Every refusal happens before the list is touched, so on false the caller still owns g and the
  // collection is unchanged.
  if ( !g || !acceptsPart( g ) || g->mParent || g == this )
    return false;
  // The level of this collection in its tree; a tree cannot hold itself.
  int level = 1;
  // Walks up to the root, counting levels and looking for g among the ancestors. A collection with
  // two ancestors ends at level 3, so a part with 2 nesting levels of its own would make the tree
  // 5 deep.
  for ( const OrvAbstractGeometryV2 *a = mParent; a; a = a->mParent, ++level )
  {
    if ( a == g )
      return false;
  }
  if ( level + nestingLevels( g ) > MAX_NESTING_LEVELS )
  {
    refuseNesting( QStringLiteral( "Geometry" ) );
    return false;
  }
  // Out-of-range indexes are clamped, not refused: with 2 parts, -3 inserts at 0 and 99 appends at
  // 2.
  index = qBound( 0, index, mGeometries.size() );
  // Only the first part sets the collection's Z and M, so this has to run before the insertion
  // makes the list non-empty.
  if ( mGeometries.isEmpty() )
    setZMTypeFromSubGeometry( g, baseType() );
  mGeometries.insert( index, g );
  adopt( g );
  clearCache();
  return true;
}

void OrvGeometryCollectionV2::takeParts( const QVector<OrvAbstractGeometryV2 *> &parts )
{
  // The assignment below replaces the list without deleting anything, so parts already held would
  // lose their owner.
  Q_ASSERT( mGeometries.isEmpty() );
  mGeometries = parts;
  for ( OrvAbstractGeometryV2 *g : mGeometries )
    adopt( g );
  if ( !mGeometries.isEmpty() )
    setZMTypeFromSubGeometry( mGeometries.first(), baseType() );
  clearCache();
}

bool OrvGeometryCollectionV2::removeGeometry( int nr )
{
  if ( nr < 0 || nr >= mGeometries.size() )
    return false;
  // Pointers obtained from geometryN() for this part become invalid, and the parts after it move
  // down by one index.
  delete mGeometries.at( nr );
  mGeometries.remove( nr );
  clearCache();
  return true;
}

bool OrvGeometryCollectionV2::fromWkb( OrvConstWkbPtr wkb )
{
  clear();
  try
  {
    const OrvWKBTypes::Type type = wkb.readHeader();
    if ( OrvWKBTypes::flatType( type ) != OrvWKBTypes::flatType( baseType() ) )
      return false;
    const int surface = wkb.surfaceCode();
    const int n = wkb.readCount( 9 );
    if ( n > 0 )
      wkb.enterParts();
    QVector<OrvAbstractGeometryV2 *> parts;
    for ( int i = 0; i < n; ++i )
    {
      // Reads the header on a copy of the pointer, so wkb stays at the start of the part and
      // readPart() meets the whole part, header included.
      OrvConstWkbPtr partHeader( wkb );
      partHeader.readHeader();
      OrvAbstractGeometryV2 *g = OrvPolygonSurfaces::partAllowed( surface, baseType(), partHeader.surfaceCode() ) ? readPart( wkb ) : nullptr;
      if ( !g )
      {
        // The parts read so far are not in the collection yet, so clear() would not reach them.
        qDeleteAll( parts );
        return false;
      }
      parts << g;
    }
    for ( OrvAbstractGeometryV2 *g : parts )
    {
      if ( !addGeometry( g ) )
      {
        delete g;
        // Ownership is split at the refused part. If part 2 of 5 is refused, it is deleted above,
        // parts 3 and 4 here, and parts 0 and 1, which the collection already owns, by clear().
        qDeleteAll( parts.mid( parts.indexOf( g ) + 1 ) );
        clear();
        return false;
      }
    }
    // Set after the parts are added, because the first addGeometry() derives the type from that
    // part; the type in the header takes precedence, also when there are no parts.
    mWkbType = type;
    return true;
  }
  catch ( const OrvWkbException & )
  {
    clear();
    return false;
  }
}

bool OrvGeometryCollectionV2::fromWkt( const QString &wkt )
{
  clear();
  WktNode node;
  return parseWktOfType( wkt, geometryType().toLower(), node ) && fromWktNode( node );
}

bool OrvGeometryCollectionV2::fromCollectionWkt( const QString &wkt, const QList<OrvAbstractGeometryV2 *> &subtypes, const QString &defaultChildWkbType )
{
  clear();
  WktNode node;
  // The outer type word is matched against this collection's own geometryType(), while subtypes
  // restricts the children. The default type is lowered because readWktNode() compares it with
  // lower-case names.
  return parseWktOfType( wkt, geometryType().toLower(), node ) && readWktNode( node, defaultChildWkbType.toLower(), subtypes );
}

bool OrvGeometryCollectionV2::fromWktNode( const WktNode &node )
{
  // An empty subtypes list leaves the choice of permitted children to
  // OrvPolygonSurfaces::partAllowed().
  return readWktNode( node, defaultChildType(), QList<OrvAbstractGeometryV2 *>() );
}

bool OrvGeometryCollectionV2::readWktNode( const WktNode &node, const QString &defaultChild, const QList<OrvAbstractGeometryV2 *> &subtypes )
{
  clear();
  bool hasZ, hasM;
  nodeDimension( node, hasZ, hasM );
  mWkbType = OrvWKBTypes::zmType( baseType(), hasZ, hasM );
  // An empty collection is a valid result and keeps the Z and M found above.
  if ( node.empty )
    return true;
  QList<WktNode> children = node.children;
  if ( node.coordinateList )
  {
    // "MultiPoint (1 2, 3 4)": each tuple a point.
    if ( OrvWKBTypes::flatType( baseType() ) != OrvWKBTypes::MultiPoint )
      return false;
    for ( const QVector<double> &tuple : node.coordinates )
    {
      // Wraps the tuple in a node without a type word, so it gets the default child type below
      // like any other untyped child.
      WktNode p;
      p.coordinateList = true;
      p.coordinates << tuple;
      children << p;
    }
  }
  for ( const WktNode &child : children )
  {
    WktNode c = childWithDimension( child, hasZ, hasM );
    if ( c.type.isEmpty() )
      c.type = defaultChild;
    // Without subtypes, the general rule for this collection type decides; with subtypes, only a
    // match in the loop below can allow the child. An untyped child with no default fails the
    // general rule.
    bool allowed = !c.type.isEmpty() && subtypes.isEmpty() && OrvPolygonSurfaces::partAllowed( 0, baseType(), OrvPolygonSurfaces::codeOfWktWord( c.type ) );
    for ( const OrvAbstractGeometryV2 *s : subtypes )
      if ( s && s->geometryType().toLower() == c.type )
        allowed = true;
    OrvAbstractGeometryV2 *g = allowed ? geomFromWktNode( c, defaultChild ) : nullptr;
    if ( !g || !addGeometry( g ) )
    {
      // g is either null, which delete ignores, or was refused by addGeometry() and so still
      // belongs to this method.
      delete g;
      clear();
      return false;
    }
  }
  // Set again because adding the first child replaced the type with one derived from that child.
  mWkbType = OrvWKBTypes::zmType( baseType(), hasZ, hasM );
  return true;
}

int OrvGeometryCollectionV2::wkbSize() const
{
  return partsWkbSize( mGeometries );
}

QByteArray OrvGeometryCollectionV2::asWkb() const
{
  return partsWkb( mWkbType, mGeometries );
}

QString OrvGeometryCollectionV2::asWkt( int precision ) const
{
  QStringList texts;
  for ( const OrvAbstractGeometryV2 *g : mGeometries )
  {
    QString t = g->asWkt( precision );
    if ( wktOmitChildType() )
    {
      // Cuts off the child's type word: "LineString (0 0, 1 1)" becomes "(0 0, 1 1)". A text
      // without a parenthesis is written as EMPTY.
      const int open = t.indexOf( QLatin1Char( '(' ) );
      t = open >= 0 ? t.mid( open ) : QStringLiteral( "EMPTY" );
    }
    texts << t;
  }
  return partsWkt( wktTypeStr(), texts );
}

QDomElement OrvGeometryCollectionV2::asGML2( QDomDocument &doc, int precision, const QString &ns ) const
{
  return gmlMembers( doc, ns, QStringLiteral( "MultiGeometry" ), QStringLiteral( "geometryMember" ), mGeometries, precision, false );
}

QDomElement OrvGeometryCollectionV2::asGML3( QDomDocument &doc, int precision, const QString &ns ) const
{
  return gmlMembers( doc, ns, QStringLiteral( "MultiGeometry" ), QStringLiteral( "geometryMember" ), mGeometries, precision, true );
}

QString OrvGeometryCollectionV2::asJSON( int precision ) const
{
  QStringList parts;
  for ( const OrvAbstractGeometryV2 *g : mGeometries )
    parts << g->asJSON( precision );
  return QStringLiteral( "{\"type\": \"GeometryCollection\", \"geometries\": [%1]}" ).arg( parts.join( QStringLiteral( ", " ) ) );
}

void OrvGeometryCollectionV2::transform( const QTransform &t )
{
  for ( OrvAbstractGeometryV2 *g : mGeometries )
    g->transform( t );
  // The parts were changed in place, so results kept from their old coordinates no longer hold.
  clearCache();
}

void OrvGeometryCollectionV2::draw( QPainter &p ) const
{
  for ( const OrvAbstractGeometryV2 *g : mGeometries )
    g->draw( p );
}

bool OrvGeometryCollectionV2::nextVertex( OrvVertexId &id, OrvPointV2 &vertex ) const
{
  if ( mGeometries.isEmpty() )
    return false;
  // A negative part number starts the iteration. Afterwards id carries the whole state between
  // calls, so callers pass it back unchanged.
  if ( id.part < 0 )
  {
    id.part = 0;
    id.ring = -1;
    id.vertex = -1;
  }
  while ( id.part < mGeometries.size() )
  {
    const OrvAbstractGeometryV2 *g = mGeometries.at( id.part );
    OrvVertexId sub( 0, id.ring, id.vertex, id.type );
    // A negative vertex means this part has not been started, so it gets a fresh id.
    if ( id.vertex < 0 )
      sub = OrvVertexId();
    if ( g->nextVertex( sub, vertex ) )
    {
      // The part number is not copied back, since id.part counts the parts of this collection.
      id.ring = sub.ring;
      id.vertex = sub.vertex;
      id.type = sub.type;
      return true;
    }
    // This part has no more vertices, so the next one starts afresh. With two single-point parts,
    // the calls yield part 0, then part 1, then false with id.part at 2, and further calls stay
    // false.
    ++id.part;
    id.ring = -1;
    id.vertex = -1;
  }
  return false;
}

OrvCoordinateSequenceV2 OrvGeometryCollectionV2::coordinateSequence() const
{
  return mCache.coordinateSequence( [this] {
    OrvCoordinateSequenceV2 seq;
    for ( const OrvAbstractGeometryV2 *g : mGeometries )
      seq << g->coordinateSequence();
    return seq;
  } );
}

int OrvGeometryCollectionV2::nCoordinates() const
{
  int n = 0;
  for ( const OrvAbstractGeometryV2 *g : mGeometries )
    n += g->nCoordinates();
  return n;
}

OrvPointV2 OrvGeometryCollectionV2::vertexAt( OrvVertexId id ) const
{
  const OrvAbstractGeometryV2 *g = geometryN( id.part );
  return g ? g->vertexAt( id ) : OrvPointV2();
}

double OrvGeometryCollectionV2::closestSegment( const OrvPointV2 &pt, OrvPointV2 &segmentPt, OrvVertexId &vertexAfter, bool *leftOf, double epsilon ) const
{
  int part = -1;
  OrvVertexId va;
  const double best = closestPartSegment( mGeometries, pt, segmentPt, va, leftOf, epsilon, part );
  // With no part found, vertexAfter keeps the caller's value. Otherwise the part number becomes
  // the index in this collection.
  if ( part >= 0 )
    vertexAfter = OrvVertexId( part, va.ring, va.vertex, va.type );
  return best;
}

bool OrvGeometryCollectionV2::editPart( OrvVertexId position, const std::function<bool( OrvAbstractGeometryV2 *, OrvVertexId )> &edit )
{
  OrvAbstractGeometryV2 *g = geometryN( position.part );
  if ( !g )
    return false;
  // The edit may delete the part, as deleteVertex() does, so g must not be used after this call.
  const bool ok = edit( g, OrvVertexId( 0, position.ring, position.vertex, position.type ) );
  clearCache();
  return ok;
}

bool OrvGeometryCollectionV2::insertVertex( OrvVertexId position, const OrvPointV2 &vertex )
{
  return editPart( position, [&vertex]( OrvAbstractGeometryV2 *g, OrvVertexId id ) { return g->insertVertex( id, vertex ); } );
}

bool OrvGeometryCollectionV2::moveVertex( OrvVertexId position, const OrvPointV2 &newPos )
{
  return editPart( position, [&newPos]( OrvAbstractGeometryV2 *g, OrvVertexId id ) { return g->moveVertex( id, newPos ); } );
}

bool OrvGeometryCollectionV2::deleteVertex( OrvVertexId position )
{
  return editPart( position, [this, position]( OrvAbstractGeometryV2 *g, OrvVertexId id )
  {
    const bool ok = g->deleteVertex( id );
    // A part left without vertices goes.
    if ( ok && g->isEmpty() )
      removeGeometry( position.part );
    return ok;
  } );
}

double OrvGeometryCollectionV2::length() const
{
  // The pointer names a virtual method, so each part's own override is called.
  return sumOverParts( mGeometries, &OrvAbstractGeometryV2::length );
}

double OrvGeometryCollectionV2::area() const
{
  return sumOverParts( mGeometries, &OrvAbstractGeometryV2::area );
}

double OrvGeometryCollectionV2::perimeter() const
{
  return sumOverParts( mGeometries, &OrvAbstractGeometryV2::perimeter );
}

bool OrvGeometryCollectionV2::hasCurvedSegments() const
{
  for ( const OrvAbstractGeometryV2 *g : mGeometries )
    if ( g->hasCurvedSegments() )
      return true;
  return false;
}

OrvAbstractGeometryV2 *OrvGeometryCollectionV2::segmentize( double tolerance, SegmentationToleranceType toleranceType ) const
{
  OrvGeometryCollectionV2 *out = nullptr;
  // Picks a result class for straight parts: curve collections become line collections and surface
  // collections become polygon collections. The caller owns the result.
  switch ( OrvWKBTypes::flatType( baseType() ) )
  {
    case OrvWKBTypes::MultiCurve:
    case OrvWKBTypes::MultiLineString:
      out = new OrvMultiLineStringV2();
      break;
    case OrvWKBTypes::MultiSurface:
    case OrvWKBTypes::MultiPolygon:
      out = new OrvMultiPolygonV2();
      break;
    case OrvWKBTypes::MultiPoint:
      out = new OrvMultiPointV2();
      break;
    default:
      out = new OrvGeometryCollectionV2();
  }
  for ( const OrvAbstractGeometryV2 *g : mGeometries )
  {
    OrvAbstractGeometryV2 *s = g->segmentize( tolerance, toleranceType );
    // A refused part stays with this method and is deleted, so the result can have fewer parts
    // than this collection.
    if ( s && !out->addGeometry( s ) )
      delete s;
  }
  return out;
}

double OrvGeometryCollectionV2::vertexAngle( OrvVertexId vertex ) const
{
  const OrvAbstractGeometryV2 *g = geometryN( vertex.part );
  // A missing part also gives 0, so the value alone does not show that the part exists.
  return g ? g->vertexAngle( OrvVertexId( 0, vertex.ring, vertex.vertex, vertex.type ) ) : 0.0;
}

int OrvGeometryCollectionV2::vertexCount( int part, int ring ) const
{
  const OrvAbstractGeometryV2 *g = geometryN( part );
  return g ? g->vertexCount( 0, ring ) : 0;
}

int OrvGeometryCollectionV2::ringCount( int part ) const
{
  const OrvAbstractGeometryV2 *g = geometryN( part );
  return g ? g->ringCount( 0 ) : 0;
}

bool OrvGeometryCollectionV2::addZValue( double zValue )
{
  return changeDimension( AddZ, mGeometries, zValue );
}

bool OrvGeometryCollectionV2::addMValue( double mValue )
{
  return changeDimension( AddM, mGeometries, mValue );
}

bool OrvGeometryCollectionV2::dropZValue()
{
  return changeDimension( DropZ, mGeometries );
}

bool OrvGeometryCollectionV2::dropMValue()
{
  return changeDimension( DropM, mGeometries );
}

void OrvGeometryCollectionV2::transform( const OrvCoordinateTransform &ct, OrvCoordinateTransform::TransformDirection d, bool transformZ )
{
  for ( OrvAbstractGeometryV2 *g : mGeometries )
    g->transform( ct, d, transformZ );
  clearCache();
}
