#ifndef ORVVARIANTUTILS_H
#define ORVVARIANTUTILS_H

#include <QVariant>

#include "runtime/orvo_core_export.h"

/**
 * Orders two attribute values as a user expects when sorting a column:
 * nulls first, then numbers by value, dates and times chronologically,
 * strings in the locale's collation, lists element by element. Values
 * of different kinds are compared by their text.
 */
ORVO_CORE_EXPORT bool orvVariantLessThan( const QVariant &lhs, const QVariant &rhs );

//! The reverse of orvVariantLessThan: true when \a lhs sorts after \a rhs.
ORVO_CORE_EXPORT bool orvVariantGreaterThan( const QVariant &lhs, const QVariant &rhs );

/**
 * Three-way form of the ordering above: negative, zero or positive as
 * \a lhs sorts before, together with or after \a rhs.
 */
ORVO_CORE_EXPORT int orvVariantCompare( const QVariant &lhs, const QVariant &rhs );

/**
 * \a value as a message names it, as Python's repr() writes the value it
 * came from: text and binary data quoted ('abc', b'\x00'), None for a null,
 * True and False, numbers and dates as they are written.
 */
ORVO_CORE_EXPORT QString orvVariantRepr( const QVariant &value );

/**
 * Sets how orvVariantRepr() writes a value that holds an object of the
 * embedding language (its own repr(); empty where it has none), in place
 * of the name of the variant's type.
 */
ORVO_CORE_EXPORT void orvSetForeignValueRepr( QString ( *repr )( const QVariant &value ) );

#endif
