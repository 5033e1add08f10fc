/*
 * Saves layers to an XML definition document and creates them again from one. Loading runs in a
 * fixed order: the ids in the document are renewed, DependencySorter puts the layer elements in
 * dependency order, and the factory then creates a layer from each sorted element. The path
 * overloads add file access around the document overloads and use the file's directory as the base
 * for relative paths. Problems with single layers are gathered as text while the others still
 * load.
 */
#include "layers/orvlayerdefinition.h"

#include <QDir>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerfactory.h"
#include "layers/orvprojectfiletransform.h"
#include "runtime/orvfilewriter.h"
#include "runtime/orvxmlutils.h"

namespace
{
  const QString DEFINITION_ROOT = QStringLiteral( "orvo-layer-definition" );

  //! The ids of the layers \a layer depends on.
  QStringList dependenciesOf( const QDomElement &layer )
  {
    // Both sources count: explicit dependencies and the layers joined to. A missing parent element
    // gives a null QDomElement, whose loop simply doesn't run.
    QStringList ids;
    const QDomElement deps = layer.firstChildElement( QStringLiteral( "layerDependencies" ) );
    for ( QDomElement e = deps.firstChildElement( QStringLiteral( "layer" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "layer" ) ) )
      ids << e.attribute( QStringLiteral( "id" ) );
    const QDomElement joins = layer.firstChildElement( QStringLiteral( "vectorjoins" ) );
    for ( QDomElement e = joins.firstChildElement( QStringLiteral( "join" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "join" ) ) )
      ids << e.attribute( QStringLiteral( "joinLayerId" ) );
    ids.removeAll( QString() );
    ids.removeDuplicates();
    return ids;
  }

  //! Replaces every text and attribute value that is a key of \a ids by its new id, below \a node.
  void renameIds( QDomNode node, const QHash<QString, QString> &ids )
  {
    // Iterative walk: documents come from outside.
    QList<QDomNode> stack { node };
    while ( !stack.isEmpty() )
    {
      // QDomNode is a handle to shared data, so changes made through this copy reach the document.
      QDomNode n = stack.takeLast();
      if ( n.isText() )
      {
        // Only a whole value matches: with the key "roads_1" the text "roads_1" is replaced, but
        // "roads_1,rivers_2" is not. Each value is looked up once, so a new id is not renamed
        // again.
        const auto it = ids.constFind( n.nodeValue() );
        if ( it != ids.constEnd() )
          n.setNodeValue( *it );
        continue;
      }
      if ( n.isElement() )
      {
        QDomNamedNodeMap attributes = n.attributes();
        for ( int i = 0; i < attributes.count(); ++i )
        {
          QDomAttr a = attributes.item( i ).toAttr();
          const auto it = ids.constFind( a.value() );
          if ( it != ids.constEnd() )
            a.setValue( *it );
        }
      }
      for ( QDomNode c = n.firstChild(); !c.isNull(); c = c.nextSibling() )
        stack << c;
    }
  }
}

// A file that can't be opened leaves doc as it was; a parse failure resets it, so no partial tree
// is left. errorMessage is written only on failure.
bool OrvLayerDefinition::readDocument( const QString &path, QDomDocument &doc, QString &errorMessage )
{
  QFile file( path );
  if ( !file.open( QIODevice::ReadOnly ) )
  {
    errorMessage = QStringLiteral( "Unable to open %1: %2" ).arg( path, file.errorString() );
    return false;
  }
  QString parseError;
  int line = 0;
  int column = 0;
  if ( !OrvXmlUtils::setContent( doc, file.readAll(), false, &parseError, &line, &column ) )
  {
    errorMessage = QStringLiteral( "%1 is not a readable layer definition: %2 at line %3 column %4" ).arg( path, parseError ).arg( line ).arg( column );
    doc = QDomDocument();
    return false;
  }
  return true;
}

bool OrvLayerDefinition::writeDocument( const QString &path, const QDomDocument &doc, QString &errorMessage )
{
  OrvFileWriter out( path );
  const QByteArray text = OrvXmlUtils::toByteArray( doc, 2 );
  // The chain stops at the first failure, so commit() is reached only after open() and write()
  // have succeeded.
  if ( !out.open() || !out.write( text ) || !out.commit() )
  {
    errorMessage = QStringLiteral( "Unable to save to %1: %2" ).arg( path, out.errorString() );
    out.cancelWriting();
    return false;
  }
  return true;
}

QDomDocument OrvLayerDefinition::exportLayerDefinitionLayers( const QList<OrvMapLayer *> &layers, const QString &relativeBasePath )
{
  QDomDocument doc( DEFINITION_ROOT );
  QDomElement root = doc.createElement( DEFINITION_ROOT );
  root.setAttribute( QStringLiteral( "version" ), OrvProjectFileTransform::currentVersion().text() );
  doc.appendChild( root );
  QDomElement layersElement = doc.createElement( QStringLiteral( "maplayers" ) );
  for ( OrvMapLayer *layer : layers )
  {
    // Null entries are skipped, so the document may hold fewer layers than the list.
    if ( layer )
      layersElement.appendChild( OrvMapLayerFactory::writeToXml( layer, doc, relativeBasePath ) );
  }
  root.appendChild( layersElement );
  return doc;
}

bool OrvLayerDefinition::exportLayerDefinitionLayers( const QString &path, const QList<OrvMapLayer *> &layers, QString &errorMessage )
{
  const QFileInfo info( path );
  // The loading overload uses the same base, so relative paths are written and read against one
  // directory: /data for /data/roads.xml.
  const QDomDocument doc = exportLayerDefinitionLayers( layers, info.absolutePath() );
  return writeDocument( path, doc, errorMessage );
}

// Changes document, whose layer ids are replaced. A non-empty errorMessage can come with a
// non-empty result, as the layers that load are returned beside the errors of the others. The
// caller receives plain pointers, which nothing here keeps or deletes.
QList<OrvMapLayer *> OrvLayerDefinition::loadLayerDefinitionLayers( QDomDocument &document, const QString &relativeBasePath, QString &errorMessage )
{
  QList<OrvMapLayer *> layers;
  errorMessage.clear();
  if ( document.documentElement().tagName() != DEFINITION_ROOT )
  {
    errorMessage = QStringLiteral( "Not a layer definition (root element \"%1\")" ).arg( document.documentElement().tagName() );
    return layers;
  }

  // New ids first, through the whole document, so references between its
  // layers follow them.
  QHash<QString, QString> newIds;
  const QDomElement layersElement = document.documentElement().firstChildElement( QStringLiteral( "maplayers" ) );
  for ( QDomElement e = layersElement.firstChildElement( QStringLiteral( "maplayer" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "maplayer" ) ) )
  {
    const QString oldId = e.firstChildElement( QStringLiteral( "id" ) ).text();
    // A reference to a layer outside the document gets no entry here, keeps its old id and is
    // later found missing by the sorter.
    if ( !oldId.isEmpty() )
      newIds.insert( oldId, OrvMapLayer::generateId( e.firstChildElement( QStringLiteral( "layername" ) ).text() ) );
  }
  renameIds( layersElement, newIds );

  // Built after the renaming because the sorter copies ids into its own lists; built earlier,
  // those would still hold the old ones.
  const DependencySorter sorter( document );
  QStringList errors;
  if ( sorter.hasCycle() )
    errors << QStringLiteral( "layers depending on each other in a cycle were left out" );
  if ( sorter.hasMissingDependency() )
    errors << QStringLiteral( "layers depending on a layer the definition lacks were left out" );
  // In this order a layer's dependencies come before it, so they have been through the factory
  // first.
  for ( const QDomNode &node : sorter.sortedLayerNodes() )
  {
    QString error;
    OrvMapLayer *layer = OrvMapLayerFactory::createFromXml( node.toElement(), relativeBasePath, error );
    if ( layer )
      layers << layer;
    else
      errors << error;
  }
  errorMessage = errors.join( QStringLiteral( "; " ) );
  return layers;
}

QList<OrvMapLayer *> OrvLayerDefinition::loadLayerDefinitionLayers( const QString &path, QString &errorMessage )
{
  QDomDocument doc;
  if ( !readDocument( path, doc, errorMessage ) )
    return QList<OrvMapLayer *>();
  return loadLayerDefinitionLayers( doc, QFileInfo( path ).absolutePath(), errorMessage );
}

OrvLayerDefinition::DependencySorter::DependencySorter( const QDomDocument &doc )
{
  init( doc );
}

OrvLayerDefinition::DependencySorter::DependencySorter( const QString &fileName )
{
  QDomDocument doc;
  QString error;
  // An unreadable file skips init(), so no layers are sorted; the error text stays local.
  if ( readDocument( fileName, doc, error ) )
    init( doc );
}

// Works in two stages: first it drops layers whose dependencies can't be met from the document,
// then it repeatedly places those whose dependencies are already placed. The first stage has to
// finish before the second, or a missing layer would look like a cycle.
void OrvLayerDefinition::DependencySorter::init( const QDomDocument &doc )
{
  // Layers of a document: those of a definition ("maplayers") or of a project ("projectlayers").
  const QDomElement root = doc.documentElement();
  QDomElement layersElement = root.firstChildElement( QStringLiteral( "maplayers" ) );
  if ( layersElement.isNull() )
    layersElement = root.firstChildElement( QStringLiteral( "projectlayers" ) );

  QList<QPair<QString, QDomNode>> pending;
  QHash<QString, QStringList> dependencies;
  for ( QDomElement e = layersElement.firstChildElement( QStringLiteral( "maplayer" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "maplayer" ) ) )
  {
    const QString id = e.firstChildElement( QStringLiteral( "id" ) ).text();
    pending << qMakePair( id, QDomNode( e ) );
    dependencies.insert( id, dependenciesOf( e ) );
  }

  // Layers depending on a layer the document lacks, and those depending on them, go.
  for ( bool dropped = true; dropped; )
  {
    dropped = false;
    for ( int i = 0; i < pending.size(); ++i )
    {
      bool missing = false;
      for ( const QString &dep : dependencies.value( pending.at( i ).first ) )
        missing = missing || !dependencies.contains( dep );
      if ( missing )
      {
        // Removing the key as well is what makes layers depending on this one count as missing a
        // dependency.
        dependencies.remove( pending.takeAt( i ).first );
        mHasMissingDependency = true;
        dropped = true;
        // takeAt() moved the next item to this index, so step back or it would be skipped.
        --i;
      }
    }
  }

  QSet<QString> placed;
  // Independent layers keep their document order. For C needing B, B needing A, and A, listed in
  // that order, the passes place A, then B, then C.
  while ( !pending.isEmpty() )
  {
    bool progress = false;
    for ( int i = 0; i < pending.size(); ++i )
    {
      bool ready = true;
      for ( const QString &dep : dependencies.value( pending.at( i ).first ) )
        ready = ready && placed.contains( dep );
      if ( ready )
      {
        const auto item = pending.takeAt( i );
        placed << item.first;
        mSortedLayerIds << item.first;
        mSortedLayerNodes << item.second;
        progress = true;
        --i;
      }
    }
    if ( !progress )
    {
      // A pass that places nothing means the remaining layers are in a cycle or depend on one; a
      // layer naming itself counts too. They stay out of the sorted lists, and the break keeps the
      // loop from running forever.
      mHasCycle = true;
      break;
    }
  }
}
