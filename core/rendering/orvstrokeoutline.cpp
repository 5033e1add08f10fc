#include "rendering/orvstrokeoutline.h"

#include "rendering/orvantialiasedfill.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>
#include <cmath>
#include <vector>

namespace
{
  double cross( const QPointF &a, const QPointF &b )
  {
    return a.x() * b.y() - a.y() * b.x();
  }

  double dot( const QPointF &a, const QPointF &b )
  {
    return a.x() * b.x() + a.y() * b.y();
  }

  // Outlines without arcs: a polygon, written into room made for the most
  // points an outline of its line can have (ringBound).
  struct RingSink
  {
    QPointF *end;
    void lineTo( const QPointF &p ) { *end++ = p; }
    void quarterCircle( const QPointF &, const QPointF &, const QPointF & ) {}
    void arc( const QPointF &, double, double, double ) {}
  };

  // Outlines with arcs: a path, whose arcs Qt flattens as it flattens its own.
  struct PathSink
  {
    QPainterPath &path;
    void lineTo( const QPointF &p )
    {
      if ( path.elementCount() == 0 )
        path.moveTo( p );
      else
        path.lineTo( p );
    }

    // A quarter of the circle around centre from centre + from to centre + to,
    // two radii at a right angle: the cubic whose handles lie on the circle's
    // tangents at 4/3 (sqrt 2 - 1) of the radius from its ends.
    void quarterCircle( const QPointF &centre, const QPointF &from, const QPointF &to )
    {
      constexpr double HANDLE = 0.5522847498;
      path.cubicTo( centre + from + HANDLE * to, centre + to + HANDLE * from, centre + to );
    }

    // The arc of the given radius around centre, angles in degrees
    // counter-clockwise on screen from the positive x axis.
    void arc( const QPointF &centre, double radius, double start, double sweep )
    {
      path.arcTo( QRectF( centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius ), start, sweep );
    }
  };

  /**
   * Writes one side of the stroke and the ends that join it to the other.
   *
   * Each side is written as the line's segments moved sideways by half the
   * pen's width, to the left of the way the side is walked (the left side
   * forward, the right side backward). Where the side turns at a vertex,
   * corner() closes the gap from the end of one offset segment, vertex + a,
   * to the start of the next, vertex + b; at the line's ends, cap() takes the
   * side round to the other one, from vertex + a to vertex - a.
   */
  template<class Sink>
  class SideWriter
  {
    public:
      SideWriter( Sink &sink, const QPen &pen )
        : mSink( sink )
        , mHalf( pen.widthF() / 2 )
        , mMiterLength( pen.widthF() * pen.miterLimit() )
        , mJoin( pen.joinStyle() )
        , mCap( pen.capStyle() )
      {}

      void lineTo( const QPointF &p ) { mSink.lineTo( p ); }

      /**
       * The turn at vertex from the unit heading in (offset a) to the unit
       * heading out (offset b), where the segment after the vertex is
       * outLength long.
       */
      void corner( const QPointF &vertex, const QPointF &in, const QPointF &a, const QPointF &out, const QPointF &b,
                   double outLength )
      {
        // With y down the screen, the offsets lie left of the headings: a turn
        // to the right (sine > 0) takes this side round the outside of the
        // bend, a turn to the left cuts across its inside. A turn within
        // rounding of going straight on needs nothing, and one within
        // rounding of a full reversal has no inside: both sides take it as an
        // outside.
        const double sine = cross( in, out ), cosine = dot( in, out );
        const bool noTurn = std::fabs( sine ) <= 1e-12;
        if ( noTurn && cosine > 0 )
          return;
        const QPointF end = vertex + a, next = vertex + b;
        if ( !noTurn && sine < 0 )
        {
          // The segments' own bands cover the inside of the bend, and the side
          // may cut through the vertex; a round join keeps to the circle
          // around the vertex where the next band is too short to cover it.
          if ( mJoin == Qt::RoundJoin && outLength <= mHalf )
            roundCorner( vertex, in, out );
          else
            mSink.lineTo( vertex );
          mSink.lineTo( next );
          return;
        }
        if ( mJoin == Qt::MiterJoin )
        {
          // The offset lines meet where each side is extended by half the
          // width times the tangent of half the turn; past the limit both
          // are extended by the limit's length only, and the gap between
          // them is cut straight.
          const double tanHalf = cosine >= 0 ? sine / ( 1 + cosine ) : noTurn ? INFINITY : ( 1 - cosine ) / sine;
          const double extension = mHalf * tanHalf;
          if ( extension <= mMiterLength )
            mSink.lineTo( end + extension * in );
          else
            extend( end, in, next, out, mMiterLength );
        }
        else if ( mJoin == Qt::RoundJoin )
          roundCorner( vertex, in, out );
        mSink.lineTo( next );
      }

      // The end of the line at vertex, reached along the unit heading in.
      void cap( const QPointF &vertex, const QPointF &in, const QPointF &a )
      {
        const QPointF other = vertex - a;
        if ( mCap == Qt::SquareCap )
          extend( vertex + a, in, other, -in, mHalf );
        else if ( mCap == Qt::RoundCap )
        {
          // Half the circle around the end, a quarter on either side of its tip.
          const QPointF tip = mHalf * in;
          mSink.quarterCircle( vertex, a, tip );
          mSink.quarterCircle( vertex, tip, -a );
          return;
        }
        mSink.lineTo( other );
      }

    private:
      /**
       * The arc of the circle around vertex that closes a round corner. It
       * starts where the side reaches the circle, a quarter turn left of the
       * heading in, and runs clockwise on screen by the difference of the
       * headings' angles, each taken from 0 to 360 degrees: by the turn, or
       * where that difference crosses the direction of 0 degrees by the rest
       * of the circle. The circle lies inside the stroke, so either way round
       * closes the corner; this is the one whose pixels are Qt's.
       */
      void roundCorner( const QPointF &vertex, const QPointF &in, const QPointF &out )
      {
        const double from = headingDegrees( in );
        mSink.arc( vertex, mHalf, from + 90, -std::fabs( headingDegrees( out ) - from ) );
      }

      // The angle of the unit heading u in degrees counter-clockwise on screen, 0 to 360.
      static double headingDegrees( const QPointF &u )
      {
        const double d = std::atan2( -u.y(), u.x() ) * 180.0 / M_PI;
        return d < 0 ? d + 360.0 : d;
      }

      // Runs on past end by length along the heading in, and to next back
      // by length along its heading out.
      void extend( const QPointF &end, const QPointF &in, const QPointF &next, const QPointF &out, double length )
      {
        mSink.lineTo( end + length * in );
        mSink.lineTo( next - length * out );
      }

      Sink &mSink;
      double mHalf;
      double mMiterLength;
      Qt::PenJoinStyle mJoin;
      Qt::PenCapStyle mCap;
  };

  // More points than the outline of a line of count points has: two for the
  // first side, at most four for each join of either side and for the end
  // cap with the side after it, three for the start cap.
  int ringBound( int count )
  {
    return 8 * count + 8;
  }

  // Room for at least size points, kept for the thread's next lines.
  QPointF *room( std::vector<QPointF> &buffer, int size )
  {
    if ( buffer.size() < static_cast<size_t>( size ) )
      buffer.resize( size );
    return buffer.data();
  }

  // The outline of the count points; false if the line has no length.
  template<class Sink>
  bool outline( Sink &sink, const QPointF *points, int count, const QPen &pen )
  {
    // The points without those repeated in a row; for each segment its unit
    // heading, its offset to its left on screen by half the pen's width (the
    // right side's is the opposite) and its length.
    thread_local std::vector<QPointF> keptRoom, headingRoom, offsetRoom;
    thread_local std::vector<double> lengthRoom;
    QPointF *const q = room( keptRoom, count ), *const u = room( headingRoom, count ), *const n = room( offsetRoom, count );
    if ( lengthRoom.size() < static_cast<size_t>( count ) )
      lengthRoom.resize( count );
    double *const length = lengthRoom.data();
    const double half = pen.widthF() / 2;
    q[0] = points[0];
    int segments = 0;
    for ( int i = 1; i < count; ++i )
    {
      const QPointF &a = q[segments], &b = points[i];
      if ( b == a )
        continue;
      const double dx = b.x() - a.x(), dy = b.y() - a.y();
      const double l = std::sqrt( dx * dx + dy * dy );
      u[segments] = QPointF( dx / l, dy / l );
      n[segments] = QPointF( dy * ( half / l ), -dx * ( half / l ) );
      length[segments] = l;
      q[++segments] = b;
    }
    if ( segments == 0 )
      return false;
    SideWriter<Sink> w( sink, pen );
    const int last = segments - 1;
    w.lineTo( q[0] + n[0] );
    w.lineTo( q[1] + n[0] );
    for ( int i = 1; i < segments; ++i )
    {
      w.corner( q[i], u[i - 1], n[i - 1], u[i], n[i], length[i] );
      w.lineTo( q[i + 1] + n[i] );
    }
    w.cap( q[segments], u[last], n[last] );
    w.lineTo( q[last] - n[last] );
    for ( int i = last - 1; i >= 0; --i )
    {
      w.corner( q[i + 1], -u[i + 1], -n[i + 1], -u[i], -n[i], length[i] );
      w.lineTo( q[i] - n[i] );
    }
    w.cap( q[0], -u[0], -n[0] );
    return true;
  }

  bool finite( const QPointF *points, int count )
  {
    for ( int i = 0; i < count; ++i )
      if ( !std::isfinite( points[i].x() ) || !std::isfinite( points[i].y() ) )
        return false;
    return true;
  }
}

bool OrvStrokeOutline::handles( const QPainter *painter, const QPen &pen )
{
  if ( pen.style() != Qt::SolidLine || pen.isCosmetic() || pen.widthF() <= 1.0 )
    return false;
  const Qt::PenJoinStyle join = pen.joinStyle();
  if ( join != Qt::BevelJoin && join != Qt::MiterJoin && join != Qt::RoundJoin )
    return false;
  // Other engines (PDF, SVG) keep a stroked line a stroke.
  const QPaintEngine *engine = painter->paintEngine();
  return engine && engine->type() == QPaintEngine::Raster && painter->transform().type() <= QTransform::TxTranslate;
}

void OrvStrokeOutline::drawPolyline( QPainter *painter, const QPointF *points, int count, const QPen &pen )
{
  if ( count < 2 || !finite( points, count ) )
  {
    painter->setPen( pen );
    painter->setBrush( Qt::NoBrush );
    painter->drawPolyline( points, count );
    return;
  }
  if ( pen.joinStyle() == Qt::RoundJoin || pen.capStyle() == Qt::RoundCap )
  {
    painter->setPen( Qt::NoPen );
    painter->setBrush( pen.brush() );
    thread_local QPainterPath path;
    path.clear();
    path.setFillRule( Qt::WindingFill );
    PathSink sink{ path };
    if ( outline( sink, points, count, pen ) )
      painter->drawPath( path );
    return;
  }
  thread_local std::vector<QPointF> ringRoom;
  const int bound = ringBound( count );
  QPointF *const ring = room( ringRoom, bound );
  RingSink sink{ ring };
  if ( !outline( sink, points, count, pen ) )
    return;
  Q_ASSERT( sink.end - ring <= bound );
  const int size = static_cast<int>( sink.end - ring );
  if ( OrvAntialiasedFill::handles( painter, pen.brush() )
       && OrvAntialiasedFill::fill( painter, ring, size, Qt::WindingFill, pen.brush(), OrvAntialiasedFill::Outline ) )
    return;
  if ( size > OrvAntialiasedFill::MAX_POLYGON_POINTS )
  {
    // Qt fills a polygon of more points in pieces and leaves gaps; its
    // stroker fills the same outline whole.
    painter->setPen( pen );
    painter->setBrush( Qt::NoBrush );
    painter->drawPolyline( points, count );
    return;
  }
  painter->setPen( Qt::NoPen );
  painter->setBrush( pen.brush() );
  painter->drawPolygon( ring, size, Qt::WindingFill );
}
