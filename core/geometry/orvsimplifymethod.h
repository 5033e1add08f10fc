#ifndef ORVSIMPLIFYMETHOD_H
#define ORVSIMPLIFYMETHOD_H

#include "runtime/orvo_core_export.h"

class OrvAbstractGeometrySimplifier;

/**
 * How geometries of a query are to be simplified: the method, its
 * tolerance, a pixel threshold and whether the simplification may be done
 * locally when the provider cannot do it.
 */
class ORVO_CORE_EXPORT OrvSimplifyMethod
{
  public:
    enum MethodType
    {
      NoSimplification = 0,
      OptimizeForRendering = 1,
      PreserveTopology = 2,
    };

    OrvSimplifyMethod();

    void setMethodType( MethodType methodType ) { mMethodType = methodType; }
    MethodType methodType() const { return mMethodType; }
    void setTolerance( double tolerance ) { mTolerance = tolerance; }
    double tolerance() const { return mTolerance; }
    void setThreshold( float threshold ) { mThreshold = threshold; }
    float threshold() const { return mThreshold; }
    void setForceLocalOptimization( bool localOptimization ) { mForceLocalOptimization = localOptimization; }
    bool forceLocalOptimization() const { return mForceLocalOptimization; }

    /**
     * A new simplifier for \a simplifyMethod that the caller owns: a
     * map-to-pixel one for OptimizeForRendering, a topology preserving one
     * for PreserveTopology, null for NoSimplification.
     */
    static OrvAbstractGeometrySimplifier *createGeometrySimplifier( const OrvSimplifyMethod &simplifyMethod );

    bool operator==( const OrvSimplifyMethod &v ) const;
    bool operator!=( const OrvSimplifyMethod &v ) const { return !operator==( v ); }

  private:
    MethodType mMethodType = NoSimplification;
    double mTolerance = 1.0;
    float mThreshold = 1.0f;
    bool mForceLocalOptimization = true;
};

#endif
