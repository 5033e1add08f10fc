#ifndef ORVVECTORJOININFO_H
#define ORVVECTORJOININFO_H

#include <QHash>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include "feature/orvfield.h"
#include "runtime/orvo_core_export.h"

/**
 * One join of a vector layer: rows of the join layer are attached to the
 * features whose target field equals the join layer's join field. A join
 * may be limited to a subset of the join layer's fields, and its fields
 * may be renamed with a prefix. The subset list is shared between copies.
 */
struct ORVO_CORE_EXPORT OrvVectorJoinInfo
{
  OrvVectorJoinInfo()
    : memoryCache( false )
    , cacheDirty( true )
    , targetFieldIndex( -1 )
    , joinFieldIndex( -1 )
  {}

  //! Field of the joined layer matched against the join layer's field.
  QString targetFieldName;
  //! Id of the join layer.
  QString joinLayerId;
  //! Field of the join layer matched against the target field.
  QString joinFieldName;
  //! Keep the join layer's rows in memory.
  bool memoryCache;
  //! The memory cache must be built again before use.
  bool cacheDirty;
  //! Counts the times the cache was marked dirty: a cache read meanwhile is not kept.
  quint64 cacheGeneration = 0;
  //! The join layer's rows by the text of their join value (memory cache).
  QHash<QString, OrvAttributes> cachedAttributes;
  //! Why the memory cache could not be filled, from the join layer's iterator; empty when it was.
  QString cacheReadError;
  //! Resolved index of the target field (-1 before resolution).
  int targetFieldIndex;
  //! Resolved index of the join field (-1 before resolution).
  int joinFieldIndex;
  //! Prefix of the joined field names; a null prefix means the join layer's name and an underscore.
  QString prefix;

  //! Two joins are the same join when they match the same fields the same way; the cache state does not count.
  bool operator==( const OrvVectorJoinInfo &other ) const
  {
    return targetFieldName == other.targetFieldName && joinLayerId == other.joinLayerId
           && joinFieldName == other.joinFieldName && joinFieldsSubset == other.joinFieldsSubset
           && memoryCache == other.memoryCache && prefix == other.prefix;
  }
  bool operator!=( const OrvVectorJoinInfo &other ) const { return !operator==( other ); }

  //! Takes over \a fieldNamesSubset (null: all fields of the join layer).
  void setJoinFieldNamesSubset( QStringList *fieldNamesSubset ) { joinFieldsSubset = QSharedPointer<QStringList>( fieldNamesSubset ); }
  //! The subset, shared with copies of this join; null when there is none.
  QStringList *joinFieldNamesSubset() const { return joinFieldsSubset.data(); }

protected:
  QSharedPointer<QStringList> joinFieldsSubset;
};

#endif
