// The project's layer tree: its root, the bridge keeping it in step with the
// layer registry, its place in the project file, and groups embedded from
// other project files.
#include "layers/orvproject.h"

#include "app/orvfilepathcontext.h"
#include "layertree/orvlayertreegroup.h"
#include "layertree/orvlayertreelayer.h"
#include "layertree/orvlayertreeregistrybridge.h"
#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerfactory.h"
#include "layers/orvmaplayerregistry.h"
#include "runtime/orvxmlutils.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <memory>

namespace
{
  //! Moves the children of \a from to the end of \a to.
  void moveChildren( OrvLayerTreeGroup *from, OrvLayerTreeGroup *to )
  {
    // The children are held in a list of their own, because takeChild() changes the group while
    // the loop runs.
    const QList<OrvLayerTreeNode *> children = from->children();
    for ( OrvLayerTreeNode *child : children )
      from->takeChild( child );
    // Inserting the whole list in one call keeps the order the children had.
    to->insertChildNodes( -1, children );
  }

  //! Restores a bridge's enabled state on the way out.
  class BridgeDisabler
  {
    public:
      // The state found is remembered instead of assuming "enabled", so a bridge that was already
      // off stays off afterwards, also when disablers are nested. The bridge must not be null and
      // must outlive this object.
      explicit BridgeDisabler( OrvLayerTreeRegistryBridge *bridge )
        : mBridge( bridge ), mWasEnabled( bridge->isEnabled() )
      {
        mBridge->setEnabled( false );
      }
      ~BridgeDisabler() { mBridge->setEnabled( mWasEnabled ); }
      // A copy would restore the state a second time, possibly after someone else had changed it.
      BridgeDisabler( const BridgeDisabler & ) = delete;
      BridgeDisabler &operator=( const BridgeDisabler & ) = delete;

    private:
      OrvLayerTreeRegistryBridge *mBridge;
      bool mWasEnabled;
  };
}

void OrvProject::initLayerTree()
{
  // The order matters: the bridge is built on the root, and the layers are announced last, when
  // the bridge is there to hear of them. The other tree methods use both pointers unchecked, so
  // this has to run before them.
  mRootGroup = new OrvLayerTreeGroup();
  mRootGroup->setParent( this );
  mLayerTreeRegistryBridge = new OrvLayerTreeRegistryBridge( mRootGroup, this );
  // Layers a script added before it first used the project join the tree too.
  OrvMapLayerRegistry::instance()->announceUnheardLegendLayers();
}

void OrvProject::clearLayerTree()
{
  // The bridge is off while the tree is emptied, so that it does not act on the removals, and gets
  // its earlier state back on return.
  BridgeDisabler disabler( mLayerTreeRegistryBridge );
  // The root is emptied and reset but not replaced, because the bridge was built on this very
  // object.
  mRootGroup->removeAllChildren();
  const QStringList keys = mRootGroup->customProperties();
  for ( const QString &key : keys )
    mRootGroup->removeCustomProperty( key );
  mRootGroup->setVisible( Qt::Checked );
}

void OrvProject::setLayerTreeBridgeEnabled( bool enabled )
{
  mLayerTreeRegistryBridge->setEnabled( enabled );
}

void OrvProject::writeLayerTree( QDomElement &root ) const
{
  // Kept in a named variable so that it lives until the whole tree is written.
  const OrvFilePathContext paths( relativeBasePath() );
  mRootGroup->writeXML( root );
}

void OrvProject::readLayerTree( const QDomDocument &doc )
{
  const OrvFilePathContext paths( relativeBasePath() );
  QDomElement treeElement = doc.documentElement().firstChildElement( OrvLayerTreeGroup::xmlTag() );
  if ( treeElement.isNull() )
  {
    // A file without a tree: its layers go under the root in file order.
    const QDomElement layers = doc.documentElement().firstChildElement( QStringLiteral( "projectlayers" ) );
    // Layers are looked up, not created, here: they must already be in the registry, or in
    // mUnreadLayers, when the tree is read.
    OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
    for ( QDomElement e = layers.firstChildElement( QStringLiteral( "maplayer" ) ); !e.isNull();
          e = e.nextSiblingElement( QStringLiteral( "maplayer" ) ) )
    {
      const QString id = e.firstChildElement( QStringLiteral( "id" ) ).text();
      // A layer that could not be read still gets a node, made of its id and name, so it keeps its
      // place in the tree. An id known to neither side gets none.
      if ( OrvMapLayer *layer = registry->mapLayer( id ) )
        mRootGroup->addLayer( layer );
      else if ( mUnreadLayers.contains( id ) )
        mRootGroup->addChildNode( new OrvLayerTreeLayer( id, e.firstChildElement( QStringLiteral( "layername" ) ).text() ) );
    }
    noteUnreadLayerNodes();
    return;
  }
  std::unique_ptr<OrvLayerTreeGroup> loaded( OrvLayerTreeGroup::readXML( treeElement ) );
  // Without a usable tree the root stays as it was.
  if ( !loaded )
    return;
  for ( const QString &key : loaded->customProperties() )
    mRootGroup->setCustomProperty( key, loaded->customProperty( key ) );
  // The loaded root is only a carrier: its properties and children go over to the lasting root,
  // after any children already there. They are taken out of it first, so they survive when it is
  // deleted on return.
  moveChildren( loaded.get(), mRootGroup );
  mRootGroup->setExpanded( loaded->isExpanded() );
  noteUnreadLayerNodes();
}

// Records which unread layers have a node at this moment. writeUnreadLayers() compares this with
// the tree at saving time, so it must run once the tree is complete.
void OrvProject::noteUnreadLayerNodes()
{
  mUnreadLayersInTree.clear();
  for ( auto it = mUnreadLayers.constBegin(); it != mUnreadLayers.constEnd(); ++it )
  {
    if ( mRootGroup->findLayer( it.key() ) )
      mUnreadLayersInTree.insert( it.key() );
  }
}

void OrvProject::writeUnreadLayers( QDomElement &layersElement, const QString &projectDir ) const
{
  QDomDocument doc = layersElement.ownerDocument();
  const OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
  // For example, with unread layers A and B, where only A got a node: if the user deletes that
  // node, A is left out of the file, while B is still written.
  for ( auto it = mUnreadLayers.constBegin(); it != mUnreadLayers.constEnd(); ++it )
  {
    // Gone when the user removed its node, or replaced by a layer of the same
    // id; a layer the tree never held is kept (no user removed it).
    if ( ( mUnreadLayersInTree.contains( it.key() ) && !mRootGroup->findLayer( it.key() ) ) || registry->mapLayer( it.key() ) )
      continue;
    // The stored element belongs to another document, so it is imported, with all its children.
    // The path conversion then changes this copy only, and the project can be saved again from the
    // untouched original.
    QDomElement element = doc.importNode( it.value(), true ).toElement();
    convertUnreadSource( element, true, projectDir );
    layersElement.appendChild( element );
  }
}

QString OrvProject::layerIsEmbedded( const QString &id ) const
{
  // Gives the path of the project the layer comes from, or an empty string for a layer that is not
  // embedded.
  return mEmbeddedLayers.value( id );
}

void OrvProject::writeEmbeddedLayer( const QString &layerId, QDomElement &element ) const
{
  const auto it = mEmbeddedLayers.constFind( layerId );
  if ( it == mEmbeddedLayers.constEnd() )
    return;
  element.setAttribute( QStringLiteral( "embedded" ), QStringLiteral( "1" ) );
  // The path is stored through writePath() and comes back through readPath() in
  // readEmbeddedLayer(); the two must stay a pair.
  element.setAttribute( QStringLiteral( "project" ), writePath( it.value() ) );
}

void OrvProject::readEmbeddedLayer( const QString &layerId, const QDomElement &element )
{
  if ( element.attribute( QStringLiteral( "embedded" ) ) == QLatin1String( "1" ) )
    mEmbeddedLayers.insert( layerId, readPath( element.attribute( QStringLiteral( "project" ) ) ) );
}

// Returns a new group that is not yet in the tree; the caller has to place it. On failure it
// returns null with the reason in mErrorMessage, before any layer has been added.
OrvLayerTreeGroup *OrvProject::createEmbeddedGroup( const QString &groupName, const QString &projectFilePath, const QStringList &invisibleLayers )
{
  QFile file( projectFilePath );
  if ( !file.open( QIODevice::ReadOnly ) )
  {
    mErrorMessage = QStringLiteral( "Unable to open %1: %2" ).arg( projectFilePath, file.errorString() );
    return nullptr;
  }
  QDomDocument doc;
  QString parseError;
  if ( !OrvXmlUtils::setContent( doc, file.readAll(), false, &parseError ) )
  {
    mErrorMessage = QStringLiteral( "%1 is not a readable project file: %2" ).arg( projectFilePath, parseError );
    return nullptr;
  }
  QDomElement treeElement = doc.documentElement().firstChildElement( OrvLayerTreeGroup::xmlTag() );
  std::unique_ptr<OrvLayerTreeGroup> otherRoot( OrvLayerTreeGroup::readXML( treeElement ) );
  // A file whose tree cannot be read is reported like one without the group.
  OrvLayerTreeGroup *found = otherRoot ? otherRoot->findGroup( groupName ) : nullptr;
  if ( !found )
  {
    mErrorMessage = QStringLiteral( "%1 has no group named \"%2\"" ).arg( projectFilePath, groupName );
    return nullptr;
  }

  // Made absolute, so the stored path does not depend on the working directory.
  const QString otherProject = QFileInfo( projectFilePath ).absoluteFilePath();
  const QString otherDir = QFileInfo( otherProject ).absolutePath();
  // Elements by layer id, to spare a search per node; if an id occurs twice, the last element
  // counts.
  QHash<QString, QDomElement> layerElements;
  const QDomElement layersElement = doc.documentElement().firstChildElement( QStringLiteral( "projectlayers" ) );
  for ( QDomElement e = layersElement.firstChildElement( QStringLiteral( "maplayer" ) ); !e.isNull();
        e = e.nextSiblingElement( QStringLiteral( "maplayer" ) ) )
    layerElements.insert( e.firstChildElement( QStringLiteral( "id" ) ).text(), e );

  // A clone is needed because otherRoot deletes the whole tree it holds, with the found group, on
  // return.
  OrvLayerTreeGroup *group = found->clone();
  group->setCustomProperty( QStringLiteral( "embedded" ), 1 );
  group->setCustomProperty( QStringLiteral( "embedded_project" ), otherProject );

  // The group places its layers itself: the bridge stays out of it.
  BridgeDisabler disabler( mLayerTreeRegistryBridge );
  OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
  const QList<OrvLayerTreeLayer *> layerNodes = group->findLayers();
  for ( OrvLayerTreeLayer *node : layerNodes )
  {
    const QString id = node->layerId();
    // A layer already in the registry is used as it is and is not marked as embedded. A node whose
    // id the other file lacks stays without a new layer.
    if ( !registry->mapLayer( id ) && layerElements.contains( id ) )
    {
      QString error;
      OrvMapLayer *layer = OrvMapLayerFactory::createFromXml( layerElements.value( id ), otherDir, error );
      // An empty result means that the registry did not take the layer, so it is deleted here; a
      // null layer from the factory ends there too, harmlessly. Either way the loop goes on with
      // the other nodes.
      if ( layer && !registry->addMapLayers( QList<OrvMapLayer *>() << layer ).isEmpty() )
        mEmbeddedLayers.insert( id, otherProject );
      else
        delete layer;
    }
    // Applies to the node, so it also works for layers that were loaded before.
    if ( invisibleLayers.contains( id ) )
      node->setVisible( Qt::Unchecked );
  }
  return group;
}
