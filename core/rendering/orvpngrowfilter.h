#ifndef ORVPNGROWFILTER_H
#define ORVPNGROWFILTER_H

#include <QtGlobal>

#include <cstddef>
#include <vector>

/**
 * The filtered rows of a PNG file, as libpng filters them for Qt's writer:
 * each of the five filters is tried on a row and the one whose bytes weigh
 * the least (their sum, each byte taken as signed) is kept, the earlier on
 * a tie; or every row unfiltered. The sums are made with the processor's
 * vector instructions as the filters go, without writing their rows; a
 * filter that weighs nothing ends the trial (none after it can weigh less),
 * and a filter's sum stops once it weighs as much as the best so far (it
 * cannot be taken), so the choice is libpng's, bit for bit. Only the row
 * of the filter chosen is written.
 */
class OrvPngRowFilter
{
  public:
    //! Rows of \a rowBytes bytes, \a pixelBytes a pixel (at least one); \a adaptive false: unfiltered.
    OrvPngRowFilter( size_t rowBytes, int pixelBytes, bool adaptive );

    //! The next row is filtered as the first of an image (the row before it zeros).
    void restart();

    //! The next row is filtered as the one after \a previous (rowBytes bytes, copied).
    void restart( const uchar *previous );

    //! Writes \a row (rowBytes bytes) filtered, behind its filter byte, to \a out (rowBytes + 1 bytes).
    void filter( const uchar *row, uchar *out );

  private:
    size_t mBytes;
    size_t mStep;
    bool mAdaptive;
    std::vector<uchar> mPrevious;
};

#endif // ORVPNGROWFILTER_H
