#ifndef ORVLAYERTREEUTILS_H
#define ORVLAYERTREEUTILS_H

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QStringList>

#include "runtime/orvo_core_export.h"

class OrvLayerTreeGroup;
class OrvLayerTreeLayer;
class OrvLayerTreeNode;
class OrvMapLayer;

/**
 * Operations on whole layer trees, and the legend document of older
 * projects:
 *
 *   <legend updateDrawingOrder="true|false">
 *     <legendgroup name=".." open="true|false" checked="Qt::Checked">...</legendgroup>
 *     <legendlayer name=".." open="true|false" checked="Qt::Checked" drawingOrder="N">
 *       <filegroup open="true"><legendlayerfile layerid=".." visible="1"/></filegroup>
 *     </legendlayer>
 *   </legend>
 *
 * updateDrawingOrder="false" means the layers are drawn in the order of
 * their drawingOrder attributes rather than in legend order.
 */
class ORVO_CORE_EXPORT OrvLayerTreeUtils
{
  public:
    //! Builds the tree of an older legend into \a root; false when there is nothing to read.
    static bool readOldLegend( OrvLayerTreeGroup *root, const QDomElement &legendElem );
    /**
     * Reads the drawing order of an older legend: \a hasCustomOrder tells
     * whether it differs from the legend order, \a order gets the layer ids
     * in drawing order either way.
     */
    static bool readOldLegendLayerOrder( const QDomElement &legendElem, bool &hasCustomOrder, QStringList &order );
    static QDomElement writeOldLegend( QDomDocument &doc, OrvLayerTreeGroup *root, bool hasCustomOrder, const QStringList &order );

    static QString checkStateToXml( Qt::CheckState state );
    //! The check state named by \a txt; checked for an unknown text.
    static Qt::CheckState checkStateFromXml( const QString &txt );

    static bool layersEditable( const QList<OrvLayerTreeLayer *> &layerNodes );
    static bool layersModified( const QList<OrvLayerTreeLayer *> &layerNodes );
    //! Removes the layer nodes of the subtree that have no layer attached.
    static void removeInvalidLayers( OrvLayerTreeGroup *group );
    //! Gives the layer nodes inside embedded groups plain copies without local state.
    static void replaceChildrenOfEmbeddedGroups( OrvLayerTreeGroup *group );
    //! Ids of the layer nodes of the subtree that are unchecked.
    static QStringList invisibleLayerList( OrvLayerTreeNode *node );

    static void setLegendFilterByExpression( OrvLayerTreeLayer &layer, const QString &expr, bool enabled = true );
    static QString legendFilterByExpression( const OrvLayerTreeLayer &layer, bool *enabled = nullptr );
    static bool hasLegendFilterExpression( const OrvLayerTreeGroup &group );

    //! A node for \a layerToInsert right below the node of \a refLayer; null when \a refLayer has none.
    static OrvLayerTreeLayer *insertLayerBelow( OrvLayerTreeGroup *group, const OrvMapLayer *refLayer, OrvMapLayer *layerToInsert );
};

#endif
