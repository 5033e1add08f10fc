/*
 * Keeps a tree node in step with one registered map layer. A node starts with a layer, an id, or a
 * source and name to look up; setLayer() does the attaching for each way in, and the registry's
 * signals attach or release it later. While attached, name and source come from the layer, and the
 * stored copies answer for it once it has gone. The callers of setLayer(), not setLayer() itself,
 * emit layerLoaded() and layerWillBeUnloaded().
 */
#include "layertree/orvlayertreelayer.h"

#include "layertree/orvlayertreeutils.h"
#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerregistry.h"
#include "app/orvfilepathcontext.h"
#include "providers/orvproviderregistry.h"

OrvLayerTreeLayer::OrvLayerTreeLayer( OrvMapLayer *layer )
  : OrvLayerTreeNode( NodeLayer )
{
  // A null layer gives a node with an empty id and name that is still connected to the registry.
  if ( layer )
  {
    mLayerId = layer->id();
    mLayerName = layer->name();
    mParams.source = layer->source();
    mParams.name = layer->name();
    setLayer( layer );
  }
  listenToRegistry();
}

OrvLayerTreeLayer::OrvLayerTreeLayer( const QString &layerId, const QString &name )
  : OrvLayerTreeNode( NodeLayer )
  , mLayerId( layerId )
  , mLayerName( name )
{
  mParams.name = name;
  listenToRegistry();
  // A layerLoaded() emitted from here reaches nobody, as no one can have connected to the node
  // yet. Creators have to look at layer() instead.
  attachToLayer();
}

OrvLayerTreeLayer::OrvLayerTreeLayer( const OrvLayerTreeLayer &other )
  : OrvLayerTreeNode( other )
  , mLayerId( other.mLayerId )
  , mLayerName( other.mLayerName )
  , mParams( other.mParams )
  , mVisible( other.mVisible )
{
  // Signal connections do not come along with a copy, so the new node makes its own to the
  // registry and, through setLayer(), to the layer.
  listenToRegistry();
  if ( other.mLayer )
    setLayer( other.mLayer );
}

void OrvLayerTreeLayer::listenToRegistry()
{
  OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
  connect( registry, &OrvMapLayerRegistry::layersAdded, this, &OrvLayerTreeLayer::registryLayersAdded );
  connect( registry, qOverload<const QStringList &>( &OrvMapLayerRegistry::layersWillBeRemoved ),
           this, &OrvLayerTreeLayer::registryLayersWillBeRemoved );
}

void OrvLayerTreeLayer::setLayer( OrvMapLayer *layer )
{
  if ( mLayer == layer )
    return;
  // Drops the old layer's connections to this node. Those from the registry have another sender
  // and stay, so the node can attach again later.
  if ( mLayer )
    disconnect( mLayer, nullptr, this, nullptr );
  mLayer = layer;
  if ( !layer )
    return;
  mLayerName = layer->name();
  // A source that is already stored, such as one read from XML, is kept. It is what writeXML()
  // falls back on without a layer.
  if ( mParams.source.isEmpty() )
    mParams.source = layer->source();
  connect( layer, &OrvMapLayer::nameChanged, this, &OrvLayerTreeLayer::layerNameChanged );
}

void OrvLayerTreeLayer::attachToLayer()
{
  // An empty id is not looked up; createLayerFromParams() relies on this to match by source and
  // name instead.
  if ( mLayer || mLayerId.isEmpty() )
    return;
  if ( OrvMapLayer *layer = OrvMapLayerRegistry::instance()->mapLayer( mLayerId ) )
  {
    setLayer( layer );
    emit layerLoaded();
  }
}

QString OrvLayerTreeLayer::name() const
{
  return layerName();
}

void OrvLayerTreeLayer::setName( const QString &n )
{
  setLayerName( n );
}

QString OrvLayerTreeLayer::layerName() const
{
  return mLayer ? mLayer->name() : mLayerName;
}

void OrvLayerTreeLayer::setLayerName( const QString &n )
{
  if ( mLayer )
  {
    // The layer tells the node back through nameChanged().
    mLayer->setName( n );
    return;
  }
  if ( mLayerName == n )
    return;
  mLayerName = n;
  emit nameChanged( this, n );
}

void OrvLayerTreeLayer::setVisible( Qt::CheckState visible )
{
  // Repeating the current state emits nothing, and a value that is not a check state is dropped.
  if ( mVisible == visible || !isCheckState( visible ) )
    return;
  mVisible = visible;
  emit visibilityChanged( this, visible );
}

// Compares source and name; providerKey takes no part in the match. The map is walked in key
// order, so of two equal matches the one with the smaller key wins.
void OrvLayerTreeLayer::attachToSource( const LayerMatchParams &params )
{
  if ( mLayer )
    return;
  const QMap<QString, OrvMapLayer *> layers = OrvMapLayerRegistry::instance()->mapLayers();
  for ( OrvMapLayer *layer : layers )
  {
    if ( layer->source() != params.source || layer->name() != params.name )
      continue;
    // The node takes over the found layer's id, since the registry slots compare against mLayerId
    // from now on.
    mLayerId = layer->id();
    // readXML() passes the node's own mParams, which makes this a harmless self-assignment.
    mParams = params;
    setLayer( layer );
    emit layerLoaded();
    return;
  }
}

// The caller owns the returned node.
OrvLayerTreeLayer *OrvLayerTreeLayer::createLayerFromParams( const LayerMatchParams &params )
{
  OrvLayerTreeLayer *node = new OrvLayerTreeLayer( QString(), params.name );
  node->mParams = params;
  node->attachToSource( params );
  if ( !node->layer() )
  {
    delete node;
    return nullptr;
  }
  return node;
}

OrvLayerTreeLayer *OrvLayerTreeLayer::readXML( QDomElement &element, bool looseMatch )
{
  if ( element.tagName() != QLatin1String( "layer-tree-layer" ) )
    return nullptr;

  // The constructor already tries the id, so the loose match below is just for nodes whose id
  // found nothing.
  OrvLayerTreeLayer *node = new OrvLayerTreeLayer( element.attribute( QStringLiteral( "id" ) ),
                                                   element.attribute( QStringLiteral( "name" ) ) );
  // Has to be read before the source, which is resolved with this key.
  node->mParams.providerKey = element.attribute( QStringLiteral( "providerKey" ) );
  // Written relative to the project's folder, as the layer's own source.
  node->mParams.source = OrvProviderRegistry::instance()->absoluteUri( node->mParams.providerKey, element.attribute( QStringLiteral( "source" ) ),
                         OrvFilePathContext::baseDirectory() );
  if ( looseMatch && !node->layer() )
    node->attachToSource( node->mParams );
  node->setVisible( OrvLayerTreeUtils::checkStateFromXml( element.attribute( QStringLiteral( "checked" ) ) ) );
  // A missing attribute counts as expanded; a value other than "1" means collapsed.
  node->setExpanded( element.attribute( QStringLiteral( "expanded" ), QStringLiteral( "1" ) ) == QLatin1String( "1" ) );
  node->readCommonXML( element );
  return node;
}

void OrvLayerTreeLayer::writeXML( QDomElement &parentElement )
{
  QDomDocument doc = parentElement.ownerDocument();
  QDomElement elem = doc.createElement( QStringLiteral( "layer-tree-layer" ) );
  elem.setAttribute( QStringLiteral( "id" ), mLayerId );
  elem.setAttribute( QStringLiteral( "name" ), layerName() );
  // An attached layer's provider and source win over the stored ones, so an edit to the layer is
  // what gets saved.
  const QString providerKey = mLayer ? mLayer->providerType() : mParams.providerKey;
  elem.setAttribute( QStringLiteral( "source" ), OrvProviderRegistry::instance()->relativeUri( providerKey, mLayer ? mLayer->source() : mParams.source,
                     OrvFilePathContext::baseDirectory() ) );
  // The key the source is read back with.
  if ( !providerKey.isEmpty() )
    elem.setAttribute( QStringLiteral( "providerKey" ), providerKey );
  elem.setAttribute( QStringLiteral( "checked" ), OrvLayerTreeUtils::checkStateToXml( mVisible ) );
  elem.setAttribute( QStringLiteral( "expanded" ), mExpanded ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  writeCommonXML( elem );
  parentElement.appendChild( elem );
}

QString OrvLayerTreeLayer::dump() const
{
  // The check state is printed as its number: a checked node gives visible=2, an unchecked one
  // visible=0.
  return QStringLiteral( "LAYER: %1 visible=%2 expanded=%3 id=%4\n" )
         .arg( layerName() ).arg( mVisible ).arg( mExpanded ? 1 : 0 ).arg( mLayerId );
}

OrvLayerTreeLayer *OrvLayerTreeLayer::clone() const
{
  return new OrvLayerTreeLayer( *this );
}

void OrvLayerTreeLayer::registryLayersAdded( const QList<OrvMapLayer *> &layers )
{
  if ( mLayer )
    return;
  for ( OrvMapLayer *layer : layers )
  {
    if ( layer && layer->id() == mLayerId )
    {
      setLayer( layer );
      emit layerLoaded();
      return;
    }
  }
}

void OrvLayerTreeLayer::registryLayersWillBeRemoved( const QStringList &layerIds )
{
  if ( !mLayer || !layerIds.contains( mLayerId ) )
    return;
  // Emitted before the layer is let go, because OrvLayerTreeModel::nodeLayerWillBeUnloaded() still
  // reads layer() to disconnect from it.
  emit layerWillBeUnloaded();
  setLayer( nullptr );
}

void OrvLayerTreeLayer::layerNameChanged()
{
  if ( !mLayer )
    return;
  // Stored as well as announced, so that layerName() still has the latest name after the layer has
  // gone.
  mLayerName = mLayer->name();
  emit nameChanged( this, mLayerName );
}
