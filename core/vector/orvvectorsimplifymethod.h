#ifndef ORVVECTORSIMPLIFYMETHOD_H
#define ORVVECTORSIMPLIFYMETHOD_H

#include <QFlags>

#include "runtime/orvo_core_export.h"

/**
 * How a vector layer's geometries are simplified while they are drawn:
 * which simplifications apply, the algorithm, its tolerance and pixel
 * threshold, whether local optimization is forced, and the largest scale
 * at which simplification still applies.
 */
class ORVO_CORE_EXPORT OrvVectorSimplifyMethod
{
  public:
    enum SimplifyHint
    {
      NoSimplification = 0,
      GeometrySimplification = 1,
      AntialiasingSimplification = 2,
      FullSimplification = 3,
    };
    Q_DECLARE_FLAGS( SimplifyHints, SimplifyHint )

    enum SimplifyAlgorithm
    {
      Distance = 0,
      SnapToGrid = 1,
      Visvalingam = 2,
    };

    OrvVectorSimplifyMethod();

    void setSimplifyHints( SimplifyHints simplifyHints ) { mSimplifyHints = simplifyHints; }
    SimplifyHints simplifyHints() const { return mSimplifyHints; }
    void setSimplifyAlgorithm( SimplifyAlgorithm simplifyAlgorithm ) { mSimplifyAlgorithm = simplifyAlgorithm; }
    SimplifyAlgorithm simplifyAlgorithm() const { return mSimplifyAlgorithm; }
    void setTolerance( double tolerance ) { mTolerance = tolerance; }
    double tolerance() const { return mTolerance; }
    //! The pixel threshold, kept in single precision.
    void setThreshold( float threshold ) { mThreshold = threshold; }
    float threshold() const { return mThreshold; }
    void setForceLocalOptimization( bool localOptimization ) { mLocalOptimization = localOptimization; }
    bool forceLocalOptimization() const { return mLocalOptimization; }
    //! At this scale denominator and below (zoomed in further) geometries are drawn as they are; 1 or less for every scale. Kept in single precision.
    void setMaximumScale( float maximumScale ) { mMaximumScale = maximumScale; }
    float maximumScale() const { return mMaximumScale; }

  private:
    SimplifyHints mSimplifyHints;
    SimplifyAlgorithm mSimplifyAlgorithm = Distance;
    double mTolerance = 1.0;
    float mThreshold = 1.0f;
    bool mLocalOptimization = true;
    float mMaximumScale = 1.0f;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( OrvVectorSimplifyMethod::SimplifyHints )

#endif
