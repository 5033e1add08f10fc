#ifndef ORVPAINTEFFECT_H
#define ORVPAINTEFFECT_H

#include <QDomDocument>
#include <QDomElement>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QPointF>
#include <QRectF>

#include "runtime/orvo_core_export.h"
#include "runtime/orvtypes.h"

class QPainter;
class OrvRenderContext;

/**
 * An effect applied to what a symbol layer or a feature renderer draws.
 *
 * Drawing runs begin(), the drawing itself (sent to the context's painter,
 * which begin() points at a picture) and end(), which puts the context's
 * painter back and renders the picture through the effect: draw() then
 * paints the effect's own version of the source onto the context's painter.
 * A disabled effect leaves the drawing alone: begin() and end() then do
 * nothing.
 */
class ORVO_CORE_EXPORT OrvPaintEffect
{
  public:
    //! What an effect does inside an effect stack.
    enum DrawMode
    {
      Modifier, //!< its result is the source of the effects after it, and is not drawn
      Render, //!< its result is drawn; the source of the effects after it is unchanged
      ModifyAndRender //!< both
    };

    OrvPaintEffect();
    //! Copies the settings (not a drawing in progress).
    OrvPaintEffect( const OrvPaintEffect &other );
    virtual ~OrvPaintEffect();

    //! The registry name of the effect's type.
    virtual QString type() const = 0;
    virtual OrvPaintEffect *clone() const = 0;
    //! The settings as a map of strings (what readProperties() reads back).
    virtual OrvStringMap properties() const = 0;
    virtual void readProperties( const OrvStringMap &props ) = 0;

    //! Appends an "effect" element with the type and the properties to \a element; false when element is null.
    virtual bool saveProperties( QDomDocument &doc, QDomElement &element ) const;
    //! Reads the properties of an "effect" element; false when it is null.
    virtual bool readProperties( const QDomElement &element );
    /**
     * Whether the effect's "effect" element holds more than its properties
     * (the effects of a stack): the registry then reads the element, where
     * it hands any other effect the properties read from it.
     */
    virtual bool hasNestedElements() const { return false; }

    //! Draws \a picture through the effect onto the context's painter.
    virtual void render( QPicture &picture, OrvRenderContext &context );
    //! Starts capturing the context's drawing (nothing when disabled or without a painter).
    virtual void begin( OrvRenderContext &context );
    //! Ends the capture started by begin() and renders what was captured.
    virtual void end( OrvRenderContext &context );

    bool enabled() const { return mEnabled; }
    void setEnabled( bool enabled );
    DrawMode drawMode() const { return mDrawMode; }
    void setDrawMode( DrawMode drawMode );

  protected:
    //! Paints the effect's version of source() onto the context's painter.
    virtual void draw( OrvRenderContext &context ) = 0;
    //! The area the effect paints when the source covers \a rect (painter units).
    virtual QRectF boundingRect( const QRectF &rect, const OrvRenderContext &context ) const;

    //! Plays the source picture unchanged onto \a painter.
    void drawSource( QPainter &painter );
    //! Scales \a painter so that a picture recorded in painter units plays back at one pixel per unit.
    void fixQPictureDpi( QPainter *painter ) const;
    //! Where sourceAsImage() belongs on the painter (the top left of the source's bounds).
    QPointF imageOffset( const OrvRenderContext &context ) const;
    //! The picture being rendered (null outside render()).
    const QPicture *source() const { return mPicture; }
    //! The source drawn into an image of its bounds (null when there is no source); kept by the effect.
    QImage *sourceAsImage( OrvRenderContext &context );

    bool mEnabled = true;
    DrawMode mDrawMode = ModifyAndRender;

    //! Takes the settings of \a other; a drawing in progress stays this effect's own.
    OrvPaintEffect &operator=( const OrvPaintEffect &other );

  private:
    //! The painter-unit area of the source image: the effect's bounds around the source's.
    QRect imageRect( const OrvRenderContext &context ) const;

    const QPicture *mPicture = nullptr;
    QImage *mSourceImage = nullptr;
    QPointF mOffset;
    QPicture *mCapture = nullptr;
    QPainter *mCapturePainter = nullptr;
    QPainter *mPreviousPainter = nullptr;
    QRectF mPreviousPaintArea;
    int mNestedBegins = 0;

    // A stack asks its effects for their bounds.
    friend class OrvEffectStack;
};

#endif
