// Layer definitions of layer tree nodes: the layers with the tree they hang in.
#include "layers/orvlayerdefinition.h"

#include "layertree/orvlayertreegroup.h"
#include "layertree/orvlayertreelayer.h"
#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerregistry.h"
#include "runtime/orvxmlutils.h"

#include <QFileInfo>
#include <QHash>

#include <memory>

namespace
{
  //! The ids of the "maplayer" elements of a definition document, in document order.
  QStringList layerIdsOf( const QDomDocument &doc )
  {
    QStringList ids;
    const QDomElement layers = doc.documentElement().firstChildElement( QStringLiteral( "maplayers" ) );
    for ( QDomElement e = layers.firstChildElement( QStringLiteral( "maplayer" ) ); !e.isNull();
          e = e.nextSiblingElement( QStringLiteral( "maplayer" ) ) )
      ids << e.firstChildElement( QStringLiteral( "id" ) ).text();
    return ids;
  }

  //! The layers of \a nodes and of the groups among them, each once, in tree order.
  QList<OrvMapLayer *> layersOf( const QList<OrvLayerTreeNode *> &nodes )
  {
    QList<OrvMapLayer *> layers;
    auto add = [&layers]( OrvLayerTreeLayer * node )
    {
      if ( node->layer() && !layers.contains( node->layer() ) )
        layers << node->layer();
    };
    for ( OrvLayerTreeNode *node : nodes )
    {
      if ( OrvLayerTreeLayer *layerNode = qobject_cast<OrvLayerTreeLayer *>( node ) )
        add( layerNode );
      else if ( OrvLayerTreeGroup *group = qobject_cast<OrvLayerTreeGroup *>( node ) )
      {
        const QList<OrvLayerTreeLayer *> found = group->findLayers();
        for ( OrvLayerTreeLayer *layerNode : found )
          add( layerNode );
      }
    }
    return layers;
  }
}

bool OrvLayerDefinition::exportLayerDefinition( QDomDocument &doc, const QList<OrvLayerTreeNode *> &selectedTreeNodes, QString &errorMessage, const QString &relativeBasePath )
{
  errorMessage.clear();
  if ( !doc.documentElement().isNull() )
  {
    errorMessage = QStringLiteral( "The document to write the layer definition into is not empty" );
    return false;
  }
  // The caller's document object itself takes the definition, so an
  // empty (null) document is filled too.
  doc = exportLayerDefinitionLayers( layersOf( selectedTreeNodes ), relativeBasePath );
  QDomElement root = doc.documentElement();

  // The tree of the chosen nodes, copied so the originals stay where they are.
  OrvLayerTreeGroup tree;
  QList<OrvLayerTreeNode *> copies;
  for ( OrvLayerTreeNode *node : selectedTreeNodes )
  {
    if ( node )
      copies << node->clone();
  }
  tree.insertChildNodes( -1, copies );
  tree.writeXML( root );
  return true;
}

bool OrvLayerDefinition::exportLayerDefinition( QString path, const QList<OrvLayerTreeNode *> &selectedTreeNodes, QString &errorMessage )
{
  QDomDocument doc;
  if ( !exportLayerDefinition( doc, selectedTreeNodes, errorMessage, QFileInfo( path ).absolutePath() ) )
    return false;
  return writeDocument( path, doc, errorMessage );
}

bool OrvLayerDefinition::loadLayerDefinition( QDomDocument doc, OrvLayerTreeGroup *rootGroup, QString &errorMessage, const QString &relativeBasePath )
{
  errorMessage.clear();
  // Loading gives the layers new ids; the tree must follow them.
  const QStringList oldIds = layerIdsOf( doc );
  const QList<OrvMapLayer *> layers = loadLayerDefinitionLayers( doc, relativeBasePath, errorMessage );
  const QStringList newIds = layerIdsOf( doc );
  if ( layers.isEmpty() )
  {
    if ( errorMessage.isEmpty() )
      errorMessage = QStringLiteral( "The layer definition holds no layer that could be loaded" );
    return false;
  }
  QHash<QString, QString> renamed;
  for ( int i = 0; i < oldIds.size() && i < newIds.size(); ++i )
    renamed.insert( oldIds.at( i ), newIds.at( i ) );

  OrvMapLayerRegistry::instance()->addMapLayers( layers, !rootGroup );
  if ( !rootGroup )
    return true;

  QDomElement treeElement = doc.documentElement().firstChildElement( OrvLayerTreeGroup::xmlTag() );
  std::unique_ptr<OrvLayerTreeGroup> tree;
  if ( !treeElement.isNull() )
  {
    const QDomNodeList layerElements = treeElement.elementsByTagName( QStringLiteral( "layer-tree-layer" ) );
    for ( int i = 0; i < layerElements.count(); ++i )
    {
      QDomElement e = layerElements.at( i ).toElement();
      e.setAttribute( QStringLiteral( "id" ), renamed.value( e.attribute( QStringLiteral( "id" ) ) ) );
    }
    tree.reset( OrvLayerTreeGroup::readXML( treeElement ) );
  }
  if ( !tree )
  {
    tree.reset( new OrvLayerTreeGroup() );
    for ( OrvMapLayer *layer : layers )
      tree->addLayer( layer );
  }
  // Layer nodes of layers that did not load are dropped.
  for ( OrvLayerTreeLayer *node : tree->findLayers() )
  {
    if ( !node->layer() )
      qobject_cast<OrvLayerTreeGroup *>( node->parent() )->removeChildNode( node );
  }
  const QList<OrvLayerTreeNode *> children = tree->children();
  for ( OrvLayerTreeNode *child : children )
    tree->takeChild( child );
  rootGroup->insertChildNodes( -1, children );
  return true;
}

bool OrvLayerDefinition::loadLayerDefinition( const QString &path, OrvLayerTreeGroup *rootGroup, QString &errorMessage )
{
  QDomDocument doc;
  if ( !readDocument( path, doc, errorMessage ) )
    return false;
  return loadLayerDefinition( doc, rootGroup, errorMessage, QFileInfo( path ).absolutePath() );
}
