#ifndef ORVLINEARMINMAXENHANCEMENT_H
#define ORVLINEARMINMAXENHANCEMENT_H

#include "raster/orvcontrastenhancementfunction.h"

//! Stretches the minimum to maximum linearly to 0 to 255; values beyond are drawn at 0 or 255.
class ORVO_CORE_EXPORT OrvLinearMinMaxEnhancement : public OrvContrastEnhancementFunction
{
  public:
    OrvLinearMinMaxEnhancement( Orvo::DataType dataType, double minimumValue, double maximumValue );

    int enhance( double value ) override;
};

#endif
