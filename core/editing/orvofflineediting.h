#ifndef ORVOFFLINEEDITING_H
#define ORVOFFLINEEDITING_H

#include <QObject>
#include <QString>
#include <QStringList>

#include "runtime/orvo_core_export.h"

class OrvVectorLayer;

/**
 * Takes vector layers of the project offline and brings their edits back.
 *
 * convertToOfflineProject() copies layers (all their features, or the
 * selected ones) into one new database file, a GeoPackage when its name
 * ends in ".gpkg" and a SpatiaLite database otherwise, and puts the copies
 * in the place of the layers in the layer registry. The copies keep the
 * feature ids of their source. The file is written under a temporary name
 * and renamed when it is whole; an existing file is never replaced.
 *
 * The edits committed to a copy are logged in the database; synchronize()
 * sends them to the source layer in one commit per layer and puts the
 * source layer back. A layer whose source cannot be reached, or refuses
 * the edits, stays offline with its log, and warning() says why.
 */
class ORVO_CORE_EXPORT OrvOfflineEditing : public QObject
{
    Q_OBJECT

  public:
    enum ProgressMode
    {
      CopyFeatures = 0,
      ProcessFeatures,
      AddFields,
      AddFeatures,
      RemoveFeatures,
      UpdateFeatures,
      UpdateGeometries
    };
    Q_ENUM( ProgressMode )

    OrvOfflineEditing();
    ~OrvOfflineEditing() override;

    /**
     * Copies the layers \a layerIds into the new database \a offlineDbFile
     * of the folder \a offlineDataPath (only their selected features with
     * \a onlySelected) and makes the project an offline one. True when at
     * least one layer was taken offline.
     */
    bool convertToOfflineProject( const QString &offlineDataPath, const QString &offlineDbFile, const QStringList &layerIds,
                                  bool onlySelected = false );
    //! Whether layers of the project are offline copies.
    bool isOfflineProject() const;
    //! Sends the logged edits of every offline layer to its source and puts the source layers back.
    void synchronize();

  signals:
    void progressStarted();
    void layerProgressUpdated( int layer, int numLayers );
    void progressModeSet( OrvOfflineEditing::ProgressMode mode, int maximum );
    void progressUpdated( int progress );
    void progressStopped();
    void warning( const QString &title, const QString &message );

  private:
    //! Whether edits made offline can be sent back to a source of the provider \a providerKey.
    static bool writesBack( const QString &providerKey );
    struct Copy;
    //! Writes \a layer into the open data set; false with \a error set.
    bool copyLayer( void *dataset, bool geopackage, OrvVectorLayer *layer, bool onlySelected, Copy &copy, QString &error );
    //! The offline layer of \a copy, valid, or null with \a error set.
    OrvVectorLayer *offlineLayer( const QString &path, bool geopackage, const Copy &copy, QString &error );
    //! Sends the edits of \a offline; true when its source has them and is back in the registry.
    bool synchronizeLayer( OrvVectorLayer *offline );
};

#endif
