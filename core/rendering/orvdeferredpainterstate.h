#ifndef ORVDEFERREDPAINTERSTATE_H
#define ORVDEFERREDPAINTERSTATE_H

#include <QBrush>
#include <QPen>

#include <optional>

#include "runtime/orvo_core_export.h"

class QPainter;

/**
 * The pen and brush a painter had before drawing code changed them, kept so
 * they can be put back later rather than after every shape.
 *
 * A layer's renderer turns this on while its features are drawn by symbol
 * layers that set the pen and brush they use: consecutive shapes of one
 * style then leave the painter as it is, sparing the paint engine a state
 * change per shape. Whatever draws without setting them first calls
 * restore(); so does anything about to save or restore the painter's state
 * or to end the painter. Copies of a render context start with nothing
 * kept and turned off.
 *
 * \note not available in Python bindings
 */
class ORVO_CORE_EXPORT OrvDeferredPainterState
{
  public:
    OrvDeferredPainterState() = default;
    OrvDeferredPainterState( const OrvDeferredPainterState & ) {}
    OrvDeferredPainterState &operator=( const OrvDeferredPainterState & ) { return *this; }

    //! Whether pens and brushes may be left on the painter.
    bool isEnabled() const { return mEnabled; }
    //! Turns deferring on or off; turning it off puts back what was kept.
    void setEnabled( bool enabled );

    //! Keeps \a painter's pen and brush, unless they are kept already (putting back those of another painter first).
    void keep( QPainter *painter );
    //! Puts back the kept pen and brush, if any.
    void restore();

  private:
    bool mEnabled = false;
    QPainter *mPainter = nullptr;
    QPen mPen;
    QBrush mBrush;
};

/**
 * While it lives, drawing code may change a painter's pen and brush: they
 * go back when it ends, or, while \a state defers that, when something
 * else draws (the state keeps the ones the painter had).
 *
 * \note not available in Python bindings
 */
class ORVO_CORE_EXPORT OrvPenAndBrushScope
{
  public:
    OrvPenAndBrushScope( OrvDeferredPainterState &state, QPainter *painter );
    ~OrvPenAndBrushScope();
    OrvPenAndBrushScope( const OrvPenAndBrushScope & ) = delete;
    OrvPenAndBrushScope &operator=( const OrvPenAndBrushScope & ) = delete;

  private:
    //! The painter to put the pen and brush back on when the scope ends; null while the state defers.
    QPainter *mPainter = nullptr;
    //! The pen and brush to put back (made only where the state does not defer).
    std::optional<QPen> mPen;
    std::optional<QBrush> mBrush;
};

#endif
