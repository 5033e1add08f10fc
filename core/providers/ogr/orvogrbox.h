#ifndef ORVOGRBOX_H
#define ORVOGRBOX_H

/**
 * A box as a file stores it or as OGR computes a geometry's envelope: the
 * four numbers as they are, not normalized (a shapefile's record may store
 * its corners swapped, or NaN).
 */
struct OrvOgrBox
{
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

#endif
