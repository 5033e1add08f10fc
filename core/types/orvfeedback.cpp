/*
 * Sets a cancel flag, emitting a signal the first time.
 */
#include "types/orvfeedback.h"

OrvFeedback::OrvFeedback( QObject *parent )
  : QObject( parent )
{
}

void OrvFeedback::cancel()
{
  // The atomic exchange lets just one of several simultaneous callers emit.
  if ( mCancelled.exchange( true ) )
    return;
  emit cancelled();
}
