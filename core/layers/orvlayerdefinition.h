#ifndef ORVLAYERDEFINITION_H
#define ORVLAYERDEFINITION_H

#include <QDomDocument>
#include <QDomNode>
#include <QList>
#include <QStringList>
#include <QVector>

#include "runtime/orvo_core_export.h"

class OrvLayerTreeGroup;
class OrvLayerTreeNode;
class OrvMapLayer;

/**
 * Layer definitions: layers written out with everything needed to load
 * them again, as a document or a file (extension ".orvl").
 *
 * A layer definition document has the root element
 * "orvo-layer-definition" (attribute "version") holding "maplayers", a
 * "maplayer" element per layer as a project writes them. File data sources
 * are written relative to the definition's folder. Loaded layers get new
 * ids, so one definition can be loaded many times; references between the
 * layers of the definition follow the new ids. A definition exported from
 * layer tree nodes also holds their tree ("layer-tree-group"), which is
 * rebuilt under the group it is loaded into.
 */
class ORVO_CORE_EXPORT OrvLayerDefinition
{
  public:
    //! Loads the definition file \a path: its layers into the layer registry, its tree under \a rootGroup.
    static bool loadLayerDefinition( const QString &path, OrvLayerTreeGroup *rootGroup, QString &errorMessage );
    /**
     * Loads the definition document \a doc (relative sources resolved
     * against \a relativeBasePath): its layers into the layer registry and
     * its tree under \a rootGroup; without a group the layers go where the
     * project's layer tree puts new layers.
     */
    static bool loadLayerDefinition( QDomDocument doc, OrvLayerTreeGroup *rootGroup, QString &errorMessage, const QString &relativeBasePath = QString() );
    //! Writes the layers of \a selectedTreeNodes with their tree to the file \a path (temporary file renamed over it).
    static bool exportLayerDefinition( QString path, const QList<OrvLayerTreeNode *> &selectedTreeNodes, QString &errorMessage );
    //! Writes the layers of \a selectedTreeNodes with their tree into the empty document \a doc.
    static bool exportLayerDefinition( QDomDocument &doc, const QList<OrvLayerTreeNode *> &selectedTreeNodes, QString &errorMessage, const QString &relativeBasePath = QString() );

    //! A document holding \a layers, file sources relative to \a relativeBasePath when given.
    static QDomDocument exportLayerDefinitionLayers( const QList<OrvMapLayer *> &layers, const QString &relativeBasePath = QString() );

    //! Writes \a layers to the file \a path (temporary file renamed over it); false with \a errorMessage on failure.
    static bool exportLayerDefinitionLayers( const QString &path, const QList<OrvMapLayer *> &layers, QString &errorMessage );

    /**
     * The layers of a definition document, in dependency order, owned by
     * the caller. Layers that cannot be read are left out, and
     * \a errorMessage says which; a document that is no layer definition
     * gives none.
     */
    static QList<OrvMapLayer *> loadLayerDefinitionLayers( QDomDocument &document, const QString &relativeBasePath, QString &errorMessage );

    //! The layers of the definition file \a path, relative sources resolved against its folder.
    static QList<OrvMapLayer *> loadLayerDefinitionLayers( const QString &path, QString &errorMessage );

    //! The extension of layer definition files, with its dot.
    static QString fileExtension() { return QStringLiteral( ".orvl" ); }

  private:
    //! Reads and parses the definition file \a path into \a doc; false with \a errorMessage on failure.
    static bool readDocument( const QString &path, QDomDocument &doc, QString &errorMessage );
    //! Writes \a doc to \a path through a temporary file renamed over it.
    static bool writeDocument( const QString &path, const QDomDocument &doc, QString &errorMessage );

  public:

    /**
     * Orders the layers of a definition document so that every layer comes
     * after the layers it depends on (its "layerDependencies" and the layers
     * it joins). Layers caught in a cycle are left out, as are layers that
     * depend on a layer the document lacks.
     */
    class ORVO_CORE_EXPORT DependencySorter
    {
      public:
        explicit DependencySorter( const QDomDocument &doc );
        //! Sorts the layers of the definition file \a fileName.
        explicit DependencySorter( const QString &fileName );

        QVector<QDomNode> sortedLayerNodes() const { return mSortedLayerNodes; }
        QStringList sortedLayerIds() const { return mSortedLayerIds; }
        bool hasCycle() const { return mHasCycle; }
        bool hasMissingDependency() const { return mHasMissingDependency; }

      private:
        void init( const QDomDocument &doc );

        QVector<QDomNode> mSortedLayerNodes;
        QStringList mSortedLayerIds;
        bool mHasCycle = false;
        bool mHasMissingDependency = false;
    };
};

#endif
