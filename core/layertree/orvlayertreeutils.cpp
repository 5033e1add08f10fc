/*
 * Translates between the layer tree and the old legend XML, and offers queries and edits that work
 * on whole trees. Reading the old format takes two independent passes over the same element,
 * readOldLegend() for the nodes and readOldLegendLayerOrder() for the drawing order, while
 * writeOldLegend() puts both into one element. Check states go through one pair of text
 * conversions, so what is written can be read back. The remaining functions walk groups
 * recursively or look at lists of layer nodes.
 */
#include "layertree/orvlayertreeutils.h"

#include <QMap>

#include "layertree/orvlayertree.h"
#include "layers/orvmaplayer.h"
#include "vector/orvvectorlayer.h"

namespace
{
  // Custom properties are written with the node's XML, so these keys are part of stored data: with
  // a changed key, filters saved earlier would not be found.
  const QString FILTER_KEY = QStringLiteral( "legend/expressionFilter" );
  const QString FILTER_ENABLED_KEY = QStringLiteral( "legend/expressionFilterEnabled" );

  // The match is exact: "TRUE" and an empty text both count as false.
  bool isTrue( const QString &text )
  {
    return text == QLatin1String( "true" ) || text == QLatin1String( "1" );
  }

  // Only the first file of the first file group counts. If either element is missing, Qt hands
  // back a null element whose attribute is empty, so the id comes out empty without a check here.
  QString firstLayerId( const QDomElement &legendLayerElem )
  {
    return legendLayerElem.firstChildElement( QStringLiteral( "filegroup" ) )
           .firstChildElement( QStringLiteral( "legendlayerfile" ) ).attribute( QStringLiteral( "layerid" ) );
  }

  void readOldGroup( OrvLayerTreeGroup *parent, const QDomElement &groupElem )
  {
    for ( QDomElement elem = groupElem.firstChildElement(); !elem.isNull(); elem = elem.nextSiblingElement() )
    {
      if ( elem.tagName() == QLatin1String( "legendgroup" ) )
      {
        OrvLayerTreeGroup *group = new OrvLayerTreeGroup( elem.attribute( QStringLiteral( "name" ) ) );
        // A missing attribute means open, but one that is present and empty means closed.
        group->setExpanded( isTrue( elem.attribute( QStringLiteral( "open" ), QStringLiteral( "true" ) ) ) );
        // The group is filled before its parent gets it, so the insertions inside it are not
        // forwarded to the parent's listeners.
        readOldGroup( group, elem );
        // The stored state is used only for a group that ended up without children; otherwise the
        // attribute is ignored.
        if ( elem.hasAttribute( QStringLiteral( "checked" ) ) && group->children().isEmpty() )
          group->setVisible( OrvLayerTreeUtils::checkStateFromXml( elem.attribute( QStringLiteral( "checked" ) ) ) );
        parent->addChildNode( group );
      }
      else if ( elem.tagName() == QLatin1String( "legendlayer" ) )
      {
        OrvLayerTreeLayer *layer = new OrvLayerTreeLayer( firstLayerId( elem ), elem.attribute( QStringLiteral( "name" ) ) );
        // A layer without the attribute becomes checked, as checkStateFromXml() turns empty text
        // into Checked.
        layer->setVisible( OrvLayerTreeUtils::checkStateFromXml( elem.attribute( QStringLiteral( "checked" ) ) ) );
        layer->setExpanded( isTrue( elem.attribute( QStringLiteral( "open" ), QStringLiteral( "true" ) ) ) );
        parent->addChildNode( layer );
      }
    }
  }

  // Collects depth first in document order, so a group's layers come out at the group's place in
  // the legend. That order later settles ties.
  void collectLegendLayers( const QDomElement &elem, QList<QDomElement> &layers )
  {
    for ( QDomElement child = elem.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
    {
      if ( child.tagName() == QLatin1String( "legendlayer" ) )
        layers << child;
      else if ( child.tagName() == QLatin1String( "legendgroup" ) )
        collectLegendLayers( child, layers );
    }
  }

  void writeOldGroup( QDomDocument &doc, QDomElement &parentElem, OrvLayerTreeGroup *group, bool hasCustomOrder, const QStringList &order )
  {
    for ( OrvLayerTreeNode *node : group->children() )
    {
      if ( OrvLayerTreeGroup *child = qobject_cast<OrvLayerTreeGroup *>( node ) )
      {
        QDomElement elem = doc.createElement( QStringLiteral( "legendgroup" ) );
        elem.setAttribute( QStringLiteral( "name" ), child->name() );
        elem.setAttribute( QStringLiteral( "open" ), child->isExpanded() ? QStringLiteral( "true" ) : QStringLiteral( "false" ) );
        elem.setAttribute( QStringLiteral( "checked" ), OrvLayerTreeUtils::checkStateToXml( child->isVisible() ) );
        writeOldGroup( doc, elem, child, hasCustomOrder, order );
        parentElem.appendChild( elem );
      }
      else if ( OrvLayerTreeLayer *layer = qobject_cast<OrvLayerTreeLayer *>( node ) )
      {
        QDomElement elem = doc.createElement( QStringLiteral( "legendlayer" ) );
        elem.setAttribute( QStringLiteral( "name" ), layer->layerName() );
        elem.setAttribute( QStringLiteral( "open" ), layer->isExpanded() ? QStringLiteral( "true" ) : QStringLiteral( "false" ) );
        elem.setAttribute( QStringLiteral( "checked" ), OrvLayerTreeUtils::checkStateToXml( layer->isVisible() ) );
        // With the order b, a the layer a gets 1 and b gets 0. A layer missing from the list gets
        // -1 from indexOf(), the same value as without a custom order, and the reader takes
        // negative numbers as unordered.
        elem.setAttribute( QStringLiteral( "drawingOrder" ), hasCustomOrder ? order.indexOf( layer->layerId() ) : -1 );
        QDomElement fileGroup = doc.createElement( QStringLiteral( "filegroup" ) );
        fileGroup.setAttribute( QStringLiteral( "open" ), QStringLiteral( "true" ) );
        QDomElement file = doc.createElement( QStringLiteral( "legendlayerfile" ) );
        file.setAttribute( QStringLiteral( "layerid" ), layer->layerId() );
        // The file entry knows only two states, so a partially checked layer is written as 0 here,
        // while "checked" above keeps the exact state.
        file.setAttribute( QStringLiteral( "visible" ), layer->isVisible() == Qt::Checked ? 1 : 0 );
        fileGroup.appendChild( file );
        elem.appendChild( fileGroup );
        parentElem.appendChild( elem );
      }
    }
  }

  // Only the layers' own states are looked at: a checked layer inside an unchecked group is not
  // listed. A layer with two unchecked nodes is listed twice.
  void collectUnchecked( OrvLayerTreeNode *node, QStringList &ids )
  {
    if ( OrvLayerTreeLayer *layer = qobject_cast<OrvLayerTreeLayer *>( node ) )
    {
      if ( layer->isVisible() == Qt::Unchecked )
        ids << layer->layerId();
      return;
    }
    for ( OrvLayerTreeNode *child : node->children() )
      collectUnchecked( child, ids );
  }
}

bool OrvLayerTreeUtils::readOldLegend( OrvLayerTreeGroup *root, const QDomElement &legendElem )
{
  if ( !root || legendElem.isNull() )
    return false;
  // Adds to whatever the root already holds; nothing is cleared first.
  readOldGroup( root, legendElem );
  return true;
}

bool OrvLayerTreeUtils::readOldLegendLayerOrder( const QDomElement &legendElem, bool &hasCustomOrder, QStringList &order )
{
  // Both results are reset before the null check, so a failed call leaves no values from an
  // earlier one.
  hasCustomOrder = false;
  order.clear();
  if ( legendElem.isNull() )
    return false;

  // The attribute has the opposite sense: "true", also assumed when it is missing, means the
  // drawing order follows the legend and there is no custom order.
  hasCustomOrder = !isTrue( legendElem.attribute( QStringLiteral( "updateDrawingOrder" ), QStringLiteral( "true" ) ) );
  QList<QDomElement> layers;
  collectLegendLayers( legendElem, layers );

  // Stable by drawing order, legend order among equals and for layers
  // without one.
  QMultiMap<int, QString> byOrder;
  QStringList unordered;
  for ( const QDomElement &elem : layers )
  {
    const QString id = firstLayerId( elem );
    bool ok = false;
    const int drawingOrder = elem.attribute( QStringLiteral( "drawingOrder" ) ).toInt( &ok );
    // Without a custom order every layer lands in the second list, and the result is plain legend
    // order.
    if ( hasCustomOrder && ok && drawingOrder >= 0 )
      byOrder.insert( drawingOrder, id );
    else
      unordered << id;
  }
  // Example with a custom order: a has 1, b has 0, c has none, d has 1. The keys come in ascending
  // order, 0 and 1; key 1 yields d, a, which is reversed to a, d. With c last the result is b, a,
  // d, c.
  const QList<int> keys = byOrder.uniqueKeys();
  for ( int key : keys )
  {
    QList<QString> ids = byOrder.values( key );
    std::reverse( ids.begin(), ids.end() );  // QMultiMap keeps the latest first
    order << ids;
  }
  order << unordered;
  return true;
}

// The element is created by the document but not attached to it; the caller has to place it. A
// null root gives an element without entries.
QDomElement OrvLayerTreeUtils::writeOldLegend( QDomDocument &doc, OrvLayerTreeGroup *root, bool hasCustomOrder, const QStringList &order )
{
  QDomElement legendElem = doc.createElement( QStringLiteral( "legend" ) );
  legendElem.setAttribute( QStringLiteral( "updateDrawingOrder" ), hasCustomOrder ? QStringLiteral( "false" ) : QStringLiteral( "true" ) );
  if ( root )
    writeOldGroup( doc, legendElem, root, hasCustomOrder, order );
  return legendElem;
}

// These texts are part of the file format and must match those in checkStateFromXml().
QString OrvLayerTreeUtils::checkStateToXml( Qt::CheckState state )
{
  switch ( state )
  {
    case Qt::Unchecked:
      return QStringLiteral( "Qt::Unchecked" );
    case Qt::PartiallyChecked:
      return QStringLiteral( "Qt::PartiallyChecked" );
    case Qt::Checked:
    default:
      return QStringLiteral( "Qt::Checked" );
  }
}

// Unknown or empty text gives Checked, so damaged or missing states show a layer rather than hide
// it.
Qt::CheckState OrvLayerTreeUtils::checkStateFromXml( const QString &txt )
{
  if ( txt == QLatin1String( "Qt::Unchecked" ) )
    return Qt::Unchecked;
  if ( txt == QLatin1String( "Qt::PartiallyChecked" ) )
    return Qt::PartiallyChecked;
  return Qt::Checked;
}

// One editable layer is enough. Null nodes and nodes whose layer is not there are passed over.
bool OrvLayerTreeUtils::layersEditable( const QList<OrvLayerTreeLayer *> &layerNodes )
{
  for ( OrvLayerTreeLayer *node : layerNodes )
  {
    if ( node && node->layer() && node->layer()->isEditable() )
      return true;
  }
  return false;
}

bool OrvLayerTreeUtils::layersModified( const QList<OrvLayerTreeLayer *> &layerNodes )
{
  for ( OrvLayerTreeLayer *node : layerNodes )
  {
    // The cast gives null for a missing layer and for other layer kinds, so only vector layers can
    // count as modified.
    OrvVectorLayer *layer = node ? qobject_cast<OrvVectorLayer *>( node->layer() ) : nullptr;
    if ( layer && layer->isEditable() && layer->isModified() )
      return true;
  }
  return false;
}

void OrvLayerTreeUtils::removeInvalidLayers( OrvLayerTreeGroup *group )
{
  if ( !group )
    return;
  // Works on a copy of the list, because removing a child changes the group's own list during the
  // loop. Groups emptied this way stay in the tree.
  const QList<OrvLayerTreeNode *> children = group->children();
  for ( OrvLayerTreeNode *child : children )
  {
    if ( OrvLayerTreeLayer *layer = qobject_cast<OrvLayerTreeLayer *>( child ) )
    {
      if ( !layer->layer() )
        group->removeChildNode( layer );
    }
    else if ( OrvLayerTreeGroup *sub = qobject_cast<OrvLayerTreeGroup *>( child ) )
    {
      removeInvalidLayers( sub );
    }
  }
}

void OrvLayerTreeUtils::replaceChildrenOfEmbeddedGroups( OrvLayerTreeGroup *group )
{
  if ( !group )
    return;
  const QList<OrvLayerTreeNode *> children = group->children();
  for ( OrvLayerTreeNode *child : children )
  {
    OrvLayerTreeGroup *sub = qobject_cast<OrvLayerTreeGroup *>( child );
    if ( !sub )
      continue;
    // An unset property converts to 0, so an unmarked group is searched for embedded ones further
    // down. An embedded group is not searched, as its content is replaced as a whole.
    if ( sub->customProperty( QStringLiteral( "embedded" ) ).toInt() )
    {
      // The embedded project's own file keeps the layers' state: keep the
      // layer references here and nothing else.
      QList<OrvLayerTreeNode *> plain;
      // Ids and names are read before the old children go, since findLayers() would find nothing
      // afterwards. The new nodes are placed directly in the group, so its subgroups disappear.
      for ( OrvLayerTreeLayer *layer : sub->findLayers() )
        plain << new OrvLayerTreeLayer( layer->layerId(), layer->layerName() );
      sub->removeAllChildren();
      sub->insertChildNodes( 0, plain );
    }
    else
    {
      replaceChildrenOfEmbeddedGroups( sub );
    }
  }
}

QStringList OrvLayerTreeUtils::invisibleLayerList( OrvLayerTreeNode *node )
{
  QStringList ids;
  if ( node )
    collectUnchecked( node, ids );
  return ids;
}

void OrvLayerTreeUtils::setLegendFilterByExpression( OrvLayerTreeLayer &layer, const QString &expr, bool enabled )
{
  // The text is stored even when the filter is off, so it can be switched on again later. Each
  // call sends its own change signal, and at the first one the enabled flag still has its earlier
  // value.
  layer.setCustomProperty( FILTER_KEY, expr );
  layer.setCustomProperty( FILTER_ENABLED_KEY, enabled );
}

QString OrvLayerTreeUtils::legendFilterByExpression( const OrvLayerTreeLayer &layer, bool *enabled )
{
  // A caller interested only in the text may pass null. With no filter stored, the flag is false
  // and the text empty.
  if ( enabled )
    *enabled = layer.customProperty( FILTER_ENABLED_KEY, false ).toBool();
  return layer.customProperty( FILTER_KEY ).toString();
}

bool OrvLayerTreeUtils::hasLegendFilterExpression( const OrvLayerTreeGroup &group )
{
  for ( OrvLayerTreeLayer *layer : group.findLayers() )
  {
    bool enabled = false;
    const QString expr = legendFilterByExpression( *layer, &enabled );
    // A filter counts only when it is both switched on and has text.
    if ( enabled && !expr.isEmpty() )
      return true;
  }
  return false;
}

OrvLayerTreeLayer *OrvLayerTreeUtils::insertLayerBelow( OrvLayerTreeGroup *group, const OrvMapLayer *refLayer, OrvMapLayer *layerToInsert )
{
  if ( !group || !refLayer || !layerToInsert )
    return nullptr;
  OrvLayerTreeLayer *refNode = group->findLayer( refLayer->id() );
  // The reference node may sit in a subgroup; the new layer then goes into that subgroup, not into
  // the group passed in.
  OrvLayerTreeGroup *parent = refNode ? qobject_cast<OrvLayerTreeGroup *>( refNode->parent() ) : nullptr;
  if ( !parent )
    return nullptr;
  // With the reference node at 2 the new one goes to 3, directly below it; after a last child this
  // is the end of the list.
  const int index = parent->children().indexOf( refNode );
  return parent->insertLayer( index + 1, layerToInsert );
}
