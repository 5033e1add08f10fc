#ifndef ORVJOINKEY_H
#define ORVJOINKEY_H

#include <QString>
#include <QVariant>

#include "runtime/orvo_core_export.h"

/**
 * The rule by which a join matches a feature's key with a row of the join
 * layer, on every path (a whole read, a read of a few features, the memory
 * cache, the server's joined fields): the key is taken as a value of the
 * join field's type and compared with the field's values exactly.
 *
 * For a text field the key is its text (a number as SQLite writes it: 3,
 * 2.5, 5.0), compared with case and spaces; for a numeric field it is its
 * number (text that reads as one, such as "03", " 4 " or "5.0", stands for
 * it; an integer field holds no fraction); for a date, time or other field,
 * the key read as a value of that type. NULL, and a key that is no value of
 * the field's type, match nothing. For text and numbers this is how SQLite
 * compares a column with a value (the column's affinity decides), and so
 * what a GeoPackage or SpatiaLite join layer answers a filter by key.
 */
class ORVO_CORE_EXPORT OrvJoinKey
{
  public:
    /**
     * The key \a value stands for in a join field of \a type, as text that
     * two values share exactly when they match; a null string when \a value
     * matches no row.
     */
    static QString of( const QVariant &value, QVariant::Type type );

    /**
     * A filter expression on the join field \a field (of \a type) that a
     * provider answers with at least the rows holding \a key (of()); empty
     * where a type's comparison is not the provider's to make, and the join
     * layer is read whole instead.
     */
    static QString candidates( const QString &field, QVariant::Type type, const QString &key );
};

#endif // ORVJOINKEY_H
