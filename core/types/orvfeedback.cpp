#include "orvfeedback.h"

OrvFeedback::OrvFeedback( QObject *parent )
  : QObject( parent )
{
}

void OrvFeedback::cancel()
{
  if ( mCancelled )
    return;
  mCancelled = true;
  emit cancelled();
}
