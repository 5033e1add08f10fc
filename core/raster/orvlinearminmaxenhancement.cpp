/*
 * Maps a value to its output level entirely through the base class's stretched().
 */
#include "raster/orvlinearminmaxenhancement.h"

OrvLinearMinMaxEnhancement::OrvLinearMinMaxEnhancement( Orvo::DataType dataType, double minimumValue, double maximumValue )
  : OrvContrastEnhancementFunction( dataType, minimumValue, maximumValue )
{
}

int OrvLinearMinMaxEnhancement::enhance( double value )
{
  return stretched( value );
}
