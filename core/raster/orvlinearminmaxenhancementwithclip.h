#ifndef ORVLINEARMINMAXENHANCEMENTWITHCLIP_H
#define ORVLINEARMINMAXENHANCEMENTWITHCLIP_H

#include "raster/orvcontrastenhancementfunction.h"

//! Stretches the minimum to maximum linearly to 0 to 255; values beyond are not displayed.
class ORVO_CORE_EXPORT OrvLinearMinMaxEnhancementWithClip : public OrvContrastEnhancementFunction
{
  public:
    OrvLinearMinMaxEnhancementWithClip( Orvo::DataType dataType, double minimumValue, double maximumValue );

    int enhance( double value ) override;
    bool isValueInDisplayableRange( double value ) override;
};

#endif
