#ifndef ORVJOINEDROWS_H
#define ORVJOINEDROWS_H

#include <QString>
#include <QVariant>

#include "feature/orvfeature.h"
#include "runtime/orvo_core_export.h"

/**
 * The rows a request may see of the layers that joins bring into the layer
 * it reads (an access control's, for example). Given to a request
 * (OrvFeatureRequest::setJoinedRows), it answers every lookup of a joined
 * row in place of the layer's own lookup and cache, so that the joined
 * fields, and the filters and orders that read them, take their values from
 * the rows it gives. Called from whatever thread reads the features.
 */
class ORVO_CORE_EXPORT OrvJoinedRows
{
  public:
    virtual ~OrvJoinedRows() = default;

    /**
     * The attributes (of all its fields, in order) of the row of the layer
     * \a joinLayerId whose field \a joinFieldName holds \a key; none when the
     * request sees no such row, so that the joined fields read NULL.
     * \a wholeLayer tells that the join reads its layer whole (it caches it),
     * where a lookup per key would cost more.
     */
    virtual OrvAttributes row( const QString &joinLayerId, const QString &joinFieldName, const QVariant &key, bool wholeLayer ) const = 0;
};

#endif
