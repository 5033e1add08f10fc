/*
 * Builds a legend as a tree of rows in a one-column item model, and saves, restores and moves
 * those rows as XML. The fill methods clear the model and pass layers to addLayer(), which appends
 * a layer row and has addLayerEntries() hang the renderer's entries below it. A layer row is tied
 * to its layer by id, and the layer is looked up in the registry when the row is refreshed.
 * Reading and dropping both create rows from element tags. Listeners hear of changes through
 * layersChanged(), which a single fill can emit many times.
 */
#include "composer/orvlegendmodel.h"

#include <QMimeData>

#include "composer/orvcomposerlegenditem.h"
#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerregistry.h"
#include "layertree/orvlayertreegroup.h"
#include "layertree/orvlayertreelayer.h"
#include "raster/orvrasterlayer.h"
#include "raster/orvrasterrenderer.h"
#include "runtime/orvxmlutils.h"
#include "symbology/renderers/orvfeaturerendererv2.h"
#include "symbology/symbols/orvsymbolv2.h"
#include "vector/orvvectorlayer.h"

namespace
{
  // Shared by mimeTypes(), mimeData() and dropMimeData(), which must agree or drops are refused.
  const QString MIME_TYPE = QStringLiteral( "text/xml" );
  //! The entry's own label, kept beside the text shown (which a user text replaces).
  const int LABEL_ROLE = Qt::UserRole + 2;
}

OrvLegendModel::OrvLegendModel()
{
  setColumnCount( 1 );
}

OrvLegendModel::~OrvLegendModel() = default;

// The root group gets no row of its own; its children become the top level.
void OrvLegendModel::setLayerSetAndGroups( OrvLayerTreeGroup *rootGroup )
{
  clear();
  // clear() also sets the column count to zero, so the single column is restored before rows
  // arrive.
  setColumnCount( 1 );
  if ( rootGroup )
    addTreeGroup( rootGroup, invisibleRootItem() );
  emit layersChanged();
}

void OrvLegendModel::addTreeGroup( OrvLayerTreeGroup *group, QStandardItem *parentItem )
{
  for ( OrvLayerTreeNode *node : group->children() )
  {
    if ( OrvLayerTreeGroup *childGroup = qobject_cast<OrvLayerTreeGroup *>( node ) )
    {
      // The group row has to exist before the recursive call, which hangs the group's children
      // below it.
      QStandardItem *groupItem = addGroup( childGroup->name(), -1, parentItem );
      addTreeGroup( childGroup, groupItem );
    }
    else if ( OrvLayerTreeLayer *layerNode = qobject_cast<OrvLayerTreeLayer *>( node ) )
    {
      // A tree node can be without its layer; it then leaves no row.
      if ( layerNode->layer() )
        addLayer( layerNode->layer(), -1, QString(), parentItem );
    }
  }
}

// Lays out all layers at the top level first, then moves them into their groups. With ids a, b, c
// and a group G listing b, the top level ends as a, c, G, and b sits in G. An id that a group
// lists but layerIds lacks gives no row.
void OrvLegendModel::setLayerSetAndGroups( const QStringList &layerIds, const QList<QPair<QString, QList<QString>>> &groupInfo )
{
  setLayerSet( layerIds );
  for ( const QPair<QString, QList<QString>> &group : groupInfo )
  {
    QStandardItem *groupItem = addGroup( group.first );
    for ( const QString &id : group.second )
    {
      // A layer of the group leaves the top level for the group.
      QList<QStandardItem *> items;
      // Collected anew for each id, because the previous move changed the tree.
      layerItems( invisibleRootItem(), items );
      for ( QStandardItem *item : items )
      {
        OrvComposerLayerItem *layerItem = dynamic_cast<OrvComposerLayerItem *>( item );
        // QStandardItem::parent() is null for a top-level row. A row already moved therefore no
        // longer matches, and an id listed in two groups stays in the first.
        if ( layerItem && layerItem->layerID() == id && layerItem->parent() == nullptr )
        {
          // takeRow() releases the row without deleting it, so the layer's entries move along with
          // it.
          const QList<QStandardItem *> row = takeRow( layerItem->row() );
          groupItem->appendRow( row );
          break;
        }
      }
    }
  }
  emit layersChanged();
}

// Rows follow the order of the ids, and an id the registry doesn't know is skipped.
void OrvLegendModel::setLayerSet( const QStringList &layerIds, double scaleDenominator, const QString &rule )
{
  clear();
  setColumnCount( 1 );
  for ( const QString &id : layerIds )
  {
    if ( OrvMapLayer *layer = OrvMapLayerRegistry::instance()->mapLayer( id ) )
      addLayer( layer, scaleDenominator, rule );
  }
  emit layersChanged();
}

QStandardItem *OrvLegendModel::addGroup( QString text, int position, QStandardItem *parentItem )
{
  // Only a null text gets the default name; an empty but non-null one is kept.
  if ( text.isNull() )
    text = tr( "Group" );
  if ( !parentItem )
    parentItem = invisibleRootItem();
  OrvComposerGroupItem *groupItem = new OrvComposerGroupItem( text );
  // Also stored as user text, which is where updateItemText() reads a group's name from.
  groupItem->setUserText( text );
  // A position past the end appends: with 3 rows, 5 appends, while 3 inserts at the end with the
  // same result.
  if ( position < 0 || position > parentItem->rowCount() )
    parentItem->appendRow( groupItem );
  else
    parentItem->insertRow( position, groupItem );
  emit layersChanged();
  return groupItem;
}

// Doesn't look for an existing row of the same layer, so adding a layer twice gives two rows.
// Ownership of the new row passes to the model with appendRow().
void OrvLegendModel::addLayer( OrvMapLayer *theMapLayer, double scaleDenominator, const QString &rule, QStandardItem *parentItem )
{
  if ( !theMapLayer )
    return;
  if ( !parentItem )
    parentItem = invisibleRootItem();
  OrvComposerLayerItem *layerItem = new OrvComposerLayerItem( theMapLayer->name() );
  layerItem->setLayerID( theMapLayer->id() );
  layerItem->setDefaultStyle( scaleDenominator, rule );
  layerItem->setFlags( Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled );
  parentItem->appendRow( layerItem );
  addLayerEntries( layerItem, theMapLayer, scaleDenominator );
  emit layersChanged();
}

// Appends entries without removing old ones, so a caller refreshing a row has to empty it first.
// Layers that are neither vector nor raster, or that have no renderer, get no entries.
void OrvLegendModel::addLayerEntries( QStandardItem *layerItem, OrvMapLayer *layer, double scaleDenominator )
{
  if ( OrvVectorLayer *vLayer = qobject_cast<OrvVectorLayer *>( layer ) )
  {
    if ( !vLayer->rendererV2() )
      return;
    for ( const OrvLegendSymbolItemV2 &entry : vLayer->rendererV2()->legendSymbolItemsV2() )
    {
      // A denominator of zero or less, such as the default -1, turns the scale filter off. Raster
      // entries are not filtered at all.
      if ( scaleDenominator > 0 && !entry.isScaleOK( scaleDenominator ) )
        continue;
      OrvComposerSymbolV2Item *item = new OrvComposerSymbolV2Item( entry.label() );
      // updateItemText() falls back to this label when the row has no user text.
      item->setData( entry.label(), LABEL_ROLE );
      // The row gets a clone, so it doesn't depend on the renderer's symbol staying alive or
      // unchanged.
      item->setSymbolV2( entry.symbol() ? entry.symbol()->clone() : nullptr );
      item->setFlags( Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable );
      layerItem->appendRow( item );
    }
  }
  else if ( OrvRasterLayer *rLayer = qobject_cast<OrvRasterLayer *>( layer ) )
  {
    if ( !rLayer->renderer() )
      return;
    OrvRasterLegendItemList entries;
    rLayer->renderer()->legendSymbologyItems( entries );
    for ( const OrvRasterLegendItem &entry : qAsConst( entries ) )
    {
      OrvComposerRasterSymbolItem *item = new OrvComposerRasterSymbolItem( entry.first );
      item->setData( entry.first, LABEL_ROLE );
      item->setLayerID( rLayer->id() );
      item->setColor( entry.second );
      item->setFlags( Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable );
      layerItem->appendRow( item );
    }
  }
}

// Lists each parent before its descendants, an order removeLayer() depends on. A group G holding
// layer L with entries s and t, followed by layer M, gives G, L, s, t, M.
void OrvLegendModel::layerItems( QStandardItem *parent, QList<QStandardItem *> &out ) const
{
  for ( int i = 0; i < parent->rowCount(); ++i )
  {
    QStandardItem *c = parent->child( i, 0 );
    if ( !c )
      continue;
    out << c;
    layerItems( c, out );
  }
}

// Removes all rows of the layer, at any depth, and emits layersChanged() even if none matched.
void OrvLegendModel::removeLayer( const QString &layerId )
{
  QList<QStandardItem *> items;
  layerItems( invisibleRootItem(), items );
  // Deepest first, so no removal frees an item still listed.
  for ( int i = items.count() - 1; i >= 0; --i )
  {
    OrvComposerLayerItem *layerItem = dynamic_cast<OrvComposerLayerItem *>( items.at( i ) );
    if ( !layerItem || layerItem->layerID() != layerId )
      continue;
    // Top-level rows report no parent, so their removal goes through the invisible root.
    QStandardItem *parent = layerItem->parent() ? layerItem->parent() : invisibleRootItem();
    parent->removeRow( layerItem->row() );
  }
  emit layersChanged();
}

void OrvLegendModel::updateItem( QStandardItem *item )
{
  if ( !item )
    return;
  if ( dynamic_cast<OrvComposerLayerItem *>( item ) )
    updateLayer( item );
  else
    updateItemText( item );
}

// Discards the entry rows and builds new ones, so pointers or plain indexes to the old entries are
// invalid afterwards. Rows of another model are ignored.
void OrvLegendModel::updateLayer( QStandardItem *layerItem )
{
  OrvComposerLayerItem *item = dynamic_cast<OrvComposerLayerItem *>( layerItem );
  if ( !item || item->model() != this )
    return;
  OrvMapLayer *layer = OrvMapLayerRegistry::instance()->mapLayer( item->layerID() );
  item->removeRows( 0, item->rowCount() );
  if ( layer )
    addLayerEntries( item, layer, -1 );
  updateItemText( item );
  emit layersChanged();
}

// The user text wins. Without one, a layer row shows the layer's name and other rows the label
// stored under LABEL_ROLE.
void OrvLegendModel::updateItemText( QStandardItem *item )
{
  OrvComposerLegendItem *legendItem = dynamic_cast<OrvComposerLegendItem *>( item );
  if ( !legendItem || legendItem->model() != this )
    return;
  QString text = legendItem->userText();
  if ( OrvComposerLayerItem *layerItem = dynamic_cast<OrvComposerLayerItem *>( legendItem ) )
  {
    OrvMapLayer *layer = OrvMapLayerRegistry::instance()->mapLayer( layerItem->layerID() );
    if ( text.isEmpty() && layer )
      text = layer->name();
    OrvVectorLayer *vLayer = qobject_cast<OrvVectorLayer *>( layer );
    // The count is added to a user text as well: "Roads" with 12 features becomes "Roads [12]".
    if ( layerItem->showFeatureCount() && vLayer )
      text += QStringLiteral( " [%1]" ).arg( vLayer->featureCount() );
  }
  else if ( text.isEmpty() )
    text = legendItem->data( LABEL_ROLE ).toString();
  // A group with neither user text nor label keeps the text it shows instead of going blank.
  if ( !text.isEmpty() || legendItem->itemType() != OrvComposerLegendItem::GroupItem )
    legendItem->setText( text );
}

// Walks the top-level rows only; each item writes its own element.
bool OrvLegendModel::writeXML( QDomElement &composerLegendElem, QDomDocument &doc ) const
{
  if ( composerLegendElem.isNull() )
    return false;
  QDomElement modelElem = doc.createElement( QStringLiteral( "Model" ) );
  modelElem.setAttribute( QStringLiteral( "autoUpdate" ), mAutoUpdate ? 1 : 0 );
  for ( int i = 0; i < rowCount(); ++i )
  {
    if ( const OrvComposerLegendItem *item = dynamic_cast<const OrvComposerLegendItem *>( this->item( i, 0 ) ) )
      item->writeXML( modelElem, doc );
  }
  composerLegendElem.appendChild( modelElem );
  return true;
}

// A null element is refused before clear(), so the current rows survive that failure. Elements
// with an unknown tag are skipped.
bool OrvLegendModel::readXML( const QDomElement &legendModelElem, const QDomDocument &doc )
{
  Q_UNUSED( doc )
  if ( legendModelElem.isNull() )
    return false;
  clear();
  setColumnCount( 1 );
  for ( QDomElement e = legendModelElem.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
  {
    OrvComposerLegendItem *item = OrvComposerLegendItem::fromXmlTag( e.tagName() );
    if ( !item )
      continue;
    item->readXML( e );
    appendRow( item );
  }
  // Anything but "1", including a missing attribute, turns automatic update off.
  setAutoUpdate( legendModelElem.attribute( QStringLiteral( "autoUpdate" ) ) == QLatin1String( "1" ) );
  emit layersChanged();
  return true;
}

Qt::DropActions OrvLegendModel::supportedDropActions() const
{
  return Qt::MoveAction;
}

// Flags are worked out from the kind of row, so this method overrides what setFlags() stored on
// the items. The invalid index stands for the top level and has to accept drops, or rows could not
// be dragged out of a group.
Qt::ItemFlags OrvLegendModel::flags( const QModelIndex &index ) const
{
  if ( !index.isValid() )
    return Qt::ItemIsDropEnabled;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
  OrvComposerLegendItem *item = dynamic_cast<OrvComposerLegendItem *>( itemFromIndex( index ) );
  if ( !item )
    return f;
  switch ( item->itemType() )
  {
    case OrvComposerLegendItem::GroupItem:
      f |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
      break;
    case OrvComposerLegendItem::LayerItem:
      f |= Qt::ItemIsDragEnabled;
      break;
    default:
      break;
  }
  return f;
}

// Refuses a range that doesn't fit entirely: removing 2 rows from row 2 of 3 fails, since 4 > 3,
// and nothing is removed.
bool OrvLegendModel::removeRows( int row, int count, const QModelIndex &parent )
{
  if ( count < 1 || row < 0 )
    return false;
  const int available = parent.isValid() ? ( itemFromIndex( parent ) ? itemFromIndex( parent )->rowCount() : 0 ) : rowCount();
  if ( row + count > available )
    return false;
  return QStandardItemModel::removeRows( row, count, parent );
}

QStringList OrvLegendModel::mimeTypes() const
{
  return QStringList() << MIME_TYPE;
}

QMimeData *OrvLegendModel::mimeData( const QModelIndexList &indexes ) const
{
  QMimeData *mimeData = new QMimeData();
  QDomDocument doc;
  QDomElement root = doc.createElement( QStringLiteral( "LegendModelDragData" ) );
  doc.appendChild( root );
  for ( const QModelIndex &index : indexes )
  {
    if ( index.model() != this || index.column() != 0 )
      continue;
    if ( const OrvComposerLegendItem *item = dynamic_cast<const OrvComposerLegendItem *>( itemFromIndex( index ) ) )
      item->writeXML( root, doc );
  }
  mimeData->setData( MIME_TYPE, OrvXmlUtils::toByteArray( doc ) );
  return mimeData;
}

// Inserts new rows built from the XML and leaves the dragged ones alone. Qt's item views remove
// the source rows themselves once a move has succeeded, which is why only MoveAction is accepted.
bool OrvLegendModel::dropMimeData( const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent )
{
  Q_UNUSED( column )
  if ( !data || action != Qt::MoveAction || !data->hasFormat( MIME_TYPE ) )
    return false;
  QStandardItem *dropIntoItem = parent.isValid() ? itemFromIndex( parent ) : invisibleRootItem();
  if ( !dropIntoItem )
    return false;
  // Only groups and the top level take rows.
  if ( parent.isValid() )
  {
    OrvComposerLegendItem *target = dynamic_cast<OrvComposerLegendItem *>( dropIntoItem );
    if ( !target || target->itemType() != OrvComposerLegendItem::GroupItem )
      return false;
  }
  QDomDocument doc;
  if ( !doc.setContent( data->data( MIME_TYPE ) ) )
    return false;
  const QDomElement root = doc.documentElement();
  // The MIME type is a general one, so the root tag is what tells legend rows from other XML.
  if ( root.tagName() != QLatin1String( "LegendModelDragData" ) )
    return false;
  // Qt passes row -1 for a drop onto the target itself, which appends. Several rows keep their
  // order because insertAt advances with each insertion: two rows dropped at 1 land at 1 and 2.
  int insertAt = row < 0 || row > dropIntoItem->rowCount() ? dropIntoItem->rowCount() : row;
  bool dropped = false;
  for ( QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
  {
    OrvComposerLegendItem *item = OrvComposerLegendItem::fromXmlTag( e.tagName() );
    if ( !item )
      continue;
    item->readXML( e );
    dropIntoItem->insertRow( insertAt++, item );
    dropped = true;
  }
  if ( dropped )
    emit layersChanged();
  return dropped;
}

// Layers already in the registry are not added here; only later additions and removals are
// followed.
void OrvLegendModel::setAutoUpdate( bool autoUpdate )
{
  // Without this check a second call with true would connect again, and each new layer would
  // appear twice.
  if ( autoUpdate == mAutoUpdate )
    return;
  mAutoUpdate = autoUpdate;
  OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
  if ( autoUpdate )
  {
    mRegistryLinks << connect( registry, qOverload<const QString &>( &OrvMapLayerRegistry::layerWillBeRemoved ), this, &OrvLegendModel::removeLayer );
    // A lambda can't be named again for disconnecting, so the connection handles are kept. New
    // layers go to the top level, with no scale filter.
    mRegistryLinks << connect( registry, &OrvMapLayerRegistry::layerWasAdded, this, [this]( OrvMapLayer *layer ) { addLayer( layer ); } );
  }
  else
  {
    for ( const QMetaObject::Connection &link : qAsConst( mRegistryLinks ) )
      disconnect( link );
    mRegistryLinks.clear();
  }
}
