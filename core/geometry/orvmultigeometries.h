/*
 * Declares collections that specialise OrvGeometryCollectionV2 by overriding type names, part
 * checks, writers and boundaries. The multi line string and multi polygon derive from the multi
 * curve and multi surface, inherit their writers and boundary(), and narrow acceptsPart(). The
 * protected overrides describe each kind to the base class through constants. In each class
 * baseType(), geometryType() and the type set by the constructor must name the same kind.
 */
#ifndef ORVMULTIGEOMETRIES_H
#define ORVMULTIGEOMETRIES_H

#include "geometry/orvgeometrycollectionv2.h"

/**
 * The collections of the simple-feature multi kinds. Each accepts only
 * parts of its kind.
 */
class ORVO_CORE_EXPORT OrvMultiPointV2 : public OrvGeometryCollectionV2
{
  public:
    OrvMultiPointV2();
    QString geometryType() const override { return QStringLiteral( "MultiPoint" ); }
    OrvMultiPointV2 *clone() const override;
    QDomElement asGML2( QDomDocument &doc, int precision = 17, const QString &ns = "gml" ) const override;
    QDomElement asGML3( QDomDocument &doc, int precision = 17, const QString &ns = "gml" ) const override;
    QString asJSON( int precision = 17 ) const override;
    // A point is one coordinate, so the number of parts is the answer without asking them; empty
    // points count too.
    int nCoordinates() const override { return mGeometries.size(); }
    // Points have no boundary, which null expresses here as it does for a multi curve with no odd
    // end point.
    OrvAbstractGeometryV2 *boundary() const override { return nullptr; }

  protected:
    // True in the kinds whose parts share one type: points, line strings and polygons. The multi
    // curve and multi surface do not override it, since their parts can be of different types.
    bool wktOmitChildType() const override { return true; }
    OrvWKBTypes::Type baseType() const override { return OrvWKBTypes::MultiPoint; }
    QString defaultChildType() const override { return QStringLiteral( "point" ); }
    bool acceptsPart( const OrvAbstractGeometryV2 *g ) const override;
};

// Accepts any OrvCurveV2, so one collection can mix curve types. GML 2 and GeoJSON still name it a
// multi line string.
class ORVO_CORE_EXPORT OrvMultiCurveV2 : public OrvGeometryCollectionV2
{
  public:
    OrvMultiCurveV2();
    QString geometryType() const override { return QStringLiteral( "MultiCurve" ); }
    OrvMultiCurveV2 *clone() const override;
    QDomElement asGML2( QDomDocument &doc, int precision = 17, const QString &ns = "gml" ) const override;
    QDomElement asGML3( QDomDocument &doc, int precision = 17, const QString &ns = "gml" ) const override;
    QString asJSON( int precision = 17 ) const override;
    OrvAbstractGeometryV2 *boundary() const override;
    //! A copy with every member curve reversed.
    OrvMultiCurveV2 *reversed() const;

  protected:
    OrvWKBTypes::Type baseType() const override { return OrvWKBTypes::MultiCurve; }
    // In lower case, like the type names the WKT reading code compares. The multi line string
    // inherits this value.
    QString defaultChildType() const override { return QStringLiteral( "linestring" ); }
    bool acceptsPart( const OrvAbstractGeometryV2 *g ) const override;
};

//! Writes GML and GeoJSON as the multi curve does.
class ORVO_CORE_EXPORT OrvMultiLineStringV2 : public OrvMultiCurveV2
{
  public:
    OrvMultiLineStringV2();
    QString geometryType() const override { return QStringLiteral( "MultiLineString" ); }
    // The inherited reversed() starts from this virtual clone(), so the copy keeps the multi line
    // string type.
    OrvMultiLineStringV2 *clone() const override;
    OrvAbstractGeometryV2 *toCurveType() const override;

  protected:
    bool wktOmitChildType() const override { return true; }
    OrvWKBTypes::Type baseType() const override { return OrvWKBTypes::MultiLineString; }
    // Narrower than the inherited check. The casts to OrvCurveV2 in boundary() and reversed()
    // still hold, as a line string is such a curve.
    bool acceptsPart( const OrvAbstractGeometryV2 *g ) const override;
};

// Accepts any OrvSurfaceV2. Its boundary gathers the rings of all parts into one flat list, so the
// result does not tell which part a ring came from.
class ORVO_CORE_EXPORT OrvMultiSurfaceV2 : public OrvGeometryCollectionV2
{
  public:
    OrvMultiSurfaceV2();
    QString geometryType() const override { return QStringLiteral( "MultiSurface" ); }
    OrvMultiSurfaceV2 *clone() const override;
    QDomElement asGML2( QDomDocument &doc, int precision = 17, const QString &ns = "gml" ) const override;
    QDomElement asGML3( QDomDocument &doc, int precision = 17, const QString &ns = "gml" ) const override;
    QString asJSON( int precision = 17 ) const override;
    OrvAbstractGeometryV2 *boundary() const override;

  protected:
    OrvWKBTypes::Type baseType() const override { return OrvWKBTypes::MultiSurface; }
    QString defaultChildType() const override { return QStringLiteral( "polygon" ); }
    bool acceptsPart( const OrvAbstractGeometryV2 *g ) const override;
};

//! Writes GML and GeoJSON as the multi surface does.
class ORVO_CORE_EXPORT OrvMultiPolygonV2 : public OrvMultiSurfaceV2
{
  public:
    OrvMultiPolygonV2();
    QString geometryType() const override { return QStringLiteral( "MultiPolygon" ); }
    OrvMultiPolygonV2 *clone() const override;
    // Gives a multi surface, whose part check is wide enough for converted polygons.
    OrvAbstractGeometryV2 *toCurveType() const override;

  protected:
    bool wktOmitChildType() const override { return true; }
    OrvWKBTypes::Type baseType() const override { return OrvWKBTypes::MultiPolygon; }
    // Takes OrvPolygonV2 only, where the multi surface takes every surface.
    bool acceptsPart( const OrvAbstractGeometryV2 *g ) const override;
};

#endif
