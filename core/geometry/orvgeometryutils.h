#ifndef ORVGEOMETRYUTILS_H
#define ORVGEOMETRYUTILS_H

#include <QList>
#include <QString>
#include <QVector>

#include "runtime/orvo_core_export.h"
#include "geometry/orvpointv2.h"

class OrvAbstractGeometryV2;
class OrvCurveV2;

/**
 * Helpers shared by the geometry classes: number formatting, a WKT parse
 * tree, circular-arc geometry and point-list conversions.
 */
namespace OrvGeometryUtils
{
  //! A number for WKT, GML or JSON: fixed notation with at most precision
  //! decimals, trailing zeros dropped.
  ORVO_CORE_EXPORT QString formatNumber( double value, int precision );

  //! Deepest nesting of geometries that is read, built or written: a point or
  //! a line is one level, and each level of parts or rings around it one more
  //! (the brackets of its WKT). Deeper input is refused rather than followed
  //! until the stack runs out.
  const int MAX_NESTING_LEVELS = 200;
  //! The message refusing deeper nesting: "<what> nested too deeply (more than 200 levels)".
  ORVO_CORE_EXPORT QString nestingError( const QString &what );

  //! Logs that a part's clone() gave no copy of its own.
  ORVO_CORE_EXPORT void refusePartClone();
  //! A copy of \a part for a copy of its holder; null (logged, and the copy
  //! leaves the part out) when the part's clone() gives no copy of its own:
  //! none (a scripted part's exception is reported where it is raised), or
  //! the part itself.
  template<class T> T *clonePart( const T *part )
  {
    if ( !part )
      return nullptr;
    T *copy = part->clone();
    if ( copy && copy != part )
      return copy;
    refusePartClone();
    return nullptr;
  }
  //! Logs the refusal of input nested too deeply (tagged what) and returns its message.
  ORVO_CORE_EXPORT QString refuseNesting( const QString &what );
  //! Levels of a geometry, counted as MAX_NESTING_LEVELS counts them.
  ORVO_CORE_EXPORT int nestingLevels( const OrvAbstractGeometryV2 *g );

  //! Whether \a geometry has vertices, all of them with finite x and y (and z
  //! and m where it has them, unless \a xyOnly): the numbers of a document
  //! format (JSON, GML) can hold it.
  ORVO_CORE_EXPORT bool hasFiniteVertices( const OrvAbstractGeometryV2 &geometry, bool xyOnly = false );

  //! One level of a parsed WKT text.
  struct ORVO_CORE_EXPORT WktNode
  {
    QString type;          //!< lower-case type word without dimension, empty for an untyped "( ... )"
    bool hasZ = false;
    bool hasM = false;
    bool dimensionGiven = false;
    bool empty = false;
    bool coordinateList = false;   //!< true when the content is a list of coordinate tuples
    bool triangle = false;         //!< a polygon node read from a triangle: its ring is not closed on reading
    QVector<QVector<double>> coordinates;
    QList<WktNode> children;
  };

  //! Parses a whole WKT text; false (and a message) on any syntax fault.
  ORVO_CORE_EXPORT bool parseWkt( const QString &wkt, WktNode &node, QString *error = nullptr );
  //! Parses a whole WKT text whose (lower-case) type word must be typeWord.
  ORVO_CORE_EXPORT bool parseWktOfType( const QString &wkt, const QString &typeWord, WktNode &node );

  //! Points of a coordinate list, typed by the node's (or the tuples') dimension.
  ORVO_CORE_EXPORT QVector<OrvPointV2> nodePoints( const WktNode &node, bool hasZ, bool hasM );
  //! The dimension flags of a node: its own word's, else its first part's
  //! (down to the first that names one), else its first tuple's.
  ORVO_CORE_EXPORT void nodeDimension( const WktNode &node, bool &hasZ, bool &hasM );

  //! "Point", "LineString Z", ... for a type: the WKT type word of a type.
  ORVO_CORE_EXPORT QString wktType( OrvWKBTypes::Type type );

  //! Creates an empty geometry of the class for a WKB type; null when unknown.
  ORVO_CORE_EXPORT OrvAbstractGeometryV2 *geometryForType( OrvWKBTypes::Type type );
  //! Creates an empty geometry for a WKT type word; null when unknown.
  ORVO_CORE_EXPORT OrvAbstractGeometryV2 *geometryForWktType( const QString &typeWord );
  //! Parses a whole geometry from WKB; null on any fault.
  ORVO_CORE_EXPORT OrvAbstractGeometryV2 *geomFromWkb( OrvConstWkbPtr wkb );
  //! Parses a whole geometry from WKT; null on any fault.
  ORVO_CORE_EXPORT OrvAbstractGeometryV2 *geomFromWkt( const QString &wkt );
  //! Reads a parsed node into an existing geometry of the node's class.
  ORVO_CORE_EXPORT bool geometryFromWktNode( OrvAbstractGeometryV2 *g, const WktNode &node );
  //! Builds the geometry of a parsed node (a typed node); null on a fault.
  ORVO_CORE_EXPORT OrvAbstractGeometryV2 *geomFromWktNode( const WktNode &node, const QString &defaultType );
  //! A child node that takes its parent's dimension when it gives none itself.
  ORVO_CORE_EXPORT WktNode childWithDimension( const WktNode &child, bool hasZ, bool hasM );
  //! Builds a member curve of a compound curve or curve polygon from a child
  //! node (an untyped node is a line string); null when the node is
  //! malformed or its kind is not among allowed (flat types).
  ORVO_CORE_EXPORT OrvCurveV2 *curveFromWktNode( const WktNode &node, const QVector<OrvWKBTypes::Type> &allowed );
  //! What readers refuse. Every reader (WKT, WKB, the simple geometry
  //! builder) reads the same geometries: each check gives the reason it
  //! refuses one, empty when it does not.
  //! A circular string needs 3 or more points, an odd count (or none); a
  //! part of a compound curve needs as many as its kind does, a line 2.
  ORVO_CORE_EXPORT QString curveFault( const OrvCurveV2 *curve, bool compoundPart );
  //! A compound curve's parts (each as curveFault() wants it) join: each
  //! starts where the one before it ends, in x and y (to 1e-14 of the
  //! coordinate's magnitude, at least 1e-14, as OGR joins them).
  ORVO_CORE_EXPORT QString compoundCurveFault( const QList<OrvCurveV2 *> &parts );
  //! A polygon's or curve polygon's ring as every reader keeps it: a ring
  //! that does not end where it starts (in x and y) is closed back to its
  //! start, as OGR's CloseRings closes it (a line ring with its start point,
  //! a curved one with a line, a circular string becoming a compound curve).
  //! Returns the ring (\a ring, or what replaces it: \a ring is then deleted).
  ORVO_CORE_EXPORT OrvCurveV2 *closeRing( OrvCurveV2 *ring );
  //! The ring a WKT, WKB or GML reader keeps: closed (closeRing()), and a
  //! line ring of 1 to 3 points after that is refused (a file's is kept as
  //! OGR reads it). A triangle's ring is not closed: it must end where it
  //! starts, z included, and hold 4 points. Returns the ring kept, or null
  //! with the reason (\a ring deleted).
  ORVO_CORE_EXPORT OrvCurveV2 *readRing( OrvCurveV2 *ring, bool triangle, QString &reason );
  //! Logs an operation or predicate the geometry engine could not do, with
  //! its reason, under "GEOS": its answer (no geometry, false) does not
  //! tell the failure from a result.
  ORVO_CORE_EXPORT void logEngineFailure( const char *operation, const QString &error );
  //! Logs a reader's refusal (tagged what: "WKT", "WKB") and returns false.
  ORVO_CORE_EXPORT bool refuseReading( const QString &what, const QString &reason );

  //! Reads one whole part geometry at the cursor and moves the cursor past
  //! it; null on any fault.
  ORVO_CORE_EXPORT OrvAbstractGeometryV2 *readPart( OrvConstWkbPtr &wkb );

  //! The boundary of a surface (or of surfaces) made of these rings, which
  //! it takes: null for none, the ring itself for one, else a multi line
  //! string when every ring is a line string, a multi curve when not.
  ORVO_CORE_EXPORT OrvAbstractGeometryV2 *boundaryOfRings( const QVector<OrvAbstractGeometryV2 *> &rings );

  // Composite geometries (collections, compound curves, curve polygons)
  // handled through the list of their parts.

  //! Size of the WKB of a composite with these parts.
  ORVO_CORE_EXPORT int partsWkbSize( const QVector<OrvAbstractGeometryV2 *> &parts );
  //! WKB of a composite of the given type: header, part count and each
  //! part's own WKB.
  ORVO_CORE_EXPORT QByteArray partsWkb( OrvWKBTypes::Type type, const QVector<OrvAbstractGeometryV2 *> &parts );
  //! "Type (part, part)", or "Type EMPTY" when there are no part texts.
  ORVO_CORE_EXPORT QString partsWkt( const QString &typeStr, const QStringList &partTexts );
  //! WKT of a member curve of a compound curve or curve polygon: a line
  //! string goes without its type word.
  ORVO_CORE_EXPORT QString memberCurveWkt( const OrvCurveV2 *curve, int precision );
  //! A GML element called name holding one member element per part.
  ORVO_CORE_EXPORT QDomElement gmlMembers( QDomDocument &doc, const QString &ns, const QString &name, const QString &member,
                                           const QVector<OrvAbstractGeometryV2 *> &parts, int precision, bool gml3 );
  //! Sum of a measure (length, area, perimeter) over parts.
  ORVO_CORE_EXPORT double sumOverParts( const QVector<OrvAbstractGeometryV2 *> &parts, double ( OrvAbstractGeometryV2::*measure )() const );
  //! The nearest segment over parts: its squared distance (-1 when no part
  //! has one) and in partIndex the part it lies on; segmentPt, vertexAfter
  //! (numbered within that part) and leftOf as the part's closestSegment()
  //! gives them, left untouched when there is none.
  ORVO_CORE_EXPORT double closestPartSegment( const QVector<OrvAbstractGeometryV2 *> &parts, const OrvPointV2 &pt, OrvPointV2 &segmentPt,
                                              OrvVertexId &vertexAfter, bool *leftOf, double epsilon, int &partIndex );

  // Circular arcs through p1, p2, p3.
  ORVO_CORE_EXPORT bool circleCenterRadius( const OrvPointV2 &p1, const OrvPointV2 &p2, const OrvPointV2 &p3, double &radius, double &cx, double &cy );
  //! Appends the points of the arc p1-p2-p3 (p1 included, p3 included) to out.
  ORVO_CORE_EXPORT void segmentizeArc( const OrvPointV2 &p1, const OrvPointV2 &p2, const OrvPointV2 &p3, QVector<OrvPointV2> &out,
                                       double tolerance, int toleranceType, bool hasZ, bool hasM );
  ORVO_CORE_EXPORT double arcLength( const OrvPointV2 &p1, const OrvPointV2 &p2, const OrvPointV2 &p3 );
  //! Signed area between the chord p1-p3 and the arc (positive when the arc
  //! bulges to the left of the chord direction).
  ORVO_CORE_EXPORT double circularSegmentArea( const OrvPointV2 &p1, const OrvPointV2 &p2, const OrvPointV2 &p3 );
  //! The point of the arc nearest to (x, y), and its squared distance.
  ORVO_CORE_EXPORT double closestPointOnArc( const OrvPointV2 &p1, const OrvPointV2 &p2, const OrvPointV2 &p3, double x, double y, double &outX, double &outY );
  //! Bounding box of the arc.
  ORVO_CORE_EXPORT OrvRectangle arcBoundingBox( const OrvPointV2 &p1, const OrvPointV2 &p2, const OrvPointV2 &p3 );

  //! Squared distance from (x, y) to the segment (x1, y1)-(x2, y2); the
  //! nearest point goes to minX, minY.
  ORVO_CORE_EXPORT double sqrDistToLine( double px, double py, double x1, double y1, double x2, double y2, double &minX, double &minY, double epsilon );
  //! Which side of the line (x1, y1)-(x2, y2) the point lies: < 0 left, > 0 right.
  ORVO_CORE_EXPORT double leftOfLine( double x, double y, double x1, double y1, double x2, double y2 );
  //! Angle in radians, normalised to [0, 2 pi), of the bisector at a vertex.
  ORVO_CORE_EXPORT double averageAngle( double x1, double y1, double x2, double y2, double x3, double y3 );
  ORVO_CORE_EXPORT double lineAngle( double x1, double y1, double x2, double y2 );

  //! Combines two boxes, treating a null box as none.
  ORVO_CORE_EXPORT OrvRectangle combine( const OrvRectangle &a, const OrvRectangle &b, bool &haveA );

  //! GML coordinates text of points, for GML 2 ("x,y x,y") or GML 3 pos lists.
  ORVO_CORE_EXPORT QDomElement gml2Coordinates( QDomDocument &doc, const QString &ns, const QVector<OrvPointV2> &points, int precision );
  ORVO_CORE_EXPORT QDomElement gml3PosList( QDomDocument &doc, const QString &ns, const QVector<OrvPointV2> &points, int precision, bool is3D );
  //! JSON coordinate array "[[x, y], ...]".
  ORVO_CORE_EXPORT QString jsonPoints( const QVector<OrvPointV2> &points, int precision );
  //! WKT coordinate list "(x y, x y)" for points of the given dimension.
  ORVO_CORE_EXPORT QString wktPoints( const QVector<OrvPointV2> &points, int precision, bool is3D, bool isMeasure );
  ORVO_CORE_EXPORT QString wktCoordinate( const OrvPointV2 &p, int precision, bool is3D, bool isMeasure );
}

#endif
