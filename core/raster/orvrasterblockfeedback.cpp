/*
 * Passes the parent on; both preview and partial output start switched off.
 */
#include "raster/orvrasterblockfeedback.h"

OrvRasterBlockFeedback::OrvRasterBlockFeedback( QObject *parent )
  : OrvFeedback( parent )
{
}
