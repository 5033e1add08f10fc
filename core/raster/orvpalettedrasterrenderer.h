#ifndef ORVPALETTEDRASTERRENDERER_H
#define ORVPALETTEDRASTERRENDERER_H

#include <QColor>
#include <QString>
#include <QVector>

#include "raster/orvrasterrenderer.h"

/**
 * Draws one band through a colour table: a cell of value i (rounded) gets
 * colour i; values outside the table are transparent. The renderer keeps
 * its own copy of the colours, and a label per colour for the legend.
 */
class ORVO_CORE_EXPORT OrvPalettedRasterRenderer : public OrvRasterRenderer
{
  public:
    OrvPalettedRasterRenderer( OrvRasterInterface *input, int bandNumber, const QVector<QColor> &colors,
                               const QVector<QString> &labels = QVector<QString>() );

    static OrvRasterRenderer *create( const QDomElement &elem, OrvRasterInterface *input );

    OrvPalettedRasterRenderer *clone() const override;
    OrvRasterBlock *block( int bandNo, const OrvRectangle &extent, int width, int height ) override;
    OrvRasterBlock *block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback = nullptr ) override;

    int nColors() const { return mNColors; }
    //! A copy of the colour table.
    QVector<QColor> colors() const { return mColors; }
    //! The label of a colour; empty for an index without one.
    QString label( int idx ) const { return idx >= 0 && idx < mLabels.size() ? mLabels.at( idx ) : QString(); }
    //! Sets the label of a colour index (0 to nColors() - 1); others are ignored.
    void setLabel( int idx, const QString &label );
    int band() const { return mBandNumber; }

    void writeXML( QDomDocument &doc, QDomElement &parentElem ) override;
    //! One entry per colour: its label, or its index when it has none.
    void legendSymbologyItems( OrvRasterLegendItemList &items ) const override;
    QList<int> usesBands() const override;

  private:
    int mBandNumber;
    QVector<QColor> mColors;
    //! Premultiplied colours, in table order.
    QVector<QRgb> mPremultiplied;
    int mNColors;
    QVector<QString> mLabels;
};

#endif
