#ifndef ORVRASTERPYRAMID_H
#define ORVRASTERPYRAMID_H

#include "runtime/orvo_core_export.h"

/**
 * One overview level of a raster: its decimation factor, its size in
 * cells, whether it exists already and whether it is to be built.
 */
struct ORVO_CORE_EXPORT OrvRasterPyramid
{
  int level = 0;
  int xDim = 0;
  int yDim = 0;
  bool exists = false;
  bool build = false;
};

#endif
