#ifndef ORVTYPES_H
#define ORVTYPES_H

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>

//! Identifier of a feature within its layer or provider.
typedef qint64 OrvFeatureId;
//! A set of feature ids.
typedef QSet<OrvFeatureId> OrvFeatureIds;
//! A set of attribute (field) indexes.
typedef QSet<int> OrvAttributeIds;
//! A list of attribute (field) indexes.
typedef QList<int> OrvAttributeList;
//! Attribute values by field index.
typedef QMap<int, QVariant> OrvAttributeMap;
//! Attribute changes by feature id.
typedef QMap<OrvFeatureId, OrvAttributeMap> OrvChangedAttributesMap;
//! Field names by field index.
typedef QMap<int, QString> OrvFieldNameMap;
//! Generic string to string settings map.
typedef QMap<QString, QString> OrvStringMap;
//! Unsigned 64-bit size.
typedef unsigned long long orvsize;

#endif
