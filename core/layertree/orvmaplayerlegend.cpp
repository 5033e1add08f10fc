/*
 * Builds the legend of a map layer and turns it into nodes for the layer tree.
 * OrvMapLayer::legend() makes a default legend by layer type on first use and passes its
 * itemsChanged on as the layer's legendChanged; setLegend() puts another in its place with the
 * same wiring. The default legends read the layer anew in createLayerTreeModelLegendNodes() and
 * return fresh nodes. OrvMapLayerLegendUtils stores order and labels by the index in such a fresh
 * list, so applyLayerNodeProperties() needs the list as the legend made it.
 */
#include "layertree/orvmaplayerlegend.h"

#include <QIcon>

#include "labeling/orvdiagramrendererv2.h"
#include "symbology/renderers/orvfeaturerendererv2.h"
#include "layertree/orvlayertreelayer.h"
#include "layertree/orvlayertreemodellegendnode.h"
#include "layers/orvmaplayer.h"
#include "layers/orvpluginlayer.h"
#include "raster/orvrasterlayer.h"
#include "layertree/orvsimplelegendnode.h"
#include "layertree/orvsymbolv2legendnode.h"
#include "vector/orvvectorlayer.h"

// The legend of a map layer is kept here, with the legend classes: a layer
// knows its legend only by a forward declaration.

OrvMapLayerLegend *OrvMapLayer::legend() const
{
  if ( !mLegend )
  {
    // The getter is const but fills mLegend on the first call, and the new legend needs a
    // non-const layer as its parent.
    OrvMapLayer *self = const_cast<OrvMapLayer *>( this );
    OrvMapLayerLegend *made = nullptr;
    if ( OrvVectorLayer *vl = qobject_cast<OrvVectorLayer *>( self ) )
      made = OrvMapLayerLegend::defaultVectorLegend( vl );
    else if ( OrvRasterLayer *rl = qobject_cast<OrvRasterLayer *>( self ) )
      made = OrvMapLayerLegend::defaultRasterLegend( rl );
    else if ( OrvPluginLayer *pl = qobject_cast<OrvPluginLayer *>( self ) )
      made = OrvMapLayerLegend::defaultPluginLegend( pl );
    // A layer of another type leaves this null: legend() then returns null and tries again on the
    // next call.
    if ( made )
    {
      made->setParent( self );
      QObject::connect( made, &OrvMapLayerLegend::itemsChanged, self, &OrvMapLayer::legendChanged );
      self->mLegend = made;
    }
  }
  return mLegend;
}

void OrvMapLayer::setLegend( OrvMapLayerLegend *legend )
{
  // Without this return, setting the current legend again would delete it and then store the
  // dangling pointer.
  if ( legend == mLegend )
    return;
  // The old legend dies here, so a pointer that legend() returned earlier must not be used after
  // this call.
  delete mLegend.data();
  mLegend = legend;
  // A null legend just drops the old one; the next legend() call builds a default legend again.
  if ( legend )
  {
    legend->setParent( this );
    connect( legend, &OrvMapLayerLegend::itemsChanged, this, &OrvMapLayer::legendChanged );
  }
  emit legendChanged();
}

OrvMapLayerLegend::OrvMapLayerLegend( QObject *parent )
  : QObject( parent )
{
}

OrvMapLayerLegend *OrvMapLayerLegend::defaultVectorLegend( OrvVectorLayer *vl )
{
  return new OrvDefaultVectorLayerLegend( vl );
}

OrvMapLayerLegend *OrvMapLayerLegend::defaultRasterLegend( OrvRasterLayer *rl )
{
  return new OrvDefaultRasterLayerLegend( rl );
}

OrvMapLayerLegend *OrvMapLayerLegend::defaultPluginLegend( OrvPluginLayer *pl )
{
  return new OrvDefaultPluginLayerLegend( pl );
}

// Node order and user labels ----------------------------------------------

namespace
{
  const QString ORDER_KEY = QStringLiteral( "legend/node-order" );
  const QString LABEL_KEY = QStringLiteral( "legend/label-%1" );
}

void OrvMapLayerLegendUtils::setLegendNodeOrder( OrvLayerTreeLayer *nodeLayer, const QList<int> &order )
{
  if ( !nodeLayer )
    return;
  QStringList orderStr;
  for ( int id : order )
    orderStr << QString::number( id );
  // An empty order hides every node; it is stored, not taken for no order.
  nodeLayer->setCustomProperty( ORDER_KEY, orderStr.isEmpty() ? QStringLiteral( "empty" ) : orderStr.join( ',' ) );
}

// An empty result means either that no order is stored or that the stored order hides every node;
// hasLegendNodeOrder() tells the two apart.
QList<int> OrvMapLayerLegendUtils::legendNodeOrder( OrvLayerTreeLayer *nodeLayer )
{
  QList<int> lst;
  if ( !nodeLayer )
    return lst;
  const QString orderStr = nodeLayer->customProperty( ORDER_KEY ).toString();
  if ( orderStr.isEmpty() || orderStr == QLatin1String( "empty" ) )
    return lst;
  const QStringList parts = orderStr.split( ',' );
  for ( const QString &part : parts )
  {
    bool ok;
    const int id = part.toInt( &ok );
    // Parts that are not numbers are skipped: "2,x,0" gives 2, 0.
    if ( ok )
      lst << id;
  }
  return lst;
}

bool OrvMapLayerLegendUtils::hasLegendNodeOrder( OrvLayerTreeLayer *nodeLayer )
{
  // Tests that the property exists, not what it holds, so the stored "empty" counts as an order.
  return nodeLayer && nodeLayer->customProperty( ORDER_KEY ).isValid();
}

void OrvMapLayerLegendUtils::setLegendNodeUserLabel( OrvLayerTreeLayer *nodeLayer, int originalIndex, const QString &newLabel )
{
  if ( nodeLayer )
    nodeLayer->setCustomProperty( LABEL_KEY.arg( originalIndex ), newLabel );
}

QString OrvMapLayerLegendUtils::legendNodeUserLabel( OrvLayerTreeLayer *nodeLayer, int originalIndex )
{
  return nodeLayer ? nodeLayer->customProperty( LABEL_KEY.arg( originalIndex ) ).toString() : QString();
}

bool OrvMapLayerLegendUtils::hasLegendNodeUserLabel( OrvLayerTreeLayer *nodeLayer, int originalIndex )
{
  return nodeLayer && nodeLayer->customProperty( LABEL_KEY.arg( originalIndex ) ).isValid();
}

void OrvMapLayerLegendUtils::applyLayerNodeProperties( OrvLayerTreeLayer *nodeLayer, QList<OrvLayerTreeModelLegendNode *> &nodes )
{
  if ( !nodeLayer )
    return;

  // Labels come before the reordering, while i is still the index they were stored under.
  for ( int i = 0; i < nodes.count(); ++i )
  {
    if ( nodes.at( i ) && hasLegendNodeUserLabel( nodeLayer, i ) )
      nodes.at( i )->setUserLabel( legendNodeUserLabel( nodeLayer, i ) );
  }

  if ( !hasLegendNodeOrder( nodeLayer ) )
    return;

  const QList<int> order = legendNodeOrder( nodeLayer );
  QList<OrvLayerTreeModelLegendNode *> newOrder;
  QSet<int> used;
  for ( int id : order )
  {
    // Indexes out of range and repeats are skipped, as the renderer may have fewer entries now
    // than when the order was stored. With nodes A, B, C and the order 2, 0, 2, 7 the result is C,
    // A.
    if ( id >= 0 && id < nodes.count() && !used.contains( id ) )
    {
      newOrder << nodes.at( id );
      used << id;
    }
  }
  nodes = newOrder;
}

// Default legends ---------------------------------------------------------

OrvDefaultVectorLayerLegend::OrvDefaultVectorLayerLegend( OrvVectorLayer *vl )
  : mLayer( vl )
{
  // A new renderer means other entries, so the change is announced and the nodes have to be made
  // again.
  if ( vl )
    connect( vl, &OrvMapLayer::rendererChanged, this, &OrvMapLayerLegend::itemsChanged );
}

QList<OrvLayerTreeModelLegendNode *> OrvDefaultVectorLayerLegend::createLayerTreeModelLegendNodes( OrvLayerTreeLayer *nodeLayer )
{
  QList<OrvLayerTreeModelLegendNode *> nodes;
  // The pointer turns null when the layer is deleted; the legend then has no entries.
  if ( !mLayer )
    return nodes;
  OrvFeatureRendererV2 *r = mLayer->rendererV2();
  if ( !r )
    return nodes;

  // The position of an item here is the index that stored orders and labels refer to. Diagram
  // entries are appended later, so after three symbols the first of them has index 3.
  const OrvLegendSymbolListV2 items = r->legendSymbolItemsV2();
  for ( const OrvLegendSymbolItemV2 &item : items )
    nodes << new OrvSymbolV2LegendNode( nodeLayer, item );

  // A single entry without a label (a single symbol) shows in the layer's own row.
  if ( nodes.count() == 1 && nodes.at( 0 )->data( Qt::DisplayRole ).toString().isEmpty() )
    nodes.at( 0 )->setEmbeddedInParent( true );

  // The diagram categories follow the symbols.
  if ( const OrvDiagramRendererV2 *dr = mLayer->diagramRenderer() )
    nodes << dr->legendItems( nodeLayer );
  return nodes;
}

OrvDefaultRasterLayerLegend::OrvDefaultRasterLayerLegend( OrvRasterLayer *rl )
  : mLayer( rl )
{
  if ( rl )
    connect( rl, &OrvMapLayer::rendererChanged, this, &OrvMapLayerLegend::itemsChanged );
}

QList<OrvLayerTreeModelLegendNode *> OrvDefaultRasterLayerLegend::createLayerTreeModelLegendNodes( OrvLayerTreeLayer *nodeLayer )
{
  QList<OrvLayerTreeModelLegendNode *> nodes;
  if ( !mLayer )
    return nodes;

  // A layer with a legend graphic shows it.
  if ( !mLayer->legendUrl().isEmpty() )
  {
    // The graphic replaces the colour entries, and the node loads it only when it is first asked
    // for data or drawn.
    nodes << new OrvWMSLegendNode( nodeLayer );
    return nodes;
  }

  // Otherwise a colour box per entry of its renderer (a ramp's or a palette's classes).
  const OrvRasterLegendItemList items = mLayer->legendSymbologyItems();
  // An item holds the label first and the colour second; the node takes them the other way round.
  for ( const OrvRasterLegendItem &item : items )
    nodes << new OrvRasterSymbolLegendNode( nodeLayer, item.second, item.first );
  return nodes;
}

OrvDefaultPluginLayerLegend::OrvDefaultPluginLayerLegend( OrvPluginLayer *pl )
  : mLayer( pl )
{
}

QList<OrvLayerTreeModelLegendNode *> OrvDefaultPluginLayerLegend::createLayerTreeModelLegendNodes( OrvLayerTreeLayer *nodeLayer )
{
  QList<OrvLayerTreeModelLegendNode *> nodes;
  if ( !mLayer )
    return nodes;

  const QSize iconSize( 16, 16 );
  const OrvLegendSymbologyList items = mLayer->legendSymbologyItems( iconSize );
  // Each item is a label with its picture, and the layer is asked for pictures of 16 by 16.
  for ( const auto &item : items )
    nodes << new OrvSimpleLegendNode( nodeLayer, item.first, QIcon( item.second ) );
  return nodes;
}
