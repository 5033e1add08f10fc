#ifndef ORVVECTORCOLORRAMPV2_H
#define ORVVECTORCOLORRAMPV2_H

#include <QColor>
#include <QString>

#include "runtime/orvo_core_export.h"
#include "runtime/orvobjectwatch.h"
#include "runtime/orvtypes.h"

/**
 * A colour ramp: a colour for every position from 0 to 1, a number of
 * stops with their positions, a type name and its settings as a string
 * map (the form in which ramps are stored).
 */
class ORVO_CORE_EXPORT OrvVectorColorRampV2
{
  public:
    virtual ~OrvVectorColorRampV2() { OrvObjectWatch::destroyed( this ); }

    //! Number of stops (colours) of the ramp.
    virtual int count() const = 0;
    //! Position (0 to 1) of the stop at index.
    virtual double value( int index ) const = 0;
    //! Colour at a position from 0 to 1.
    virtual QColor color( double value ) const = 0;
    //! Type name ("gradient", "random", ...).
    virtual QString type() const = 0;
    //! A new copy of the ramp, owned by the caller.
    virtual OrvVectorColorRampV2 *clone() const = 0;
    //! Settings of the ramp, as read back by the type's create().
    virtual OrvStringMap properties() const = 0;
};

#endif
