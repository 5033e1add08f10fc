#ifndef ORVGEOMETRYCACHE_H
#define ORVGEOMETRYCACHE_H

#include <QMap>

#include "geometry/orvgeometry.h"
#include "runtime/orvo_core_export.h"
#include "types/orvrectangle.h"
#include "runtime/orvtypes.h"

typedef QMap<OrvFeatureId, OrvGeometry> OrvGeometryMap;

/**
 * Geometries of a layer's features kept by feature id, with the
 * rectangle they were fetched for. Edits that change a geometry update or
 * drop its entry.
 */
class ORVO_CORE_EXPORT OrvGeometryCache
{
  public:
    OrvGeometryCache() = default;

    //! Fills \a geometry with the cached geometry of \a fid; false when none is cached.
    bool geometry( OrvFeatureId fid, OrvGeometry &geometry ) const;
    //! Keeps a copy of \a geom for \a fid.
    void cacheGeometry( OrvFeatureId fid, const OrvGeometry &geom );
    void removeGeometry( OrvFeatureId fid ) { mCachedGeometries.remove( fid ); }
    //! Forgets every geometry and the rectangle.
    void deleteCachedGeometries();

    void setCachedGeometriesRect( const OrvRectangle &extent ) { mCachedGeometriesExtent = extent; }
    OrvRectangle cachedGeometriesRect() const { return mCachedGeometriesExtent; }
    OrvGeometryMap &cachedGeometries() { return mCachedGeometries; }
    const OrvGeometryMap &cachedGeometries() const { return mCachedGeometries; }

  private:
    OrvGeometryMap mCachedGeometries;
    OrvRectangle mCachedGeometriesExtent;
};

#endif
