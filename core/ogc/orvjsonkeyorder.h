#ifndef ORVJSONKEYORDER_H
#define ORVJSONKEYORDER_H

#include <QByteArray>
#include <QList>
#include <QStringList>

/**
 * The keys of the "properties" object of each feature of a GeoJSON text,
 * in the order the text gives them (Qt's JSON objects sort their keys).
 * \a collection tells whether the root is a FeatureCollection (its
 * "features" array holds the features) or a single Feature. Features come
 * as the JSON reader yields them: the array elements that are objects, the
 * last "features" and "properties" of an object when a key is repeated.
 * The text must be valid JSON (read by QJsonDocument first); the walk is
 * iterative, so nesting depth costs no stack.
 */
QList<QStringList> orvJsonPropertyKeys( const QByteArray &json, bool collection );

/**
 * One field order for features whose keys come in the given orders: each
 * key follows the key before it in a feature, unless earlier features
 * already put them the other way round; among keys that nothing orders
 * the one with the smallest name comes first (as OGR orders GeoJSON
 * fields).
 */
QStringList orvJsonConsolidatedKeyOrder( const QList<QStringList> &keysPerFeature );

#endif
