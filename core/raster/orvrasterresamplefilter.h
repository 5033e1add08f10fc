#ifndef ORVRASTERRESAMPLEFILTER_H
#define ORVRASTERRESAMPLEFILTER_H

#include "runtime/orvo_core_export.h"
#include "raster/orvrasterinterface.h"

class OrvRasterResampler;

/**
 * Resamples the rendered colours of its input when the output is finer or
 * coarser than the raster. Zoomed in (more output pixels than raster
 * cells), the input is read at about the raster's resolution and scaled up
 * by the zoomed-in resampler; zoomed out, it is read up to maxOversampling
 * times finer than the output and scaled down by the zoomed-out resampler.
 * Without the resampler for the case, blocks pass through. The filter owns
 * its resamplers; a copy has its own copies of them.
 */
class ORVO_CORE_EXPORT OrvRasterResampleFilter : public OrvRasterInterface
{
  public:
    explicit OrvRasterResampleFilter( OrvRasterInterface *input = nullptr );
    OrvRasterResampleFilter( const OrvRasterResampleFilter &other );
    OrvRasterResampleFilter &operator=( const OrvRasterResampleFilter &other );
    ~OrvRasterResampleFilter() override;

    OrvRasterResampleFilter *clone() const override;
    //! The input's band count (0 without input).
    int bandCount() const override;
    //! The input's data type (unknown without input).
    Orvo::DataType dataType( int bandNo ) const override;
    //! Accepts no input, or one that gives colours.
    bool setInput( OrvRasterInterface *input ) override;
    OrvRasterBlock *block( int bandNo, const OrvRectangle &extent, int width, int height ) override;
    OrvRasterBlock *block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback = nullptr ) override;

    OrvRasterResampler *zoomedInResampler() const { return mZoomedInResampler; }
    OrvRasterResampler *zoomedOutResampler() const { return mZoomedOutResampler; }
    //! Take the resampler (null for none); the one held before is deleted.
    void setZoomedInResampler( OrvRasterResampler *resampler );
    void setZoomedOutResampler( OrvRasterResampler *resampler );
    //! Give up the resampler (the caller owns it).
    OrvRasterResampler *takeZoomedInResampler();
    OrvRasterResampler *takeZoomedOutResampler();

    double maxOversampling() const { return mMaxOversampling; }
    void setMaxOversampling( double os ) { mMaxOversampling = os; }

    //! Writes a "rasterresampler" element under parentElem.
    void writeXML( QDomDocument &doc, QDomElement &parentElem ) override;
    //! Reads a "rasterresampler" element (or the one under filterElem).
    void readXML( const QDomElement &filterElem ) override;

  private:
    OrvRasterResampler *mZoomedInResampler = nullptr;
    OrvRasterResampler *mZoomedOutResampler = nullptr;
    double mMaxOversampling = 2.0;
};

#endif
