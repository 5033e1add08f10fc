#ifndef ORVPROVIDERIMPORTTARGET_H
#define ORVPROVIDERIMPORTTARGET_H

#include <QMap>
#include <QString>
#include <QVariant>

#include "feature/orvfeature.h"
#include "geometry/orvwkbtypes.h"
#include "types/orvo.h"
#include "runtime/orvo_core_export.h"
#include "providers/orvproviderplugin.h"

class OrvCoordinateReferenceSystem;
class OrvFields;

/**
 * A new layer of a database provider being filled inside one transaction:
 * the layer is created when the target is made, features stream into it,
 * and nothing of it (nor of a table it replaces) is seen by others until
 * commit(). A target dropped before commit() rolls everything back, so a
 * failed import leaves the database as it was.
 *
 * A provider library makes its targets through the function it exports as
 * "createImportTarget" (see orvproviderplugin.h).
 */
class ORVO_CORE_EXPORT OrvProviderImportTarget
{
  public:
    //! Error codes of creation, numbered as the vector layer importer numbers its errors.
    enum CreateError
    {
      NoError = 0,
      ErrDriverNotFound = 1,
      ErrCreateDataSource = 2,
      ErrCreateLayer = 3,
      ErrAttributeTypeUnsupported = 4,
      ErrAttributeCreationFailed = 5,
      ErrProjection = 6,
      ErrConnectionFailed = 11,
    };

    virtual ~OrvProviderImportTarget() = default;

    /**
     * Writes \a features, whose attributes are in the order of the fields
     * the target was made for. False with \a error when the database
     * refused them: the target is then unusable and commit() fails.
     * Some targets learn of refused data only at the next call that waits
     * for the database (createSpatialIndex(), commit()).
     */
    virtual bool addFeatures( const OrvFeatureList &features, QString &error ) = 0;
    //! Creates a spatial index on the geometry column (true when there is none).
    virtual bool createSpatialIndex( QString &error ) = 0;
    //! Makes the layer and its features visible; false with \a error when the database refused.
    virtual bool commit( QString &error ) = 0;
};

/**
 * The signature of a provider library's "createImportTarget" function: a
 * new target owned by the caller, or null with \a errorCode (a CreateError)
 * and \a errorMessage. \a oldToNewAttrIdxMap receives the index of each
 * field in the new layer.
 */
typedef OrvProviderImportTarget *OrvProviderCreateImportTargetFunction( const QString &uri, const OrvFields &fields,
    OrvWKBTypes::Type wkbType, const OrvCoordinateReferenceSystem &srs, bool overwrite,
    QMap<int, int> *oldToNewAttrIdxMap, int *errorCode, QString *errorMessage,
    const QMap<QString, QVariant> *options );

/**
 * A provider's "createEmptyLayer" made of its \a create function: the
 * target is made and committed at once. 0 on success, else a CreateError.
 */
ORVO_CORE_EXPORT int createEmptyLayerThrough( OrvProviderCreateImportTargetFunction *create, const QString &uri,
    const OrvFields &fields, Orvo::WkbType wkbType, const OrvCoordinateReferenceSystem &srs, bool overwrite,
    QMap<int, int> *oldToNewAttrIdxMap, QString *errorMessage, const QMap<QString, QVariant> *options );

/**
 * Exports a provider plug-in's "createImportTarget" and "createEmptyLayer"
 * from \a Target, a class with a static create() of the signature of
 * OrvProviderCreateImportTargetFunction.
 */
#define ORVO_PROVIDER_IMPORT_FUNCTIONS( Target ) \
  ORVO_PROVIDER_EXPORT OrvProviderImportTarget *createImportTarget( const QString &uri, const OrvFields &fields, \
      OrvWKBTypes::Type wkbType, const OrvCoordinateReferenceSystem &srs, bool overwrite, QMap<int, int> *oldToNewAttrIdxMap, \
      int *errorCode, QString *errorMessage, const QMap<QString, QVariant> *options ) \
  { \
    return Target::create( uri, fields, wkbType, srs, overwrite, oldToNewAttrIdxMap, errorCode, errorMessage, options ); \
  } \
  ORVO_PROVIDER_EXPORT int createEmptyLayer( const QString &uri, const OrvFields &fields, Orvo::WkbType wkbType, \
      const OrvCoordinateReferenceSystem &srs, bool overwrite, QMap<int, int> *oldToNewAttrIdxMap, \
      QString *errorMessage, const QMap<QString, QVariant> *options ) \
  { \
    return createEmptyLayerThrough( createImportTarget, uri, fields, wkbType, srs, overwrite, \
                                    oldToNewAttrIdxMap, errorMessage, options ); \
  }

#endif
