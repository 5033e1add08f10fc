#ifndef ORVRASTERRENDERER_H
#define ORVRASTERRENDERER_H

#include <memory>

#include <QList>
#include <QPair>
#include <QString>

#include "runtime/orvo_core_export.h"
#include "raster/orvrasterinterface.h"
#include "raster/orvrastershaderfunction.h"

class QDomDocument;
class QDomElement;
class OrvRasterTransparency;

/**
 * Base of the raster renderers: the pipe element that turns band values of
 * its input into one band of premultiplied ARGB colours. Every renderer
 * carries an opacity (0 to 1), an optional alpha band whose values (0 to
 * 255) scale the alpha of each cell, and transparency rules (owned).
 * Cells without a colour (no-data, outside a shader's classes) are drawn
 * NODATA_COLOR, fully transparent.
 */
class ORVO_CORE_EXPORT OrvRasterRenderer : public OrvRasterInterface
{
  public:
    //! How a renderer's minimum and maximum were found (bit flags; User alone).
    enum MinMaxOrigin
    {
      MinMaxUnknown = 0,
      MinMaxUser = 1,
      MinMaxMinMax = 1 << 1,
      MinMaxCumulativeCut = 1 << 2,
      MinMaxStdDev = 1 << 3,
      MinMaxFullExtent = 1 << 4,
      MinMaxSubExtent = 1 << 5,
      MinMaxEstimated = 1 << 6,
      MinMaxExact = 1 << 7
    };

    //! The colour of cells that get none: transparent black.
    static const QRgb NODATA_COLOR;

    explicit OrvRasterRenderer( OrvRasterInterface *input = nullptr, const QString &type = QString() );
    ~OrvRasterRenderer() override;

    OrvRasterRenderer *clone() const override = 0;

    //! One band of colours.
    int bandCount() const override;
    //! ARGB32_Premultiplied for band 1; unknown for any other band.
    Orvo::DataType dataType( int bandNo ) const override;
    //! Accepts an input with numeric bands (or none); refuses one that gives colours.
    bool setInput( OrvRasterInterface *input ) override;
    //! Reads the common properties written by _writeXML().
    void readXML( const QDomElement &rendererElem ) override;

    //! The renderer kind's name ("singlebandgray", ...).
    virtual QString type() const { return mType; }
    //! Adds the renderer's legend entries (label and colour) to items.
    virtual void legendSymbologyItems( OrvRasterLegendItemList &items ) const;
    //! The bands of the input that the renderer reads.
    virtual QList<int> usesBands() const { return QList<int>(); }

    double opacity() const { return mOpacity; }
    void setOpacity( double opacity ) { mOpacity = opacity; }
    int alphaBand() const { return mAlphaBand; }
    void setAlphaBand( int band ) { mAlphaBand = band; }
    const OrvRasterTransparency *rasterTransparency() const { return mRasterTransparency; }
    OrvRasterTransparency *rasterTransparency() { return mRasterTransparency; }
    //! Takes the transparency (null for none); the one held before is deleted.
    void setRasterTransparency( OrvRasterTransparency *transparency );
    //! Gives up the transparency (the caller owns it).
    OrvRasterTransparency *takeRasterTransparency();

    //! Whether cells may come out other than opaque: an opacity below 1, an alpha band or transparency rules.
    bool usesTransparency() const;
    //! Copies the opacity, alpha band and transparency rules of other (nothing for null).
    void copyCommonProperties( const OrvRasterRenderer *other );

    static QString minMaxOriginName( int origin );
    static QString minMaxOriginLabel( int origin );
    static int minMaxOriginFromName( const QString &name );

    //! Writes the type, opacity, alpha band and transparency rules onto rendererElem.
    void _writeXML( QDomDocument &doc, QDomElement &rendererElem ) const;

  protected:
    /**
     * The alpha band's block for a request (null without an alpha band or
     * when it cannot be read), for alphaFor().
     */
    std::unique_ptr<OrvRasterBlock> alphaBlock( const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback );
    //! The cell's alpha from the opacity, the transparency rules for value and the alpha block.
    int alphaFor( double value, quint64 index, const OrvRasterBlock *alpha ) const;
    //! A new colour block of the size (all NODATA_COLOR) for a renderer's output; an invalid empty one for a bad size.
    static OrvRasterBlock *outputBlock( int width, int height );
    /**
     * The output of a renderer that colours the values of one band: reads
     * that band at the extent and size, and gives each cell colorOf( value,
     * index, alpha block ), a premultiplied colour, or NODATA_COLOR where the
     * band has no data. The output is invalid when the band cannot be read
     * at that size.
     */
    template <typename ColorOf>
    OrvRasterBlock *singleBandBlock( int band, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback, ColorOf colorOf )
    {
      OrvRasterBlock *out = outputBlock( width, height );
      if ( !out->isValid() || !mInput )
        return out;
      std::unique_ptr<OrvRasterBlock> in( mInput->block2( band, extent, width, height, feedback ) );
      if ( !in || in->isEmpty() || in->width() != width || in->height() != height )
      {
        out->setValid( false );
        return out;
      }
      const std::unique_ptr<OrvRasterBlock> alpha = alphaBlock( extent, width, height, feedback );
      QRgb *pixels = reinterpret_cast<QRgb *>( out->bits() );
      const quint64 n = out->cellCount();
      for ( quint64 i = 0; i < n; ++i )
        pixels[i] = in->isNoData( i ) ? NODATA_COLOR : colorOf( in->value( i ), i, alpha.get() );
      return out;
    }
    //! The element named type written by a kind's writeXML(): a "rasterrenderer" with the common properties.
    QDomElement rendererElement( QDomDocument &doc, QDomElement &parentElem ) const;

    QString mType;
    double mOpacity = 1.0;
    OrvRasterTransparency *mRasterTransparency = nullptr;
    int mAlphaBand = -1;

  private:
    OrvRasterRenderer( const OrvRasterRenderer & ) = delete;
    OrvRasterRenderer &operator=( const OrvRasterRenderer & ) = delete;
};

#endif
