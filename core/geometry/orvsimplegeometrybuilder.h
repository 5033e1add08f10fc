#ifndef ORVSIMPLEGEOMETRYBUILDER_H
#define ORVSIMPLEGEOMETRYBUILDER_H

#include <QVector>

#include <memory>
#include <utility>

#include "geometry/orvgeometryutils.h"
#include "geometry/orvlinestringv2.h"
#include "geometry/orvmultigeometries.h"
#include "geometry/orvpointv2.h"
#include "geometry/orvpolygonv2.h"

/**
 * Builds points, line strings, polygons and their multi forms from a source
 * of their coordinates, so that every source (a library's geometry object,
 * a blob read straight from a file) gives the same objects. Null for any
 * other kind and for empty parts, which the caller reads another way.
 *
 * A source stands at one geometry and gives:
 * - OrvWKBTypes::Type kind(): its flat type (Unknown for what is not built here),
 * - bool hasZ(), bool hasM(),
 * - bool point( double &x, double &y, double &z, double &m ): a point's
 *   coordinates, false when it has none,
 * - int count(): the rings of a polygon, the parts of a multi geometry,
 * - int pointCount( int ring ) then bool points( int ring, double *x,
 *   double *y, double *z, double *m ): the points of a line (ring -1) or of
 *   a polygon's ring, each ring asked for in order; z and m are null where
 *   the geometry has none,
 * - bool part( int i, Source &out ): part i of a multi geometry, in order.
 */
namespace OrvSimpleGeometryBuilder
{
  //! n doubles whose values are not set, for a caller that sets every one (no pass to clear them first).
  inline QVector<double> unsetDoubles( int n )
  {
    if ( n <= 0 )
      return QVector<double>();
    QTypedArrayData<double> *data = QTypedArrayData<double>::allocate( static_cast<size_t>( n ) );
    Q_CHECK_PTR( data );
    data->size = n;
    return QVector<double>( QArrayDataPointerRef<double> { data } );
  }

  //! Parts made so far, deleted unless taken.
  template <class Container>
  struct OwnedParts
  {
    Container parts;
    ~OwnedParts() { qDeleteAll( parts ); }
    Container take() { return std::exchange( parts, Container() ); }
  };

  template <class Source>
  OrvLineStringV2 *readLine( Source &source, int ring, bool hasZ, bool hasM )
  {
    const int n = source.pointCount( ring );
    if ( n <= 0 )
      return nullptr;
    // The line before its arrays: each lies beside what it holds.
    std::unique_ptr<OrvLineStringV2> line( new OrvLineStringV2() );
    QVector<double> x = unsetDoubles( n ), y = unsetDoubles( n ), z = unsetDoubles( hasZ ? n : 0 ), m = unsetDoubles( hasM ? n : 0 );
    if ( !source.points( ring, x.data(), y.data(), hasZ ? z.data() : nullptr, hasM ? m.data() : nullptr ) )
      return nullptr;
    if ( !line->setCoordinates( std::move( x ), std::move( y ), std::move( z ), std::move( m ) ) )
      return nullptr;
    return line.release();
  }

  //! A polygon's ring as every reader closes it (OrvGeometryUtils::closeRing).
  template <class Source>
  OrvLineStringV2 *readPolygonRing( Source &source, int ring, bool hasZ, bool hasM )
  {
    OrvLineStringV2 *line = readLine( source, ring, hasZ, hasM );
    return line ? static_cast<OrvLineStringV2 *>( OrvGeometryUtils::closeRing( line ) ) : nullptr;
  }

  template <class Source>
  OrvAbstractGeometryV2 *build( Source &source, int depth = 0 )
  {
    const OrvWKBTypes::Type kind = source.kind();
    const bool hasZ = source.hasZ(), hasM = source.hasM();
    switch ( kind )
    {
      case OrvWKBTypes::Point:
      {
        double x = 0, y = 0, z = 0, m = 0;
        if ( !source.point( x, y, z, m ) )
          return nullptr;
        return new OrvPointV2( OrvWKBTypes::zmType( OrvWKBTypes::Point, hasZ, hasM ), x, y, hasZ ? z : 0.0, hasM ? m : 0.0 );
      }
      case OrvWKBTypes::LineString:
        return readLine( source, -1, hasZ, hasM );
      case OrvWKBTypes::Polygon:
      {
        // Every ring is a line of the polygon's dimensions, as the ring
        // setters would make it: they are taken as they are.
        const int rings = source.count();
        if ( rings <= 0 )
          return nullptr;
        std::unique_ptr<OrvLineStringV2> exterior( readPolygonRing( source, 0, hasZ, hasM ) );
        if ( !exterior )
          return nullptr;
        OwnedParts<QList<OrvCurveV2 *>> interiors;
        if ( rings > 1 )
          interiors.parts.reserve( rings - 1 );
        for ( int i = 1; i < rings; ++i )
        {
          OrvLineStringV2 *ring = readPolygonRing( source, i, hasZ, hasM );
          if ( !ring )
            return nullptr;
          interiors.parts.append( ring );
        }
        std::unique_ptr<OrvPolygonV2> polygon( new OrvPolygonV2() );
        polygon->takeRings( exterior.release(), interiors.take() );
        return polygon.release();
      }
      case OrvWKBTypes::MultiPoint:
      case OrvWKBTypes::MultiLineString:
      case OrvWKBTypes::MultiPolygon:
      {
        // Parts of the one kind the multi geometry holds, each a new
        // geometry of one level: they are taken as they are.
        const int parts = source.count();
        if ( parts <= 0 || depth > 0 )
          return nullptr;
        const OrvWKBTypes::Type partKind = kind == OrvWKBTypes::MultiPoint ? OrvWKBTypes::Point
                                           : kind == OrvWKBTypes::MultiLineString ? OrvWKBTypes::LineString : OrvWKBTypes::Polygon;
        OwnedParts<QVector<OrvAbstractGeometryV2 *>> built;
        built.parts.reserve( parts );
        for ( int i = 0; i < parts; ++i )
        {
          Source partSource;
          if ( !source.part( i, partSource ) || partSource.kind() != partKind )
            return nullptr;
          OrvAbstractGeometryV2 *part = build( partSource, depth + 1 );
          if ( !part )
            return nullptr;
          built.parts.append( part );
        }
        std::unique_ptr<OrvGeometryCollectionV2> multi;
        if ( kind == OrvWKBTypes::MultiPoint )
          multi.reset( new OrvMultiPointV2() );
        else if ( kind == OrvWKBTypes::MultiLineString )
          multi.reset( new OrvMultiLineStringV2() );
        else
          multi.reset( new OrvMultiPolygonV2() );
        multi->takeParts( built.take() );
        return multi.release();
      }
      default:
        return nullptr;
    }
  }
}

#endif
