#ifndef ORVPSEUDOCOLORSHADER_H
#define ORVPSEUDOCOLORSHADER_H

#include "runtime/orvo_core_export.h"
#include "raster/orvrastershaderfunction.h"

/**
 * Colours values by three equal classes of the range: from blue to cyan in
 * the first, through green to yellow in the second and to red in the
 * third. Values outside the range get no colour.
 */
class ORVO_CORE_EXPORT OrvPseudoColorShader : public OrvRasterShaderFunction
{
  public:
    explicit OrvPseudoColorShader( double minimumValue = 0.0, double maximumValue = 255.0 );

    void setMaximumValue( double value ) override;
    void setMinimumValue( double value ) override;

    //! Opaque colour of the value's class, as the three-output form.
    bool shade( double value, int *red, int *green, int *blue, int *alpha ) override;
    using OrvRasterShaderFunction::shade;

    //! Red, green and blue of the value; false outside the range or for NaN.
    bool shade( double value, int *red, int *green, int *blue );
    //! The three values, each rounded and clamped to 0 to 255; false when one is NaN.
    bool shade( double red, double green, double blue, int *returnRed, int *returnGreen, int *returnBlue );

    double classBreakMin1() const { return mClassBreakMin1; }
    double classBreakMax1() const { return mClassBreakMax1; }
    double classBreakMin2() const { return mClassBreakMin2; }
    double classBreakMax2() const { return mClassBreakMax2; }
    double classBreakMin3() const { return mClassBreakMin3; }

  private:
    void setClassBreaks();

    double mBreakSize = 0;
    double mClassBreakMin1 = 0;
    double mClassBreakMax1 = 0;
    double mClassBreakMin2 = 0;
    double mClassBreakMax2 = 0;
    double mClassBreakMin3 = 0;
};

#endif
