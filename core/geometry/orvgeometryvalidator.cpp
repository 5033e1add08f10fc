/*
 * Walks a geometry part by part and collects its validity problems, each with a location where one
 * is known. check() does the work: rings and lines are tested on a straight-segment copy, then
 * holes against their shell, then parts against each other, and GEOS gives a verdict only if no
 * error has been collected. start() runs it in a thread through run(), while validateGeometry()
 * runs it in the caller's thread. Problems go through addError(), which guards the list with a
 * mutex, and loops poll the stop flag so that a long check can end early.
 */
#include "geometry/orvgeometryvalidator.h"

#include <memory>

#include "geometry/orvcurvepolygonv2.h"
#include "runtime/orvcatchall.h"
#include "geometry/orvgeometrycollectionv2.h"
#include "geometry/orvgeos.h"
#include "geometry/orvlinestringv2.h"
#include "geometry/orvpolygonv2.h"

OrvGeometryValidator::OrvGeometryValidator( const OrvGeometry *geometry, QList<OrvGeometry::Error> *errors )
  : mGeometry( geometry ? *geometry : OrvGeometry() )
{
  if ( errors )
    mErrors = *errors;
}

OrvGeometryValidator::~OrvGeometryValidator()
{
  // A QThread must not be destroyed while it runs: stop() makes check() leave its loops, and
  // wait() blocks until run() has returned.
  stop();
  wait();
}

void OrvGeometryValidator::stop()
{
  mStop = 1;
}

void OrvGeometryValidator::addError( const OrvGeometry::Error &e )
{
  {
    // The lock ends before the signal goes out; a directly connected slot that calls errors()
    // would otherwise deadlock on this non-recursive mutex.
    QMutexLocker locker( &mErrorsMutex );
    mErrors << e;
  }
  emit errorFound( e );
}

QList<OrvGeometry::Error> OrvGeometryValidator::errors() const
{
  QMutexLocker locker( &mErrorsMutex );
  return mErrors;
}

void OrvGeometryValidator::run()
{
  mStop = 0;
  // Nothing may leave the thread: a check that throws is one more error.
  QString error;
  if ( !orvCatchAll( [this] { check(); }, &error ) )
    addError( OrvGeometry::Error( tr( "The geometry could not be checked: %1" ).arg( error ) ) );
}

void OrvGeometryValidator::validateGeometry( const OrvGeometry *g, QList<OrvGeometry::Error> &errors )
{
  OrvGeometryValidator v( g );
  // No thread is started here, so an exception from a check reaches the caller instead of becoming
  // an error as in run().
  v.check();
  errors << v.mErrors;
}

namespace
{
  OrvPoint at( const OrvPointV2 &p ) { return OrvPoint( p.x(), p.y() ); }
}

void OrvGeometryValidator::check()
{
  const OrvAbstractGeometryV2 *g = mGeometry.constGet();
  if ( !g )
    return;
  // Collect the polygons and lines to look at, part by part.
  QList<const OrvAbstractGeometryV2 *> parts;
  if ( const OrvGeometryCollectionV2 *c = dynamic_cast<const OrvGeometryCollectionV2 *>( g ) )
    for ( int i = 0; i < c->numGeometries(); ++i )
      parts << c->geometryN( i );
  else
    parts << g;

  for ( int p = 0; p < parts.size() && !mStop; ++p )
  {
    const OrvCurvePolygonV2 *poly = dynamic_cast<const OrvCurvePolygonV2 *>( parts.at( p ) );
    QList<const OrvCurveV2 *> rings;
    if ( poly )
    {
      // The shell goes in first, so ring 0 in the messages is the exterior ring and holes count
      // from 1.
      if ( poly->exteriorRing() )
        rings << poly->exteriorRing();
      for ( int i = 0; i < poly->numInteriorRings(); ++i )
        rings << poly->interiorRing( i );
    }
    else if ( const OrvCurveV2 *c = dynamic_cast<const OrvCurveV2 *>( parts.at( p ) ) )
      rings << c;
    for ( int r = 0; r < rings.size() && !mStop; ++r )
    {
      // A separate copy, with arcs turned into segments; dropping points from it further down
      // leaves the checked geometry alone.
      std::unique_ptr<OrvLineStringV2> line( rings.at( r )->curveToLine() );
      const int n = line->numPoints();
      if ( poly )
      {
        if ( n < 4 )
          addError( OrvGeometry::Error( QObject::tr( "ring %1 of part %2 has less than four points" ).arg( r ).arg( p ) ) );
        else if ( !line->isClosed() )
          addError( OrvGeometry::Error( QObject::tr( "ring %1 of part %2 not closed" ).arg( r ).arg( p ), at( line->startPoint() ) ) );
      }
      else if ( n < 2 )
        addError( OrvGeometry::Error( QObject::tr( "line %1 has less than two points" ).arg( p ) ) );
      int dups = 0;
      OrvPoint firstDup;
      for ( int i = 1; i < n; ++i )
      {
        // Only neighbours are compared, so a ring's closing point is no duplicate. A A A B counts
        // two, reported as one error at A.
        if ( line->xAt( i ) == line->xAt( i - 1 ) && line->yAt( i ) == line->yAt( i - 1 ) )
        {
          if ( dups++ == 0 )
            firstDup = OrvPoint( line->xAt( i ), line->yAt( i ) );
        }
      }
      if ( dups )
        addError( OrvGeometry::Error( QObject::tr( "line %1 contains %n duplicate node(s) at %2", nullptr, dups ).arg( r ).arg( firstDup.toString() ), firstDup ) );
      // Self-intersections of the ring or line: crossing non-adjacent
      // segments, duplicate nodes (reported above) left out.
      if ( dups )
      {
        // Left in, a duplicate would fake a crossing: in A B B C the segments 0 (A-B) and 2 (B-C)
        // are not neighbours by index, yet meet at B.
        QList<OrvPointV2> pts, unique;
        line->points( pts );
        for ( const OrvPointV2 &pt : pts )
          if ( unique.isEmpty() || unique.last().x() != pt.x() || unique.last().y() != pt.y() )
            unique << pt;
        line->setPoints( unique );
      }
      const int m = line->numPoints();
      for ( int i = 0; i + 1 < m && !mStop; ++i )
      {
        for ( int j = i + 2; j + 1 < m; ++j )
        {
          if ( poly && i == 0 && j == m - 2 )
            continue;  // the closing segment meets the first one
          const double ax = line->xAt( i ), ay = line->yAt( i ), bx = line->xAt( i + 1 ), by = line->yAt( i + 1 );
          const double cx = line->xAt( j ), cy = line->yAt( j ), dx = line->xAt( j + 1 ), dy = line->yAt( j + 1 );
          // Cross product of the two directions; zero means parallel, where no single crossing
          // point exists.
          const double den = ( bx - ax ) * ( dy - cy ) - ( by - ay ) * ( dx - cx );
          if ( den == 0 )
            continue;
          // Solves A + s(B - A) = C + t(D - C). For A(0,0) B(4,4) C(0,4) D(4,0), den is -32 and s
          // = t = -16 / -32 = 0.5, so they cross at (2,2).
          const double s = ( ( cx - ax ) * ( dy - cy ) - ( cy - ay ) * ( dx - cx ) ) / den;
          const double t = ( ( cx - ax ) * ( by - ay ) - ( cy - ay ) * ( bx - ax ) ) / den;
          if ( s >= 0 && s <= 1 && t >= 0 && t <= 1 )
          {
            const OrvPoint where( ax + s * ( bx - ax ), ay + s * ( by - ay ) );
            addError( OrvGeometry::Error( QObject::tr( "segments %1 and %2 of line %3 intersect at %4" ).arg( i ).arg( j ).arg( r ).arg( where.toString() ), where ) );
          }
        }
      }
    }
    // Holes must lie inside their shell.
    if ( poly && poly->exteriorRing() && poly->numInteriorRings() && !mStop )
    {
      std::unique_ptr<OrvPolygonV2> shell( new OrvPolygonV2() );
      shell->setExteriorRing( poly->exteriorRing()->clone() );
      // Converts the shell once, on the first contains(), and reuses it for the other holes.
      OrvGeos shellEngine( shell.get() );
      for ( int i = 0; i < poly->numInteriorRings(); ++i )
      {
        std::unique_ptr<OrvPolygonV2> hole( new OrvPolygonV2() );
        hole->setExteriorRing( poly->interiorRing( i )->clone() );
        if ( !shellEngine.contains( *hole ) )
          addError( OrvGeometry::Error( QObject::tr( "ring %1 of polygon %2 not in exterior ring" ).arg( i + 1 ).arg( p ) ) );
      }
    }
  }
  // Polygons of a multi polygon must not overlap.
  if ( parts.size() > 1 && g->dimension() == 2 )
  {
    for ( int i = 0; i < parts.size() && !mStop; ++i )
    {
      OrvGeos engine( parts.at( i ) );
      for ( int j = i + 1; j < parts.size(); ++j )
      {
        // overlaps() is false when one polygon holds the other, hence the two further tests.
        // Polygons that only share an edge meet none of the three.
        if ( engine.overlaps( *parts.at( j ) ) || engine.contains( *parts.at( j ) ) || engine.within( *parts.at( j ) ) )
          addError( OrvGeometry::Error( QObject::tr( "polygon %1 overlaps polygon %2" ).arg( i ).arg( j ) ) );
      }
    }
  }
  if ( mStop )
    return;
  // Whatever else GEOS finds, when nothing above was found.
  if ( mErrors.isEmpty() )
  {
    OrvGeos engine( g );
    OrvPointV2 where;
    bool hasWhere = false;
    const QString reason = engine.validityReason( &where, &hasWhere );
    if ( !reason.isEmpty() )
      addError( hasWhere ? OrvGeometry::Error( reason, at( where ) ) : OrvGeometry::Error( reason ) );
  }
}
