#ifndef ORVVERTEXID_H
#define ORVVERTEXID_H

#include "runtime/orvo_core_export.h"
#include "runtime/orvwatchedvalue.h"

class OrvAbstractGeometryV2;

/**
 * Names one vertex of a geometry by part, ring and vertex index. A negative
 * index names no part, ring or vertex.
 */
struct ORVO_CORE_EXPORT OrvVertexId : public OrvWatchedValue
{
  enum VertexType
  {
    SegmentVertex = 1,
    CurveVertex = 2,
  };

  OrvVertexId() = default;
  OrvVertexId( int p, int r, int v, VertexType t )
    : part( p ), ring( r ), vertex( v ), type( t ) {}

  bool isValid() const { return part >= 0 && ring >= 0 && vertex >= 0; }
  //! Whether the id names an existing part, ring and (when not negative)
  //! vertex of geom; false for no geometry.
  bool isValid( const OrvAbstractGeometryV2 *geom ) const;

  bool operator==( const OrvVertexId &other ) const { return part == other.part && ring == other.ring && vertex == other.vertex; }
  bool operator!=( const OrvVertexId &other ) const { return !( *this == other ); }
  bool partEqual( const OrvVertexId &o ) const { return part >= 0 && o.part == part; }
  bool ringEqual( const OrvVertexId &o ) const { return partEqual( o ) && ring >= 0 && o.ring == ring; }
  bool vertexEqual( const OrvVertexId &o ) const { return ringEqual( o ) && vertex >= 0 && o.vertex == vertex; }

  int part = -1;
  int ring = -1;
  int vertex = -1;
  VertexType type = SegmentVertex;
};

#endif
