#ifndef ORVFEATUREFILTERPROVIDER_H
#define ORVFEATUREFILTERPROVIDER_H

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariant>

#include "runtime/orvo_core_export.h"

class OrvFeatureRequest;
class OrvVectorLayer;

/**
 * Narrows the feature requests made on layers while a map is drawn (an
 * access control, for example): filterFeatures() may add a filter to each
 * request before it is run, and withheldAttributes() names attributes whose
 * values are not written as text (labels, diagrams, layout tables).
 */
class ORVO_CORE_EXPORT OrvFeatureFilterProvider
{
  public:
    virtual ~OrvFeatureFilterProvider() = default;

    //! Adds the provider's filter for \a layer (may be null) to \a featureRequest.
    virtual void filterFeatures( const OrvVectorLayer *layer, OrvFeatureRequest &featureRequest ) const = 0;

    /**
     * The names of the attributes of \a layer whose values must not be
     * shown: they read as NULL to labels, diagrams and the text a layout
     * writes. None by default.
     */
    virtual QSet<QString> withheldAttributes( const OrvVectorLayer *layer ) const { Q_UNUSED( layer ) return QSet<QString>(); }

    /**
     * The fields of \a layer that withheldAttributes() names, by index,
     * each with the NULL value it reads as: what those who show a feature's
     * values set in each feature.
     */
    QList<QPair<int, QVariant>> withheldFields( const OrvVectorLayer *layer ) const;

    //! A new copy; the caller owns it.
    virtual OrvFeatureFilterProvider *clone() const = 0;
};

#endif
