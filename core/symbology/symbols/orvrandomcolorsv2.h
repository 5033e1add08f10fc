#ifndef ORVRANDOMCOLORSV2_H
#define ORVRANDOMCOLORSV2_H

#include <QColor>
#include <QList>

#include "symbology/symbols/orvvectorcolorrampv2.h"

/**
 * Random colours for a number of classes that its user sets with
 * setTotalColorCount(): that many well separated colours are drawn, and a
 * position from 0 to 1 picks one of them. Without a count every colour
 * asked for is a new random one.
 */
class ORVO_CORE_EXPORT OrvRandomColorsV2 : public OrvVectorColorRampV2
{
  public:
    OrvRandomColorsV2() = default;

    //! The number of colours drawn by setTotalColorCount(), -1 before.
    int count() const override;
    double value( int index ) const override;
    QColor color( double value ) const override;
    //! Draws colourCount colours (at most 100000; none below 1).
    virtual void setTotalColorCount( int colorCount );
    QString type() const override { return QStringLiteral( "randomcolors" ); }
    OrvRandomColorsV2 *clone() const override;
    OrvStringMap properties() const override { return OrvStringMap(); }

  protected:
    int mTotalColorCount = 0;
    QList<QColor> mPrecalculatedColors;
};

#endif
