#ifndef ORVVECTOR_H
#define ORVVECTOR_H

#include "runtime/orvo_core_export.h"

/**
 * A displacement in the plane: two double components.
 */
class ORVO_CORE_EXPORT OrvVector
{
  public:
    //! The null vector (0, 0).
    OrvVector();
    OrvVector( double x, double y );

    //! Scales both components.
    OrvVector operator*( double scalar ) const;
    //! Divides both components.
    OrvVector operator/( double scalar ) const;
    //! The scalar (dot) product.
    double operator*( const OrvVector &v ) const;
    //! The opposite vector.
    OrvVector operator-() const;

    double x() const;
    double y() const;

    //! Euclidean length.
    double length() const;

    //! The vector turned a quarter turn counter-clockwise; same as perpVector().
    OrvVector normal() const;
    //! The vector turned a quarter turn counter-clockwise: (-y, x).
    OrvVector perpVector() const;

    //! Angle to the x axis in radians, in [0, 2 pi).
    double angle() const;
    //! Angle from this vector to \a v in radians (v.angle() - angle()).
    double angle( const OrvVector &v ) const;

    //! The vector rotated counter-clockwise by \a rot radians.
    OrvVector rotateBy( double rot ) const;

    /**
     * The unit vector of the same direction.
     * Throws OrvException for the null vector, which has no direction.
     */
    OrvVector normalized() const;

  private:
    double mX = 0.0;
    double mY = 0.0;
};

#endif
