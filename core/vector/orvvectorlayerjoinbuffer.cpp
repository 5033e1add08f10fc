/*
 * Holds a layer's joins to other layers, appends the joined fields to the layer's own, and fills
 * the memory caches of joined rows. The join list is shared state guarded by mMutex, which is held
 * for short list accesses and released before join layers are read or signals are emitted. A
 * change in a join layer arrives as a signal and marks caches dirty, and createJoinCaches() reads
 * dirty ones again. The position of a join in the list is also written into the layer's fields as
 * their origin index, so fields have to be rebuilt when the list changes, which
 * joinedFieldsChanged() announces.
 */
#include "vector/orvvectorlayerjoinbuffer.h"

#include <QDomElement>
#include <QMutexLocker>
#include <QSet>
#include <QStringList>

#include <algorithm>

#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "layers/orvmaplayerregistry.h"
#include "app/orvmessagelog.h"
#include "vector/orvvectorlayer.h"
#include "vector/orvvectorlayerjoinlookup.h"

// Null when no layer with that id is registered, or when it is not a vector layer; callers treat
// both as a join that brings nothing for now.
static OrvVectorLayer *joinLayerOf( const OrvVectorJoinInfo &info )
{
  return qobject_cast<OrvVectorLayer *>( OrvMapLayerRegistry::instance()->mapLayer( info.joinLayerId ) );
}

OrvVectorLayerJoinBuffer::OrvVectorLayerJoinBuffer( OrvVectorLayer *layer )
  : mLayer( layer )
{
  // A join layer that comes after the layer (a project is read in file
  // order) brings its fields once it is there.
  connect( OrvMapLayerRegistry::instance(), &OrvMapLayerRegistry::layerWasAdded, this, [this]( OrvMapLayer *added )
  {
    joinLayerAdded( added );
  } );
}

// Does for a late join layer what addJoin() could not do while the layer was absent: connects its
// signals and announces its fields. The cache is only marked dirty here, not read.
void OrvVectorLayerJoinBuffer::joinLayerAdded( OrvMapLayer *added )
{
  if ( !added )
    return;
  // A copy, so that the mutex is free for markDirty() and for slots that ask for the joins while
  // the signal is emitted.
  const OrvVectorJoinList joins = vectorJoins();
  const bool joined = std::any_of( joins.cbegin(), joins.cend(), [&]( const OrvVectorJoinInfo &info ) { return info.joinLayerId == added->id(); } );
  if ( !joined )
    return;
  markDirty( added->id() );
  for ( const OrvVectorJoinInfo &info : joins )
  {
    if ( info.joinLayerId == added->id() )
      connectJoinLayer( info );
  }
  emit joinedFieldsChanged();
}

bool OrvVectorLayerJoinBuffer::containsJoins() const
{
  QMutexLocker locker( &mMutex );
  return !mVectorJoins.isEmpty();
}

OrvVectorJoinList OrvVectorLayerJoinBuffer::vectorJoins() const
{
  QMutexLocker locker( &mMutex );
  return mVectorJoins;
}

// An empty id marks the joins to all layers.
void OrvVectorLayerJoinBuffer::markDirty( const QString &joinLayerId )
{
  QMutexLocker locker( &mMutex );
  for ( OrvVectorJoinInfo &info : mVectorJoins )
  {
    if ( joinLayerId.isEmpty() || info.joinLayerId == joinLayerId )
    {
      info.cacheDirty = true;
      // Lets createJoinCaches() notice a change during its read: rows read at generation 4 are
      // thrown away if the join is at 5 by the time they are stored.
      ++info.cacheGeneration;
    }
  }
}

OrvVectorLayerJoinBuffer::~OrvVectorLayerJoinBuffer() = default;

// Walks the joins of the registered layers, starting from the layer to be joined, and looks for
// this one. If A joins B and B joins C, a join from C to A is refused: the walk goes A, B, C and
// meets itself. A layer joined to itself is found at the first step, and an unregistered layer
// ends its branch.
bool OrvVectorLayerJoinBuffer::closesCycle( const QString &joinLayerId ) const
{
  if ( !mLayer )
    return false;
  const QString self = mLayer->id();
  QStringList pending { joinLayerId };
  QSet<QString> seen;
  while ( !pending.isEmpty() )
  {
    const QString id = pending.takeLast();
    if ( id == self )
      return true;
    // Two paths may lead to the same layer; without this check it would be walked again, and a
    // loop among other layers would never end.
    if ( seen.contains( id ) )
      continue;
    seen.insert( id );
    if ( OrvVectorLayer *layer = qobject_cast<OrvVectorLayer *>( OrvMapLayerRegistry::instance()->mapLayer( id ) ) )
    {
      for ( const OrvVectorJoinInfo &info : layer->vectorJoins() )
        pending << info.joinLayerId;
    }
  }
  return false;
}

// Returns false and changes nothing for a join that would close a cycle or that equals one already
// in the list.
bool OrvVectorLayerJoinBuffer::addJoin( const OrvVectorJoinInfo &joinInfo )
{
  if ( closesCycle( joinInfo.joinLayerId ) )
    return false;
  {
    QMutexLocker locker( &mMutex );
    if ( mVectorJoins.contains( joinInfo ) )
      return false;
    mVectorJoins.append( joinInfo );
    // Whatever the caller's copy says, the new join starts dirty, or createJoinCaches() would pass
    // it over.
    mVectorJoins.last().cacheDirty = true;
  }
  // Runs after the lock above is released, since it takes the mutex itself, and before the signal,
  // so that listeners find the cache already read where that was possible.
  createJoinCaches();
  connectJoinLayer( joinInfo );
  emit joinedFieldsChanged();
  return true;
}

// Removes all joins to the layer, not just the first, and returns false if there were none. Joins
// behind a removed one move up, which changes the index their fields refer to.
bool OrvVectorLayerJoinBuffer::removeJoin( const QString &joinLayerId )
{
  bool removed = false;
  {
    QMutexLocker locker( &mMutex );
    // Backwards, so that a removal does not shift the entries still to be checked.
    for ( int i = mVectorJoins.size() - 1; i >= 0; --i )
    {
      if ( mVectorJoins.at( i ).joinLayerId == joinLayerId )
      {
        mVectorJoins.removeAt( i );
        removed = true;
      }
    }
  }
  // Every join to the layer is gone now.
  OrvVectorLayer *vl = qobject_cast<OrvVectorLayer *>( OrvMapLayerRegistry::instance()->mapLayer( joinLayerId ) );
  // Cuts all connections from that layer to this buffer at once, which is right only because no
  // join to it remains.
  if ( vl && removed )
    disconnect( vl, nullptr, this, nullptr );
  if ( removed )
    emit joinedFieldsChanged();
  return removed;
}

// May be called repeatedly for one layer, as when two joins use it: the unique connections keep
// each slot from running twice per signal. Without a registered layer it does nothing, and
// joinLayerAdded() connects later.
void OrvVectorLayerJoinBuffer::connectJoinLayer( const OrvVectorJoinInfo &joinInfo )
{
  OrvVectorLayer *vl = joinLayerOf( joinInfo );
  if ( !vl )
    return;
  connect( vl, &OrvVectorLayer::updatedFields, this, &OrvVectorLayerJoinBuffer::joinedLayerUpdatedFields, Qt::UniqueConnection );
  // The memory cache holds the join layer's rows as they were read: any
  // change of them (an edit, a commit, another source, a reload or subset
  // string, which tell of new data) has it read again on its next use.
  connect( vl, &OrvMapLayer::dataChanged, this, &OrvVectorLayerJoinBuffer::joinedLayerDataChanged, Qt::UniqueConnection );
  connect( vl, &OrvVectorLayer::layerModified, this, &OrvVectorLayerJoinBuffer::joinedLayerDataChanged, Qt::UniqueConnection );
  connect( vl, &OrvVectorLayer::editingStopped, this, &OrvVectorLayerJoinBuffer::joinedLayerDataChanged, Qt::UniqueConnection );
  connect( vl, &OrvVectorLayer::committedFeaturesAdded, this, &OrvVectorLayerJoinBuffer::joinedLayerDataChanged, Qt::UniqueConnection );
  connect( vl, &OrvVectorLayer::committedFeaturesRemoved, this, &OrvVectorLayerJoinBuffer::joinedLayerDataChanged, Qt::UniqueConnection );
  connect( vl, &OrvVectorLayer::committedAttributeValuesChanges, this, &OrvVectorLayerJoinBuffer::joinedLayerDataChanged, Qt::UniqueConnection );
}

void OrvVectorLayerJoinBuffer::joinedLayerDataChanged()
{
  // The sender tells which layer changed, so the caches of other join layers stay valid. Without a
  // sender all are marked.
  OrvMapLayer *changed = qobject_cast<OrvMapLayer *>( sender() );
  markDirty( changed ? changed->id() : QString() );
}

// Changed fields can shift the join field and the joined columns, so cached rows no longer fit
// their indices; the caches of all joins are marked, whichever layer sent the signal.
void OrvVectorLayerJoinBuffer::joinedLayerUpdatedFields()
{
  markDirty( QString() );
  emit joinedFieldsChanged();
}

// The indices follow the order of the names in the subset, not that of the layer's fields. A name
// the layer no longer has is skipped.
QVector<int> OrvVectorLayerJoinBuffer::joinSubsetIndices( OrvVectorLayer *joinLayer, const QStringList &joinFieldsSubset )
{
  QVector<int> indices;
  if ( !joinLayer )
    return indices;
  const OrvFields fields = joinLayer->fields();
  for ( const QString &name : joinFieldsSubset )
  {
    const int idx = fields.fieldNameIndex( name );
    if ( idx >= 0 )
      indices << idx;
  }
  return indices;
}

// This list fixes the order of the joined columns for updateFields(), readJoinLayer() and
// joinForFieldIndex(), which must agree on it. For fields id, name and area joined by id it gives
// 1 and 2.
QVector<int> OrvVectorLayerJoinBuffer::joinedFieldIndices( const OrvVectorJoinInfo &info, OrvVectorLayer *joinLayer )
{
  QVector<int> indices;
  if ( !joinLayer )
    return indices;
  const OrvFields fields = joinLayer->fields();
  if ( const QStringList *subset = info.joinFieldNamesSubset() )
    indices = joinSubsetIndices( joinLayer, *subset );
  else
  {
    for ( int i = 0; i < fields.count(); ++i )
      indices << i;
  }
  const int joinField = fields.fieldNameIndex( info.joinFieldName );
  // The join field itself is not brought over, even if the subset names it. An unknown field gives
  // -1, which is not in the list, so nothing is removed.
  indices.removeAll( joinField );
  return indices;
}

QString OrvVectorLayerJoinBuffer::joinedFieldName( const OrvVectorJoinInfo &info, OrvVectorLayer *joinLayer, const QString &name )
{
  // Null and empty prefixes differ: with a null one, field width of layer roads becomes
  // roads_width, while an empty one leaves it as width.
  const QString prefix = info.prefix.isNull() && joinLayer ? joinLayer->name() + '_' : info.prefix;
  return prefix + name;
}

// Appends the joined fields in blocks, one per join in list order. joinedFieldsOffset() and
// joinForFieldIndex() rely on each block being contiguous.
void OrvVectorLayerJoinBuffer::updateFields( OrvFields &fields )
{
  const OrvVectorJoinList joins = vectorJoins();
  for ( int j = 0; j < joins.size(); ++j )
  {
    OrvVectorLayer *joinLayer = joinLayerOf( joins.at( j ) );
    if ( !joinLayer )
      continue;
    const OrvFields joinFields = joinLayer->fields();
    for ( int idx : joinedFieldIndices( joins.at( j ), joinLayer ) )
    {
      OrvField f = joinFields.at( idx );
      f.setName( joinedFieldName( joins.at( j ), joinLayer, f.name() ) );
      // The position in the whole list is stored, counting joins whose layer is absent: if join 0
      // has no layer, the fields of join 1 still carry 1.
      fields.append( f, OrvFields::OriginJoin, j );
    }
  }
}

// Works in three steps: copy the dirty joins under the lock, read their layers without it, then
// lock again to store each result. Reading under the lock would block other users of the joins for
// as long as a layer takes to read.
void OrvVectorLayerJoinBuffer::createJoinCaches()
{
  struct Pending
  {
    int index;
    OrvVectorJoinInfo info;
  };
  QVector<Pending> pending;
  {
    QMutexLocker locker( &mMutex );
    for ( int i = 0; i < mVectorJoins.size(); ++i )
    {
      if ( mVectorJoins.at( i ).memoryCache && mVectorJoins.at( i ).cacheDirty )
        pending << Pending { i, mVectorJoins.at( i ) };
    }
  }
  for ( const Pending &p : pending )
  {
    QHash<QString, OrvAttributes> cache;
    int joinField = -1;
    QString error;
    // A false result with an error text still goes on, so that the error is stored with the join;
    // only a false without text is skipped, and the join stays dirty.
    if ( !readJoinLayer( p.info, cache, joinField, error ) && error.isEmpty() )
      continue; // no join layer, or no join field: nothing to cache yet
    // The list may have changed during the read, so the index, the join and its generation are all
    // checked before anything is stored.
    QMutexLocker locker( &mMutex );
    // Kept only for the join it was read for, not dirtied meanwhile.
    if ( p.index >= mVectorJoins.size() || mVectorJoins.at( p.index ) != p.info
         || mVectorJoins.at( p.index ).cacheGeneration != p.info.cacheGeneration )
      continue;
    OrvVectorJoinInfo &info = mVectorJoins[p.index];
    info.cachedAttributes = cache;
    info.joinFieldIndex = joinField;
    info.cacheReadError = error;
    // A cache read short of the join layer's rows is read again when next
    // used; meanwhile the iterators it serves end with the error.
    info.cacheDirty = !error.isEmpty();
  }
}

// Returns false with an empty error when the join layer or its join field is missing, which
// createJoinCaches() tells apart from a failed read by the error text.
bool OrvVectorLayerJoinBuffer::readJoinLayer( const OrvVectorJoinInfo &joinInfo, QHash<QString, OrvAttributes> &cache, int &joinField, QString &error )
{
  OrvVectorLayer *joinLayer = joinLayerOf( joinInfo );
  if ( !joinLayer )
    return false;
  joinField = joinLayer->fields().fieldNameIndex( joinInfo.joinFieldName );
  if ( joinField < 0 )
    return false;
  // The rows by the rule of every join, as a join without the cache reads them.
  return OrvVectorLayerJoinLookup::readRows( joinLayer, joinField, joinedFieldIndices( joinInfo, joinLayer ), cache, error );
}

// Finds the join behind a field of the layer and, in sourceFieldIndex, the field's index in the
// join layer. Returns null, leaving sourceFieldIndex untouched, for a field that is not joined or
// whose join or column is no longer there.
const OrvVectorJoinInfo *OrvVectorLayerJoinBuffer::joinForFieldIndex( int index, const OrvFields &fields, int &sourceFieldIndex ) const
{
  if ( !fields.exists( index ) || fields.fieldOrigin( index ) != OrvFields::OriginJoin )
    return nullptr;
  const int j = fields.fieldOriginIndex( index );
  const OrvVectorJoinInfo *found = nullptr;
  {
    QMutexLocker locker( &mMutex );
    if ( j < 0 || j >= mVectorJoins.size() )
      return nullptr;
    found = &mVectorJoins.at( j );
  }
  const OrvVectorJoinInfo &info = *found;
  const QVector<int> indices = joinedFieldIndices( info, joinLayerOf( info ) );
  const int offset = joinedFieldsOffset( &info, fields );
  if ( offset < 0 || index - offset >= indices.size() )
    return nullptr;
  // The position within the join's block picks the source column: with the block at 5, field 7
  // takes the third entry of the list.
  sourceFieldIndex = indices.at( index - offset );
  return &info;
}

// Gives the index of the first field the join brought, or -1 if the join is unknown or brought
// none.
int OrvVectorLayerJoinBuffer::joinedFieldsOffset( const OrvVectorJoinInfo *info, const OrvFields &fields ) const
{
  if ( !info )
    return -1;
  int j = -1;
  {
    QMutexLocker locker( &mMutex );
    for ( int i = 0; i < mVectorJoins.size(); ++i )
    {
      // Equality is accepted besides the address, so a copy taken from vectorJoins() finds its
      // join too.
      if ( &mVectorJoins.at( i ) == info || mVectorJoins.at( i ) == *info )
      {
        j = i;
        break;
      }
    }
  }
  if ( j < 0 )
    return -1;
  for ( int i = 0; i < fields.count(); ++i )
  {
    if ( fields.fieldOrigin( i ) == OrvFields::OriginJoin && fields.fieldOriginIndex( i ) == j )
      return i;
  }
  return -1;
}

void OrvVectorLayerJoinBuffer::writeXml( QDomNode &layer_node, QDomDocument &document ) const
{
  QDomElement vectorJoinsElem = document.createElement( QStringLiteral( "vectorjoins" ) );
  layer_node.appendChild( vectorJoinsElem );
  for ( const OrvVectorJoinInfo &info : vectorJoins() )
  {
    QDomElement joinElem = document.createElement( QStringLiteral( "join" ) );
    joinElem.setAttribute( QStringLiteral( "targetFieldName" ), info.targetFieldName );
    joinElem.setAttribute( QStringLiteral( "joinLayerId" ), info.joinLayerId );
    joinElem.setAttribute( QStringLiteral( "joinFieldName" ), info.joinFieldName );
    joinElem.setAttribute( QStringLiteral( "memoryCache" ), info.memoryCache ? 1 : 0 );
    // Left out when null, so that reading it back gives a null prefix again and the layer's name
    // is used; an empty prefix is written and kept.
    if ( !info.prefix.isNull() )
      joinElem.setAttribute( QStringLiteral( "customPrefix" ), info.prefix );
    // An empty subset still writes its element, because a missing one means that all fields are
    // joined.
    if ( const QStringList *subset = info.joinFieldNamesSubset() )
    {
      QDomElement subsetElem = document.createElement( QStringLiteral( "joinFieldsSubset" ) );
      for ( const QString &name : *subset )
      {
        QDomElement fieldElem = document.createElement( QStringLiteral( "field" ) );
        fieldElem.setAttribute( QStringLiteral( "name" ), name );
        subsetElem.appendChild( fieldElem );
      }
      joinElem.appendChild( subsetElem );
    }
    vectorJoinsElem.appendChild( joinElem );
  }
}

// Replaces the whole join list with the one in the XML; without a vectorjoins element the list
// becomes empty. Joins to layers not registered yet are kept and wait for joinLayerAdded().
void OrvVectorLayerJoinBuffer::readXml( const QDomNode &layer_node, QStringList *errors )
{
  OrvVectorJoinList joins;
  const QDomElement vectorJoinsElem = layer_node.firstChildElement( QStringLiteral( "vectorjoins" ) );
  for ( QDomElement joinElem = vectorJoinsElem.firstChildElement( QStringLiteral( "join" ) ); !joinElem.isNull();
        joinElem = joinElem.nextSiblingElement( QStringLiteral( "join" ) ) )
  {
    OrvVectorJoinInfo info;
    info.targetFieldName = joinElem.attribute( QStringLiteral( "targetFieldName" ) );
    info.joinLayerId = joinElem.attribute( QStringLiteral( "joinLayerId" ) );
    info.joinFieldName = joinElem.attribute( QStringLiteral( "joinFieldName" ) );
    info.memoryCache = joinElem.attribute( QStringLiteral( "memoryCache" ) ).toInt();
    if ( joinElem.hasAttribute( QStringLiteral( "customPrefix" ) ) )
      info.prefix = joinElem.attribute( QStringLiteral( "customPrefix" ) );
    const QDomElement subsetElem = joinElem.firstChildElement( QStringLiteral( "joinFieldsSubset" ) );
    if ( !subsetElem.isNull() )
    {
      QStringList *subset = new QStringList;
      for ( QDomElement fieldElem = subsetElem.firstChildElement( QStringLiteral( "field" ) ); !fieldElem.isNull();
            fieldElem = fieldElem.nextSiblingElement( QStringLiteral( "field" ) ) )
        *subset << fieldElem.attribute( QStringLiteral( "name" ) );
      info.setJoinFieldNamesSubset( subset );
    }
    // Only joins of layers already registered can be followed, so of two layers that join each
    // other the cycle shows once the other one is there with its join. Just this join is dropped;
    // the rest are still read.
    if ( closesCycle( info.joinLayerId ) )
    {
      const QString message = tr( "The join of layer %1 to layer %2 is left out: the layers would join each other in a cycle" )
                              .arg( mLayer->id(), info.joinLayerId );
      OrvMessageLog::logMessage( message, tr( "Joins" ) );
      if ( errors )
        *errors << message;
      continue;
    }
    joins.append( info );
    connectJoinLayer( info );
  }
  {
    // The list is built aside and swapped in under the lock, so other threads see either the old
    // joins or the new ones, not a half-read list.
    QMutexLocker locker( &mMutex );
    mVectorJoins = joins;
  }
  createJoinCaches();
  emit joinedFieldsChanged();
}

// The copy belongs to the same layer and has no QObject parent, so the caller has to delete it.
OrvVectorLayerJoinBuffer *OrvVectorLayerJoinBuffer::clone() const
{
  OrvVectorLayerJoinBuffer *copy = new OrvVectorLayerJoinBuffer( mLayer );
  copy->mVectorJoins = vectorJoins();
  // Signal connections do not come along with the list, so the copy makes its own; without them
  // its caches would not be marked dirty.
  for ( const OrvVectorJoinInfo &info : copy->mVectorJoins )
    copy->connectJoinLayer( info );
  return copy;
}
