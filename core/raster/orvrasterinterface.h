#ifndef ORVRASTERINTERFACE_H
#define ORVRASTERINTERFACE_H

#include <limits>

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>

#include "types/orvo.h"
#include "runtime/orvo_core_export.h"
#include "raster/orvrasterbandstats.h"
#include "raster/orvrasterblock.h"
#include "raster/orvrasterblockfeedback.h"
#include "raster/orvrasterhistogram.h"
#include "types/orvrectangle.h"

/**
 * An element of a raster pipe: it answers block requests for one band, an
 * extent and a size in cells, usually by pulling blocks from its input
 * (which it does not own) and transforming them. It computes band
 * statistics, histograms and cumulative cuts over valid cells and keeps
 * them for later requests.
 */
class ORVO_CORE_EXPORT OrvRasterInterface
{
  public:
    enum Capability
    {
      NoCapabilities = 0,
      Size = 1 << 1,
      Create = 1 << 2,
      Remove = 1 << 3,
      BuildPyramids = 1 << 4,
      Identify = 1 << 5,
      IdentifyValue = 1 << 6,
      IdentifyText = 1 << 7,
      IdentifyHtml = 1 << 8,
      IdentifyFeature = 1 << 9,
    };

    explicit OrvRasterInterface( OrvRasterInterface *input = nullptr );
    OrvRasterInterface( const OrvRasterInterface &other ) = default;
    OrvRasterInterface &operator=( const OrvRasterInterface &other ) = default;
    virtual ~OrvRasterInterface();

    //! A new interface like this one, for the caller to own.
    virtual OrvRasterInterface *clone() const = 0;
    virtual int capabilities() const { return NoCapabilities; }
    //! The names of the capabilities, separated by spaces.
    QString capabilitiesString() const;

    virtual Orvo::DataType dataType( int bandNo ) const = 0;
    //! The data type of the source of the band: the input's.
    virtual Orvo::DataType srcDataType( int bandNo ) const;
    //! The input's extent; an empty rectangle without input.
    virtual OrvRectangle extent();
    //! The size in bytes of a cell of the band.
    int dataTypeSize( int bandNo );
    virtual int bandCount() const = 0;
    virtual int xBlockSize() const;
    virtual int yBlockSize() const;
    virtual int xSize() const;
    virtual int ySize() const;
    //! "Band 3", the number padded with zeros to the width of the band count.
    virtual QString generateBandName( int bandNumber ) const;

    /**
     * A new block of the band over \a extent, \a width x \a height cells,
     * for the caller to own.
     */
    virtual OrvRasterBlock *block( int bandNo, const OrvRectangle &extent, int width, int height ) = 0;
    //! As block(), with a feedback for cancellation; block() by default.
    virtual OrvRasterBlock *block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback = nullptr );

    /**
     * Writes the band's values over \a extent, \a width x \a height cells,
     * as floats into \a out, each row \a lineStride floats after the one
     * before: NaN for cells without a value (no-data, complex cells). False
     * when no block can be had; a failed read of the band gives NaN cells,
     * as block2() gives a no-data block. By default block2() converted.
     */
    virtual bool readFloats( int bandNo, const OrvRectangle &extent, int width, int height, float *out, size_t lineStride,
                             OrvRasterBlockFeedback *feedback = nullptr );

    //! Sets the input (not owned); null clears it.
    virtual bool setInput( OrvRasterInterface *input );
    virtual OrvRasterInterface *input() const { return mInput; }
    virtual bool on() const { return mOn; }
    virtual void setOn( bool on ) { mOn = on; }
    //! The first interface of the chain this one pulls from (itself without input).
    virtual const OrvRasterInterface *srcInput() const;
    virtual OrvRasterInterface *srcInput();

    /**
     * Statistics of the band over \a extent (the whole extent when empty),
     * read at most \a sampleSize cells (all cells when 0). Only valid cells
     * count; the standard deviation is that of the population.
     */
    virtual OrvRasterBandStats bandStatistics( int bandNo, int stats = OrvRasterBandStats::All, const OrvRectangle &extent = OrvRectangle(), int sampleSize = 0 );
    virtual bool hasStatistics( int bandNo, int stats = OrvRasterBandStats::All, const OrvRectangle &extent = OrvRectangle(), int sampleSize = 0 );

    /**
     * A histogram of \a binCount bins (a default for the data type when 0)
     * between \a minimum and \a maximum (the band's range when NaN).
     */
    virtual OrvRasterHistogram histogram( int bandNo, int binCount = 0,
                                          double minimum = std::numeric_limits<double>::quiet_NaN(),
                                          double maximum = std::numeric_limits<double>::quiet_NaN(),
                                          const OrvRectangle &extent = OrvRectangle(), int sampleSize = 0, bool includeOutOfRange = false );
    virtual bool hasHistogram( int bandNo, int binCount, double minimum, double maximum,
                               const OrvRectangle &extent = OrvRectangle(), int sampleSize = 0, bool includeOutOfRange = false );

    /**
     * The values below which \a lowerCount and \a upperCount (fractions of
     * the valid cells, 0 to 1) of the band lie.
     */
    virtual void cumulativeCut( int bandNo, double lowerCount, double upperCount, double &lowerValue, double &upperValue,
                                const OrvRectangle &extent = OrvRectangle(), int sampleSize = 0 );

    virtual void writeXML( QDomDocument &doc, QDomElement &parentElem ) {}
    virtual void readXML( const QDomElement &filterElem ) {}

    // Protected in use; public so that every instance reaches them from Python.

    //! Fills in the request part of \a statistics (band, extent, size to read) for the arguments.
    void initStatistics( OrvRasterBandStats &statistics, int bandNo, int stats = OrvRasterBandStats::All,
                         const OrvRectangle &boundingBox = OrvRectangle(), int binCount = 0 );
    //! Fills in the request part of \a histogram (band, bins, range, extent, size) for the arguments.
    void initHistogram( OrvRasterHistogram &histogram, int bandNo, int binCount,
                        double minimum = std::numeric_limits<double>::quiet_NaN(),
                        double maximum = std::numeric_limits<double>::quiet_NaN(),
                        const OrvRectangle &boundingBox = OrvRectangle(), int sampleSize = 0, bool includeOutOfRange = false );

  protected:
    OrvRasterInterface *mInput = nullptr;
    QList<OrvRasterBandStats> mStatistics;
    QList<OrvRasterHistogram> mHistograms;
    bool mOn = true;

  private:
    /**
     * Calls \a visit( value ) for every valid cell of the band over the
     * request's extent at the request's size, reading tiles of at most a
     * million cells. False when a block could not be read.
     */
    template<typename F>
    bool forEachValue( int bandNo, const OrvRectangle &extent, int width, int height, F visit );
};

#endif
