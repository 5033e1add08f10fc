#ifndef ORVOGRIMPORTTARGET_H
#define ORVOGRIMPORTTARGET_H

#include <QMap>
#include <QVector>

#include <memory>

#include "providers/orvogrstageddataset.h"
#include "providers/orvproviderimporttarget.h"

/**
 * A new layer of an OGR data set being filled under a temporary name: the
 * file is copied (or made anew) in a hidden folder beside the target, the
 * layer is created there (replacing one of the same name only when asked)
 * and features go into the copy. commit() moves the copy over the target;
 * a target dropped before that leaves the file as it was, and no file
 * where there was none.
 *
 * The data source URI gives the file and, with "|layername=", the layer
 * (the file's base name when none). Options: "driverName" (the file's
 * driver; found from the extension when none, GeoPackage when nothing
 * matches) and "layerName" (the layer when the URI names none).
 */
class OrvOgrImportTarget : public OrvProviderImportTarget
{
  public:
    //! See OrvProviderCreateImportTargetFunction.
    static OrvOgrImportTarget *create( const QString &uri, const OrvFields &fields, OrvWKBTypes::Type wkbType,
                                       const OrvCoordinateReferenceSystem &srs, bool overwrite,
                                       QMap<int, int> *oldToNewAttrIdxMap, int *errorCode, QString *errorMessage,
                                       const QMap<QString, QVariant> *options );

    bool addFeatures( const OrvFeatureList &features, QString &error ) override;
    bool createSpatialIndex( QString &error ) override;
    bool commit( QString &error ) override;

  private:
    OrvOgrImportTarget() = default;

    OrvOgrStagedDataset mOut;
    //! The OGR field index of each field the target was made for.
    QVector<int> mIndexes;
    bool mShapefile = false;
    bool mFailed = false;
    bool mCommitted = false;
};

#endif
