#ifndef ORVVECTORLAYERIMPORT_H
#define ORVVECTORLAYERIMPORT_H

#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>

#include "crs/orvcoordinatereferencesystem.h"
#include "feature/orvfeature.h"
#include "feature/orvfields.h"
#include "geometry/orvwkbtypes.h"
#include "types/orvo.h"
#include "runtime/orvo_core_export.h"

class QProgressDialog;
class OrvProviderImportTarget;
class OrvVectorDataProvider;
class OrvVectorLayer;

/**
 * Copies features into a new layer of a data provider, in batches.
 *
 * A provider with import targets (the file and database providers)
 * creates the layer and takes every batch inside one transaction (or a
 * copy of the file), committed when the importer goes (or when
 * importLayer() ends) only if nothing failed: a failure rolls back all of
 * it, the new layer and any layer, table or file it replaced included,
 * and errorCount() then counts every feature given. An importer deleted
 * while an exception unwinds commits nothing either. Other providers
 * create the layer through createEmptyLayer and add each batch through
 * the provider.
 *
 * A failure is kept (hasError(), errorMessage()) and later features are
 * refused.
 */
class ORVO_CORE_EXPORT OrvVectorLayerImport
{
  public:
    enum ImportError
    {
      NoError = 0,
      ErrDriverNotFound,
      ErrCreateDataSource,
      ErrCreateLayer,
      ErrAttributeTypeUnsupported,
      ErrAttributeCreationFailed,
      ErrProjection,
      ErrFeatureWriteFailed,
      ErrInvalidLayer,
      ErrInvalidProvider,
      ErrProviderUnsupportedFeature,
      ErrConnectionFailed,
      ErrUserCancelled,
    };

    OrvVectorLayerImport( const QString &uri, const QString &provider, const OrvFields &fields, Orvo::WkbType geometryType,
                          const OrvCoordinateReferenceSystem *crs, bool overwrite = false,
                          const QMap<QString, QVariant> *options = nullptr, QProgressDialog *progress = nullptr );
    //! An importer of a geometry type with Z, M or curves, which the type above does not name.
    OrvVectorLayerImport( const QString &uri, const QString &provider, const OrvFields &fields, OrvWKBTypes::Type geometryType,
                          const OrvCoordinateReferenceSystem *crs, bool overwrite = false,
                          const QMap<QString, QVariant> *options = nullptr, QProgressDialog *progress = nullptr );
    //! Adds what is still buffered and commits, unless the import failed or an exception unwinds.
    ~OrvVectorLayerImport();

    OrvVectorLayerImport( const OrvVectorLayerImport & ) = delete;
    OrvVectorLayerImport &operator=( const OrvVectorLayerImport & ) = delete;

    /**
     * Imports \a layer's features (only the selected ones with \a onlySelected)
     * into a new layer at \a uri, in \a destCRS. A null or invalid layer gives
     * ErrInvalidLayer.
     */
    static ImportError importLayer( OrvVectorLayer *layer, const QString &uri, const QString &providerKey,
                                    const OrvCoordinateReferenceSystem *destCRS, bool onlySelected = false,
                                    QString *errorMessage = nullptr, bool skipAttributeCreation = false,
                                    const QMap<QString, QVariant> *options = nullptr, QProgressDialog *progress = nullptr );

    ImportError hasError() const { return mError; }
    QString errorMessage() const { return mErrorMessage; }
    int errorCount() const { return mErrorCount; }

    //! Buffers \a feature (its attributes in the order of the fields given); false once the import failed.
    bool addFeature( OrvFeature &feature );

  protected:
    //! Adds the buffered features to the provider.
    bool flushBuffer();
    bool createSpatialIndex();

    int mErrorCount = 0;

  private:
    void fail( ImportError error, const QString &message );
    //! Writes what is buffered and commits an import target; false when the import failed.
    bool finish();
    //! Ends an import target's transaction after \a error; false.
    bool rollBack( const QString &error );

    ImportError mError = NoError;
    QString mErrorMessage;
    std::unique_ptr<OrvVectorDataProvider> mProvider;
    std::unique_ptr<OrvProviderImportTarget> mTarget;
    //! Features given to a target so far.
    int mFeatureCount = 0;
    QMap<int, int> mOldToNewAttrIdx;
    int mAttributeCount = 0;
    OrvFeatureList mFeatureBuffer;
    QProgressDialog *mProgress = nullptr;
    //! Exceptions in flight when the importer was made: more when it goes means it goes while unwinding.
    int mUncaught = 0;
};

#endif
