/*
 * Supplies the geometry part of the expression language: small evaluation functions, each wrapped
 * in a GeometryFunction object that registerFunctions appends to the caller's list. Functions
 * whose names start with a dollar sign read the geometry of the context's feature, while the
 * others take geometries from their argument values through geom(). An argument of the wrong type
 * sets an error on the expression and gives a null QVariant, whereas a missing feature gives null
 * with no error set here. Geometry operations that return a new heap object pass through owned(),
 * so the pointers do not leak. No state is kept between calls.
 */
#include "expressions/orvexpressiongeometry_p.h"
#include "expressions/orvexpression_p.h"
#include "expressions/orvexpressioncontext.h"
#include "expressions/orvexpressionfeature_p.h"

#include "feature/orvfeature.h"
#include "feature/orvfields.h"
#include "geometry/orvdistancearea.h"
#include "geometry/orvgeometry.h"

#include <cmath>
#include <memory>

using namespace OrvExpressionUtils;

namespace
{
}

// Compares the exact meta type and tries no conversion, so a null variant or a string holding WKT
// gives false.
bool OrvExpressionGeometry::isGeometry( const QVariant &v )
{
  return v.userType() == qMetaTypeId<OrvGeometry>();
}

namespace
{

  // Adapts a plain function pointer to the virtual Function interface, so that a new expression
  // function needs only a free function and a line in registerFunctions, not a class of its own.
  class GeometryFunction : public OrvExpression::Function
  {
    public:
      // For functions with named parameters, which may carry defaults. The contextual flag
      // defaults to false, which suits functions that work on their arguments alone.
      GeometryFunction( const QString &name, const OrvExpression::ParameterList &params, Fcn fcn, const QString &help, bool usesGeometry, bool contextual = false )
        : Function( name, params, QStringLiteral( "GeometryGroup" ), help, usesGeometry, QStringList(), false, false, contextual ), mFcn( fcn ) {}
      // For functions described by a bare argument count; the dollar functions use it with 0.
      GeometryFunction( const QString &name, int params, Fcn fcn, const QString &help, bool usesGeometry, bool contextual = false )
        : Function( name, params, QStringLiteral( "GeometryGroup" ), help, usesGeometry, QStringList(), false, false, contextual ), mFcn( fcn ) {}
      using Function::func;
      QVariant func( const QVariantList &values, const OrvExpressionContext *context, OrvExpression *parent ) override
      {
        // This check has to come before the call, because the wrapped functions read values.at( 0
        // ) and values.at( 1 ) without looking at the size of the list.
        if ( !OrvExpressionUtils::enoughArguments( this, values.size(), parent ) )
          return QVariant();
        return mFcn( values, context, parent );
      }
    private:
      Fcn mFcn;
  };

  // The geometry of a value, or null with an error set.
  const OrvGeometry *geom( const QVariant &v, OrvExpression *parent )
  {
    // The cast is valid only because the type id matched exactly: constData() then points at the
    // OrvGeometry inside the variant. The pointer is borrowed, so it must not be deleted, nor used
    // after the variant is changed or destroyed.
    if ( v.userType() == qMetaTypeId<OrvGeometry>() )
      return reinterpret_cast<const OrvGeometry *>( v.constData() );
    // A null variant has another type id, so it ends here too and is reported as an error.
    fail( parent, QStringLiteral( "Cannot convert '%1' to geometry" ).arg( getString( v ) ) );
    return nullptr;
  }

  // Takes over a geometry returned as a raw pointer and hands back a variant with its own copy. A
  // null pointer, meaning the operation gave no result, becomes a null variant without an error.
  QVariant owned( OrvGeometry *g )
  {
    // Holding the pointer first means it is deleted on every way out, after the return value has
    // been copied from it.
    std::unique_ptr<OrvGeometry> holder( g );
    return g ? QVariant::fromValue( *g ) : QVariant();
  }

  // The returned pointer may depend on what contextFeature stores in holder, which is why the
  // caller supplies it: the caller must keep holder alive for as long as it uses the geometry.
  const OrvGeometry *featureGeometry( const OrvExpressionContext *context, QVariant &holder )
  {
    const OrvFeature *f = OrvExpressionFeature::contextFeature( context, holder );
    return f ? f->constGeometry() : nullptr;
  }

  QVariant fcnGeometry( const QVariantList &, const OrvExpressionContext *context, OrvExpression * )
  {
    QVariant holder;
    const OrvGeometry *g = featureGeometry( context, holder );
    return g ? QVariant::fromValue( *g ) : QVariant();
  }
  // Without a parent expression, or with one that has no calculator, this falls back to the
  // geometry's own area.
  QVariant fcnDollarArea( const QVariantList &, const OrvExpressionContext *context, OrvExpression *parent )
  {
    QVariant holder;
    const OrvGeometry *g = featureGeometry( context, holder );
    if ( !g )
      return QVariant();
    // An expression given a calculator measures through it, in its area units.
    if ( const OrvDistanceArea *calc = parent ? parent->geomCalculator() : nullptr )
      return QVariant( calc->convertAreaMeasurement( calc->measureArea( g ), parent->areaUnits() ) );
    // The plain value gets no unit conversion. With a calculator set, $area can therefore differ
    // from area( $geometry ), which always takes this plain route.
    return QVariant( g->area() );
  }
  QVariant fcnDollarLength( const QVariantList &, const OrvExpressionContext *context, OrvExpression *parent )
  {
    QVariant holder;
    const OrvGeometry *g = featureGeometry( context, holder );
    if ( !g )
      return QVariant();
    // The length of a line, the perimeter of a polygon: through the
    // expression's calculator when it has one, in its distance units.
    if ( const OrvDistanceArea *calc = parent ? parent->geomCalculator() : nullptr )
    {
      // Only polygons are measured by perimeter; every other type goes to measureLength.
      const double measured = g->type() == Orvo::Polygon ? calc->measurePerimeter( g ) : calc->measureLength( g );
      return QVariant( calc->convertLengthMeasurement( measured, parent->distanceUnits() ) );
    }
    // Without a calculator there is no choice by type: length() is called for polygons as well.
    return QVariant( g->length() );
  }
  // x or y of a geometry's centroid; null for no geometry or an empty one.
  QVariant centroidCoordinate( const OrvGeometry *g, bool y )
  {
    // A null pointer means there was no feature geometry or that geom() has already set the error,
    // so nothing more is reported here.
    if ( !g )
      return QVariant();
    // centroid() returns a new object that this function has to free.
    std::unique_ptr<OrvGeometry> c( g->centroid() );
    if ( !c )
      return QVariant();
    const OrvPoint p = c->asPoint();
    // A NaN x stands for a centroid without a position. Returning null keeps the NaN from
    // spreading through later arithmetic in the expression.
    if ( std::isnan( p.x() ) )
      return QVariant();
    return y ? p.y() : p.x();
  }
  QVariant fcnDollarX( const QVariantList &, const OrvExpressionContext *context, OrvExpression * )
  {
    QVariant holder;
    const OrvGeometry *g = featureGeometry( context, holder );
    return centroidCoordinate( g, false );
  }
  QVariant fcnDollarY( const QVariantList &, const OrvExpressionContext *context, OrvExpression * )
  {
    QVariant holder;
    const OrvGeometry *g = featureGeometry( context, holder );
    return centroidCoordinate( g, true );
  }
  QVariant fcnFromWkt( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent )
  {
    const OrvGeometry g = OrvGeometry::fromWkt( getString( values.at( 0 ) ) );
    // Text that yields an empty geometry is rejected in the same way as text that cannot be read,
    // so this function never returns an empty geometry.
    if ( g.isEmpty() )
      return fail( parent, QStringLiteral( "Cannot read '%1' as WKT" ).arg( getString( values.at( 0 ) ) ) );
    return QVariant::fromValue( g );
  }
  QVariant fcnToWkt( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent )
  {
    const OrvGeometry *g = geom( values.at( 0 ), parent );
    return g ? QVariant( g->exportToWkt() ) : QVariant();
  }
  QVariant fcnMakePoint( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent )
  {
    bool error = false;
    // Both conversions share one flag, so a failure in either coordinate gives null. This relies
    // on getDouble only raising the flag and not clearing it.
    const double x = getDouble( values.at( 0 ), parent, error ), y = getDouble( values.at( 1 ), parent, error );
    if ( error )
      return QVariant();
    return QVariant::fromValue( OrvGeometry::fromPoint( OrvPoint( x, y ) ) );
  }
  QVariant fcnArea( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent )
  {
    const OrvGeometry *g = geom( values.at( 0 ), parent );
    return g ? QVariant( g->area() ) : QVariant();
  }
  // x or y of the centroid of the geometry argument.
  QVariant centroidCoordinate( const QVariantList &values, OrvExpression *parent, bool y )
  {
    // If the argument is not a geometry, geom() sets the error and the null pointer passes on to
    // the other overload, which returns null.
    return centroidCoordinate( geom( values.at( 0 ), parent ), y );
  }
  QVariant fcnX( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent )
  {
    return centroidCoordinate( values, parent, false );
  }
  QVariant fcnY( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent )
  {
    return centroidCoordinate( values, parent, true );
  }
  // All arguments are converted before any result is checked, so a bad distance is still looked at
  // when the geometry is bad too. The distance has no range check here, and a negative one is
  // passed on to buffer().
  QVariant fcnBuffer( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent )
  {
    const OrvGeometry *g = geom( values.at( 0 ), parent );
    bool error = false;
    const double d = getDouble( values.at( 1 ), parent, error );
    // A missing or null third argument means 8, the same default that registerFunctions declares
    // for the parameter; change the two together.
    const qlonglong segments = values.size() > 2 && !isNull( values.at( 2 ) ) ? getInt( values.at( 2 ), parent, error ) : 8;
    if ( !g || error )
      return QVariant();
    // The range is tested on the 64-bit value, before the cast to int. Otherwise 4294967297 would
    // typically wrap to 1 and pass; here it is refused, as are 0 and 1001, while 1 and 1000 are
    // accepted.
    if ( segments < 1 || segments > 1000 )
      return fail( parent, QStringLiteral( "The number of segments must be between 1 and 1000" ) );
    return owned( g->buffer( d, int( segments ) ) );
  }
  // Shared body for operations that take no argument and return a new geometry. The member pointer
  // must have exactly this signature, and the result must be the caller's to delete, since owned()
  // frees it.
  QVariant unaryGeometry( const QVariantList &values, OrvExpression *parent, OrvGeometry *( OrvGeometry::*op )() const )
  {
    const OrvGeometry *g = geom( values.at( 0 ), parent );
    return g ? owned( ( g->*op )() ) : QVariant();
  }
  QVariant fcnCentroid( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return unaryGeometry( v, p, &OrvGeometry::centroid ); }
  QVariant fcnConvexHull( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return unaryGeometry( v, p, &OrvGeometry::convexHull ); }
  QVariant fcnPointOnSurface( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return unaryGeometry( v, p, &OrvGeometry::pointOnSurface ); }
  QVariant binaryGeometry( const QVariantList &values, OrvExpression *parent, OrvGeometry *( OrvGeometry::*op )( const OrvGeometry * ) const )
  {
    // The second argument is examined only when the first is a geometry, so with two bad arguments
    // the error names the first.
    const OrvGeometry *a = geom( values.at( 0 ), parent ), *b = a ? geom( values.at( 1 ), parent ) : nullptr;
    // The first argument is the object and the second its operand. The order matters for
    // difference, which keeps the part of the first outside the second.
    return a && b ? owned( ( a->*op )( b ) ) : QVariant();
  }
  QVariant fcnIntersection( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return binaryGeometry( v, p, &OrvGeometry::intersection ); }
  QVariant fcnDifference( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return binaryGeometry( v, p, &OrvGeometry::difference ); }
  QVariant fcnCombine( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return binaryGeometry( v, p, &OrvGeometry::combine ); }
  QVariant fcnSymDifference( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return binaryGeometry( v, p, &OrvGeometry::symDifference ); }
  // Arguments that are not geometries give null, not false, so a failed test can be told from a
  // negative answer. As in binaryGeometry, the first argument is the receiver, which decides the
  // direction of contains and within.
  QVariant predicate( const QVariantList &values, OrvExpression *parent, bool ( OrvGeometry::*op )( const OrvGeometry * ) const )
  {
    const OrvGeometry *a = geom( values.at( 0 ), parent ), *b = a ? geom( values.at( 1 ), parent ) : nullptr;
    return a && b ? QVariant( ( a->*op )( b ) ) : QVariant();
  }
  QVariant fcnIntersects( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return predicate( v, p, &OrvGeometry::intersects ); }
  QVariant fcnContains( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return predicate( v, p, &OrvGeometry::contains ); }
  QVariant fcnWithin( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return predicate( v, p, &OrvGeometry::within ); }
  QVariant fcnTouches( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return predicate( v, p, &OrvGeometry::touches ); }
  QVariant fcnCrosses( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return predicate( v, p, &OrvGeometry::crosses ); }
  QVariant fcnOverlaps( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return predicate( v, p, &OrvGeometry::overlaps ); }
  QVariant fcnDisjoint( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return predicate( v, p, &OrvGeometry::disjoint ); }
  QVariant fcnEquals( const QVariantList &v, const OrvExpressionContext *, OrvExpression *p ) { return predicate( v, p, &OrvGeometry::equals ); }
  // Written out because distance() takes its operand by reference and returns a number, which fits
  // neither binaryGeometry nor predicate.
  QVariant fcnDistance( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent )
  {
    const OrvGeometry *a = geom( values.at( 0 ), parent ), *b = a ? geom( values.at( 1 ), parent ) : nullptr;
    return a && b ? QVariant( a->distance( *b ) ) : QVariant();
  }
}

// Takes a single value instead of an argument list. It uses the geometry's own length() and
// ignores the expression's calculator and units, unlike $length.
QVariant OrvExpressionGeometry::length( const QVariant &geometry, const OrvExpressionContext *context, OrvExpression *parent )
{
  Q_UNUSED( context )
  const OrvGeometry *g = geom( geometry, parent );
  return g ? QVariant( g->length() ) : QVariant();
}

QVariant OrvExpressionGeometry::featureId( const OrvExpressionContext *context, OrvExpression *parent )
{
  Q_UNUSED( parent )
  QVariant holder;
  // The feature may live in holder, so its id is copied into the result before holder goes out of
  // scope. With no feature the result is null and no error is set.
  const OrvFeature *f = OrvExpressionFeature::contextFeature( context, holder );
  return f ? QVariant( f->id() ) : QVariant();
}

// Looks a field up by name in a feature passed as a value, not in the context's feature. A wrong
// type or an unknown field sets an error, so a null result without one means that the attribute
// itself is null.
QVariant OrvExpressionGeometry::featureAttribute( const QVariant &feature, const QString &name, const OrvExpressionContext *context, OrvExpression *parent )
{
  Q_UNUSED( context )
  if ( feature.userType() != qMetaTypeId<OrvFeature>() )
    return fail( parent, QStringLiteral( "Cannot use '%1' as a feature" ).arg( getString( feature ) ) );
  // As in geom(), the cast depends on the type check above, and the pointer is valid only while
  // the argument lives.
  const OrvFeature *f = reinterpret_cast<const OrvFeature *>( feature.constData() );
  const int i = f->fieldNameIndex( name );
  // Index 0 is the first field, so only a negative index means that the name was not found.
  if ( i < 0 )
    return fail( parent, QStringLiteral( "Field '%1' not found" ).arg( name ) );
  return f->attribute( i );
}

// Appends to the list without clearing it. The function objects are created with new and not
// deleted here, so whoever holds the list is responsible for them.
void OrvExpressionGeometry::registerFunctions( QList<OrvExpression::Function *> &list, QHash<QString, QString> &help )
{
  typedef OrvExpression::Parameter P;
  typedef OrvExpression::ParameterList PL;
  // Keeps the list and the help texts in step. The help is keyed by function name, so a second
  // function with the same name would replace the first one's text while both stayed in the list.
  auto add = [&]( OrvExpression::Function *f )
  {
    help.insert( f->name(), f->helptext() );
    list << f;
  };
  // These five take no arguments and set both flags, usesGeometry and contextual, because their
  // result depends on the feature being evaluated and its geometry.
  add( new GeometryFunction( "$geometry", 0, fcnGeometry, "The geometry of the current feature.", true, true ) );
  add( new GeometryFunction( "$area", 0, fcnDollarArea, "The area of the current feature's geometry.", true, true ) );
  add( new GeometryFunction( "$length", 0, fcnDollarLength, "The length of the current feature's geometry.", true, true ) );
  add( new GeometryFunction( "$x", 0, fcnDollarX, "The x coordinate of the current feature's centroid.", true, true ) );
  add( new GeometryFunction( "$y", 0, fcnDollarY, "The y coordinate of the current feature's centroid.", true, true ) );
  // From here on the geometry comes in or goes out as a value, so usesGeometry is false and
  // contextual keeps its default.
  add( new GeometryFunction( "geom_from_wkt", PL() << P( "text" ), fcnFromWkt, "A geometry from its Well-Known Text.", false ) );
  add( new GeometryFunction( "geom_to_wkt", PL() << P( "geometry" ), fcnToWkt, "The Well-Known Text of a geometry.", false ) );
  add( new GeometryFunction( "make_point", PL() << P( "x" ) << P( "y" ), fcnMakePoint, "A point geometry.", false ) );
  add( new GeometryFunction( "area", PL() << P( "geometry" ), fcnArea, "The area of a polygon geometry.", false ) );
  add( new GeometryFunction( "x", PL() << P( "geometry" ), fcnX, "The x coordinate of a geometry's centroid.", false ) );
  add( new GeometryFunction( "y", PL() << P( "geometry" ), fcnY, "The y coordinate of a geometry's centroid.", false ) );
  // The third parameter is optional with a default of 8, so buffer( g, 5 ) and buffer( g, 5, 8 )
  // give the same result.
  add( new GeometryFunction( "buffer", PL() << P( "geometry" ) << P( "distance" ) << P( "segments", true, 8 ), fcnBuffer,
                             "The area within a distance of a geometry.", false ) );
  add( new GeometryFunction( "centroid", PL() << P( "geometry" ), fcnCentroid, "The centroid of a geometry.", false ) );
  add( new GeometryFunction( "convex_hull", PL() << P( "geometry" ), fcnConvexHull, "The convex hull of a geometry.", false ) );
  add( new GeometryFunction( "point_on_surface", PL() << P( "geometry" ), fcnPointOnSurface, "A point on the surface of a geometry.", false ) );
  add( new GeometryFunction( "intersection", PL() << P( "geometry1" ) << P( "geometry2" ), fcnIntersection, "The shared part of two geometries.", false ) );
  add( new GeometryFunction( "difference", PL() << P( "geometry1" ) << P( "geometry2" ), fcnDifference, "The part of the first geometry outside the second.", false ) );
  add( new GeometryFunction( "combine", PL() << P( "geometry1" ) << P( "geometry2" ), fcnCombine, "The union of two geometries.", false ) );
  add( new GeometryFunction( "sym_difference", PL() << P( "geometry1" ) << P( "geometry2" ), fcnSymDifference, "The parts of two geometries that do not meet.", false ) );
  add( new GeometryFunction( "intersects", PL() << P( "geometry1" ) << P( "geometry2" ), fcnIntersects, "Whether two geometries meet.", false ) );
  add( new GeometryFunction( "contains", PL() << P( "geometry1" ) << P( "geometry2" ), fcnContains, "Whether the first geometry contains the second.", false ) );
  add( new GeometryFunction( "within", PL() << P( "geometry1" ) << P( "geometry2" ), fcnWithin, "Whether the first geometry lies within the second.", false ) );
  add( new GeometryFunction( "touches", PL() << P( "geometry1" ) << P( "geometry2" ), fcnTouches, "Whether two geometries touch.", false ) );
  add( new GeometryFunction( "crosses", PL() << P( "geometry1" ) << P( "geometry2" ), fcnCrosses, "Whether two geometries cross.", false ) );
  add( new GeometryFunction( "overlaps", PL() << P( "geometry1" ) << P( "geometry2" ), fcnOverlaps, "Whether two geometries overlap.", false ) );
  add( new GeometryFunction( "disjoint", PL() << P( "geometry1" ) << P( "geometry2" ), fcnDisjoint, "Whether two geometries do not meet.", false ) );
  add( new GeometryFunction( "equals", PL() << P( "geometry1" ) << P( "geometry2" ), fcnEquals, "Whether two geometries are equal.", false ) );
  add( new GeometryFunction( "distance", PL() << P( "geometry1" ) << P( "geometry2" ), fcnDistance, "The shortest distance between two geometries.", false ) );

  // The geometry engine's operations: their time grows with the geometries.
  static const char *const engineOperations[] =
  {
    "buffer", "centroid", "convex_hull", "point_on_surface", "intersection", "difference", "combine", "sym_difference",
    "intersects", "contains", "within", "touches", "crosses", "overlaps", "disjoint", "equals", "distance"
  };
  // Must run after the add() calls, since it finds functions by name in the finished list. A name
  // that matches nothing is skipped silently, so a renamed function must be renamed in the array
  // too. The whole list is searched, so a function of the same name that was already there is
  // marked as well.
  for ( const char *name : engineOperations )
    for ( OrvExpression::Function *f : list )
      if ( f->name() == QLatin1String( name ) )
        f->setMayTakeLong( true );
}
