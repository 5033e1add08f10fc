#ifndef ORVVECTORLAYERIMPORT_H
#define ORVVECTORLAYERIMPORT_H

#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>

#include "orvcoordinatereferencesystem.h"
#include "orvfeature.h"
#include "orvfields.h"
#include "orvo.h"
#include "orvo_core_export.h"

class QProgressDialog;
class OrvVectorDataProvider;
class OrvVectorLayer;

/**
 * Copies features into a new layer of a data provider: the provider's
 * createEmptyLayer makes the layer, then features are added in batches.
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
    //! Adds what is still buffered.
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

    ImportError mError = NoError;
    QString mErrorMessage;
    std::unique_ptr<OrvVectorDataProvider> mProvider;
    QMap<int, int> mOldToNewAttrIdx;
    int mAttributeCount = 0;
    OrvFeatureList mFeatureBuffer;
    QProgressDialog *mProgress = nullptr;
};

#endif
