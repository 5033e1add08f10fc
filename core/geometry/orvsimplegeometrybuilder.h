#ifndef ORVSIMPLEGEOMETRYBUILDER_H
#define ORVSIMPLEGEOMETRYBUILDER_H

#include <QVector>

#include <memory>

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

  template <class Source>
  bool readPoints( Source &source, int ring, bool hasZ, bool hasM, OrvLineStringV2 &line )
  {
    const int n = source.pointCount( ring );
    if ( n <= 0 )
      return false;
    QVector<double> x = unsetDoubles( n ), y = unsetDoubles( n ), z = unsetDoubles( hasZ ? n : 0 ), m = unsetDoubles( hasM ? n : 0 );
    if ( !source.points( ring, x.data(), y.data(), hasZ ? z.data() : nullptr, hasM ? m.data() : nullptr ) )
      return false;
    return line.setCoordinates( x, y, z, m );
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
      {
        std::unique_ptr<OrvLineStringV2> line( new OrvLineStringV2() );
        return readPoints( source, -1, hasZ, hasM, *line ) ? line.release() : nullptr;
      }
      case OrvWKBTypes::Polygon:
      {
        const int rings = source.count();
        if ( rings <= 0 )
          return nullptr;
        std::unique_ptr<OrvPolygonV2> polygon( new OrvPolygonV2() );
        for ( int i = 0; i < rings; ++i )
        {
          std::unique_ptr<OrvLineStringV2> ring( new OrvLineStringV2() );
          if ( !readPoints( source, i, hasZ, hasM, *ring ) )
            return nullptr;
          if ( i == 0 )
            polygon->setExteriorRing( ring.release() );
          else
            polygon->addInteriorRing( ring.release() );
        }
        return polygon.release();
      }
      case OrvWKBTypes::MultiPoint:
      case OrvWKBTypes::MultiLineString:
      case OrvWKBTypes::MultiPolygon:
      {
        const int parts = source.count();
        if ( parts <= 0 || depth > 0 )
          return nullptr;
        std::unique_ptr<OrvGeometryCollectionV2> multi;
        if ( kind == OrvWKBTypes::MultiPoint )
          multi.reset( new OrvMultiPointV2() );
        else if ( kind == OrvWKBTypes::MultiLineString )
          multi.reset( new OrvMultiLineStringV2() );
        else
          multi.reset( new OrvMultiPolygonV2() );
        for ( int i = 0; i < parts; ++i )
        {
          Source partSource;
          if ( !source.part( i, partSource ) )
            return nullptr;
          std::unique_ptr<OrvAbstractGeometryV2> part( build( partSource, depth + 1 ) );
          if ( !part || !multi->addGeometry( part.get() ) )
            return nullptr;
          part.release();
        }
        return multi.release();
      }
      default:
        return nullptr;
    }
  }
}

#endif
