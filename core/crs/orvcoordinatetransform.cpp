/*
 * Converts points, arrays, polygons and rectangles between two CRSs through one PROJ operation,
 * which initialise() builds and the object owns together with a PROJ context. Constructors, CRS
 * setters, clone() and readXML() run initialise(), which stores a failure in mInitError instead of
 * throwing; the next conversion throws it. Point, array and polygon calls go through
 * transformArrays(), while transformBoundingBox() calls PROJ itself; both hold mMutex while they
 * use the operation. The static datum functions query PROJ's EPSG entries and touch no object
 * state.
 */
#include "crs/orvcoordinatetransform.h"

#include <QDomDocument>
#include <QDomElement>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>
#include <proj.h>

#include "crs/orvcrscache.h"
#include "runtime/orvexception.h"
#include "crs/orvprojcontext.h"

namespace
{
  /**
   * A line or ring put into longitudes and latitudes from a projected CRS
   * keeps its vertices on the antimeridian on its own side: PROJ answers a
   * vertex at -180 as +180 (or +180.00000000000003) as often as not, and a
   * ring of the western side with one such vertex spans the whole world.
   * Where the ring's other vertices lie within a half-turn of each other,
   * those on the antimeridian take their side, as ogr2ogr's output has
   * them; a ring round a pole (its other vertices spread wider) keeps both.
   */
  void keepAntimeridianSide( int n, double *x )
  {
    // The tolerance admits rounding noise around 180, and the inner fabs lets one test cover both
    // signs.
    constexpr double tolerance = 1e-8;
    auto onEdge = []( double v ) { return std::fabs( std::fabs( v ) - 180.0 ) <= tolerance; };
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    bool edge = false;
    for ( int i = 0; i < n; ++i )
    {
      if ( onEdge( x[i] ) )
        edge = true;
      else
      {
        lo = std::min( lo, x[i] );
        hi = std::max( hi, x[i] );
      }
    }
    // lo > hi means that no vertex lies off the antimeridian, so nothing tells the side. With x =
    // -175, 180, -170 the other vertices give lo = -175 and hi = -170, a width of 5, and the work
    // goes on; others at -120 and 100 are 220 apart and the ring is left alone.
    if ( !edge || lo > hi || hi - lo > 180.0 )
      return;
    // The sign of lo + hi tells on which side the middle of the other vertices lies: -175 + -170
    // is negative, so a vertex at 180 becomes -180. A sum of zero counts as east.
    const double side = lo + hi >= 0 ? 180.0 : -180.0;
    for ( int i = 0; i < n; ++i )
    {
      if ( onEdge( x[i] ) )
        x[i] = side;
    }
  }

  bool isFinite( double v )
  {
    return std::isfinite( v );
  }

  // Compares the operation's own identifiers first, then searches the steps of a concatenated
  // operation recursively, so a datum shift is also found between an unprojection and a
  // projection. Steps are opened down to depth 2, so identifiers are compared down to depth 3.
  bool hasOperationId( PJ_CONTEXT *ctx, PJ *op, int code, int depth = 0 )
  {
    // An operation can carry several identifiers; PROJ answers null past the last one, which ends
    // the loop.
    for ( int i = 0; ; ++i )
    {
      const char *auth = proj_get_id_auth_name( op, i );
      const char *id = proj_get_id_code( op, i );
      if ( !auth || !id )
        break;
      if ( QString::fromUtf8( auth ).contains( QLatin1String( "EPSG" ) ) && QString::fromUtf8( id ) == QString::number( code ) )
        return true;
    }
    if ( depth > 2 || proj_get_type( op ) != PJ_TYPE_CONCATENATED_OPERATION )
      return false;
    const int steps = proj_concatoperation_get_step_count( ctx, op );
    for ( int i = 0; i < steps; ++i )
    {
      // Each step is a new object owned here, so it is destroyed before the result is looked at,
      // whether it matched or not.
      PJ *step = proj_concatoperation_get_step( ctx, op, i );
      const bool found = step && hasOperationId( ctx, step, code, depth + 1 );
      proj_destroy( step );
      if ( found )
        return true;
    }
    return false;
  }

  //! The candidate operation from \a src to \a dst that uses every wanted EPSG operation.
  PJ *operationUsing( PJ_CONTEXT *ctx, PJ *src, PJ *dst, const QSet<int> &wanted )
  {
    PJ_OPERATION_FACTORY_CONTEXT *factory = proj_create_operation_factory_context( ctx, nullptr );
    if ( !factory )
      return nullptr;
    proj_operation_factory_context_set_spatial_criterion( ctx, factory, PROJ_SPATIAL_CRITERION_PARTIAL_INTERSECTION );
    PJ_OBJ_LIST *list = proj_create_operations( ctx, src, dst, factory );
    PJ *chosen = nullptr;
    const int n = list ? proj_list_get_count( list ) : 0;
    // PROJ lists its candidates best first, so the first match is the highest ranked one that
    // qualifies. Rejected candidates are destroyed on the way; the chosen one belongs to the
    // caller, who gets null when none fits.
    for ( int i = 0; i < n && !chosen; ++i )
    {
      PJ *op = proj_list_get( ctx, list, i );
      bool all = op != nullptr;
      // The && keeps a null candidate from reaching hasOperationId().
      for ( int code : wanted )
        all = all && hasOperationId( ctx, op, code );
      if ( all )
        chosen = op;
      else
        proj_destroy( op );
    }
    proj_list_destroy( list );
    proj_operation_factory_context_destroy( factory );
    return chosen;
  }

  QString number( double v )
  {
    // 17 significant digits identify a double exactly, so error messages show the very value that
    // failed: 0.1 is written as 0.10000000000000001.
    return QString::number( v, 'g', 17 );
  }
}

OrvCoordinateTransform::OrvCoordinateTransform()
{
  initialise();
}

OrvCoordinateTransform::OrvCoordinateTransform( const OrvCoordinateReferenceSystem &theSource, const OrvCoordinateReferenceSystem &theDest )
  : mSourceCRS( theSource )
  , mDestCRS( theDest )
{
  initialise();
}

OrvCoordinateTransform::OrvCoordinateTransform( long theSourceSrsId, long theDestSrsId )
  : mSourceCRS( OrvCRSCache::instance()->crsBySrsId( theSourceSrsId ) )
  , mDestCRS( OrvCRSCache::instance()->crsBySrsId( theDestSrsId ) )
{
  initialise();
}

OrvCoordinateTransform::OrvCoordinateTransform( const QString &theSourceWkt, const QString &theDestWkt )
  : mSourceCRS( OrvCRSCache::instance()->crsByWkt( theSourceWkt ) )
  , mDestCRS( OrvCRSCache::instance()->crsByWkt( theDestWkt ) )
{
  initialise();
}

OrvCoordinateTransform::OrvCoordinateTransform( long theSourceSrid, const QString &theDestWkt,
    OrvCoordinateReferenceSystem::CrsType theSourceCRSType )
  : mSourceCRS( theSourceSrid, theSourceCRSType )
  , mDestCRS( OrvCRSCache::instance()->crsByWkt( theDestWkt ) )
{
  initialise();
}

OrvCoordinateTransform::~OrvCoordinateTransform()
{
  // Runs without the lock, so no other thread may still be using the object.
  release();
}

// Takes no lock itself: initialise() calls it with mMutex held, and locking again would deadlock.
// The operation goes before the context it was created in, and both pointers are reset so that a
// second call does nothing.
void OrvCoordinateTransform::release()
{
  proj_destroy( mTransform );
  mTransform = nullptr;
  if ( mContext )
    proj_context_destroy( mContext );
  mContext = nullptr;
}

// Builds a separate operation instead of sharing this one. The clone has its own context and
// mutex, so two threads with a clone each do not wait for one another. The caller owns the result.
OrvCoordinateTransform *OrvCoordinateTransform::clone() const
{
  OrvCoordinateTransform *t = new OrvCoordinateTransform();
  t->mSourceCRS = mSourceCRS;
  t->mDestCRS = mDestCRS;
  t->mSourceDatumTransform = mSourceDatumTransform;
  t->mDestinationDatumTransform = mDestinationDatumTransform;
  t->initialise();
  return t;
}

// Rebuilds at once, so setting source and destination one after the other also builds an operation
// for the pair in between.
void OrvCoordinateTransform::setSourceCrs( const OrvCoordinateReferenceSystem &theCRS )
{
  mSourceCRS = theCRS;
  initialise();
}

void OrvCoordinateTransform::setDestCRS( const OrvCoordinateReferenceSystem &theCRS )
{
  mDestCRS = theCRS;
  initialise();
}

void OrvCoordinateTransform::setDestCRSID( long theCRSID )
{
  mDestCRS = OrvCRSCache::instance()->crsBySrsId( theCRSID );
  initialise();
}

// Can be called repeatedly: the old operation, error and flags are dropped first. Holding mMutex
// throughout makes a rebuild wait until a conversion that is using the old operation has finished.
// It must also be called after a datum transform number is set, since those setters only store the
// number.
void OrvCoordinateTransform::initialise()
{
  QMutexLocker locker( &mMutex );
  release();
  mInitError.clear();
  mInitialisedFlag = false;
  mShortCircuit = false;

  if ( !mSourceCRS.isValid() || !mDestCRS.isValid() )
  {
    // Nothing to transform between: coordinates pass through.
    mShortCircuit = true;
    // mInitialisedFlag stays false here, so isInitialised() answers false although conversions
    // succeed as a pass-through. For two equal CRSs, below, both flags are true.
    return;
  }
  // Equality of the CRS objects is not enough to skip the work: their PROJ definitions must match
  // as well. The datum transform numbers play no part in this choice.
  if ( mSourceCRS == mDestCRS && mSourceCRS.projDefinition() == mDestCRS.projDefinition() )
  {
    mShortCircuit = true;
    mInitialisedFlag = true;
    return;
  }

  // A PROJ context must not be used by two threads at once. This one belongs to this object alone,
  // and mMutex guards it along with the operation.
  mContext = OrvProjContext::create();
  PJ *src = mSourceCRS.createProjObject( mContext );
  PJ *dst = mDestCRS.createProjObject( mContext );
  PJ *op = nullptr;
  if ( src && dst )
  {
    // A negative number means no wish for that side. As a set, it asks only once for a number
    // given on both sides.
    QSet<int> wanted;
    if ( mSourceDatumTransform >= 0 )
      wanted.insert( mSourceDatumTransform );
    if ( mDestinationDatumTransform >= 0 )
      wanted.insert( mDestinationDatumTransform );
    if ( !wanted.isEmpty() )
      op = operationUsing( mContext, src, dst, wanted );
    // Reached without any wish and also when no candidate uses all the wanted operations, so an
    // unsuitable number does not make the build fail; PROJ then makes its own choice.
    if ( !op )
      op = proj_create_crs_to_crs_from_pj( mContext, src, dst, nullptr, nullptr );
  }
  if ( op )
  {
    // Gives the longitude/easting first order on both sides. The result is a new object, so the
    // one it was made from is destroyed; a null result falls into the error branch below.
    PJ *normalized = proj_normalize_for_visualization( mContext, op );
    proj_destroy( op );
    op = normalized;
  }
  proj_destroy( src );
  proj_destroy( dst );

  if ( !op )
  {
    // The text has to be taken before the context is destroyed, as PROJ's error is read from it.
    // It is never empty, and that is how the conversions tell a failed build from a pass-through.
    mInitError = QStringLiteral( "No transformation from %1 to %2: %3" )
                 .arg( mSourceCRS.authid().isEmpty() ? mSourceCRS.toProj4() : mSourceCRS.authid(),
                       mDestCRS.authid().isEmpty() ? mDestCRS.toProj4() : mDestCRS.authid(),
                       OrvProjContext::errorString( mContext ) );
    proj_context_destroy( mContext );
    mContext = nullptr;
    return;
  }
  mTransform = op;
  mInitialisedFlag = true;
}

// The common path of the conversions, working in place. On failure it throws and leaves the
// caller's arrays with their input values; z may be null.
void OrvCoordinateTransform::transformArrays( int count, double *x, double *y, double *z, TransformDirection direction ) const
{
  if ( count <= 0 )
    return;
  // Pass-through. A failed build has a non-empty mInitError, so it gets past this test and throws
  // further down.
  if ( mShortCircuit || ( !mInitialisedFlag && mInitError.isEmpty() ) )
    return;
  // All input is checked before anything is changed and before the lock is taken, so a slot
  // connected directly to the signal can call this transform without a deadlock.
  for ( int i = 0; i < count; ++i )
  {
    if ( !isFinite( x[i] ) || !isFinite( y[i] ) || ( z && !isFinite( z[i] ) ) )
    {
      emit invalidTransformInput();
      throw OrvCsException( QStringLiteral( "Cannot transform the coordinates (%1, %2): they are not finite numbers" )
                            .arg( number( x[i] ), number( y[i] ) ) );
    }
  }

  QMutexLocker locker( &mMutex );
  if ( !mTransform )
    throw OrvCsException( mInitError );

  const PJ_DIRECTION dir = direction == ReverseTransform ? PJ_INV : PJ_FWD;
  // Clears what an earlier call left behind, so that the error number read after a failure belongs
  // to this call.
  proj_errno_reset( mTransform );
  if ( count == 1 )
  {
    // A single point goes through a local copy, so x, y and z are written only on success.
    // HUGE_VAL as the fourth coordinate means that no time is given.
    PJ_COORD c = proj_coord( x[0], y[0], z ? z[0] : 0.0, HUGE_VAL );
    c = proj_trans( mTransform, dir, c );
    if ( isFinite( c.xyz.x ) && isFinite( c.xyz.y ) && c.xyz.x != HUGE_VAL )
    {
      x[0] = c.xyz.x;
      y[0] = c.xyz.y;
      if ( z )
        z[0] = c.xyz.z;
      return;
    }
  }
  else
  {
    // proj_trans_generic() overwrites its input, so copies are kept for restoring the arrays and
    // for naming the failed point.
    QVector<double> ox( x, x + count );
    QVector<double> oy( y, y + count );
    QVector<double> oz = z ? QVector<double>( z, z + count ) : QVector<double>();
    // The strides are in bytes. A count of zero tells PROJ that the coordinate is absent, as for a
    // null z and for the time.
    proj_trans_generic( mTransform, dir, x, sizeof( double ), count, y, sizeof( double ), count,
                        z, z ? sizeof( double ) : 0, z ? count : 0, nullptr, 0, 0 );
    int bad = -1;
    for ( int i = 0; i < count && bad < 0; ++i )
    {
      if ( !isFinite( x[i] ) || !isFinite( y[i] ) || x[i] == HUGE_VAL )
        bad = i;
    }
    if ( bad < 0 )
      return;
    // Report the first point that failed; the caller's arrays stay as given.
    std::copy( ox.constBegin(), ox.constEnd(), x );
    std::copy( oy.constBegin(), oy.constEnd(), y );
    if ( z )
      std::copy( oz.constBegin(), oz.constEnd(), z );
    // Moves the local pointers so that x[0] and y[0] in the message are the failed point: with bad
    // = 3 they read the caller's x[3] and y[3], already restored.
    x += bad;
    y += bad;
  }

  const int err = proj_errno( mTransform );
  QString reason = err ? QString::fromUtf8( proj_context_errno_string( mContext, err ) ) : QStringLiteral( "no result" );
  proj_errno_reset( mTransform );
  throw OrvCsException( QStringLiteral( "%1 transform of (%2, %3) from %4 to %5 failed: %6" )
                        .arg( direction == ReverseTransform ? QStringLiteral( "Inverse" ) : QStringLiteral( "Forward" ),
                              number( x[0] ), number( y[0] ),
                              mSourceCRS.authid().isEmpty() ? mSourceCRS.toProj4() : mSourceCRS.authid(),
                              mDestCRS.authid().isEmpty() ? mDestCRS.toProj4() : mDestCRS.authid(), reason ) );
}

OrvPoint OrvCoordinateTransform::transform( const OrvPoint &p, TransformDirection direction ) const
{
  double x = p.x();
  double y = p.y();
  transformArrays( 1, &x, &y, nullptr, direction );
  return OrvPoint( x, y );
}

OrvPoint OrvCoordinateTransform::transform( double x, double y, TransformDirection direction ) const
{
  transformArrays( 1, &x, &y, nullptr, direction );
  return OrvPoint( x, y );
}

// Only two opposite corners are converted. Where edges become curves, the true extent can reach
// further; transformBoundingBox() samples the edges for that.
OrvRectangle OrvCoordinateTransform::transform( const OrvRectangle &theRect, TransformDirection direction ) const
{
  double x[2] = { theRect.xMinimum(), theRect.xMaximum() };
  double y[2] = { theRect.yMinimum(), theRect.yMaximum() };
  transformArrays( 2, x, y, nullptr, direction );
  return OrvRectangle( x[0], y[0], x[1], y[1] );
}

OrvRectangle OrvCoordinateTransform::transformBoundingBox( const OrvRectangle &theRect, TransformDirection direction,
    bool handle180Crossover ) const
{
  if ( mShortCircuit || ( !mInitialisedFlag && mInitError.isEmpty() ) )
    return theRect;
  const double xmin = theRect.xMinimum(), ymin = theRect.yMinimum(), xmax = theRect.xMaximum(), ymax = theRect.yMaximum();
  if ( !isFinite( xmin ) || !isFinite( ymin ) || !isFinite( xmax ) || !isFinite( ymax ) )
  {
    emit invalidTransformInput();
    throw OrvCsException( QStringLiteral( "Cannot transform the rectangle (%1, %2, %3, %4): its bounds are not finite numbers" )
                          .arg( number( xmin ), number( ymin ), number( xmax ), number( ymax ) ) );
  }
  // A rectangle without any extent is converted as a point. This has to happen before the lock
  // below, because transform() takes the same non-recursive mutex.
  if ( theRect.width() == 0 && theRect.height() == 0 )
  {
    const OrvPoint p = transform( theRect.center(), direction );
    return OrvRectangle( p.x(), p.y(), p.x(), p.y() );
  }

  QMutexLocker locker( &mMutex );
  if ( !mTransform )
    throw OrvCsException( mInitError );
  double oxmin = 0, oymin = 0, oxmax = 0, oymax = 0;
  proj_errno_reset( mTransform );
  // PROJ puts 21 extra points on each edge. For a geographic target that crosses the antimeridian
  // it answers with oxmin greater than oxmax, which is handled at the end.
  const bool ok = proj_trans_bounds( mContext, mTransform, direction == ReverseTransform ? PJ_INV : PJ_FWD,
                                     xmin, ymin, xmax, ymax, &oxmin, &oymin, &oxmax, &oymax, 21 );
  if ( !ok || !isFinite( oxmin ) || !isFinite( oymin ) || !isFinite( oxmax ) || !isFinite( oymax ) )
  {
    // The operation may hold no error number even though the call failed, so the context is asked
    // next.
    int err = proj_errno( mTransform );
    if ( !err )
      err = proj_context_errno( mContext );
    const QString reason = err ? QString::fromUtf8( proj_context_errno_string( mContext, err ) ) : QStringLiteral( "no point of the rectangle could be transformed" );
    throw OrvCsException( QStringLiteral( "Could not transform the bounding box (%1, %2, %3, %4): %5" )
                          .arg( number( xmin ), number( ymin ), number( xmax ), number( ymax ), reason ) );
  }
  // The edges of a box can map inside the image of its interior (a world
  // box into an azimuthal projection has its edges on a line through the
  // centre): points across the box widen the answer to what they reach.
  const OrvCoordinateReferenceSystem &to = direction == ReverseTransform ? mSourceCRS : mDestCRS;
  // Geographic targets are left out, because taking minimum and maximum would destroy the oxmin >
  // oxmax form that marks a crossing.
  if ( !to.geographicFlag() )
  {
    // The loops run from 1 to 19 and give 19 x 19 = 361 inner points, since the edges are already
    // covered. An x range of 0 to 100 is sampled at 5, 10, up to 95.
    constexpr int steps = 20;
    std::vector<double> gx, gy;
    gx.reserve( ( steps - 1 ) * ( steps - 1 ) );
    gy.reserve( ( steps - 1 ) * ( steps - 1 ) );
    for ( int i = 1; i < steps; ++i )
    {
      for ( int j = 1; j < steps; ++j )
      {
        gx.push_back( xmin + ( xmax - xmin ) * i / steps );
        gy.push_back( ymin + ( ymax - ymin ) * j / steps );
      }
    }
    proj_trans_generic( mTransform, direction == ReverseTransform ? PJ_INV : PJ_FWD, gx.data(), sizeof( double ), gx.size(),
                        gy.data(), sizeof( double ), gy.size(), nullptr, 0, 0, nullptr, 0, 0 );
    // Inner points may lie outside the projection's domain. They are skipped below and their error
    // is cleared, as the edges have already given a valid box.
    proj_errno_reset( mTransform );
    for ( size_t i = 0; i < gx.size(); ++i )
    {
      if ( !isFinite( gx[i] ) || !isFinite( gy[i] ) || gx[i] == HUGE_VAL || gy[i] == HUGE_VAL )
        continue;
      oxmin = std::min( oxmin, gx[i] );
      oxmax = std::max( oxmax, gx[i] );
      oymin = std::min( oymin, gy[i] );
      oymax = std::max( oymax, gy[i] );
    }
  }
  // For oxmin = 170 and oxmax = -170 the answer is 170 to 190 with handle180Crossover, otherwise
  // -180 to 180.
  if ( oxmin > oxmax )
  {
    // Across the antimeridian (only reported for a geographic target).
    if ( handle180Crossover )
      oxmax += 360.0;
    else
    {
      oxmin = -180.0;
      oxmax = 180.0;
    }
  }
  OrvRectangle result;
  result.set( oxmin, oymin, oxmax, oymax );
  return result;
}

void OrvCoordinateTransform::transformInPlace( double &x, double &y, double &z, TransformDirection direction ) const
{
  transformArrays( 1, &x, &y, &z, direction );
}

void OrvCoordinateTransform::transformInPlace( QVector<double> &x, QVector<double> &y, QVector<double> &z,
    TransformDirection direction ) const
{
  // Checked before the raw pointers are passed on, since transformArrays() has a single count and
  // would read past the end of a shorter array.
  if ( x.size() != y.size() || ( !z.isEmpty() && z.size() != x.size() ) )
    throw OrvCsException( QStringLiteral( "Coordinate arrays of different lengths (%1, %2, %3)" )
                          .arg( x.size() ).arg( y.size() ).arg( z.size() ) );
  transformArrays( x.size(), x.data(), y.data(), z.isEmpty() ? nullptr : z.data(), direction );
  // The whole array is treated as one line or ring. transformCoords() has no such step and returns
  // longitudes just as PROJ gives them.
  if ( intoLongitudes( direction ) )
    keepAntimeridianSide( x.size(), x.data() );
}

// Swaps the roles of the CRSs for the reverse direction. Between two geographic CRSs it is false,
// so longitudes already given as -180 or 180 are not moved to one side.
bool OrvCoordinateTransform::intoLongitudes( TransformDirection direction ) const
{
  if ( mShortCircuit || !mSourceCRS.isValid() || !mDestCRS.isValid() )
    return false;
  const OrvCoordinateReferenceSystem &from = direction == ReverseTransform ? mDestCRS : mSourceCRS;
  const OrvCoordinateReferenceSystem &to = direction == ReverseTransform ? mSourceCRS : mDestCRS;
  return to.geographicFlag() && to.mapUnits() == Orvo::Degrees && !from.geographicFlag();
}

// Works on copies and writes the polygon only at the end, so an exception leaves it as it was. An
// empty polygon passes through unchanged.
void OrvCoordinateTransform::transformPolygon( QPolygonF &poly, TransformDirection direction ) const
{
  const int n = poly.size();
  QVector<double> x( n ), y( n );
  for ( int i = 0; i < n; ++i )
  {
    x[i] = poly.at( i ).x();
    y[i] = poly.at( i ).y();
  }
  transformArrays( n, x.data(), y.data(), nullptr, direction );
  if ( intoLongitudes( direction ) )
    keepAntimeridianSide( n, x.data() );
  for ( int i = 0; i < n; ++i )
    poly[i] = QPointF( x[i], y[i] );
}

void OrvCoordinateTransform::transformCoords( int numPoint, double *x, double *y, double *z, TransformDirection direction ) const
{
  transformArrays( numPoint, x, y, z, direction );
}

bool OrvCoordinateTransform::readXML( const QDomNode &theNode )
{
  QDomElement element = theNode.toElement();
  if ( element.tagName() != QLatin1String( "coordinatetransform" ) )
    element = theNode.firstChildElement( QStringLiteral( "coordinatetransform" ) );
  if ( element.isNull() )
    return false;
  const QDomNode src = element.namedItem( QStringLiteral( "sourcesrs" ) );
  const QDomNode dst = element.namedItem( QStringLiteral( "destinationsrs" ) );
  // Up to here the object is untouched; a missing element or CRS node leaves the current transform
  // in use.
  if ( src.isNull() || dst.isNull() )
    return false;
  OrvCoordinateReferenceSystem source;
  OrvCoordinateReferenceSystem dest;
  // If the source cannot be read, the destination is not tried and becomes a default-constructed
  // CRS. Both CRSs are replaced and the operation rebuilt even when the result is false.
  const bool ok = source.readXML( src ) && dest.readXML( dst );
  mSourceCRS = source;
  mDestCRS = dest;
  // A missing attribute counts as -1, meaning no particular datum transformation.
  mSourceDatumTransform = element.attribute( QStringLiteral( "sourceDatumTransform" ), QStringLiteral( "-1" ) ).toInt();
  mDestinationDatumTransform = element.attribute( QStringLiteral( "destinationDatumTransform" ), QStringLiteral( "-1" ) ).toInt();
  initialise();
  return ok;
}

bool OrvCoordinateTransform::writeXML( QDomNode &theNode, QDomDocument &theDoc ) const
{
  QDomElement transformElement = theDoc.createElement( QStringLiteral( "coordinatetransform" ) );
  transformElement.setAttribute( QStringLiteral( "sourceDatumTransform" ), QString::number( mSourceDatumTransform ) );
  transformElement.setAttribute( QStringLiteral( "destinationDatumTransform" ), QString::number( mDestinationDatumTransform ) );
  QDomElement source = theDoc.createElement( QStringLiteral( "sourcesrs" ) );
  mSourceCRS.writeXML( source, theDoc );
  transformElement.appendChild( source );
  QDomElement dest = theDoc.createElement( QStringLiteral( "destinationsrs" ) );
  mDestCRS.writeXML( dest, theDoc );
  transformElement.appendChild( dest );
  theNode.appendChild( transformElement );
  return true;
}

QString OrvCoordinateTransform::datumTransformString( int datumTransform )
{
  if ( datumTransform < 0 )
    return QString();
  // This context is borrowed and must not be destroyed here, unlike the one from create() in
  // initialise().
  PJ_CONTEXT *ctx = OrvProjContext::get();
  PJ *op = proj_create_from_database( ctx, "EPSG", QByteArray::number( datumTransform ).constData(),
                                      PJ_CATEGORY_COORDINATE_OPERATION, 0, nullptr );
  if ( !op )
    return QString();
  const char *text = proj_as_proj_string( ctx, op, PJ_PROJ_5, nullptr );
  // The text belongs to the operation, so it is copied before proj_destroy().
  const QString result = text ? QString::fromUtf8( text ) : QString();
  proj_destroy( op );
  return result;
}

bool OrvCoordinateTransform::datumTransformCrsInfo( int datumTransform, int &epsgNr, QString &srcProjection, QString &dstProjection,
    QString &remarks, QString &scope, bool &preferred, bool &deprecated )
{
  // These three outputs have defined values even when the function returns false; the strings are
  // then left as the caller passed them.
  epsgNr = 0;
  preferred = false;
  deprecated = false;
  if ( datumTransform < 0 )
    return false;
  PJ_CONTEXT *ctx = OrvProjContext::get();
  PJ *op = proj_create_from_database( ctx, "EPSG", QByteArray::number( datumTransform ).constData(),
                                      PJ_CATEGORY_COORDINATE_OPERATION, 0, nullptr );
  if ( !op )
    return false;
  epsgNr = datumTransform;
  remarks = QString::fromUtf8( proj_get_remarks( op ) );
  scope = QString::fromUtf8( proj_get_scope( op ) );
  deprecated = proj_is_deprecated( op );

  PJ *src = proj_get_source_crs( ctx, op );
  PJ *dst = proj_get_target_crs( ctx, op );
  // Gives an empty string for an operation that names no source or target CRS; preferred then
  // stays false too.
  auto projText = [ctx]( PJ *crs )
  {
    const char *text = crs ? proj_as_proj_string( ctx, crs, PJ_PROJ_4, nullptr ) : nullptr;
    return text ? QString::fromUtf8( text ) : QString();
  };
  srcProjection = projText( src );
  dstProjection = projText( dst );
  if ( src && dst )
  {
    // Preferred: the transformation PROJ ranks first between the two CRSs.
    // Candidates need only overlap the CRSs' areas: asked to cover them
    // whole, PROJ offers little more than a ballpark offset.
    PJ_OPERATION_FACTORY_CONTEXT *factory = proj_create_operation_factory_context( ctx, nullptr );
    if ( factory )
      proj_operation_factory_context_set_spatial_criterion( ctx, factory, PROJ_SPATIAL_CRITERION_PARTIAL_INTERSECTION );
    PJ_OBJ_LIST *list = factory ? proj_create_operations( ctx, src, dst, factory ) : nullptr;
    if ( list && proj_list_get_count( list ) > 0 )
    {
      PJ *first = proj_list_get( ctx, list, 0 );
      // The first candidate may be a chain that contains the transformation as one step, which
      // hasOperationId() also accepts.
      preferred = first && hasOperationId( ctx, first, datumTransform );
      proj_destroy( first );
    }
    proj_list_destroy( list );
    if ( factory )
      proj_operation_factory_context_destroy( factory );
  }
  proj_destroy( src );
  proj_destroy( dst );
  proj_destroy( op );
  return true;
}
