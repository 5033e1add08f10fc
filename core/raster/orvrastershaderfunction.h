#ifndef ORVRASTERSHADERFUNCTION_H
#define ORVRASTERSHADERFUNCTION_H

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>

#include "runtime/orvo_core_export.h"
#include "runtime/orvobjectwatch.h"

//! A legend entry of a raster renderer or shader: a label and its colour.
typedef QPair<QString, QColor> OrvRasterLegendItem;
typedef QList<OrvRasterLegendItem> OrvRasterLegendItemList;

/**
 * Maps a cell value (or a red, green, blue and alpha quadruple) to a colour,
 * within a value range. This base class draws a single value as a gray
 * ramp over the range and passes quadruples through; the colour ramp and
 * pseudocolour shaders colour values their own way.
 */
class ORVO_CORE_EXPORT OrvRasterShaderFunction
{
  public:
    explicit OrvRasterShaderFunction( double minimumValue = 0.0, double maximumValue = 255.0 );
    virtual ~OrvRasterShaderFunction() { OrvObjectWatch::destroyed( this ); }

    //! Sets the top of the range (and the range width).
    virtual void setMaximumValue( double value );
    //! Sets the bottom of the range (and the range width).
    virtual void setMinimumValue( double value );

    /**
     * Colour of one value: the range maps linearly to gray 0 to 255 (values
     * outside it are clamped), opaque. False, and a transparent black,
     * for a NaN or a range of zero width below or above the value.
     */
    virtual bool shade( double value, int *red, int *green, int *blue, int *alpha );

    //! The four values, each rounded and clamped to 0 to 255; false when one is NaN.
    virtual bool shade( double red, double green, double blue, double alpha,
                        int *returnRed, int *returnGreen, int *returnBlue, int *returnAlpha );

    //! Adds the function's legend entries to items (none for this base class).
    virtual void legendSymbologyItems( OrvRasterLegendItemList &items ) const;

    double minimumMaximumRange() const { return mMinimumMaximumRange; }
    double minimumValue() const { return mMinimumValue; }
    double maximumValue() const { return mMaximumValue; }

  protected:
    double mMaximumValue;
    double mMinimumValue;
    double mMinimumMaximumRange;
};

#endif
