/*
 * Turns a marker layer's painted shapes into DXF entities by handing polygons, polylines and
 * circles to the export object it holds. The transform that placement() builds for a point is what
 * writePath() and writeSvg() take, while writeCircle() uses its centre exactly as given. SVG
 * content is first painted onto a RecordingDevice, whose engine stores outlines instead of pixels,
 * and each stored outline then goes through writePath().
 */
#include "symbology/dxf/orvdxfmarkerwriter.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

#include <climits>
#include <cmath>

#include "symbology/dxf/orvdxfexport.h"
#include "feature/orvfeature.h"
#include "geometry/orvgeometry.h"
#include "rendering/orvpolygonpath.h"
#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "symbology/symbollayers/orvsymbollayerv2.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvsymbolv2.h"

namespace
{
  // What a paint engine was asked to draw: the outlines in device units
  // with the pen and brush they were drawn with.
  struct RecordedShape
  {
    QPainterPath path;
    QColor fill;
    QColor outline;
    double outlineWidth = 0;
    Qt::PenStyle outlineStyle = Qt::NoPen;
  };

  // Announcing every feature makes QPainter hand over untransformed geometry and leave transform,
  // opacity and pen to the engine, so record() has to apply them itself.
  class RecordingEngine : public QPaintEngine
  {
    public:
      RecordingEngine()
        : QPaintEngine( QPaintEngine::AllFeatures )
      {}

      bool begin( QPaintDevice * ) override { return true; }
      bool end() override { return true; }
      Type type() const override { return QPaintEngine::User; }

      // The painter flags only the state that changed since the last update; the members keep the
      // rest from earlier calls, so an unflagged value must not be reset here.
      void updateState( const QPaintEngineState &state ) override
      {
        const QPaintEngine::DirtyFlags flags = state.state();
        if ( flags & QPaintEngine::DirtyTransform )
          mTransform = state.transform();
        if ( flags & QPaintEngine::DirtyPen )
          mPen = state.pen();
        if ( flags & QPaintEngine::DirtyBrush )
          mBrush = state.brush();
        if ( flags & QPaintEngine::DirtyOpacity )
          mOpacity = state.opacity();
      }

      void drawPath( const QPainterPath &path ) override { record( path, true ); }

      void drawPolygon( const QPointF *points, int pointCount, PolygonDrawMode mode ) override
      {
        if ( pointCount < 2 )
          return;
        // Only an open polyline is recorded without a fill; the other polygon modes take the
        // current brush.
        record( OrvPolygonPath::fromPoints( points, pointCount, mode ), mode != PolylineMode );
      }

      // The base class declares this pure virtual, so it must exist; the empty body means pixmaps
      // leave no shape behind.
      void drawPixmap( const QRectF &, const QPixmap &, const QRectF & ) override {}

      QList<RecordedShape> shapes;

    private:
      QColor withOpacity( QColor c ) const
      {
        // Painter opacity is folded into the colour because a recorded shape has no opacity of its
        // own: alpha 0.8 under opacity 0.5 is stored as 0.4.
        c.setAlphaF( c.alphaF() * std::max( 0.0, std::min( 1.0, mOpacity ) ) );
        return c;
      }

      void record( const QPainterPath &path, bool fillable )
      {
        RecordedShape s;
        // Mapped at once, since the transform may differ by the next draw call and is not stored
        // with the shape.
        s.path = mTransform.map( path );
        if ( fillable && mBrush.style() != Qt::NoBrush )
          s.fill = withOpacity( mBrush.color() );
        if ( mPen.style() != Qt::NoPen && mPen.brush().style() != Qt::NoBrush )
        {
          s.outline = withOpacity( mPen.color() );
          s.outlineStyle = mPen.style();
          // A pen width scales with the transform's mean scale.
          const double scale = std::sqrt( std::fabs( mTransform.determinant() ) );
          // With a transform scaling x by 2 and y by 8 the determinant is 16 and the mean scale 4,
          // so a 0.5 wide pen is recorded as 2. A cosmetic pen ignores the transform and is
          // recorded as 0, which writePath() treats as having no width.
          s.outlineWidth = mPen.isCosmetic() ? 0.0 : mPen.widthF() * scale;
        }
        // A colour left at its default is invalid and marks a missing fill or outline; a shape
        // with neither is dropped.
        if ( s.fill.isValid() || s.outline.isValid() )
          shapes << s;
      }

      QTransform mTransform;
      QPen mPen;
      QBrush mBrush;
      double mOpacity = 1.0;
  };

  class RecordingDevice : public QPaintDevice
  {
    public:
      QPaintEngine *paintEngine() const override { return &mEngine; }
      QList<RecordedShape> shapes() const { return mEngine.shapes; }

    protected:
      // The figures must agree with each other: 10000 pixels at 96 dpi are about 2646 mm. A pixel
      // ratio of 1 keeps device units equal to the units being painted.
      int metric( PaintDeviceMetric metric ) const override
      {
        switch ( metric )
        {
          case PdmWidth:
          case PdmHeight:
            return 10000;
          case PdmWidthMM:
          case PdmHeightMM:
            return 2646;
          case PdmNumColors:
            return INT_MAX;
          case PdmDepth:
            return 32;
          case PdmDpiX:
          case PdmDpiY:
          case PdmPhysicalDpiX:
          case PdmPhysicalDpiY:
            return 96;
          case PdmDevicePixelRatio:
            return 1;
          case PdmDevicePixelRatioScaled:
            return static_cast<int>( devicePixelRatioFScale() );
        }
        return 0;
      }

    private:
      // Mutable because paintEngine() is const in QPaintDevice yet must return a pointer the
      // painter can draw through.
      mutable RecordingEngine mEngine;
  };

  OrvPolyline toPolyline( const QPolygonF &polygon )
  {
    OrvPolyline line;
    line.reserve( polygon.size() );
    for ( const QPointF &p : polygon )
      line << OrvPoint( p.x(), p.y() );
    return line;
  }

  // Both tests are needed: an invalid colour still reports full alpha, and a valid one can be
  // fully transparent.
  bool visible( const QColor &c )
  {
    return c.isValid() && c.alpha() > 0;
  }
}

// The export, layer and context are held by reference or pointer and not owned, so they must
// outlive the writer.
OrvDxfMarkerWriter::OrvDxfMarkerWriter( OrvDxfExport &e, const OrvMarkerSymbolLayerV2 *layer, double mmMapUnitScaleFactor,
                                        const QString &layerName, OrvSymbolV2RenderContext &context, QPointF shift )
  : mExport( e )
  , mLayer( layer )
  , mMMFactor( mmMapUnitScaleFactor )
  , mLayerName( layerName )
  , mContext( context )
  , mShift( shift )
{
}

// The shift is not included in these coordinates; placement() adds it.
QVector<QPointF> OrvDxfMarkerWriter::points() const
{
  QVector<QPointF> result;
  const OrvFeature *f = mContext.feature();
  const OrvGeometry *g = f ? f->constGeometry() : nullptr;
  if ( !g || g->isEmpty() || g->type() != Orvo::Point )
    return result;
  if ( g->isMultipart() )
  {
    for ( const OrvPoint &p : g->asMultiPoint() )
      result << QPointF( p.x(), p.y() );
  }
  else
  {
    const OrvPoint p = g->asPoint();
    result << QPointF( p.x(), p.y() );
  }
  return result;
}

double OrvDxfMarkerWriter::size() const
{
  bool ok = false;
  double size = OrvLineFillHelpers::ddDouble( mLayer, QStringLiteral( "size" ), mContext, mLayer->size(), &ok );
  // Only a value reported through ok is treated as an area, so 16 becomes 4. The root is taken
  // before the unit conversion, and negative input is clamped to 0 first.
  if ( ok && mLayer->scaleMethod() == OrvSymbolV2::ScaleArea )
    size = std::sqrt( std::max( 0.0, size ) );
  return toDrawing( std::max( 0.0, size ), mLayer->sizeUnit(), mLayer->sizeMapUnitScale() );
}

double OrvDxfMarkerWriter::toDrawing( double value, OrvSymbolV2Unit::OutputUnit unit, const OrvMapUnitScale &scale ) const
{
  if ( !std::isfinite( value ) )
    return 0.0;
  // A usable millimetre factor takes precedence and the map unit scale is then ignored: 2 mm with
  // a factor of 500 gives 1000. Other units, or a factor that is zero, negative or not finite, go
  // to the export's own conversion.
  if ( unit == OrvSymbolV2Unit::MM && std::isfinite( mMMFactor ) && mMMFactor > 0 )
    return value * mMMFactor;
  return mExport.toDrawingUnits( value, unit, scale );
}

QTransform OrvDxfMarkerWriter::placement( QPointF point, double width, double height, double angle ) const
{
  // The offset, data-defined or the layer's, then the anchor, as painted.
  QPointF offset = mLayer->offset();
  bool ok = false;
  const QVariant dd = mLayer->evaluateDataDefinedProperty( QStringLiteral( "offset" ), mContext, QVariant(), &ok );
  if ( ok )
    offset = OrvSymbolLayerV2Utils::decodePoint( dd.toString() );
  double dx = toDrawing( offset.x(), mLayer->offsetUnit(), mLayer->offsetMapUnitScale() );
  double dy = toDrawing( offset.y(), mLayer->offsetUnit(), mLayer->offsetMapUnitScale() );
  // Anchors act on the unrotated box: with a left anchor and a width of 4, the box moves 2 to the
  // right so that its left edge meets the point.
  if ( mLayer->horizontalAnchorPoint() == OrvMarkerSymbolLayerV2::Left )
    dx += width / 2.0;
  else if ( mLayer->horizontalAnchorPoint() == OrvMarkerSymbolLayerV2::Right )
    dx -= width / 2.0;
  if ( mLayer->verticalAnchorPoint() == OrvMarkerSymbolLayerV2::Top )
    dy += height / 2.0;
  else if ( mLayer->verticalAnchorPoint() == OrvMarkerSymbolLayerV2::Bottom )
    dy -= height / 2.0;
  if ( !std::isfinite( angle ) )
    angle = 0;
  const double a = qDegreesToRadians( angle );
  // The combined offset turns with the marker. With offset (2, 1), centred anchors and an angle of
  // 90, it becomes (-1, 2); after the y flip, a point at (100, 200) with no shift puts the
  // marker's centre at (99, 198).
  const QPointF turned( dx * std::cos( a ) - dy * std::sin( a ), dx * std::sin( a ) + dy * std::cos( a ) );

  // Painted units are y down: turn and move as painted, then flip onto the drawing.
  QTransform painted;
  // QTransform applies the latest call first, so shapes rotate about their own centre and are then
  // moved by the already turned offset.
  painted.translate( turned.x(), turned.y() );
  painted.rotate( angle );
  return painted * QTransform::fromScale( 1, -1 ) * QTransform::fromTranslate( point.x() + mShift.x(), point.y() + mShift.y() );
}

void OrvDxfMarkerWriter::writePath( const QPainterPath &path, const QTransform &t, const QColor &fill, const QColor &outline,
                                    double outlineWidth, Qt::PenStyle outlineStyle )
{
  // Curves are flattened here with t applied. The outline width is not scaled by t, which suits
  // placement(), as it only turns, flips and moves.
  const QList<QPolygonF> parts = path.toSubpathPolygons( t );
  if ( visible( fill ) )
  {
    OrvPolygon rings;
    for ( const QPolygonF &part : parts )
    {
      if ( part.size() < 3 )
        continue;
      // A fill needs closed rings, so an open part is closed by repeating its first point: three
      // corners give a ring of four points. All rings go out in a single call as one polygon.
      OrvPolyline ring = toPolyline( part );
      if ( !( ring.first() == ring.last() ) )
        ring << ring.first();
      rings << ring;
    }
    if ( !rings.isEmpty() )
      mExport.writePolygon( rings, mLayerName, QStringLiteral( "SOLID" ), fill );
  }
  if ( outlineStyle != Qt::NoPen && visible( outline ) )
  {
    // Zero, negative and non-finite widths all become -1 for the export.
    const double width = std::isfinite( outlineWidth ) && outlineWidth > 0 ? outlineWidth : -1;
    for ( const QPolygonF &part : parts )
    {
      if ( part.size() < 2 )
        continue;
      // Unlike the fill rings, an open part stays open here, so its outline gains no closing
      // segment.
      mExport.writePolyline( toPolyline( part ), mLayerName, OrvDxfExport::lineStyleName( outlineStyle ), outline, width );
    }
  }
}

void OrvDxfMarkerWriter::writeCircle( QPointF centre, double radius, const QColor &fill, const QColor &outline, double outlineWidth,
                                      Qt::PenStyle outlineStyle )
{
  if ( !std::isfinite( radius ) || radius <= 0 )
    return;
  const OrvPoint c( centre.x(), centre.y() );
  if ( visible( fill ) )
    mExport.writeFilledCircle( mLayerName, fill, c, radius );
  if ( outlineStyle != Qt::NoPen && visible( outline ) )
    mExport.writeCircle( mLayerName, outline, c, radius, OrvDxfExport::lineStyleName( outlineStyle ),
                         std::isfinite( outlineWidth ) && outlineWidth > 0 ? outlineWidth : -1 );
}

bool OrvDxfMarkerWriter::writeSvg( const QByteArray &svg, double width, double height, const QTransform &t )
{
  // Written as negated comparisons so that NaN sizes are rejected too.
  if ( svg.isEmpty() || !( width > 0 ) || !( height > 0 ) )
    return false;
  QSvgRenderer renderer( svg );
  if ( !renderer.isValid() )
    return false;
  RecordingDevice device;
  {
    // The inner scope ends the painter before the shapes are read and before the device it paints
    // on is destroyed.
    QPainter painter( &device );
    renderer.render( &painter, QRectF( -width / 2.0, -height / 2.0, width, height ) );
  }
  const QList<RecordedShape> shapes = device.shapes();
  // Shapes are written in painting order, each fill before its outline. A valid document that
  // paints nothing still returns true.
  for ( const RecordedShape &s : shapes )
    writePath( s.path, t, s.fill, s.outline, s.outlineWidth, s.outlineStyle );
  return true;
}
