#ifndef ORVCOORDINATETRANSFORMCACHE_H
#define ORVCOORDINATETRANSFORMCACHE_H

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include "runtime/orvo_core_export.h"

class OrvCoordinateTransform;
class OrvCoordinateReferenceSystem;

/**
 * Shared cache of coordinate transforms, keyed by the source and destination
 * authority ids (the WKT of a CRS of none) and the two datum transform numbers. The cache owns its
 * transforms. A transform dropped by invalidateCrs() is no longer handed out
 * but stays alive as long as the cache, so callers holding it never see it
 * deleted under them.
 */
class ORVO_CORE_EXPORT OrvCoordinateTransformCache
{
  public:
    static OrvCoordinateTransformCache *instance();

    ~OrvCoordinateTransformCache();

    //! The cached transform (made on first request); nullptr when either id names no CRS.
    const OrvCoordinateTransform *transform( const QString &srcAuthId, const QString &destAuthId,
        int srcDatumTransform = -1, int destDatumTransform = -1 );

    /**
     * The cached transform between two CRSs, which may have no authority id
     * (a file's own CRS): those are keyed by their WKT. Null when either is
     * invalid or they are the same.
     */
    const OrvCoordinateTransform *transform( const OrvCoordinateReferenceSystem &src, const OrvCoordinateReferenceSystem &dest );

    //! Stops handing out the transforms from or to \a crsAuthId (after the CRS changed).
    void invalidateCrs( const QString &crsAuthId );

  private:
    OrvCoordinateTransformCache();
    Q_DISABLE_COPY( OrvCoordinateTransformCache )

    struct Key
    {
      QString src;
      QString dest;
      int srcDatum;
      int destDatum;
      bool operator==( const Key &o ) const
      {
        return src == o.src && dest == o.dest && srcDatum == o.srcDatum && destDatum == o.destDatum;
      }
    };
    friend uint qHash( const Key &key, uint seed );

    QMutex mMutex;
    QHash<Key, OrvCoordinateTransform *> mTransforms;
    QList<OrvCoordinateTransform *> mRetired;
};

#endif
