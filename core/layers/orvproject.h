#ifndef ORVPROJECT_H
#define ORVPROJECT_H

#include <QDomDocument>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QObject>
#include <QScopedPointer>
#include <QSet>
#include <QStringList>

#include "types/orvo.h"
#include "runtime/orvo_core_export.h"
#include "types/orvunittypes.h"

class OrvLayerTreeGroup;
class OrvLayerTreeRegistryBridge;
class OrvMapLayer;
class OrvProjectBadLayerHandler;
class OrvPropertyKey;
class OrvRelationManager;
class OrvVisibilityPresetCollection;

/**
 * The project of the process: its file, title, entries (values kept in a
 * property tree under a scope and a key path), and the layers of the layer
 * registry with their relations and visibility presets.
 *
 * A project file (extension ".orvp") is an XML document with the root
 * element "orvo-project" (attribute "version", the version that wrote it)
 * holding "title", "projectlayers" (a "maplayer" element per layer),
 * "layer-tree-group" (the layer tree), "properties" (the entries),
 * "relations" and "visibility-presets". It is
 * written to a temporary file renamed over the old one, so a failed save
 * leaves the old file as it was. Reading parses and checks the whole file
 * before the open project is cleared, so a file that cannot be read leaves
 * the project as it was.
 *
 * Paths of file data sources are written relative to the project file
 * unless the entry "Paths"/"/Absolute" is true.
 */
class ORVO_CORE_EXPORT OrvProject : public QObject
{
    Q_OBJECT

  public:
    static OrvProject *instance();
    ~OrvProject() override;

    void setTitle( const QString &title );
    QString title() const { return mTitle; }
    //! Deprecated form of setTitle().
    void title( const QString &title ) { setTitle( title ); }

    bool isDirty() const { return mDirty; }
    void setDirty( bool b = true );
    //! Deprecated form of setDirty().
    void dirty( bool b ) { setDirty( b ); }

    void setFileName( const QString &name );
    QString fileName() const { return mFile.filePath(); }
    QFileInfo fileInfo() const { return mFile; }
    //! The folder of the project file (absolute), or empty without a file.
    QString homePath() const;

    //! Empties the project: layers, entries, relations, presets, title and file name.
    void clear();

    //! Reads \a file as the project; on failure the project is left as it was and error() says why.
    bool read( const QFileInfo &file );
    //! Reads the project file again.
    bool read();
    //! Reads the layer of a "maplayer" element into the layer registry.
    bool read( QDomNode &layerNode );

    //! Writes the project to \a file, which becomes its file name.
    bool write( const QFileInfo &file );
    bool write();

    bool writeEntry( const QString &scope, const QString &key, bool value );
    bool writeEntry( const QString &scope, const QString &key, double value );
    bool writeEntry( const QString &scope, const QString &key, int value );
    bool writeEntry( const QString &scope, const QString &key, const QString &value );
    bool writeEntry( const QString &scope, const QString &key, const QStringList &value );

    QStringList readListEntry( const QString &scope, const QString &key, const QStringList &def = QStringList(), bool *ok = nullptr ) const;
    QString readEntry( const QString &scope, const QString &key, const QString &def = QString(), bool *ok = nullptr ) const;
    int readNumEntry( const QString &scope, const QString &key, int def = 0, bool *ok = nullptr ) const;
    double readDoubleEntry( const QString &scope, const QString &key, double def = 0, bool *ok = nullptr ) const;
    bool readBoolEntry( const QString &scope, const QString &key, bool def = false, bool *ok = nullptr ) const;

    //! Removes the entry or key at \a key with everything under it; true when it is gone.
    bool removeEntry( const QString &scope, const QString &key );
    //! The names of the values under \a key.
    QStringList entryList( const QString &scope, const QString &key ) const;
    //! The names of the keys under \a key.
    QStringList subkeyList( const QString &scope, const QString &key ) const;
    void dumpProperties() const;
    void clearProperties();

    //! \a filename as a path to use: relative paths resolved against \a relativeBasePath, else the project's folder.
    QString readPath( QString filename, const QString &relativeBasePath = QString() ) const;
    //! \a filename as it is to be written: relative to \a relativeBasePath (else the project's folder) unless paths are absolute.
    QString writePath( const QString &filename, const QString &relativeBasePath = QString() ) const;
    //! The folder the project's files are written relative to: its own, or none when it keeps paths absolute.
    QString relativeBasePath() const { return relativeBase( homePath() ); }

    QString error() const { return mErrorMessage; }

    //! The handler told of layers that cannot be loaded; the project owns it. Null restores the default one.
    void setBadLayerHandler( OrvProjectBadLayerHandler *handler );

    //! The project file a layer was embedded from, or empty for the project's own layers.
    QString layerIsEmbedded( const QString &id ) const;

    /**
     * Embeds the group \a groupName of the project file \a projectFilePath:
     * its layers are loaded into the layer registry and a copy of the
     * group, marked as embedded, is returned for the caller to place in the
     * layer tree (null when the file cannot be read or has no such group).
     * The layers of \a invisibleLayers start unchecked.
     */
    OrvLayerTreeGroup *createEmbeddedGroup( const QString &groupName, const QString &projectFilePath, const QStringList &invisibleLayers );

    //! The root of the project's layer tree, kept in step with the layer registry.
    OrvLayerTreeGroup *layerTreeRoot() const { return mRootGroup; }
    OrvLayerTreeRegistryBridge *layerTreeRegistryBridge() const { return mLayerTreeRegistryBridge; }

    OrvRelationManager *relationManager() const { return mRelationManager; }
    OrvVisibilityPresetCollection *visibilityPresetCollection() { return mVisibilityPresetCollection; }

    void setTopologicalEditing( bool enabled );
    bool topologicalEditing() const;
    Orvo::UnitType distanceUnits() const;
    OrvUnitTypes::AreaUnit areaUnits() const;
    bool evaluateDefaultValues() const;
    void setEvaluateDefaultValues( bool evaluateDefaultValues );
    bool autoTransaction() const;
    void setAutoTransaction( bool autoTransaction );
    /**
     * What puts the layers of one connection into one transaction group
     * while autoTransaction() is on: set by the vector library, which knows
     * the groups; called with the setting whenever it may have changed.
     */
    typedef void ( *AutoTransactionHandler )( OrvProject *project, bool on );
    static void setAutoTransactionHandler( AutoTransactionHandler handler );

    /**
     * Stores how the layer \a layerId is snapped to (in the entries of
     * scope "Digitizing" under "/Snapping/Layers"): \a type is an
     * OrvSnapper::SnappingType, \a unit an OrvTolerance::UnitType of
     * \a tolerance. Emits snapSettingsChanged().
     */
    void setSnapSettingsForLayer( const QString &layerId, bool enabled, int type, int unit, double tolerance, bool avoidIntersection );
    /**
     * Reads what setSnapSettingsForLayer() stored for \a layerId; false
     * when nothing is stored for it (the values are then not enabled, to
     * vertex, in layer units, 0 and no avoidance).
     */
    bool snapSettingsForLayer( const QString &layerId, bool &enabled, int &type, int &unit, double &tolerance, bool &avoidIntersection ) const;

    QStringList nonIdentifiableLayers() const;
    void setNonIdentifiableLayers( const QList<OrvMapLayer *> &layers );
    void setNonIdentifiableLayers( const QStringList &layerIds );

    void emitVariablesChanged() { emit variablesChanged(); }

    //! The file extension of project files, with its dot.
    static QString fileExtension() { return QStringLiteral( ".orvp" ); }

  signals:
    void variablesChanged();
    void homePathChanged();
    void fileNameChanged();
    void nonIdentifiableLayersChanged( const QStringList &nonIdentifiableLayers );
    void snapSettingsChanged();
    void loadingLayer( const QString &layerName );
    void layerLoaded( int i, int n );
    void oldProjectVersionWarning( const QString &version );
    void projectSaved();
    void writeMapLayer( OrvMapLayer *mapLayer, const QDomElement &layerElem, const QDomDocument &doc );
    void readMapLayer( OrvMapLayer *mapLayer, const QDomElement &layerNode );
    void writeProject( const QDomDocument &doc );
    void readProject( const QDomDocument &doc );

  private:
    OrvProject();

    //! The key a scope and key path lead to, made when \a create is set; null when absent.
    OrvPropertyKey *keyFor( const QString &scope, const QStringList &path, bool create ) const;
    bool writeEntryValue( const QString &scope, const QString &key, const QVariant &value );
    QVariant entryValue( const QString &scope, const QString &key, bool *found ) const;
    //! The base of relative data source paths when reading or writing, empty for absolute paths.
    QString relativeBase( const QString &projectDir ) const;
    //! Loads the layers of a parsed document; the layers that fail go to the bad-layer handler.
    void loadLayers( const QDomDocument &doc, const QString &projectDir );
    void clearContents();
    //! Hands the auto-transaction setting to its handler.
    void applyAutoTransaction();

    // The layer tree's share of the project, kept with the layer tree.
    void initLayerTree();
    void clearLayerTree();
    void setLayerTreeBridgeEnabled( bool enabled );
    void writeLayerTree( QDomElement &root ) const;
    //! Reads the tree of a project document; without one, the loaded layers go under the root in order.
    void readLayerTree( const QDomDocument &doc );
    //! Notes which unread layers the tree just read holds (mUnreadLayersInTree).
    void noteUnreadLayerNodes();
    //! Marks the embedded layers in their "maplayer" elements.
    void writeEmbeddedLayer( const QString &layerId, QDomElement &element ) const;
    void readEmbeddedLayer( const QString &layerId, const QDomElement &element );
    /**
     * Keeps the "maplayer" elements of the layers that could not be read
     * (and that the bad-layer handler did not load), so that a save writes
     * them back as they were: their sources absolute, \a projectDir being
     * the folder they were read against.
     */
    void keepUnreadLayers( const QList<QDomNode> &elements, const QString &projectDir );
    //! Appends to \a layersElement the kept layers that still have their node in the layer tree, sources relative to \a projectDir.
    void writeUnreadLayers( QDomElement &layersElement, const QString &projectDir ) const;
    //! The source of a kept layer's \a element made relative to \a projectDir, or absolute from it.
    static void convertUnreadSource( QDomElement &element, bool relative, const QString &projectDir );

    QFileInfo mFile;
    QString mTitle;
    bool mDirty = false;
    QString mErrorMessage;
    QScopedPointer<OrvPropertyKey> mProperties;
    QScopedPointer<OrvProjectBadLayerHandler> mBadLayerHandler;
    OrvRelationManager *mRelationManager = nullptr;
    OrvVisibilityPresetCollection *mVisibilityPresetCollection = nullptr;
    OrvLayerTreeGroup *mRootGroup = nullptr;
    OrvLayerTreeRegistryBridge *mLayerTreeRegistryBridge = nullptr;
    //! The project file each embedded layer came from, by layer id.
    QHash<QString, QString> mEmbeddedLayers;
    //! The elements of the layers that could not be read, by layer id, held by mUnreadLayerDocument.
    QHash<QString, QDomElement> mUnreadLayers;
    //! The unread layers the layer tree held when it was read: removing its node removes such a layer.
    QSet<QString> mUnreadLayersInTree;
    QDomDocument mUnreadLayerDocument;
};

#endif
