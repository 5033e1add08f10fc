#ifndef ORVCONTRASTENHANCEMENTFUNCTION_H
#define ORVCONTRASTENHANCEMENTFUNCTION_H

#include "runtime/orvo_core_export.h"
#include "runtime/orvobjectwatch.h"
#include "types/orvo.h"

/**
 * Maps a cell value of one data type to a display value from 0 to 255, and
 * says which values are displayed at all. The two values given are the
 * minimum and maximum that the kinds stretch or clip to. This base class
 * applies no enhancement: a Byte value is its own display value, a value of
 * a wider type is scaled from the whole range of its type, and every value
 * of that range is displayed.
 */
class ORVO_CORE_EXPORT OrvContrastEnhancementFunction
{
  public:
    OrvContrastEnhancementFunction( Orvo::DataType dataType, double minimumValue, double maximumValue );
    virtual ~OrvContrastEnhancementFunction() { OrvObjectWatch::destroyed( this ); }

    //! The display value (0 to 255) of a cell value.
    virtual int enhance( double value );
    //! Whether the value is displayed.
    virtual bool isValueInDisplayableRange( double value );

    void setMaximumValue( double value );
    void setMinimumValue( double value );

    double minimumValue() const { return mMinimumValue; }
    double maximumValue() const { return mMaximumValue; }
    Orvo::DataType dataType() const { return mDataType; }

  protected:
    //! The value scaled from the whole range of the data type to 0 to 255.
    int unstretched( double value ) const;
    //! The value stretched from the minimum and maximum to 0 to 255, clamped.
    int stretched( double value ) const;

    Orvo::DataType mDataType;
    double mMinimumValue;
    double mMaximumValue;
    double mMinimumMaximumRange;
};

#endif
