#ifndef ORVCRSCACHE_H
#define ORVCRSCACHE_H

#include <QHash>
#include <QReadWriteLock>
#include <QString>

#include "crs/orvcoordinatereferencesystem.h"
#include "runtime/orvo_core_export.h"

/**
 * A thread-safe cache of CRSs by authority id (and OGC WMS name), PROJ
 * string, WKT and internal id. Definitions that give no valid CRS are cached
 * too, as the invalid CRS.
 */
class ORVO_CORE_EXPORT OrvCRSCache
{
  public:
    //! The shared cache.
    static OrvCRSCache *instance();

    ~OrvCRSCache();

    //! Deprecated: use crsByOgcWmsCrs().
    OrvCoordinateReferenceSystem crsByAuthId( const QString &authid );
    OrvCoordinateReferenceSystem crsByOgcWmsCrs( const QString &ogcCrs ) const;
    OrvCoordinateReferenceSystem crsByEpsgId( long epsg ) const;
    OrvCoordinateReferenceSystem crsBySrsId( long srsId ) const;
    OrvCoordinateReferenceSystem crsByWkt( const QString &wkt ) const;
    OrvCoordinateReferenceSystem crsByProj4( const QString &proj4 ) const;

    //! Reloads the CRS of \a authid from the database (dropping it when no longer valid).
    void updateCRSCache( const QString &authid );

  protected:
    OrvCRSCache();

  private:
    Q_DISABLE_COPY( OrvCRSCache )

    mutable QReadWriteLock mCRSLock;
    mutable QHash<QString, OrvCoordinateReferenceSystem> mCRS;
    mutable QReadWriteLock mCRSProj4Lock;
    mutable QHash<QString, OrvCoordinateReferenceSystem> mCRSProj4;
    mutable QReadWriteLock mCRSWktLock;
    mutable QHash<QString, OrvCoordinateReferenceSystem> mCRSWkt;
    mutable QReadWriteLock mCRSSrsIdLock;
    mutable QHash<qint64, OrvCoordinateReferenceSystem> mCRSSrsId;
    OrvCoordinateReferenceSystem mInvalidCRS;
};

#endif
