#ifndef ORVCLIPPINGPAINTDEVICE_H
#define ORVCLIPPINGPAINTDEVICE_H

#include <memory>

#include <QPaintDevice>
#include <QPainterPath>

class QPainter;
class OrvClippingPaintEngine;

/**
 * A paint device that draws onto another painter's device what falls
 * inside a clip, cut to it by geometry: filled shapes and the outlines of
 * strokes intersected with the clip, images cut to their part inside it.
 * For devices whose engine ignores clipping (the SVG generator's), so that
 * an item's content stays within its frame there too. Painters on this
 * device work in its target's device coordinates; the target draws with
 * its own state (transform, clip) set aside meanwhile.
 */
class OrvClippingPaintDevice : public QPaintDevice
{
  public:
    //! Draws onto \a target's device within \a clip, given in that device's coordinates.
    OrvClippingPaintDevice( QPainter *target, const QPainterPath &clip );
    ~OrvClippingPaintDevice() override;

    OrvClippingPaintDevice( const OrvClippingPaintDevice & ) = delete;
    OrvClippingPaintDevice &operator=( const OrvClippingPaintDevice & ) = delete;

    QPaintEngine *paintEngine() const override;

    //! Whether the engine of \a painter's device leaves clipping undone (then draw through this device).
    static bool ignoresClipping( QPainter *painter );

  protected:
    int metric( PaintDeviceMetric metric ) const override;

  private:
    QPainter *mTarget = nullptr;
    std::unique_ptr<OrvClippingPaintEngine> mEngine;
};

#endif
