#ifndef ORVWKBTYPES_H
#define ORVWKBTYPES_H

#include <QString>

#include "types/orvo.h"
#include "runtime/orvo_core_export.h"

/**
 * Geometry type codes of well-known binary geometries (ISO codes with Z, M
 * and ZM variants, plus the older 2.5D codes) and rules that classify and
 * convert them. Every function is total: values outside the enumeration are
 * handled too.
 */
class ORVO_CORE_EXPORT OrvWKBTypes
{
  public:
    enum Type : int
    {
      Unknown = 0,
      Point = 1,
      LineString = 2,
      Polygon = 3,
      MultiPoint = 4,
      MultiLineString = 5,
      MultiPolygon = 6,
      GeometryCollection = 7,
      CircularString = 8,
      CompoundCurve = 9,
      CurvePolygon = 10,
      MultiCurve = 11,
      MultiSurface = 12,
      NoGeometry = 100,
      PointZ = 1001,
      LineStringZ = 1002,
      PolygonZ = 1003,
      MultiPointZ = 1004,
      MultiLineStringZ = 1005,
      MultiPolygonZ = 1006,
      GeometryCollectionZ = 1007,
      CircularStringZ = 1008,
      CompoundCurveZ = 1009,
      CurvePolygonZ = 1010,
      MultiCurveZ = 1011,
      MultiSurfaceZ = 1012,
      PointM = 2001,
      LineStringM = 2002,
      PolygonM = 2003,
      MultiPointM = 2004,
      MultiLineStringM = 2005,
      MultiPolygonM = 2006,
      GeometryCollectionM = 2007,
      CircularStringM = 2008,
      CompoundCurveM = 2009,
      CurvePolygonM = 2010,
      MultiCurveM = 2011,
      MultiSurfaceM = 2012,
      PointZM = 3001,
      LineStringZM = 3002,
      PolygonZM = 3003,
      MultiPointZM = 3004,
      MultiLineStringZM = 3005,
      MultiPolygonZM = 3006,
      GeometryCollectionZM = 3007,
      CircularStringZM = 3008,
      CompoundCurveZM = 3009,
      CurvePolygonZM = 3010,
      MultiCurveZM = 3011,
      MultiSurfaceZM = 3012,
      Point25D = -2147483647,         // 0x80000001
      LineString25D = -2147483646,
      Polygon25D = -2147483645,
      MultiPoint25D = -2147483644,
      MultiLineString25D = -2147483643,
      MultiPolygon25D = -2147483642,
    };

    enum GeometryType
    {
      PointGeometry = 0,
      LineGeometry = 1,
      PolygonGeometry = 2,
      UnknownGeometry = 3,
      NullGeometry = 4,
    };

    static Type flatType( Type type );
    static bool hasZ( Type type );
    static bool hasM( Type type );
    static int coordDimensions( Type type );
    static GeometryType geometryType( Type type );
    static int wkbDimensions( Type type );
    static bool isMultiType( Type type );
    static bool isSingleType( Type type );
    static Type to25D( Type type );

    static Type addZ( Type type );
    static Type addM( Type type );
    static Type dropZ( Type type );
    static Type dropM( Type type );
    static bool isCurvedType( Type type );
    static Type multiType( Type type );
    static Type singleType( Type type );
    static Type zmType( Type type, bool hasZ, bool hasM );

    //! A readable name of the type, such as "LineStringZ".
    static QString displayString( Type type );
    //! The type named by a WKT type word with its optional Z, M or ZM suffix
    //! ("MultiPolygon Z", "POINTZM", "LineString M"); Unknown when not a type.
    static Type parseType( const QString &text );

    /**
     * The older (Orvo::WkbType) code of \a type: points, lines and polygons
     * and their multi forms, flat or 2.5-D (a Z type becomes 2.5-D); curves,
     * collections and M types are WKBUnknown.
     */
    static Orvo::WkbType toOldWkbType( Type type );
    //! The type of an older (Orvo::WkbType) code.
    static Type fromOldWkbType( Orvo::WkbType type );
};

#endif
