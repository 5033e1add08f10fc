#ifndef ORVRASTERSHADER_H
#define ORVRASTERSHADER_H

#include "runtime/orvo_core_export.h"
#include "raster/orvrastershaderfunction.h"

class QDomDocument;
class QDomElement;

/**
 * Colours raster values through a shader function, which it owns, over a
 * value range that it passes on to the function. A new shader has no
 * function and shades nothing.
 */
class ORVO_CORE_EXPORT OrvRasterShader
{
  public:
    explicit OrvRasterShader( double minimumValue = 0.0, double maximumValue = 255.0 );
    ~OrvRasterShader();

    OrvRasterShader( const OrvRasterShader & ) = delete;
    OrvRasterShader &operator=( const OrvRasterShader & ) = delete;

    double minimumValue() const { return mMinimumValue; }
    double maximumValue() const { return mMaximumValue; }
    OrvRasterShaderFunction *rasterShaderFunction() { return mRasterShaderFunction; }
    const OrvRasterShaderFunction *rasterShaderFunction() const { return mRasterShaderFunction; }

    //! Sets the top of the range, and the function's.
    void setMaximumValue( double value );
    //! Sets the bottom of the range, and the function's.
    void setMinimumValue( double value );

    /**
     * Takes the function (null for none); the one held before is deleted.
     * The function keeps its own range.
     */
    void setRasterShaderFunction( OrvRasterShaderFunction *function );
    //! Gives up the function (the caller owns it) and holds none.
    OrvRasterShaderFunction *takeRasterShaderFunction();

    //! The function's colour for the value; false without a function.
    bool shade( double value, int *red, int *green, int *blue, int *alpha );
    //! The function's colour for the quadruple; false without a function.
    bool shade( double red, double green, double blue, double alpha,
                int *returnRed, int *returnGreen, int *returnBlue, int *returnAlpha );

    /**
     * Writes a "rastershader" element under parent: the range, and a
     * "colorrampshader" element for a colour ramp function (the form in
     * which one is restored).
     */
    void writeXML( QDomDocument &doc, QDomElement &parent ) const;
    //! Restores what writeXML() wrote, from a "rastershader" element or its parent.
    void readXML( const QDomElement &elem );

  private:
    double mMinimumValue;
    double mMaximumValue;
    OrvRasterShaderFunction *mRasterShaderFunction = nullptr;
};

#endif
