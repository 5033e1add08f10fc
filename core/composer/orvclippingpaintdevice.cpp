/*
 * Replays painter calls on a target painter after cutting them to a clip by geometry. QPainter
 * reports its state through updateState(), which keeps the pen, brush, transform and clip in
 * force, and the draw calls that follow use what was kept. Shapes go through draw(), which fills
 * intersected paths, while pixmaps and images go through drawImage(). The device owns the engine
 * but only borrows the target painter, which has to stay active as long as the device is used.
 */
#include "composer/orvclippingpaintdevice.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPixmap>

#include "rendering/orvpolygonpath.h"

/**
 * Takes what a painter draws, in device coordinates, cuts it to the clip
 * (the device's own and the one the painter sets) and hands the pieces to
 * the target painter.
 */
class OrvClippingPaintEngine : public QPaintEngine
{
  public:
    // AllFeatures keeps QPainter from emulating features before the calls arrive, so paths come in
    // logical coordinates and this engine applies transform, opacity and brushes itself.
    OrvClippingPaintEngine( QPainter *target, const QPainterPath &clip )
      : QPaintEngine( QPaintEngine::AllFeatures )
      , mTarget( target )
      , mDeviceClip( clip )
      , mClip( clip )
    {}

    bool begin( QPaintDevice * ) override
    {
      mClip = mDeviceClip;
      mTransform = QTransform();
      return true;
    }

    bool end() override { return true; }

    Type type() const override { return QPaintEngine::User; }

    void updateState( const QPaintEngineState &state ) override
    {
      const DirtyFlags dirty = state.state();
      if ( dirty & DirtyPen )
        mPen = state.pen();
      if ( dirty & DirtyBrush )
        mBrush = state.brush();
      if ( dirty & DirtyTransform )
        mTransform = state.transform();
      if ( dirty & DirtyOpacity )
        mOpacity = state.opacity();
      if ( dirty & DirtyCompositionMode )
        mCompositionMode = state.compositionMode();
      if ( dirty & DirtyHints )
        mHints = state.renderHints();
      // Comes after the transform, so that a clip set together with a new transform is mapped with
      // the new one.
      if ( dirty & ( DirtyClipPath | DirtyClipRegion | DirtyClipEnabled ) )
        updateClip( state );
    }

    void drawPath( const QPainterPath &path ) override
    {
      draw( path, true );
    }

    void drawPolygon( const QPointF *points, int pointCount, PolygonDrawMode mode ) override
    {
      if ( pointCount <= 0 )
        return;
      draw( OrvPolygonPath::fromPoints( points, pointCount, mode ), mode != PolylineMode );
    }

    void drawPixmap( const QRectF &r, const QPixmap &pm, const QRectF &sr ) override
    {
      drawImage( r, pm.toImage(), sr, Qt::AutoColor );
    }

    void drawImage( const QRectF &r, const QImage &image, const QRectF &sr, Qt::ImageConversionFlags flags ) override
    {
      const QRectF bounds = mTransform.mapRect( r ).intersected( mClip.boundingRect() );
      if ( bounds.isEmpty() || image.isNull() )
        return;
      const bool axisAligned = mTransform.type() <= QTransform::TxScale && mTransform.m11() > 0 && mTransform.m22() > 0;
      // The short way needs an upright, unmirrored image and no clip of the painter's own, so that
      // the visible part is a plain rectangle of the source.
      if ( axisAligned && mClip == mDeviceClip && isRectangle( mClip ) )
      {
        // The part of the source that falls inside the clip, drawn there.
        const QRectF target = mTransform.mapRect( r );
        // Source units per device unit. With a target of 0..100 by 0..50, a source of 200 by 100
        // and bounds at (20, 10) sized 50 by 40, both are 2 and the source part is (40, 20) sized
        // 100 by 80.
        const double sx = sr.width() / target.width(), sy = sr.height() / target.height();
        const QRectF source( sr.x() + ( bounds.x() - target.x() ) * sx, sr.y() + ( bounds.y() - target.y() ) * sy,
                             bounds.width() * sx, bounds.height() * sy );
        targetBegin();
        mTarget->drawImage( bounds, image, source, flags );
        targetEnd();
        return;
      }
      // Turned, sheared or clipped to another shape: the image is drawn
      // into one of the clip's box, the raster engine cutting it there.
      const QRect box = bounds.toAlignedRect();
      QImage cut( box.size(), QImage::Format_ARGB32_Premultiplied );
      if ( cut.isNull() )
        return;
      cut.fill( Qt::transparent );
      {
        QPainter p( &cut );
        p.setRenderHints( mHints );
        // The clip is in device coordinates, so it is set under the shift alone; the painter's
        // transform is combined afterwards and would distort the clip if it came first.
        p.translate( -box.topLeft() );
        p.setClipPath( mClip );
        p.setTransform( mTransform, true );
        p.drawImage( r, image, sr, flags );
      }
      targetBegin();
      mTarget->drawImage( box.topLeft(), cut );
      targetEnd();
    }

  private:
    static bool isRectangle( const QPainterPath &path )
    {
      QPainterPath box;
      box.addRect( path.boundingRect() );
      return path.subtracted( box ).isEmpty() && box.subtracted( path ).isEmpty();
    }

    void updateClip( const QPaintEngineState &state )
    {
      if ( !state.isClipEnabled() || state.clipOperation() == Qt::NoClip )
      {
        mClip = mDeviceClip;
        return;
      }
      QPainterPath set;
      if ( state.state() & DirtyClipPath )
        set = state.clipPath();
      else
        set.addRegion( state.clipRegion() );
      set = mTransform.map( set );
      // Intersecting narrows the clip in force; other operations start again from the device clip,
      // so a painter can shrink the area but not get outside it.
      mClip = ( state.clipOperation() == Qt::IntersectClip ? mClip : mDeviceClip ).intersected( set );
    }

    //! Fills and strokes \a path (logical coordinates) cut to the clip.
    void draw( const QPainterPath &path, bool fill )
    {
      const QPainterPath device = mTransform.map( path );
      targetBegin();
      if ( fill && mBrush.style() != Qt::NoBrush )
      {
        QBrush brush = mBrush;
        // The target draws without a transform, so the brush takes it over; gradients and patterns
        // would otherwise ignore the painter's scale and shift.
        brush.setTransform( brush.transform() * mTransform );
        mTarget->fillPath( device.intersected( mClip ), brush );
      }
      if ( mPen.style() != Qt::NoPen && mPen.brush().style() != Qt::NoBrush )
      {
        QPainterPathStroker stroker( mPen );
        QPainterPath outline;
        if ( mPen.isCosmetic() )
        {
          // A cosmetic pen keeps its width in device units, so the mapped path is stroked; width 0
          // counts as 1.
          stroker.setWidth( mPen.widthF() > 0 ? mPen.widthF() : 1.0 );
          outline = stroker.createStroke( device );
        }
        else
        {
          // Stroked before mapping, so the width scales too: a pen 2 wide under a scale of 3 gives
          // 6 device units.
          outline = mTransform.map( stroker.createStroke( path ) );
        }
        // An outline can overlap itself at joins and crossings; odd-even filling would leave holes
        // there.
        outline.setFillRule( Qt::WindingFill );
        mTarget->fillPath( outline.intersected( mClip ), mPen.brush() );
      }
      targetEnd();
    }

    //! Sets the target to draw in device coordinates with this engine's state.
    void targetBegin()
    {
      mTarget->save();
      mTarget->resetTransform();
      mTarget->setClipping( false );
      mTarget->setPen( Qt::NoPen );
      mTarget->setOpacity( mOpacity );
      mTarget->setCompositionMode( mCompositionMode );
      mTarget->setRenderHints( mHints );
    }

    void targetEnd()
    {
      mTarget->restore();
    }

    QPainter *mTarget = nullptr;
    QPainterPath mDeviceClip;
    QPainterPath mClip;
    QTransform mTransform;
    QPen mPen;
    QBrush mBrush;
    double mOpacity = 1.0;
    QPainter::CompositionMode mCompositionMode = QPainter::CompositionMode_SourceOver;
    QPainter::RenderHints mHints;
};

OrvClippingPaintDevice::OrvClippingPaintDevice( QPainter *target, const QPainterPath &clip )
  : mTarget( target )
  , mEngine( new OrvClippingPaintEngine( target, clip ) )
{
}

OrvClippingPaintDevice::~OrvClippingPaintDevice() = default;

QPaintEngine *OrvClippingPaintDevice::paintEngine() const
{
  return mEngine.get();
}

bool OrvClippingPaintDevice::ignoresClipping( QPainter *painter )
{
  // An inactive painter has no engine and gives false, as does a null one.
  return painter && painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::SVG;
}

int OrvClippingPaintDevice::metric( PaintDeviceMetric metric ) const
{
  // The target's measures: whatever is drawn here sizes itself for it.
  const QPaintDevice *device = mTarget->device();
  switch ( metric )
  {
    case PdmWidth: return device->width();
    case PdmHeight: return device->height();
    case PdmWidthMM: return device->widthMM();
    case PdmHeightMM: return device->heightMM();
    case PdmNumColors: return device->colorCount();
    case PdmDepth: return device->depth();
    case PdmDpiX: return device->logicalDpiX();
    case PdmDpiY: return device->logicalDpiY();
    case PdmPhysicalDpiX: return device->physicalDpiX();
    case PdmPhysicalDpiY: return device->physicalDpiY();
    case PdmDevicePixelRatio: return device->devicePixelRatio();
    // The metric is an integer, so the ratio is scaled up first to keep its fraction; 1.5 would
    // otherwise be cut to 1.
    case PdmDevicePixelRatioScaled: return static_cast<int>( device->devicePixelRatioF() * devicePixelRatioFScale() );
  }
  return 0;
}
