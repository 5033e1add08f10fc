#ifndef ORVFEATURESTORE_H
#define ORVFEATURESTORE_H

#include <QMap>
#include <QVariant>

#include "crs/orvcoordinatereferencesystem.h"
#include "feature/orvfeature.h"
#include "feature/orvfields.h"
#include "runtime/orvo_core_export.h"

/**
 * Features with the field collection and reference system they belong to,
 * and named parameters of whoever produced them (a query, a service).
 */
class ORVO_CORE_EXPORT OrvFeatureStore
{
  public:
    OrvFeatureStore() = default;
    OrvFeatureStore( const OrvFields &fields, const OrvCoordinateReferenceSystem &crs );

    OrvFields &fields() { return mFields; }
    //! Sets the field collection, and gives it to every feature held.
    void setFields( const OrvFields &fields );
    OrvCoordinateReferenceSystem crs() const { return mCrs; }
    void setCrs( const OrvCoordinateReferenceSystem &crs ) { mCrs = crs; }
    //! Adds a copy of \a feature, which takes the store's fields.
    void addFeature( const OrvFeature &feature );
    OrvFeatureList &features() { return mFeatures; }
    const OrvFeatureList &features() const { return mFeatures; }
    void setParams( const QMap<QString, QVariant> &params ) { mParams = params; }
    QMap<QString, QVariant> params() const { return mParams; }

  private:
    OrvFields mFields;
    OrvCoordinateReferenceSystem mCrs;
    OrvFeatureList mFeatures;
    QMap<QString, QVariant> mParams;
};

typedef QList<OrvFeatureStore> OrvFeatureStoreList;

#endif
