#ifndef ORVPOLYGONSURFACES_H
#define ORVPOLYGONSURFACES_H

#include <QString>

#include "runtime/orvo_core_export.h"
#include "geometry/orvwkbtypes.h"

class OrvAbstractGeometryV2;

/**
 * Surfaces made of polygons that geometries here have no class of: a
 * polyhedral surface, a TIN and a triangle. Every reader (WKT, WKB, OGR's
 * geometries) takes each as the polygons it is made of, as OGR forces them:
 * a polyhedral surface or a TIN the multipolygon of its faces, a triangle
 * the polygon of its ring, in the same dimension. Their kinds are named by
 * their flat ISO codes.
 */
namespace OrvPolygonSurfaces
{
  const int PolyhedralSurface = 15;
  const int Tin = 16;
  const int Triangle = 17;

  //! The type that a surface of ISO code \a code (flat, or with Z/M: 1016,
  //! 2017, ...) is read as; Unknown for any other code.
  ORVO_CORE_EXPORT OrvWKBTypes::Type typeOfCode( int code );
  //! The flat code of the surface a (lower-case) WKT type word names; 0 for any other word.
  ORVO_CORE_EXPORT int codeOfWktWord( const QString &word );
  //! The type that a surface named by a type word with its optional Z, M or
  //! ZM suffix ("TIN", "TINZ", "Triangle ZM") is read as; Unknown for any other text.
  ORVO_CORE_EXPORT OrvWKBTypes::Type typeOfName( const QString &name );
  //! Whether a part of surface kind \a part (0: none) may lie in a geometry of
  //! flat type \a holderType read from a surface of kind \a holder (0: none):
  //! a TIN holds triangles only, a polyhedral surface polygons only, and
  //! other surfaces lie only in a geometry collection.
  ORVO_CORE_EXPORT bool partAllowed( int holder, OrvWKBTypes::Type holderType, int part );
  //! Whether the polygon read from a triangle is one: empty, or one closed
  //! ring of four points.
  ORVO_CORE_EXPORT bool isTriangle( const OrvAbstractGeometryV2 *polygon );
  //! Whether every part of the multipolygon read from a TIN is a triangle.
  ORVO_CORE_EXPORT bool isTin( const OrvAbstractGeometryV2 *multiPolygon );
}

#endif
