/*
 * Holds one painter's pen and brush at a time; a scope passes them to this state when deferring is
 * on, otherwise keeps them itself until its destructor.
 */
#include "rendering/orvdeferredpainterstate.h"

#include <QPainter>

void OrvDeferredPainterState::setEnabled( bool enabled )
{
  if ( !enabled )
    restore();
  mEnabled = enabled;
}

void OrvDeferredPainterState::keep( QPainter *painter )
{
  // Reading the pen again here would replace the original with one that drawing code has set
  // since.
  if ( painter == mPainter )
    return;
  restore();
  mPainter = painter;
  mPen = painter->pen();
  mBrush = painter->brush();
}

void OrvDeferredPainterState::restore()
{
  if ( !mPainter )
    return;
  mPainter->setPen( mPen );
  mPainter->setBrush( mBrush );
  mPainter = nullptr;
  mPen = QPen();
  mBrush = QBrush();
}

OrvPenAndBrushScope::OrvPenAndBrushScope( OrvDeferredPainterState &state, QPainter *painter )
{
  if ( state.isEnabled() )
  {
    state.keep( painter );
    return;
  }
  mPainter = painter;
  mPen.emplace( painter->pen() );
  mBrush.emplace( painter->brush() );
}

OrvPenAndBrushScope::~OrvPenAndBrushScope()
{
  if ( !mPainter )
    return;
  mPainter->setPen( *mPen );
  mPainter->setBrush( *mBrush );
}
