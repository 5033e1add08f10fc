/*
 * Presents a layer tree to Qt views as a one-column item model, with the legend nodes of a layer
 * as rows below it. Indexes carry bare object pointers, and mKnown lists the objects that may be
 * looked at through them. Changes in the tree arrive as signals from the root and become row
 * insertions and removals; changes in a layer rebuild its entry in mLegend. That entry is built
 * silently by buildLegendData(), so its callers wrap it in a reset or announce the rows
 * themselves. The model owns the legend nodes but does not delete the tree.
 */
#include "layertree/orvlayertreemodel.h"

#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QSignalBlocker>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/orvexception.h"
#include "crs/orvcoordinatetransform.h"
#include "expressions/orvexpressioncontext.h"
#include "providers/orvfeatureiterator.h"
#include "runtime/orvguiapplication.h"
#include "symbology/renderers/orvfeaturerendererv2.h"
#include "providers/orvfeaturerequest.h"
#include "layertree/orvlayertree.h"
#include "layertree/orvlayertreegroup.h"
#include "layertree/orvlayertreelayer.h"
#include "layertree/orvlayertreemodellegendnode.h"
#include "layertree/orvlayertreeutils.h"
#include "layertree/orvmaplayerlegend.h"
#include "layers/orvmaplayerregistry.h"
#include "layers/orvmaplayerstylemanager.h"
#include "rendering/orvmapsettings.h"
#include "raster/orvrasterlayer.h"
#include "rendering/orvrendercontext.h"
#include "vector/orvvectorlayer.h"
#include "runtime/orvxmlutils.h"

namespace
{
  // mimeTypes(), mimeData() and dropMimeData() must agree on this name, or drops are refused.
  const QString MIME_TYPE = QStringLiteral( "application/orvo.layertreemodeldata" );

  QObject *indexObject( const QModelIndex &index )
  {
    // The pointer was stored as a QObject pointer by createIndex(), so it must be read back as
    // exactly that type. It may be stale: look it up in mKnown before using it.
    return static_cast<QObject *>( index.internalPointer() );
  }

  //! Mime data that carries copies of the dragged nodes, besides their XML.
  class LayerTreeMimeData : public QMimeData
  {
    public:
      // Owned by the mime data and deleted with it. A drop inserts clones, so the same data can be
      // dropped more than once.
      std::vector<std::unique_ptr<OrvLayerTreeNode>> nodes;
  };

  QIcon paintedIcon( const std::function<void( QPainter & )> &paint )
  {
    // A pixmap needs a running GUI application; without one the icon is null, and callers have to
    // cope with that.
    if ( !OrvGuiApplication::isRunning() )
      return QIcon();
    QPixmap pix( 16, 16 );
    pix.fill( Qt::transparent );
    QPainter p( &pix );
    p.setRenderHint( QPainter::Antialiasing );
    paint( p );
    // Painting has to end before the pixmap is handed to the icon.
    p.end();
    return QIcon( pix );
  }

  QIcon layerIcon( OrvMapLayer *layer )
  {
    if ( !layer )
      return QIcon();
    if ( qobject_cast<OrvRasterLayer *>( layer ) )
    {
      return paintedIcon( []( QPainter & p )
      {
        // Sixteen cells of 3 pixels in two alternating greys. The last column starts at 1 + 3 * 3
        // + 1 = 11, so the board covers pixels 2 to 13 of the 16.
        for ( int i = 0; i < 4; ++i )
          for ( int j = 0; j < 4; ++j )
            p.fillRect( 1 + i * 3 + 1, 1 + j * 3 + 1, 3, 3, ( i + j ) % 2 ? QColor( 90, 90, 90 ) : QColor( 190, 190, 190 ) );
      } );
    }
    OrvVectorLayer *vl = qobject_cast<OrvVectorLayer *>( layer );
    // A layer that is neither raster nor vector counts as unknown geometry and gets the plain
    // square of the default case.
    const Orvo::GeometryType type = vl ? vl->geometryType() : Orvo::UnknownGeometry;
    return paintedIcon( [type]( QPainter & p )
    {
      p.setPen( QPen( QColor( 60, 60, 60 ), 1.5 ) );
      p.setBrush( QColor( 140, 170, 200 ) );
      switch ( type )
      {
        case Orvo::Point:
          p.drawEllipse( QPointF( 8, 8 ), 4, 4 );
          break;
        case Orvo::Line:
          p.drawPolyline( QPolygonF() << QPointF( 2, 13 ) << QPointF( 6, 5 ) << QPointF( 10, 11 ) << QPointF( 14, 3 ) );
          break;
        case Orvo::Polygon:
          p.drawPolygon( QPolygonF() << QPointF( 2, 12 ) << QPointF( 5, 3 ) << QPointF( 14, 5 ) << QPointF( 12, 14 ) );
          break;
        default:
          p.drawRect( QRectF( 3, 3, 10, 10 ) );
          break;
      }
    } );
  }
}

OrvLayerTreeModel::OrvLayerTreeModel( OrvLayerTreeGroup *rootNode, QObject *parent )
  : QAbstractItemModel( parent )
  , mRootNode( rootNode )
  , mFlags( ShowLegend )
{
  mFontGroup.setBold( true );
  // Builds the legends too, which reads mFlags; the initializer list has set it by now. A null
  // root is accepted and gives an empty model.
  connectToRootNode();
}

OrvLayerTreeModel::~OrvLayerTreeModel()
{
  // The legend nodes are also QObject children of the model. Deleting them here, disconnected,
  // gets it done while the model's tables still exist.
  legendCleanup();
}

// Tree and indexes ----------------------------------------------------------

OrvLayerTreeNode *OrvLayerTreeModel::index2node( const QModelIndex &index ) const
{
  // The invalid index stands for the root, which can itself be null. Callers that must not touch
  // the root have to test the index first, as setData() does.
  if ( !index.isValid() )
    return mRootNode;
  if ( index.model() != this )
    return nullptr;
  QObject *obj = indexObject( index );
  // An index kept from before its row went may point at a freed object:
  // only objects the model shows are looked at.
  if ( !mKnown.contains( obj ) )
    return nullptr;
  // Gives null for a legend row, which is how callers tell the two kinds of row apart.
  return qobject_cast<OrvLayerTreeNode *>( obj );
}

OrvLayerTreeModelLegendNode *OrvLayerTreeModel::index2legendNode( const QModelIndex &index )
{
  if ( !index.isValid() )
    return nullptr;
  // The model is taken from the index itself, so an index of another kind of model, such as a
  // proxy, gives null.
  const OrvLayerTreeModel *model = qobject_cast<const OrvLayerTreeModel *>( index.model() );
  if ( !model )
    return nullptr;
  QObject *obj = indexObject( index );
  if ( !model->mKnown.contains( obj ) )
    return nullptr;
  return qobject_cast<OrvLayerTreeModelLegendNode *>( obj );
}

QModelIndex OrvLayerTreeModel::node2index( OrvLayerTreeNode *node ) const
{
  // The root maps to the invalid index, and so does an unknown node. A caller cannot tell the two
  // apart from the result.
  if ( !node || !mRootNode || node == mRootNode || !node->parent() || !mKnown.contains( node ) )
    return QModelIndex();
  const int row = node->parent()->children().indexOf( node );
  if ( row < 0 )
    return QModelIndex();
  return createIndex( row, 0, static_cast<QObject *>( node ) );
}

QList<OrvLayerTreeNode *> OrvLayerTreeModel::indexes2nodes( const QModelIndexList &list, bool skipInternal ) const
{
  QList<OrvLayerTreeNode *> nodes;
  for ( const QModelIndex &index : list )
  {
    // Skipped because index2node() would turn an invalid index into the root.
    if ( !index.isValid() )
      continue;
    OrvLayerTreeNode *node = index2node( index );
    // Keeps the order of first appearance and drops repeats; legend rows fall out as they are no
    // tree nodes.
    if ( node && !nodes.contains( node ) )
      nodes << node;
  }
  if ( !skipInternal )
    return nodes;

  // Leave out the nodes whose ancestor is in the list too.
  QList<OrvLayerTreeNode *> nodesFinal;
  // With group G and its child A both selected, A is inside G's subtree and just G is returned.
  // Otherwise a drag would carry A twice, once alone and once within G.
  for ( OrvLayerTreeNode *node : qAsConst( nodes ) )
  {
    bool inside = false;
    for ( OrvLayerTreeNode *other : qAsConst( nodes ) )
    {
      if ( other != node && node->isInSubtreeOf( other ) )
      {
        inside = true;
        break;
      }
    }
    if ( !inside )
      nodesFinal << node;
  }
  return nodesFinal;
}

int OrvLayerTreeModel::rowCount( const QModelIndex &parent ) const
{
  // Children hang below column 0, as Qt views expect of a tree.
  if ( parent.column() > 0 )
    return 0;
  if ( parent.isValid() )
  {
    QObject *obj = indexObject( parent );
    if ( !mKnown.contains( obj ) )
      return 0;
    if ( OrvLayerTreeModelLegendNode *nodeLegend = qobject_cast<OrvLayerTreeModelLegendNode *>( obj ) )
      return legendNodeRowCount( nodeLegend );
  }
  OrvLayerTreeNode *n = index2node( parent );
  if ( !n )
    return 0;
  // The rows below a layer are its legend rows; its children in the layer tree are not counted.
  if ( OrvLayerTreeLayer *nL = qobject_cast<OrvLayerTreeLayer *>( n ) )
    return legendRootRowCount( nL );
  return n->children().count();
}

int OrvLayerTreeModel::columnCount( const QModelIndex &parent ) const
{
  Q_UNUSED( parent );
  return 1;
}

QModelIndex OrvLayerTreeModel::index( int row, int column, const QModelIndex &parent ) const
{
  // The check against rowCount() is what makes the unguarded children().at( row ) at the end
  // valid.
  if ( column < 0 || column >= columnCount( parent ) || row < 0 || row >= rowCount( parent ) )
    return QModelIndex();

  if ( OrvLayerTreeModelLegendNode *legendParentNode = index2legendNode( parent ) )
    return legendNodeIndex( row, column, legendParentNode );

  OrvLayerTreeNode *n = index2node( parent );
  if ( !n )
    return QModelIndex();

  // Follows the same split as rowCount(): legend node, layer, then group. The two methods have to
  // agree, or a counted row would have no index.
  if ( OrvLayerTreeLayer *nL = qobject_cast<OrvLayerTreeLayer *>( n ) )
    return legendRootIndex( row, column, nL );

  return createIndex( row, column, static_cast<QObject *>( n->children().at( row ) ) );
}

QModelIndex OrvLayerTreeModel::parent( const QModelIndex &child ) const
{
  // Guards against an index kept from before its row went: its pointer is compared with mKnown,
  // not followed.
  if ( !child.isValid() || !mKnown.contains( indexObject( child ) ) )
    return QModelIndex();

  if ( OrvLayerTreeNode *n = index2node( child ) )
    return indexOfParentLayerTreeNode( n->parent() );
  if ( OrvLayerTreeModelLegendNode *legendNode = index2legendNode( child ) )
    return legendParent( legendNode );
  return QModelIndex();
}

QModelIndex OrvLayerTreeModel::indexOfParentLayerTreeNode( OrvLayerTreeNode *parentNode ) const
{
  if ( !parentNode || parentNode == mRootNode )
    return QModelIndex();
  return node2index( parentNode );
}

QVariant OrvLayerTreeModel::data( const QModelIndex &index, int role ) const
{
  if ( !index.isValid() || index.column() > 0 )
    return QVariant();

  if ( OrvLayerTreeModelLegendNode *sym = index2legendNode( index ) )
    return legendNodeData( sym, role );

  OrvLayerTreeNode *node = index2node( index );
  if ( !node )
    return QVariant();

  OrvLayerTreeGroup *group = qobject_cast<OrvLayerTreeGroup *>( node );
  OrvLayerTreeLayer *nodeLayer = qobject_cast<OrvLayerTreeLayer *>( node );

  if ( role == Qt::DisplayRole || role == Qt::EditRole )
  {
    if ( nodeLayer )
    {
      QString name = nodeLayer->layerName();
      // The count is added for display but not for editing, so it cannot end up in the name. A
      // layer "Roads" with 12 features shows "Roads [12]", while its editor opens with "Roads".
      if ( role == Qt::DisplayRole && nodeLayer->customProperty( QStringLiteral( "showFeatureCount" ), 0 ).toInt() )
      {
        if ( OrvVectorLayer *vl = qobject_cast<OrvVectorLayer *>( nodeLayer->layer() ) )
          name += QStringLiteral( " [%1]" ).arg( vl->featureCount() );
      }
      return name;
    }
    return node->name();
  }
  if ( role == Qt::DecorationRole )
  {
    if ( group )
      return iconGroup();
    if ( nodeLayer )
    {
      // A legend made of one embedded node has no row of its own; its symbol replaces the drawn
      // icon here, unless it has none.
      if ( legendEmbeddedInParent( nodeLayer ) )
      {
        const QIcon icon = legendIconEmbeddedInParent( nodeLayer );
        if ( !icon.isNull() )
          return icon;
      }
      const QIcon icon = layerIcon( nodeLayer->layer() );
      return icon.isNull() ? QVariant() : QVariant( icon );
    }
    return QVariant();
  }
  if ( role == Qt::CheckStateRole )
  {
    // An invalid value, unlike an unchecked one, makes the view draw no check box at all.
    if ( !testFlag( AllowNodeChangeVisibility ) )
      return QVariant();
    if ( nodeLayer )
      return nodeLayer->isVisible();
    if ( group )
      return group->isVisible();
    return QVariant();
  }
  if ( role == Qt::FontRole )
  {
    QFont f( nodeLayer ? mFontLayer : ( group ? mFontGroup : QFont() ) );
    // The underline marks the current node. setCurrentIndex() emits dataChanged for the old and
    // the new row so that it moves.
    if ( index == mCurrentIndex )
      f.setUnderline( true );
    return f;
  }
  if ( role == Qt::ToolTipRole )
  {
    if ( nodeLayer && nodeLayer->layer() )
    {
      OrvMapLayer *layer = nodeLayer->layer();
      return QStringLiteral( "%1\n%2" ).arg( layer->name(), layer->publicSource() );
    }
    return QVariant();
  }
  return QVariant();
}

Qt::ItemFlags OrvLayerTreeModel::flags( const QModelIndex &index ) const
{
  if ( !index.isValid() )
  {
    Qt::ItemFlags rootFlags = Qt::ItemFlags();
    // Lets a drop on the empty area through; dropMimeData() then finds the root group from the
    // invalid index.
    if ( testFlag( AllowNodeReorder ) )
      rootFlags |= Qt::ItemIsDropEnabled;
    return rootFlags;
  }

  if ( OrvLayerTreeModelLegendNode *symn = index2legendNode( index ) )
    return legendNodeFlags( symn );

  OrvLayerTreeNode *node = index2node( index );
  if ( !node )
    return Qt::ItemFlags();

  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if ( testFlag( AllowNodeRename ) )
    f |= Qt::ItemIsEditable;
  if ( testFlag( AllowNodeChangeVisibility ) && ( OrvLayerTree::isLayer( node ) || OrvLayerTree::isGroup( node ) ) )
    f |= Qt::ItemIsUserCheckable;
  if ( testFlag( AllowNodeReorder ) )
  {
    // Layers and groups can both be dragged, but a drop is accepted on groups alone, as a layer's
    // rows are its legend.
    f |= Qt::ItemIsDragEnabled;
    if ( OrvLayerTree::isGroup( node ) )
      f |= Qt::ItemIsDropEnabled;
  }
  return f;
}

bool OrvLayerTreeModel::setData( const QModelIndex &index, const QVariant &value, int role )
{
  if ( OrvLayerTreeModelLegendNode *sym = index2legendNode( index ) )
  {
    // Other roles still reach the legend node when its check box is locked.
    if ( role == Qt::CheckStateRole && !testFlag( AllowLegendChangeState ) )
      return false;
    const bool res = sym->setData( value, role );
    if ( res )
      emit dataChanged( index, index );
    return res;
  }

  // An invalid index would come back from index2node() as the root, and an edit would then change
  // the root itself.
  OrvLayerTreeNode *node = index.isValid() ? index2node( index ) : nullptr;
  if ( !node )
    return false;

  if ( role == Qt::CheckStateRole )
  {
    bool isInt = false;
    const int number = value.toInt( &isInt );
    // Filters out text that is no number and numbers that are no check state, such as 7, before
    // the cast to the enum below.
    if ( !testFlag( AllowNodeChangeVisibility ) || !isInt || !OrvLayerTreeNode::isCheckState( number ) )
      return false;
    const Qt::CheckState state = static_cast<Qt::CheckState>( number );
    if ( OrvLayerTreeLayer *layer = qobject_cast<OrvLayerTreeLayer *>( node ) )
    {
      // No dataChanged here: nodeVisibilityChanged() emits it when the root's visibilityChanged
      // signal arrives.
      layer->setVisible( state );
      return true;
    }
    if ( OrvLayerTreeGroup *group = qobject_cast<OrvLayerTreeGroup *>( node ) )
    {
      group->setVisible( state );
      return true;
    }
    return false;
  }
  if ( role == Qt::EditRole )
  {
    if ( !testFlag( AllowNodeRename ) )
      return false;
    if ( OrvLayerTreeLayer *layer = qobject_cast<OrvLayerTreeLayer *>( node ) )
      layer->setLayerName( value.toString() );
    else
      node->setName( value.toString() );
    emit dataChanged( index, index );
    return true;
  }
  return false;
}

Qt::DropActions OrvLayerTreeModel::supportedDropActions() const
{
  // After a move the view removes the dragged rows itself through removeRows(); dropMimeData()
  // just inserts copies in both cases.
  return Qt::CopyAction | Qt::MoveAction;
}

QStringList OrvLayerTreeModel::mimeTypes() const
{
  return QStringList() << MIME_TYPE;
}

QMimeData *OrvLayerTreeModel::mimeData( const QModelIndexList &indexes ) const
{
  QModelIndexList sortedIndexes = indexes;
  // Indexes compare by row first, so siblings travel in tree order whatever the order they were
  // selected in: rows 3 and 1 are written as 1, then 3.
  std::sort( sortedIndexes.begin(), sortedIndexes.end(), std::less<QModelIndex>() );
  const QList<OrvLayerTreeNode *> nodes = indexes2nodes( sortedIndexes, true );
  // Happens when the selection holds legend rows alone. Without mime data there is no drag.
  if ( nodes.isEmpty() )
    return nullptr;

  LayerTreeMimeData *mimeData = new LayerTreeMimeData();
  QDomDocument doc;
  QDomElement rootElem = doc.createElement( QStringLiteral( "layer_tree_model_data" ) );
  for ( OrvLayerTreeNode *node : nodes )
  {
    // Both forms are filled: the copies are used when this very object is dropped, the XML when
    // the data comes from elsewhere.
    node->writeXML( rootElem );
    if ( OrvLayerTreeNode *copy = node->clone() )
      mimeData->nodes.emplace_back( copy );
  }
  doc.appendChild( rootElem );
  mimeData->setData( MIME_TYPE, OrvXmlUtils::toString( doc ).toUtf8() );
  return mimeData;
}

bool OrvLayerTreeModel::dropMimeData( const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent )
{
  if ( action == Qt::IgnoreAction )
    return true;
  // Qt passes -1 for row and column when the drop lands on an item, so a negative column is
  // accepted.
  if ( !data || !data->hasFormat( MIME_TYPE ) || column > 0 )
    return false;

  OrvLayerTreeGroup *parentGroup = qobject_cast<OrvLayerTreeGroup *>( index2node( parent ) );
  if ( !parentGroup )
    return false;

  QList<OrvLayerTreeNode *> nodes;
  // The cast succeeds when the drag started in this program and the object arrives unchanged.
  if ( const LayerTreeMimeData *own = dynamic_cast<const LayerTreeMimeData *>( data ) )
  {
    // Cloned again, since the mime data keeps its own copies and the tree gets these.
    for ( const auto &node : own->nodes )
      nodes << node->clone();
  }
  else
  {
    // Another model's (or process's) nodes: read from their XML.
    QDomDocument doc;
    QString error;
    if ( !OrvXmlUtils::setContent( doc, data->data( MIME_TYPE ), false, &error ) )
      return false;
    QDomElement rootElem = doc.documentElement();
    if ( rootElem.tagName() != QLatin1String( "layer_tree_model_data" ) )
      return false;
    // Elements that give no node are skipped and the rest are still dropped.
    for ( QDomElement elem = rootElem.firstChildElement(); !elem.isNull(); elem = elem.nextSiblingElement() )
    {
      if ( OrvLayerTreeNode *node = OrvLayerTreeNode::readXML( elem ) )
        nodes << node;
    }
  }
  // clone() may have returned null, which must not reach the group.
  nodes.removeAll( nullptr );
  if ( nodes.isEmpty() )
    return false;

  // A drop on the group itself goes to its end: with 3 children, row -1 becomes 3, and so does row
  // 9.
  if ( row < 0 || row > parentGroup->children().count() )
    row = parentGroup->children().count();
  if ( !parentGroup->insertChildNodes( row, nodes ) )
  {
    // A refused insertion leaves the nodes with this method, so they are deleted here.
    qDeleteAll( nodes );
    return false;
  }
  return true;
}

bool OrvLayerTreeModel::removeRows( int row, int count, const QModelIndex &parent )
{
  OrvLayerTreeGroup *group = qobject_cast<OrvLayerTreeGroup *>( index2node( parent ) );
  // Legend rows cannot be removed this way: their parent is a layer, so the cast to a group fails.
  if ( !group || row < 0 || count <= 0 || row + count > group->children().count() )
    return false;
  // The row signals come from nodeWillRemoveChildren() and nodeRemovedChildren(), driven by the
  // tree. Calling beginRemoveRows() here as well would announce the rows twice.
  group->removeChildren( row, count );
  return true;
}

// Flags ---------------------------------------------------------------------

void OrvLayerTreeModel::setFlags( Flags f )
{
  // A change in flags other than these two is stored without a signal.
  const bool legendChanged = ( f & ShowLegend ) != ( mFlags & ShowLegend );
  const bool treeChanged = ( f & ShowLegendAsTree ) != ( mFlags & ShowLegendAsTree );
  if ( treeChanged )
  {
    // The legend rows nest differently: made anew, as one reset.
    mFlags = f;
    refreshAllLegends();
    return;
  }
  // Hidden legends stay in mLegend and just count as no rows, so nothing is rebuilt; the reset
  // tells views that the counts changed.
  if ( legendChanged )
    beginResetModel();
  mFlags = f;
  if ( legendChanged )
    endResetModel();
}

void OrvLayerTreeModel::setFlag( Flag f, bool on )
{
  Flags newFlags = mFlags;
  if ( on )
    newFlags |= f;
  else
    newFlags &= ~Flags( f );
  setFlags( newFlags );
}

// Legend nodes --------------------------------------------------------------

QModelIndex OrvLayerTreeModel::legendNode2index( OrvLayerTreeModelLegendNode *legendNode )
{
  if ( !legendNode || !mKnown.contains( legendNode ) || !legendNode->layerNode() )
    return QModelIndex();
  OrvLayerTreeLayer *nodeLayer = legendNode->layerNode();
  auto it = mLegend.constFind( nodeLayer );
  if ( it == mLegend.constEnd() )
    return QModelIndex();
  const QModelIndex parentIndex = node2index( nodeLayer );
  if ( !parentIndex.isValid() )
    return QModelIndex();
  // Tested before ShowLegend, since the embedded node's icon stays on the layer's row even when
  // legend rows are hidden.
  if ( it->embeddedNodeInParent == legendNode )
    return parentIndex;
  if ( !testFlag( ShowLegend ) )
    return QModelIndex();
  OrvLayerTreeModelLegendNode *parentLegendNode = it->treeParents.value( legendNode );
  // Gives -1 for a node that the legend filters took out of the rows.
  const int row = legendRows( *it, parentLegendNode ).indexOf( legendNode );
  if ( row < 0 )
    return QModelIndex();
  return createIndex( row, 0, static_cast<QObject *>( legendNode ) );
}

QList<OrvLayerTreeModelLegendNode *> OrvLayerTreeModel::legendRows( const LayerLegendData &data, OrvLayerTreeModelLegendNode *parent ) const
{
  // An empty treeChildren means a flat list: the active nodes are the top rows and none has
  // children. In a nested legend, the null key holds the top rows.
  if ( data.treeChildren.isEmpty() )
    return parent ? QList<OrvLayerTreeModelLegendNode *>() : data.activeNodes;
  return data.treeChildren.value( parent );
}

void OrvLayerTreeModel::buildLegendTree( LayerLegendData &data ) const
{
  data.treeParents.clear();
  data.treeChildren.clear();
  if ( !testFlag( ShowLegendAsTree ) )
    return;

  // Of several nodes with the same rule key the first becomes the parent; the later ones are
  // ordinary rows.
  QHash<QString, OrvLayerTreeModelLegendNode *> byKey;
  for ( OrvLayerTreeModelLegendNode *n : qAsConst( data.activeNodes ) )
  {
    const QString key = n->data( OrvLayerTreeModelLegendNode::RuleKeyRole ).toString();
    if ( !key.isEmpty() && !byKey.contains( key ) )
      byKey.insert( key, n );
  }

  QHash<OrvLayerTreeModelLegendNode *, OrvLayerTreeModelLegendNode *> parents;
  bool nested = false;
  for ( OrvLayerTreeModelLegendNode *n : qAsConst( data.activeNodes ) )
  {
    const QString parentKey = n->data( OrvLayerTreeModelLegendNode::ParentRuleKeyRole ).toString();
    OrvLayerTreeModelLegendNode *p = parentKey.isEmpty() ? nullptr : byKey.value( parentKey );
    // A node that names itself, or a key no active node has, goes to the top. The latter happens
    // when a filter removed the parent.
    parents.insert( n, p == n ? nullptr : p );
    nested = nested || ( p && p != n );
  }
  // Leaving both maps empty makes legendRows() treat the legend as flat.
  if ( !nested )
    return;

  // Keys that run in a circle would hide their nodes: such a node goes to the top.
  for ( OrvLayerTreeModelLegendNode *n : qAsConst( data.activeNodes ) )
  {
    // Say A names B and B names A. From A the walk goes to B, then back to A, so A moves to the
    // top. B then finds A without a parent and stays below it.
    OrvLayerTreeModelLegendNode *p = parents.value( n );
    // The step limit ends the walk for a node that leads into a circle without being part of it,
    // as C does when its parent is A above.
    for ( int steps = 0; p && steps <= data.activeNodes.count(); ++steps )
    {
      if ( p == n )
      {
        parents[n] = nullptr;
        break;
      }
      p = parents.value( p );
    }
  }

  data.treeChildren.insert( nullptr, QList<OrvLayerTreeModelLegendNode *>() );
  for ( OrvLayerTreeModelLegendNode *n : qAsConst( data.activeNodes ) )
  {
    OrvLayerTreeModelLegendNode *p = parents.value( n );
    data.treeParents.insert( n, p );
    // Siblings keep the order of activeNodes, so row numbers are stable until the legend is
    // rebuilt.
    data.treeChildren[p].append( n );
  }
}

QList<OrvLayerTreeModelLegendNode *> OrvLayerTreeModel::layerLegendNodes( OrvLayerTreeLayer *nodeLayer, bool skipNodeEmbeddedInParent )
{
  QList<OrvLayerTreeModelLegendNode *> lst;
  auto it = mLegend.constFind( nodeLayer );
  if ( it == mLegend.constEnd() )
    return lst;
  lst = it->activeNodes;
  // buildLegendData() takes the embedded node out of activeNodes, so it has to be put back for
  // callers who want it.
  if ( !skipNodeEmbeddedInParent && it->embeddedNodeInParent )
    lst.prepend( it->embeddedNodeInParent );
  return lst;
}

QList<OrvLayerTreeModelLegendNode *> OrvLayerTreeModel::layerOriginalLegendNodes( OrvLayerTreeLayer *nodeLayer )
{
  // Includes the nodes hidden by filters and the embedded one. The model still owns them, and a
  // rebuild of the legend deletes them.
  return mLegend.value( nodeLayer ).originalNodes;
}

OrvLayerTreeModelLegendNode *OrvLayerTreeModel::legendNodeEmbeddedInParent( OrvLayerTreeLayer *nodeLayer ) const
{
  return mLegend.value( nodeLayer ).embeddedNodeInParent;
}

OrvLayerTreeModelLegendNode *OrvLayerTreeModel::findLegendNode( const QString &layerId, const QString &ruleKey ) const
{
  OrvLayerTreeLayer *nodeLayer = mRootNode ? mRootNode->findLayer( layerId ) : nullptr;
  if ( !nodeLayer )
    return nullptr;
  const LayerLegendData data = mLegend.value( nodeLayer );
  // Searches the unfiltered nodes, so a node that has no row at present is found too.
  for ( OrvLayerTreeModelLegendNode *legendNode : data.originalNodes )
  {
    if ( legendNode->data( OrvLayerTreeModelLegendNode::RuleKeyRole ).toString() == ruleKey )
      return legendNode;
  }
  return nullptr;
}

int OrvLayerTreeModel::legendRootRowCount( OrvLayerTreeLayer *nL ) const
{
  // With ShowLegend off a layer reports no rows although its legend data is kept.
  if ( !testFlag( ShowLegend ) )
    return 0;
  auto it = mLegend.constFind( nL );
  return it == mLegend.constEnd() ? 0 : legendRows( *it, nullptr ).count();
}

int OrvLayerTreeModel::legendNodeRowCount( OrvLayerTreeModelLegendNode *node ) const
{
  if ( !node || !mKnown.contains( node ) || !testFlag( ShowLegend ) )
    return 0;
  auto it = mLegend.constFind( node->layerNode() );
  return it == mLegend.constEnd() ? 0 : legendRows( *it, node ).count();
}

QModelIndex OrvLayerTreeModel::legendRootIndex( int row, int column, OrvLayerTreeLayer *nL ) const
{
  auto it = mLegend.constFind( nL );
  if ( it == mLegend.constEnd() )
    return QModelIndex();
  const QList<OrvLayerTreeModelLegendNode *> rows = legendRows( *it, nullptr );
  if ( row < 0 || row >= rows.count() )
    return QModelIndex();
  return createIndex( row, column, static_cast<QObject *>( rows.at( row ) ) );
}

QModelIndex OrvLayerTreeModel::legendNodeIndex( int row, int column, OrvLayerTreeModelLegendNode *node ) const
{
  if ( !node || !mKnown.contains( node ) )
    return QModelIndex();
  auto it = mLegend.constFind( node->layerNode() );
  if ( it == mLegend.constEnd() )
    return QModelIndex();
  const QList<OrvLayerTreeModelLegendNode *> rows = legendRows( *it, node );
  if ( row < 0 || row >= rows.count() )
    return QModelIndex();
  return createIndex( row, column, static_cast<QObject *>( rows.at( row ) ) );
}

QModelIndex OrvLayerTreeModel::legendParent( OrvLayerTreeModelLegendNode *legendNode ) const
{
  if ( !legendNode || !mKnown.contains( legendNode ) )
    return QModelIndex();
  auto it = mLegend.constFind( legendNode->layerNode() );
  if ( it != mLegend.constEnd() )
  {
    if ( OrvLayerTreeModelLegendNode *parentNode = it->treeParents.value( legendNode ) )
    {
      // The parent's row is its place among its own siblings. A null grandparent makes
      // legendRows() return the top rows, which is right for a parent at the top.
      OrvLayerTreeModelLegendNode *grandParent = it->treeParents.value( parentNode );
      const int row = legendRows( *it, grandParent ).indexOf( parentNode );
      if ( row >= 0 )
        return createIndex( row, 0, static_cast<QObject *>( parentNode ) );
    }
  }
  // A top-level or flat legend node has the layer's row as its parent.
  return node2index( legendNode->layerNode() );
}

QVariant OrvLayerTreeModel::legendNodeData( OrvLayerTreeModelLegendNode *node, int role ) const
{
  if ( !node )
    return QVariant();
  // Withheld together with the checkable flag in legendNodeFlags(), so a locked legend shows no
  // check boxes.
  if ( role == Qt::CheckStateRole && !testFlag( AllowLegendChangeState ) )
    return QVariant();
  // Icons need a GUI application, so the node is not asked for one without it.
  if ( role == Qt::DecorationRole && !OrvGuiApplication::isRunning() )
    return QVariant();
  return node->data( role );
}

Qt::ItemFlags OrvLayerTreeModel::legendNodeFlags( OrvLayerTreeModelLegendNode *node ) const
{
  if ( !node )
    return Qt::ItemFlags();
  Qt::ItemFlags f = node->flags();
  if ( !testFlag( AllowLegendChangeState ) )
    f &= ~Qt::ItemIsUserCheckable;
  return f;
}

bool OrvLayerTreeModel::legendEmbeddedInParent( OrvLayerTreeLayer *nodeLayer ) const
{
  return mLegend.value( nodeLayer ).embeddedNodeInParent;
}

QIcon OrvLayerTreeModel::legendIconEmbeddedInParent( OrvLayerTreeLayer *nodeLayer ) const
{
  OrvLayerTreeModelLegendNode *legendNode = mLegend.value( nodeLayer ).embeddedNodeInParent;
  // The null icon makes data() fall back to the icon drawn for the layer type.
  if ( !legendNode || !OrvGuiApplication::isRunning() )
    return QIcon();
  return legendNode->data( Qt::DecorationRole ).value<QIcon>();
}

QIcon OrvLayerTreeModel::iconGroup()
{
  return paintedIcon( []( QPainter & p )
  {
    p.setPen( QPen( QColor( 120, 90, 20 ), 1 ) );
    p.setBrush( QColor( 240, 200, 90 ) );
    p.drawRect( QRectF( 1.5, 4.5, 13, 9 ) );
    p.drawRect( QRectF( 1.5, 2.5, 6, 2 ) );
  } );
}

// Root, current index, fonts ------------------------------------------------

OrvLayerTreeGroup *OrvLayerTreeModel::rootGroup() const
{
  return mRootNode;
}

void OrvLayerTreeModel::setRootGroup( OrvLayerTreeGroup *newRootGroup )
{
  // The reset spans the whole exchange, because disconnecting and connecting drop and build
  // legends without row signals. The old root is released, not deleted.
  beginResetModel();
  disconnectFromRootNode();
  mRootNode = newRootGroup;
  connectToRootNode();
  endResetModel();
}

void OrvLayerTreeModel::rootNodeDestroyed()
{
  // The tree went: the model shows nothing from now on.
  beginResetModel();
  // Unlike disconnectFromRootNode(), this must not walk the tree: it runs from the root's
  // destroyed() signal. The tables are cleared as they stand, and just the legend nodes, which are
  // the model's own, are deleted.
  for ( auto it = mLegend.begin(); it != mLegend.end(); ++it )
    qDeleteAll( it->originalNodes );
  mLegend.clear();
  mConnectedLayers.clear();
  mKnown.clear();
  mRootNode = nullptr;
  endResetModel();
}

QModelIndex OrvLayerTreeModel::currentIndex() const
{
  return mCurrentIndex;
}

void OrvLayerTreeModel::setCurrentIndex( const QModelIndex &currentIndex )
{
  const QModelIndex oldIndex = mCurrentIndex;
  // Stored before the signals go out, as data() compares against it when the views ask again for
  // the two fonts.
  mCurrentIndex = currentIndex;
  if ( oldIndex.isValid() )
    emit dataChanged( oldIndex, oldIndex );
  if ( currentIndex.isValid() && currentIndex.model() == this )
    emit dataChanged( currentIndex, currentIndex );
}

void OrvLayerTreeModel::setLayerTreeNodeFont( int nodeType, const QFont &font )
{
  if ( nodeType == OrvLayerTreeNode::NodeGroup )
  {
    // An unchanged font returns early and spares the walk over the rows below.
    if ( mFontGroup == font )
      return;
    mFontGroup = font;
  }
  else if ( nodeType == OrvLayerTreeNode::NodeLayer )
  {
    if ( mFontLayer == font )
      return;
    mFontLayer = font;
  }
  else
  {
    return;
  }
  recursivelyEmitDataChanged();
}

QFont OrvLayerTreeModel::layerTreeNodeFont( int nodeType ) const
{
  if ( nodeType == OrvLayerTreeNode::NodeGroup )
    return mFontGroup;
  if ( nodeType == OrvLayerTreeNode::NodeLayer )
    return mFontLayer;
  return QFont();
}

// Legend filters and map view -------------------------------------------------

void OrvLayerTreeModel::setLegendFilterByScale( double scaleDenominator )
{
  // A value of 0 or less turns this filter off; filterLegendNodes() applies it when greater than
  // 0.
  mLegendFilterByScale = scaleDenominator;
  refreshAllLegends();
}

void OrvLayerTreeModel::setLegendFilterByMap( const OrvMapSettings *settings )
{
  setLegendFilter( settings );
}

void OrvLayerTreeModel::setLegendFilter( const OrvMapSettings *settings, bool useExtent, const OrvGeometry &polygon, bool useExpressions )
{
  if ( settings && settings->hasValidSettings() )
  {
    // The model keeps its own copy, so the caller's settings may go after the call. Null or
    // invalid settings switch the filter off.
    mLegendFilterMapSettings.reset( new OrvMapSettings( *settings ) );
    // Must come before refreshAllLegends(), which filters the rebuilt nodes by these keys.
    computeLegendFilterKeys( polygon, useExtent, useExpressions );
  }
  else
  {
    mLegendFilterMapSettings.reset();
    mLegendFilterKeys.clear();
  }
  refreshAllLegends();
}

// Collects, per layer of the map, the rule keys that its features use. If the features found fall
// under rules "a" and "b", a legend node with the key "c" is hidden.
void OrvLayerTreeModel::computeLegendFilterKeys( const OrvGeometry &polygon, bool useExtent, bool useExpressions )
{
  mLegendFilterKeys.clear();
  if ( !mLegendFilterMapSettings )
    return;
  const OrvMapSettings &ms = *mLegendFilterMapSettings;
  const bool usePolygon = !polygon.isEmpty();

  const QStringList layerIds = ms.layers();
  for ( const QString &layerId : layerIds )
  {
    OrvVectorLayer *vl = qobject_cast<OrvVectorLayer *>( OrvMapLayerRegistry::instance()->mapLayer( layerId ) );
    // No entry is made for such a layer, and filterLegendNodes() then leaves its nodes alone.
    if ( !vl || !vl->rendererV2() )
      continue;

    // The entry is made before any feature is read. A layer with no matching features thus ends up
    // with an empty set, which hides its keyed nodes; a missing entry would show them.
    QSet<QString> &keys = mLegendFilterKeys[layerId];
    // A clone is started and stopped, so the layer's own renderer keeps its state.
    std::unique_ptr<OrvFeatureRendererV2> renderer( vl->rendererV2()->clone() );
    OrvRenderContext context = OrvRenderContext::fromMapSettings( ms );
    renderer->startRender( context, vl->fields() );

    OrvFeatureRequest request;
    if ( useExtent || usePolygon )
    {
      // A polygon takes precedence over the extent. The rectangle is only a first cut; the exact
      // polygon test follows for each feature.
      const OrvRectangle area = usePolygon ? polygon.boundingBox() : ms.extent();
      // Settings without an extent count every feature.
      if ( !area.isNull() )
        request.setFilterRect( ms.mapToLayerCoordinates( vl, area ) );
    }
    // A layer node's legend filter expression keeps only the features it selects.
    OrvLayerTreeLayer *layerNode = useExpressions && mRootNode ? mRootNode->findLayer( layerId ) : nullptr;
    bool expressionEnabled = false;
    const QString expression = layerNode ? OrvLayerTreeUtils::legendFilterByExpression( *layerNode, &expressionEnabled ) : QString();
    if ( expressionEnabled && !expression.isEmpty() )
    {
      request.setFilterExpression( expression );
      OrvExpressionContext expressionContext = context.expressionContext();
      // The fields let the expression refer to the layer's attributes by name.
      expressionContext.setFields( vl->fields() );
      request.setExpressionContext( expressionContext );
    }
    OrvFeatureIterator it = vl->getFeatures( request );
    OrvFeature f;
    while ( it.nextFeature( f ) )
    {
      if ( usePolygon )
      {
        // The polygon is in map coordinates: the feature is tested there.
        if ( !f.constGeometry() )
          continue;
        if ( const OrvCoordinateTransform *ct = ms.layerTransform( vl ) )
        {
          // transform() changes the geometry in place, so a copy is transformed and the feature's
          // own stays as read for the renderer.
          OrvGeometry inMap( *f.constGeometry() );
          try
          {
            // A feature that cannot be brought into map coordinates, by return code or by
            // exception, counts as outside and adds no keys.
            if ( inMap.transform( *ct ) != 0 || !inMap.intersects( &polygon ) )
              continue;
          }
          catch ( const OrvCsException & )
          {
            continue;
          }
        }
        else if ( !f.constGeometry()->intersects( &polygon ) )
          continue;
      }
      keys.unite( renderer->legendKeysForFeature( f, context ) );
    }
    // Closes the startRender() above with the same context, after the last feature has been asked
    // for its keys.
    renderer->stopRender( context );
  }
}

// Decides what becomes a row, not what exists: a node left out here stays in originalNodes and is
// still owned there.
QList<OrvLayerTreeModelLegendNode *> OrvLayerTreeModel::filterLegendNodes( const QList<OrvLayerTreeModelLegendNode *> &nodes )
{
  QList<OrvLayerTreeModelLegendNode *> filtered;
  for ( OrvLayerTreeModelLegendNode *node : nodes )
  {
    if ( !node )
      continue;
    if ( mLegendFilterByScale > 0 && !node->isScaleOK( mLegendFilterByScale ) )
      continue;
    if ( mLegendFilterMapSettings && node->layerNode() )
    {
      auto keys = mLegendFilterKeys.constFind( node->layerNode()->layerId() );
      const QString ruleKey = node->data( OrvLayerTreeModelLegendNode::RuleKeyRole ).toString();
      // Hiding takes both an entry for the layer and a rule key on the node. A node without a key
      // passes the map filter.
      if ( keys != mLegendFilterKeys.constEnd() && !ruleKey.isEmpty() && !keys->contains( ruleKey ) )
        continue;
    }
    filtered << node;
  }
  return filtered;
}

void OrvLayerTreeModel::setLegendMapViewData( double mapUnitsPerPixel, int dpi, double scale )
{
  mLegendMapViewMupp = mapUnitsPerPixel;
  mLegendMapViewDpi = dpi;
  mLegendMapViewScale = scale;
  legendInvalidateMapBasedData();
  // The legend nodes have been invalidated by now in both cases; the flag leaves out just the walk
  // over layers with scale-based visibility.
  if ( testFlag( DeferredLegendInvalidation ) )
    return;
  refreshScaleBasedLayers();
}

void OrvLayerTreeModel::legendMapViewData( double *mapUnitsPerPixel, int *dpi, double *scale ) const
{
  // Callers may pass null for the values they do not need.
  if ( mapUnitsPerPixel )
    *mapUnitsPerPixel = mLegendMapViewMupp;
  if ( dpi )
    *dpi = mLegendMapViewDpi;
  if ( scale )
    *scale = mLegendMapViewScale;
}

void OrvLayerTreeModel::legendInvalidateMapBasedData()
{
  for ( auto it = mLegend.constBegin(); it != mLegend.constEnd(); ++it )
  {
    for ( OrvLayerTreeModelLegendNode *legendNode : it->originalNodes )
      legendNode->invalidateMapBasedData();
  }
}

void OrvLayerTreeModel::invalidateLegendMapBasedData()
{
  legendInvalidateMapBasedData();
}

void OrvLayerTreeModel::recursivelyEmitDataChanged( const QModelIndex &idx )
{
  if ( !mRootNode )
    return;
  const int count = rowCount( idx );
  // Without rows there is no first and last index to report, so the recursion ends here.
  if ( count == 0 )
    return;
  // One signal covers a whole run of siblings; the loop then goes down into each of them.
  emit dataChanged( index( 0, 0, idx ), index( count - 1, 0, idx ) );
  for ( int i = 0; i < count; ++i )
    recursivelyEmitDataChanged( index( i, 0, idx ) );
}

void OrvLayerTreeModel::refreshScaleBasedLayers( const QModelIndex &idx )
{
  if ( !mRootNode )
    return;
  OrvLayerTreeNode *node = index2node( idx );
  // Legend rows end the walk here, as they are no tree nodes.
  if ( !node )
    return;
  if ( OrvLayerTreeLayer *nodeLayer = qobject_cast<OrvLayerTreeLayer *>( node ) )
  {
    OrvMapLayer *layer = nodeLayer->layer();
    if ( layer && layer->hasScaleBasedVisibility() )
      emit dataChanged( idx, idx );
  }
  const int count = rowCount( idx );
  for ( int i = 0; i < count; ++i )
    refreshScaleBasedLayers( index( i, 0, idx ) );
}

// Following the tree ----------------------------------------------------------

void OrvLayerTreeModel::forEachLayer( OrvLayerTreeNode *node, const std::function<void( OrvLayerTreeLayer * )> &f ) const
{
  if ( !node )
    return;
  if ( OrvLayerTreeLayer *nodeLayer = qobject_cast<OrvLayerTreeLayer *>( node ) )
    f( nodeLayer );
  for ( OrvLayerTreeNode *child : node->children() )
    forEachLayer( child, f );
}

void OrvLayerTreeModel::knowSubtree( OrvLayerTreeNode *node )
{
  if ( !node )
    return;
  // From here on an index that points at this node is accepted. Nodes have to be entered before
  // views ask about them.
  mKnown.insert( node );
  for ( OrvLayerTreeNode *child : node->children() )
    knowSubtree( child );
}

// Has to run while the subtree is still whole, since it finds the descendants through children().
void OrvLayerTreeModel::forgetSubtree( OrvLayerTreeNode *node )
{
  if ( !node )
    return;
  mKnown.remove( node );
  for ( OrvLayerTreeNode *child : node->children() )
    forgetSubtree( child );
}

void OrvLayerTreeModel::connectToRootNode()
{
  if ( !mRootNode )
    return;

  // Tree changes are taken from the root alone; the slots learn from the first argument which node
  // is concerned.
  connect( mRootNode, &OrvLayerTreeNode::willAddChildren, this, &OrvLayerTreeModel::nodeWillAddChildren );
  connect( mRootNode, &OrvLayerTreeNode::addedChildren, this, &OrvLayerTreeModel::nodeAddedChildren );
  connect( mRootNode, &OrvLayerTreeNode::willRemoveChildren, this, &OrvLayerTreeModel::nodeWillRemoveChildren );
  connect( mRootNode, &OrvLayerTreeNode::removedChildren, this, &OrvLayerTreeModel::nodeRemovedChildren );
  connect( mRootNode, &OrvLayerTreeNode::visibilityChanged, this, &OrvLayerTreeModel::nodeVisibilityChanged );
  connect( mRootNode, &OrvLayerTreeNode::nameChanged, this, &OrvLayerTreeModel::nodeNameChanged );
  connect( mRootNode, &OrvLayerTreeNode::customPropertyChanged, this, &OrvLayerTreeModel::nodeCustomPropertyChanged );
  connect( mRootNode, &QObject::destroyed, this, &OrvLayerTreeModel::rootNodeDestroyed );

  knowSubtree( mRootNode );
  connectToLayers( mRootNode );
}

void OrvLayerTreeModel::disconnectFromRootNode()
{
  if ( !mRootNode )
    return;
  // Cut first, so that no tree signal arrives while the layers below are being let go.
  // forgetSubtree() comes last, after the legends have gone.
  disconnect( mRootNode, nullptr, this, nullptr );
  disconnectFromLayers( mRootNode );
  forgetSubtree( mRootNode );
}

void OrvLayerTreeModel::connectToLayers( OrvLayerTreeGroup *parentGroup )
{
  if ( !parentGroup )
    return;
  for ( OrvLayerTreeNode *node : parentGroup->children() )
  {
    if ( OrvLayerTreeGroup *group = qobject_cast<OrvLayerTreeGroup *>( node ) )
      connectToLayers( group );
    else if ( OrvLayerTreeLayer *nodeLayer = qobject_cast<OrvLayerTreeLayer *>( node ) )
      connectToLayer( nodeLayer );
  }
}

void OrvLayerTreeModel::disconnectFromLayers( OrvLayerTreeGroup *parentGroup )
{
  if ( !parentGroup )
    return;
  for ( OrvLayerTreeNode *node : parentGroup->children() )
  {
    if ( OrvLayerTreeGroup *group = qobject_cast<OrvLayerTreeGroup *>( node ) )
      disconnectFromLayers( group );
    else if ( OrvLayerTreeLayer *nodeLayer = qobject_cast<OrvLayerTreeLayer *>( node ) )
      disconnectFromLayer( nodeLayer );
  }
}

void OrvLayerTreeModel::connectToLayer( OrvLayerTreeLayer *nodeLayer )
{
  // Connecting a node twice would run its slots twice for each signal, so a node already in the
  // set is left alone.
  if ( !nodeLayer || mConnectedLayers.contains( nodeLayer ) )
    return;
  mConnectedLayers.insert( nodeLayer );

  connect( nodeLayer, &OrvLayerTreeLayer::layerLoaded, this, &OrvLayerTreeModel::nodeLayerLoaded );
  connect( nodeLayer, &OrvLayerTreeLayer::layerWillBeUnloaded, this, &OrvLayerTreeModel::nodeLayerWillBeUnloaded );

  // A node still waiting for its layer gets its legend later, through layerLoaded() and
  // nodeLayerLoaded().
  if ( OrvMapLayer *layer = nodeLayer->layer() )
  {
    // The node's rows are not shown yet (a new node, or a reset): no notification.
    buildLegendData( nodeLayer );
    connectToMapLayer( layer );
  }
}

void OrvLayerTreeModel::connectToMapLayer( OrvMapLayer *layer )
{
  // Several nodes may show the same layer. Without unique connections the slots, which already go
  // through the nodes of the layer, would run once more for each node.
  connect( layer, &OrvMapLayer::legendChanged, this, &OrvLayerTreeModel::layerLegendChanged, Qt::UniqueConnection );
  connect( layer, &OrvMapLayer::nameChanged, this, &OrvLayerTreeModel::layerNeedsUpdate, Qt::UniqueConnection );
  // A vector layer tells of its going while it is whole; any layer at last
  // in ~QObject, where it is only an address.
  if ( OrvVectorLayer *vl = qobject_cast<OrvVectorLayer *>( layer ) )
    connect( vl, &OrvVectorLayer::layerDeleted, this, &OrvLayerTreeModel::vectorLayerDeleted, Qt::UniqueConnection );
  connect( layer, &QObject::destroyed, this, &OrvLayerTreeModel::forgetLayer, Qt::UniqueConnection );
}

void OrvLayerTreeModel::vectorLayerDeleted()
{
  // Runs while the vector layer is whole. forgetLayer() ends by disconnecting it, so its
  // destroyed() does not bring the model here a second time.
  forgetLayer( sender() );
}

void OrvLayerTreeModel::forgetLayer( QObject *layer )
{
  // Nodes of the layer, and nodes whose layer has gone already (their
  // pointer is null in destroyed()).
  const QList<OrvLayerTreeLayer *> nodes = mConnectedLayers.values();
  for ( OrvLayerTreeLayer *nodeLayer : nodes )
  {
    OrvMapLayer *ml = nodeLayer->layer();
    if ( ml && static_cast<QObject *>( ml ) != layer )
      continue;
    // Does nothing for a node without legend data, so including those that never had a layer costs
    // nothing.
    removeLegendFromLayer( nodeLayer );
  }
  if ( layer )
    disconnect( layer, nullptr, this, nullptr );
}

void OrvLayerTreeModel::disconnectFromLayer( OrvLayerTreeLayer *nodeLayer )
{
  if ( !nodeLayer )
    return;
  // Removed first, so that the search below for other nodes of the same layer does not find this
  // one.
  mConnectedLayers.remove( nodeLayer );
  disconnect( nodeLayer, nullptr, this, nullptr );
  if ( OrvMapLayer *layer = nodeLayer->layer() )
  {
    // Another node of the same layer may still be shown.
    bool shared = false;
    for ( OrvLayerTreeLayer *other : qAsConst( mConnectedLayers ) )
      shared = shared || other->layer() == layer;
    if ( !shared )
      disconnect( layer, nullptr, this, nullptr );
  }
  // Announces no rows: callers run inside a reset or a removal of the layer's own row, which takes
  // the legend rows with it.
  dropLegendData( nodeLayer );
}

bool OrvLayerTreeModel::isShownNode( OrvLayerTreeNode *node ) const
{
  return node && ( node == mRootNode || mKnown.contains( node ) );
}

void OrvLayerTreeModel::nodeWillAddChildren( OrvLayerTreeNode *node, int indexFrom, int indexTo )
{
  // Rows are announced only for a node the model shows and a range that
  // fits its children; anything else (a slot called by hand) is ignored,
  // and so is the end of a change that was never begun.
  if ( !isShownNode( node ) || indexFrom < 0 || indexTo < indexFrom || indexFrom > node->children().count() )
    return;
  beginInsertRows( node2index( node ), indexFrom, indexTo );
  // Counts the insertions begun, so that nodeAddedChildren() calls endInsertRows() just for those.
  ++mPendingInserts;
}

void OrvLayerTreeModel::nodeAddedChildren( OrvLayerTreeNode *node, int indexFrom, int indexTo )
{
  if ( mPendingInserts == 0 )
    return;
  --mPendingInserts;
  if ( node )
  {
    const QList<OrvLayerTreeNode *> children = node->children();
    for ( int i = std::max( indexFrom, 0 ); i <= indexTo && i < children.count(); ++i )
    {
      OrvLayerTreeNode *child = children.at( i );
      // New nodes are made known, and their legends built, before endInsertRows(). Views ask about
      // the rows as soon as it is called, and index2node() would give null for an unknown node.
      knowSubtree( child );
      forEachLayer( child, [this]( OrvLayerTreeLayer * nodeLayer ) { connectToLayer( nodeLayer ); } );
    }
  }
  endInsertRows();
}

void OrvLayerTreeModel::nodeWillRemoveChildren( OrvLayerTreeNode *node, int indexFrom, int indexTo )
{
  // Unlike an insertion, the whole range must exist: with 3 children, indexTo can be 2 at most.
  if ( !isShownNode( node ) || indexFrom < 0 || indexTo < indexFrom || indexTo >= node->children().count() )
    return;
  beginRemoveRows( node2index( node ), indexFrom, indexTo );
  ++mPendingRemoves;
  const QList<OrvLayerTreeNode *> children = node->children();
  for ( int i = indexFrom; i <= indexTo; ++i )
  {
    OrvLayerTreeNode *child = children.at( i );
    // Done before the nodes leave, as nodeRemovedChildren() is not told which they were. The
    // legends go first, then forgetSubtree() makes old indexes to these nodes resolve to null.
    forEachLayer( child, [this]( OrvLayerTreeLayer * nodeLayer ) { disconnectFromLayer( nodeLayer ); } );
    forgetSubtree( child );
  }
}

void OrvLayerTreeModel::nodeRemovedChildren()
{
  if ( mPendingRemoves == 0 )
    return;
  --mPendingRemoves;
  endRemoveRows();
}

void OrvLayerTreeModel::nodeVisibilityChanged( OrvLayerTreeNode *node )
{
  const QModelIndex idx = node2index( node );
  // The root has no index, so a change in the root itself emits nothing.
  if ( idx.isValid() )
    emit dataChanged( idx, idx );
}

void OrvLayerTreeModel::nodeNameChanged( OrvLayerTreeNode *node, const QString &name )
{
  Q_UNUSED( name );
  const QModelIndex idx = node2index( node );
  if ( idx.isValid() )
    emit dataChanged( idx, idx );
}

void OrvLayerTreeModel::nodeCustomPropertyChanged( OrvLayerTreeNode *node, const QString &key )
{
  OrvLayerTreeLayer *nodeLayer = qobject_cast<OrvLayerTreeLayer *>( node );
  if ( !nodeLayer )
    return;
  // This property changes just the text that data() builds for the row, so the legend is left as
  // it is.
  if ( key == QLatin1String( "showFeatureCount" ) )
  {
    const QModelIndex idx = node2index( node );
    if ( idx.isValid() )
      emit dataChanged( idx, idx );
  }
  else if ( key.startsWith( QLatin1String( "legend/" ) ) && mLegend.contains( nodeLayer ) )
  {
    // A new node order or user label.
    refreshLayerLegend( nodeLayer );
  }
}

void OrvLayerTreeModel::nodeLayerLoaded()
{
  OrvLayerTreeLayer *nodeLayer = qobject_cast<OrvLayerTreeLayer *>( sender() );
  if ( !nodeLayer || !mConnectedLayers.contains( nodeLayer ) )
    return;
  // A node that had no layer when it was connected has not followed the layer's signals so far.
  if ( OrvMapLayer *layer = nodeLayer->layer() )
    connectToMapLayer( layer );
  // Announces its own rows, as the node is already on view, unlike in connectToLayer().
  addLegendToLayer( nodeLayer );
  // Name, icon and tool tip of the row depend on the layer too, so the row is refreshed even if
  // the legend is empty.
  const QModelIndex idx = node2index( nodeLayer );
  if ( idx.isValid() )
    emit dataChanged( idx, idx );
}

void OrvLayerTreeModel::nodeLayerWillBeUnloaded()
{
  OrvLayerTreeLayer *nodeLayer = qobject_cast<OrvLayerTreeLayer *>( sender() );
  if ( !nodeLayer || !mConnectedLayers.contains( nodeLayer ) )
    return;
  // The node emits its signal before letting go, so layer() is still set for the disconnect that
  // follows.
  removeLegendFromLayer( nodeLayer );
  if ( OrvMapLayer *layer = nodeLayer->layer() )
    disconnect( layer, nullptr, this, nullptr );
}

void OrvLayerTreeModel::layerLegendChanged()
{
  OrvMapLayer *layer = qobject_cast<OrvMapLayer *>( sender() );
  if ( !layer )
    return;
  // A layer can stand in the tree more than once, and each of its nodes has a legend of its own.
  for ( OrvLayerTreeLayer *nodeLayer : mConnectedLayers.values() )
  {
    if ( nodeLayer->layer() == layer )
      refreshLayerLegend( nodeLayer );
  }
}

void OrvLayerTreeModel::layerNeedsUpdate()
{
  OrvMapLayer *layer = qobject_cast<OrvMapLayer *>( sender() );
  if ( !layer )
    return;
  for ( OrvLayerTreeLayer *nodeLayer : mConnectedLayers.values() )
  {
    if ( nodeLayer->layer() != layer )
      continue;
    const QModelIndex idx = node2index( nodeLayer );
    if ( idx.isValid() )
      emit dataChanged( idx, idx );
  }
}

void OrvLayerTreeModel::legendNodeDataChanged()
{
  OrvLayerTreeModelLegendNode *legendNode = qobject_cast<OrvLayerTreeModelLegendNode *>( sender() );
  // A node already taken out of mKnown is on its way out and has no row to refresh.
  if ( !legendNode || !mKnown.contains( legendNode ) )
    return;
  // For an embedded node this is the layer's row, which is the one showing its icon.
  const QModelIndex idx = legendNode2index( legendNode );
  if ( idx.isValid() )
    emit dataChanged( idx, idx );
}

// Legends of the layers -------------------------------------------------------

void OrvLayerTreeModel::setLayerStyleOverrides( const QMap<QString, QString> &overrides )
{
  const QMap<QString, QString> before = mLayerStyleOverrides;
  // Stored before the loop, since buildLegendData() reads the overrides from the member. Layers
  // whose override did not change keep their legend nodes.
  mLayerStyleOverrides = overrides;
  for ( OrvLayerTreeLayer *nodeLayer : mConnectedLayers.values() )
  {
    const QString id = nodeLayer->layerId();
    if ( nodeLayer->layer() && before.value( id ) != overrides.value( id ) )
      refreshLayerLegend( nodeLayer );
  }
}

// Replaces the node's entry in mLegend without any row signal. Call it inside a reset, before the
// node's row is shown, or as addLegendToLayer() does, which takes the entry out again and
// announces it.
void OrvLayerTreeModel::buildLegendData( OrvLayerTreeLayer *nodeL )
{
  dropLegendData( nodeL );
  OrvMapLayer *ml = nodeL ? nodeL->layer() : nullptr;
  OrvMapLayerLegend *layerLegend = ml ? ml->legend() : nullptr;
  if ( !layerLegend )
    return;

  // A style the model is told to show for the layer stands in for the
  // layer's own while its nodes are made (they keep copies of its symbols);
  // the layer says nothing of the exchange, as it is undone at once.
  OrvMapLayerStyleManager *styles = ml->styleManager();
  const auto overrideIt = mLayerStyleOverrides.constFind( ml->id() );
  bool overridden = false;
  if ( styles && overrideIt != mLayerStyleOverrides.constEnd() )
  {
    const QSignalBlocker quiet( ml );
    overridden = styles->setOverrideStyle( overrideIt.value() );
  }
  QList<OrvLayerTreeModelLegendNode *> made = layerLegend->createLayerTreeModelLegendNodes( nodeL );
  if ( overridden )
  {
    const QSignalBlocker quiet( ml );
    styles->restoreOverrideStyle();
  }
  made.removeAll( nullptr );
  QList<OrvLayerTreeModelLegendNode *> lstNew = made;
  OrvMapLayerLegendUtils::applyLayerNodeProperties( nodeL, lstNew );
  // Nodes that the stored order leaves out are not shown: they go now.
  const QSet<OrvLayerTreeModelLegendNode *> kept( lstNew.constBegin(), lstNew.constEnd() );
  for ( OrvLayerTreeModelLegendNode *n : qAsConst( made ) )
  {
    if ( !kept.contains( n ) )
      delete n;
  }

  for ( OrvLayerTreeModelLegendNode *n : qAsConst( lstNew ) )
  {
    n->setParent( this );
    // Makes the legend node valid for indexes; dropLegendData() and the other clean-up paths take
    // it out again before or along with deleting it.
    mKnown.insert( n );
    connect( n, &OrvLayerTreeModelLegendNode::dataChanged, this, &OrvLayerTreeModel::legendNodeDataChanged );
  }

  LayerLegendData data;
  data.originalNodes = lstNew;
  data.activeNodes = filterLegendNodes( lstNew );
  // Judged after filtering. A single embedded node moves to the layer's row, so activeNodes goes
  // from one entry to none and the layer has no rows below it.
  if ( data.activeNodes.count() == 1 && data.activeNodes.at( 0 )->isEmbeddedInParent() )
    data.embeddedNodeInParent = data.activeNodes.takeFirst();
  // Comes after the filters and the embedding, as the nesting is made from the active nodes alone.
  buildLegendTree( data );
  mLegend[nodeL] = data;
}

void OrvLayerTreeModel::dropLegendData( OrvLayerTreeLayer *nodeL )
{
  auto it = mLegend.find( nodeL );
  if ( it == mLegend.end() )
    return;
  // Copied because erase() ends the life of the entry that the iterator points to.
  const QList<OrvLayerTreeModelLegendNode *> nodes = it->originalNodes;
  mLegend.erase( it );
  for ( OrvLayerTreeModelLegendNode *n : nodes )
  {
    // Forgotten before being deleted, so an index still held somewhere is turned away instead of
    // followed.
    mKnown.remove( n );
    disconnect( n, nullptr, this, nullptr );
  }
  qDeleteAll( nodes );
}

void OrvLayerTreeModel::addLegendToLayer( OrvLayerTreeLayer *nodeL )
{
  if ( !nodeL || !mKnown.contains( nodeL ) )
    return;
  // Announces the old rows as gone. Otherwise buildLegendData() would drop them without a word to
  // the views.
  removeLegendFromLayer( nodeL );
  OrvMapLayer *ml = nodeL->layer();
  OrvMapLayerLegend *layerLegend = ml ? ml->legend() : nullptr;
  if ( !layerLegend )
    return;

  // Build aside, then show the new rows in one insertion.
  buildLegendData( nodeL );
  // Taken out again so that rowCount() still answers 0 when the insertion is announced, as Qt
  // requires of a model.
  LayerLegendData data = mLegend.take( nodeL );
  const int count = testFlag( ShowLegend ) ? legendRows( data, nullptr ).count() : 0;
  const QModelIndex parentIndex = node2index( nodeL );
  if ( !parentIndex.isValid() )
  {
    // Put back because dropLegendData() finds the nodes to delete through mLegend.
    mLegend[nodeL] = data;
    dropLegendData( nodeL );
    return;
  }
  if ( count > 0 )
    beginInsertRows( parentIndex, 0, count - 1 );
  mLegend[nodeL] = data;
  if ( count > 0 )
    endInsertRows();
  if ( data.embeddedNodeInParent && parentIndex.isValid() )
    emit dataChanged( parentIndex, parentIndex );
}

void OrvLayerTreeModel::removeLegendFromLayer( OrvLayerTreeLayer *nodeLayer )
{
  auto it = mLegend.find( nodeLayer );
  if ( it == mLegend.end() )
    return;
  const int count = legendRootRowCount( nodeLayer );
  // Read now, since the entry is gone after take() below.
  const bool hadEmbedded = it->embeddedNodeInParent;
  const QModelIndex parentIndex = node2index( nodeLayer );
  if ( !parentIndex.isValid() )
  {
    // The node is not (or no longer) shown: no rows to announce.
    dropLegendData( nodeLayer );
    return;
  }
  if ( count > 0 )
    beginRemoveRows( parentIndex, 0, count - 1 );
  // The data leaves mLegend between the begin and end calls, so the row count drops exactly where
  // Qt expects it to.
  LayerLegendData data = mLegend.take( nodeLayer );
  if ( count > 0 )
    endRemoveRows();
  for ( OrvLayerTreeModelLegendNode *n : qAsConst( data.originalNodes ) )
  {
    mKnown.remove( n );
    disconnect( n, nullptr, this, nullptr );
  }
  // Deleted after endRemoveRows(), so the objects still exist while views react to the removal.
  qDeleteAll( data.originalNodes );
  if ( hadEmbedded && parentIndex.isValid() )
    emit dataChanged( parentIndex, parentIndex );
}

void OrvLayerTreeModel::refreshLayerLegend( OrvLayerTreeLayer *nodeLayer )
{
  if ( !nodeLayer || !mConnectedLayers.contains( nodeLayer ) )
    return;
  // Views see this as a removal followed by an insertion, so a selection on the legend rows is
  // lost while the layer's row stays.
  removeLegendFromLayer( nodeLayer );
  addLegendToLayer( nodeLayer );
}

void OrvLayerTreeModel::refreshAllLegends()
{
  // One reset for the whole tree lets buildLegendData() work silently and replaces separate row
  // signals for each layer.
  beginResetModel();
  for ( OrvLayerTreeLayer *nodeLayer : mConnectedLayers.values() )
  {
    if ( nodeLayer->layer() )
      buildLegendData( nodeLayer );
  }
  endResetModel();
}

// Emits no row signals, which suits the destructor: the model has nothing more to tell its views.
void OrvLayerTreeModel::legendCleanup()
{
  for ( auto it = mLegend.begin(); it != mLegend.end(); ++it )
  {
    for ( OrvLayerTreeModelLegendNode *n : qAsConst( it->originalNodes ) )
    {
      mKnown.remove( n );
      disconnect( n, nullptr, this, nullptr );
    }
    qDeleteAll( it->originalNodes );
  }
  mLegend.clear();
}
