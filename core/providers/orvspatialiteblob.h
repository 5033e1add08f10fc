#ifndef ORVSPATIALITEBLOB_H
#define ORVSPATIALITEBLOB_H

#include <QByteArray>

#include "runtime/orvo_core_export.h"

/**
 * Conversions between WKB and SpatiaLite's geometry blobs, by SpatiaLite's
 * own encoder and decoder. Both give a null array for input that is not a
 * geometry of the other kind.
 */
class ORVO_CORE_EXPORT OrvSpatialiteBlob
{
  public:
    static QByteArray toWkb( const QByteArray &blob );
    static QByteArray fromWkb( const QByteArray &wkb, int srid );
    //! Whether \a blob has the frame of a SpatiaLite geometry blob.
    static bool isBlob( const QByteArray &blob );
};

#endif
