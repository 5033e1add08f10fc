// Fuzz target for the WKB and WKT readers of the geometry model.
//
// Built and run by fuzz.sh with libFuzzer and AddressSanitizer: every input
// is read as WKB by each geometry class and by the generic reader, and as
// WKT; whatever is read is copied and written back out (WKB, WKT, GeoJSON,
// GML), so that a reader leaving a geometry in a broken state shows up too.
// A geometry read deeper than geometries may nest aborts.

#include <QByteArray>
#include <QDomDocument>
#include <QString>
#include <cstdlib>
#include <memory>

#include "geometry/orvcircularstringv2.h"
#include "geometry/orvcompoundcurvev2.h"
#include "geometry/orvcurvepolygonv2.h"
#include "geometry/orvgeometrycollectionv2.h"
#include "geometry/orvgeometryutils.h"
#include "geometry/orvlinestringv2.h"
#include "geometry/orvmultigeometries.h"
#include "geometry/orvpolygonv2.h"

namespace
{
  void exercise( OrvAbstractGeometryV2 *g )
  {
    if ( OrvGeometryUtils::nestingLevels( g ) > OrvGeometryUtils::MAX_NESTING_LEVELS )
      abort();
    const QByteArray wkb = g->asWkb();
    std::unique_ptr<OrvAbstractGeometryV2> again( OrvGeometryUtils::geomFromWkb( OrvConstWkbPtr( wkb ) ) );
    std::unique_ptr<OrvAbstractGeometryV2> copy( g->clone() );
    copy->asWkt( 6 );
    g->asJSON( 6 );
    QDomDocument doc;
    doc.appendChild( g->asGML2( doc, 6 ) );
    doc.appendChild( g->asGML3( doc, 6 ) );
    g->length();
    g->area();
    g->boundingBox();
    OrvVertexId id;
    OrvPointV2 p;
    for ( int i = 0; i < 1000 && g->nextVertex( id, p ); ++i )
      ;
  }
}

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
  const OrvConstWkbPtr wkb( data, static_cast<int>( size ) );
  std::unique_ptr<OrvAbstractGeometryV2> any( OrvGeometryUtils::geomFromWkb( wkb ) );
  if ( any )
    exercise( any.get() );
  std::unique_ptr<OrvAbstractGeometryV2> all[] = {
    std::make_unique<OrvPointV2>(), std::make_unique<OrvLineStringV2>(), std::make_unique<OrvPolygonV2>(),
    std::make_unique<OrvCircularStringV2>(), std::make_unique<OrvCompoundCurveV2>(), std::make_unique<OrvCurvePolygonV2>(),
    std::make_unique<OrvGeometryCollectionV2>(), std::make_unique<OrvMultiPointV2>(), std::make_unique<OrvMultiLineStringV2>(),
    std::make_unique<OrvMultiPolygonV2>(), std::make_unique<OrvMultiCurveV2>(), std::make_unique<OrvMultiSurfaceV2>()
  };
  for ( auto &g : all )
  {
    if ( g->fromWkb( wkb ) )
      exercise( g.get() );
  }
  const QString text = QString::fromLatin1( reinterpret_cast<const char *>( data ), static_cast<int>( size ) );
  std::unique_ptr<OrvAbstractGeometryV2> fromText( OrvGeometryUtils::geomFromWkt( text ) );
  if ( fromText )
    exercise( fromText.get() );
  return 0;
}
