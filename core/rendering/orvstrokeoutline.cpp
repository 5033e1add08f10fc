#include "rendering/orvstrokeoutline.h"

#include "rendering/orvantialiasedfill.h"

#include <QLineF>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>
#include <cmath>
#include <vector>

namespace
{
  // The control point distance of a cubic that draws a quarter circle of radius 1.
  constexpr double KAPPA = 0.5522847498;

  // One side of one segment: the segment moved sideways by half the pen's width.
  struct Side
  {
    QPointF a, b;
  };

  // How the lines through two sides cross: not at all (parallel), outside
  // of either side, or on both; Qt's stroker asks QLineF the same.
  enum class Meet { Parallel, Beyond, Within };

  Meet meet( const Side &l, const Side &m, QPointF &at )
  {
    switch ( QLineF( l.a, l.b ).intersects( QLineF( m.a, m.b ), &at ) )
    {
      case QLineF::NoIntersection:
        return Meet::Parallel;
      case QLineF::UnboundedIntersection:
        return Meet::Beyond;
      case QLineF::BoundedIntersection:
        break;
    }
    return Meet::Within;
  }

  // The vector of the given length from a towards b (a and b differ).
  QPointF along( const QPointF &a, const QPointF &b, double length )
  {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double f = length / std::sqrt( dx * dx + dy * dy );
    return QPointF( dx * f, dy * f );
  }

  // The direction of a to b in degrees counter-clockwise on screen, 0 to 360.
  double degrees( const QPointF &a, const QPointF &b )
  {
    const double d = std::atan2( a.y() - b.y(), b.x() - a.x() ) * 180.0 / M_PI;
    return d < 0 ? d + 360.0 : d;
  }

  enum class Style { Bevel, Miter, Round, FlatCap, SquareCap, RoundCap };

  Style joinStyle( Qt::PenJoinStyle join )
  {
    return join == Qt::MiterJoin ? Style::Miter : join == Qt::RoundJoin ? Style::Round : Style::Bevel;
  }

  Style capStyle( Qt::PenCapStyle cap )
  {
    return cap == Qt::SquareCap ? Style::SquareCap : cap == Qt::RoundCap ? Style::RoundCap : Style::FlatCap;
  }

  // Outlines without arcs: a polygon, written into room made for the most
  // points an outline of its line can have (ringBound).
  struct RingSink
  {
    QPointF *end;
    void lineTo( const QPointF &p ) { *end++ = p; }
    void cubicTo( const QPointF &, const QPointF &, const QPointF & ) {}
    void arcTo( const QPointF &, double, double, double ) {}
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
    void cubicTo( const QPointF &c1, const QPointF &c2, const QPointF &end ) { path.cubicTo( c1, c2, end ); }
    void arcTo( const QPointF &centre, double radius, double start, double sweep )
    {
      path.arcTo( QRectF( centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius ), start, sweep );
    }
  };

  template<class Sink>
  class Outliner
  {
    public:
      Outliner( Sink &sink, double width, double miterLimit )
        : mSink( sink )
        , mHalf( width / 2 )
        , mMiter( width * miterLimit )
      {}

      void to( const QPointF &p )
      {
        mBack2 = mBack1;
        mBack1 = p;
        mSink.lineTo( p );
      }

      // Joins the outline so far (which ends with the previous side) to the
      // start of the next side around the point focal of the line.
      void join( const QPointF &focal, const Side &next, Style style )
      {
        if ( qFuzzyCompare( mBack1.x(), next.a.x() ) && qFuzzyCompare( mBack1.y(), next.a.y() ) )
          return;
        const Side prev{ mBack2, mBack1 };
        switch ( style )
        {
          case Style::FlatCap:
            to( next.a );
            return;
          case Style::SquareCap:
          {
            const QPointF out = along( prev.a, prev.b, mHalf );
            const QPointF back = along( next.b, next.a, mHalf );
            to( prev.b + out );
            to( next.a + back );
            to( next.a );
            return;
          }
          case Style::RoundCap:
          {
            const QPointF forward = along( prev.a, prev.b, KAPPA * mHalf );
            const QPointF side = along( focal, prev.b, KAPPA * mHalf );
            const QPointF tip( focal.x() - ( prev.b.y() - focal.y() ), focal.y() + ( prev.b.x() - focal.x() ) );
            cubic( prev.b + forward, tip + side, tip );
            cubic( tip - side, next.a + forward, next.a );
            return;
          }
          default:
            break;
        }
        // The inner side of a bend: the short cut from one side to the next
        // turns back by more than a right angle, or the sides cross. It goes
        // through the line's own point.
        const double sx = next.a.x() - prev.b.x(), sy = next.a.y() - prev.b.y();
        const double dx = prev.b.x() - prev.a.x(), dy = prev.b.y() - prev.a.y();
        const bool turnsBack = sx * dy - sy * dx > 0 || sx * dx + sy * dy < 0;
        QPointF at;
        const Meet m = turnsBack ? Meet::Within : meet( prev, next, at );
        const bool inner = m == Meet::Within;
        if ( style == Style::Bevel || ( style == Style::Miter && inner ) )
        {
          if ( inner )
            to( focal );
          to( next.a );
          return;
        }
        if ( style == Style::Miter )
        {
          const double mx = at.x() - mBack1.x(), my = at.y() - mBack1.y();
          if ( m == Meet::Beyond && std::sqrt( mx * mx + my * my ) <= mMiter )
            to( at );
          else
          {
            // A miter longer than the limit is cut square to the limit's length along both sides.
            to( prev.b + along( prev.a, prev.b, mMiter ) );
            to( next.a + along( next.b, next.a, mMiter ) );
          }
          to( next.a );
          return;
        }
        const double nx = next.b.x() - next.a.x(), ny = next.b.y() - next.a.y();
        if ( inner && std::sqrt( nx * nx + ny * ny ) > mHalf )
        {
          to( focal );
          to( next.a );
          return;
        }
        const double from = degrees( prev.a, prev.b );
        mSink.arcTo( focal, mHalf, from + 90, -std::fabs( degrees( next.a, next.b ) - from ) );
        to( next.a );
      }

    private:
      void cubic( const QPointF &c1, const QPointF &c2, const QPointF &end )
      {
        mSink.cubicTo( c1, c2, end );
        mBack2 = c2;
        mBack1 = end;
      }

      Sink &mSink;
      double mHalf;
      double mMiter;
      QPointF mBack2, mBack1;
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
    // The points without those repeated in a row, and the offset of each
    // segment to its left on screen (the right side's is its opposite).
    thread_local std::vector<QPointF> keptRoom, offsetRoom;
    QPointF *const q = room( keptRoom, count ), *const n = room( offsetRoom, count );
    const double half = pen.widthF() / 2;
    q[0] = points[0];
    int segments = 0;
    for ( int i = 1; i < count; ++i )
    {
      const QPointF &a = q[segments], &b = points[i];
      if ( b == a )
        continue;
      n[segments] = along( QPointF( 0, 0 ), QPointF( b.y() - a.y(), a.x() - b.x() ), half );
      q[++segments] = b;
    }
    if ( segments == 0 )
      return false;
    const Style join = joinStyle( pen.joinStyle() ), cap = capStyle( pen.capStyle() );
    Outliner<Sink> o( sink, pen.widthF(), pen.miterLimit() );
    const Side start{ q[0] + n[0], q[1] + n[0] };
    o.to( start.a );
    o.to( start.b );
    for ( int i = 1; i < segments; ++i )
    {
      o.join( q[i], Side{ q[i] + n[i], q[i + 1] + n[i] }, join );
      o.to( q[i + 1] + n[i] );
    }
    for ( int i = segments - 1; i >= 0; --i )
    {
      o.join( q[i + 1], Side{ q[i + 1] - n[i], q[i] - n[i] }, i == segments - 1 ? cap : join );
      o.to( q[i] - n[i] );
    }
    o.join( q[0], start, cap );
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
