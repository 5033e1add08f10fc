#ifndef ORVSURFACEV2_H
#define ORVSURFACEV2_H

#include "geometry/orvabstractgeometryv2.h"
#include "geometry/orvgeometrymemo.h"

class OrvPolygonV2;

/**
 * Abstract base of area geometries; caches its bounding box.
 */
class ORVO_CORE_EXPORT OrvSurfaceV2 : public OrvAbstractGeometryV2
{
  public:
    OrvSurfaceV2();
    OrvSurfaceV2( const OrvSurfaceV2 &other );
    OrvSurfaceV2 &operator=( const OrvSurfaceV2 &other );

    virtual OrvPolygonV2 *surfaceToPolygon() const = 0;

    //! The cached bounding box, computed (through calculateBoundingBox())
    //! when the cache is empty.
    OrvRectangle boundingBox() const override;
    void keepBoundingBox( const OrvRectangle &box ) const override { mCache.keepBoundingBox( box ); }

  protected:
    void clearCache() const override;

    mutable OrvGeometryMemo mCache;
};

#endif
