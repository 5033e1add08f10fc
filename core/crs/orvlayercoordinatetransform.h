#ifndef ORVLAYERCOORDINATETRANSFORM_H
#define ORVLAYERCOORDINATETRANSFORM_H

#include <QString>

#include "runtime/orvo_core_export.h"

/**
 * Which transformation brings a layer's data into a destination CRS: the two
 * authority ids and the datum transformations (EPSG operation numbers, -1
 * for PROJ's choice) to use on each side.
 */
struct ORVO_CORE_EXPORT OrvLayerCoordinateTransform
{
  QString srcAuthId;
  QString destAuthId;
  int srcDatumTransform = 0;
  int destDatumTransform = 0;
};

#endif
