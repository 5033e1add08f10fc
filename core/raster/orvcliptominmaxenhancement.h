/*
 * Declares a contrast enhancement that keeps two questions apart: enhance() gives the display
 * value, isValueInDisplayableRange() says whether the value lies within the limits.
 */
#ifndef ORVCLIPTOMINMAXENHANCEMENT_H
#define ORVCLIPTOMINMAXENHANCEMENT_H

#include "raster/orvcontrastenhancementfunction.h"

//! Displays values between the minimum and maximum only, unstretched.
class ORVO_CORE_EXPORT OrvClipToMinMaxEnhancement : public OrvContrastEnhancementFunction
{
  public:
    OrvClipToMinMaxEnhancement( Orvo::DataType dataType, double minimumValue, double maximumValue );

    int enhance( double value ) override;
    bool isValueInDisplayableRange( double value ) override;
};

#endif
