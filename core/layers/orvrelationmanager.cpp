/*
 * Keeps a project's relations in a table keyed by relation id and follows the project through
 * signals: loading replaces the table, saving writes it into the document, and layers about to be
 * removed take their relations with them. Relations with an empty id are never stored. Changes to
 * the table are announced through changed(), and lookups return copies, so editing a result has no
 * effect until it is added again.
 */
#include "layers/orvrelationmanager.h"

#include <QDomElement>

#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerregistry.h"
#include "layers/orvproject.h"

OrvRelationManager::OrvRelationManager( OrvProject *project )
  : mProject( project )
{
  // Without a project the manager still works, but relations are not loaded or saved by signal.
  if ( project )
  {
    connect( project, &OrvProject::readProject, this, &OrvRelationManager::readRelations );
    // A copy of a document shares its nodes: the relations are written into the project's document.
    connect( project, &OrvProject::writeProject, this, [this]( QDomDocument doc ) { writeRelations( doc ); } );
  }
  // Connected regardless of the project, because the registry is a shared instance.
  connect( OrvMapLayerRegistry::instance(), qOverload<const QStringList &>( &OrvMapLayerRegistry::layersWillBeRemoved ),
           this, &OrvRelationManager::layersRemoved );
}

void OrvRelationManager::setRelations( const QList<OrvRelation> &relations )
{
  mRelations.clear();
  for ( const OrvRelation &relation : relations )
  {
    // When two relations share an id, the later one replaces the earlier.
    if ( !relation.id().isEmpty() )
      mRelations.insert( relation.id(), relation );
  }
  emit changed();
}

void OrvRelationManager::addRelation( const OrvRelation &relation )
{
  if ( relation.id().isEmpty() )
    return;
  mRelations.insert( relation.id(), relation );
  emit changed();
}

void OrvRelationManager::removeRelation( const QString &id )
{
  // remove() reports how many entries went, so an unknown id causes no signal.
  if ( mRelations.remove( id ) )
    emit changed();
}

QList<OrvRelation> OrvRelationManager::relationsByName( const QString &name ) const
{
  QList<OrvRelation> found;
  for ( const OrvRelation &relation : mRelations )
  {
    if ( relation.name() == name )
      found << relation;
  }
  return found;
}

void OrvRelationManager::clear()
{
  mRelations.clear();
  emit changed();
}

QList<OrvRelation> OrvRelationManager::referencingRelations( OrvMapLayer *layer, int fieldIdx ) const
{
  QList<OrvRelation> found;
  for ( const OrvRelation &relation : mRelations )
  {
    // A null layer disables both filters, so all relations are returned whatever fieldIdx is.
    if ( layer && relation.referencingLayerId() != layer->id() )
      continue;
    // -2 stands for any field. -1 does not: referencingFields() gives -1 for a field the layer
    // lacks, so passing it finds relations with such a field.
    if ( layer && fieldIdx != -2 && !relation.referencingFields().contains( fieldIdx ) )
      continue;
    found << relation;
  }
  return found;
}

QList<OrvRelation> OrvRelationManager::referencedRelations( OrvMapLayer *layer ) const
{
  QList<OrvRelation> found;
  for ( const OrvRelation &relation : mRelations )
  {
    if ( !layer || relation.referencedLayerId() == layer->id() )
      found << relation;
  }
  return found;
}

// A document without a "relations" element gives a null element, the loop does not run and the
// table ends up empty. Both signals are emitted even then, relationsLoaded() first.
void OrvRelationManager::readRelations( const QDomDocument &doc )
{
  mRelations.clear();
  const QDomElement relations = doc.documentElement().firstChildElement( QStringLiteral( "relations" ) );
  for ( QDomElement e = relations.firstChildElement( QStringLiteral( "relation" ) ); !e.isNull();
        e = e.nextSiblingElement( QStringLiteral( "relation" ) ) )
  {
    const OrvRelation relation = OrvRelation::createFromXML( e );
    if ( !relation.id().isEmpty() )
      mRelations.insert( relation.id(), relation );
  }
  emit relationsLoaded();
  emit changed();
}

void OrvRelationManager::writeRelations( QDomDocument &doc ) const
{
  QDomElement root = doc.documentElement();
  if ( root.isNull() )
    return;
  QDomElement relations = doc.createElement( QStringLiteral( "relations" ) );
  for ( const OrvRelation &relation : mRelations )
    relation.writeXML( relations, doc );
  // Appended without looking for an existing "relations" element, so the document should not hold
  // one yet; readRelations() reads only the first.
  root.appendChild( relations );
}

void OrvRelationManager::layersRemoved( const QStringList &layerIds )
{
  bool removed = false;
  for ( auto it = mRelations.begin(); it != mRelations.end(); )
  {
    // Losing either side is enough to drop the relation.
    if ( layerIds.contains( it->referencingLayerId() ) || layerIds.contains( it->referencedLayerId() ) )
    {
      // erase() returns the next entry, so the iterator is advanced by hand only when nothing was
      // erased.
      it = mRelations.erase( it );
      removed = true;
    }
    else
    {
      ++it;
    }
  }
  // One signal covers the whole batch of layers, and none is sent if no relation used them.
  if ( removed )
    emit changed();
}
