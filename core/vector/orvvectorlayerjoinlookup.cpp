#include "vector/orvvectorlayerjoinlookup.h"

#include "vector/orvjoinkey.h"
#include "vector/orvvectorlayer.h"

OrvVectorLayerJoinLookup::OrvVectorLayerJoinLookup( OrvVectorLayer *joinLayer, int joinField, const QVector<int> &joinedIndices, Mode mode )
  : mJoinLayer( joinLayer )
  , mJoinField( joinField )
  , mJoinedIndices( joinedIndices )
  , mMode( mode )
{
  if ( joinLayer && joinField >= 0 && joinField < joinLayer->fields().count() )
    mJoinType = joinLayer->fields().at( joinField ).type();
  // A type whose comparison is not the provider's to make is read whole.
  if ( mMode == ByKey && OrvJoinKey::candidates( QStringLiteral( "k" ), mJoinType, QStringLiteral( "0" ) ).isEmpty() )
    mMode = ReadWhole;
}

QString OrvVectorLayerJoinLookup::unreadable( OrvVectorLayer *joinLayer )
{
  // A join layer whose source could not be opened (again, at a reload) has
  // no rows to give: that is no answer, not "no match".
  if ( joinLayer && !joinLayer->isValid() )
    return QStringLiteral( "the join layer %1 cannot be read: %2" ).arg( joinLayer->name(), joinLayer->error().summary() );
  return QString();
}

bool OrvVectorLayerJoinLookup::readRows( OrvVectorLayer *joinLayer, int joinField, const QVector<int> &joinedIndices,
    QHash<QString, OrvAttributes> &rows, QString &error )
{
  error = unreadable( joinLayer );
  if ( !error.isEmpty() )
    return false;
  if ( !joinLayer || joinField < 0 || joinField >= joinLayer->fields().count() )
    return true;
  const QVariant::Type type = joinLayer->fields().at( joinField ).type();
  OrvFeatureIterator it = joinLayer->getFeatures( OrvFeatureRequest().setFlags( OrvFeatureRequest::NoGeometry ) );
  OrvFeature f;
  while ( it.nextFeature( f ) )
  {
    const QString key = OrvJoinKey::of( f.attribute( joinField ), type );
    // A key that matches nothing (NULL) joins nothing; one the layer holds twice joins its first row.
    if ( key.isNull() || rows.contains( key ) )
      continue;
    OrvAttributes joined;
    joined.reserve( joinedIndices.size() );
    for ( int idx : joinedIndices )
      joined << f.attribute( idx );
    rows.insert( key, joined );
  }
  // Rows read short of the layer's would answer "no match" for the others.
  error = it.readError();
  return error.isEmpty();
}

OrvAttributes OrvVectorLayerJoinLookup::askJoinLayer( const QString &key )
{
  const auto known = mRows.constFind( key );
  if ( known != mRows.constEnd() )
    return known.value();
  OrvAttributes joined;
  mReadError = unreadable( mJoinLayer );
  if ( !mReadError.isEmpty() )
    return joined;
  if ( mJoinLayer && mJoinField < mJoinLayer->fields().count() )
  {
    // The provider's filter gives at least the rows of the key; each is
    // checked by the rule, and the first that matches answers.
    const QString filter = OrvJoinKey::candidates( mJoinLayer->fields().at( mJoinField ).name(), mJoinType, key );
    OrvFeatureIterator it = mJoinLayer->getFeatures( OrvFeatureRequest().setFilterExpression( filter ).setFlags( OrvFeatureRequest::NoGeometry ) );
    OrvFeature f;
    while ( it.nextFeature( f ) )
    {
      if ( OrvJoinKey::of( f.attribute( mJoinField ), mJoinType ) != key )
        continue;
      joined.reserve( mJoinedIndices.size() );
      for ( int idx : qAsConst( mJoinedIndices ) )
        joined << f.attribute( idx );
      break;
    }
    if ( joined.isEmpty() && !it.readError().isEmpty() )
    {
      mReadError = it.readError();
      return OrvAttributes();
    }
  }
  mRows.insert( key, joined );
  return joined;
}

OrvAttributes OrvVectorLayerJoinLookup::joined( const QVariant &key )
{
  if ( !mReadError.isEmpty() )
    return OrvAttributes();
  const QString text = OrvJoinKey::of( key, mJoinType );
  if ( text.isNull() )
    return OrvAttributes();
  if ( mMode == ByKey )
    return askJoinLayer( text );
  if ( !mRead )
  {
    mRead = true;
    if ( !readRows( mJoinLayer, mJoinField, mJoinedIndices, mRows, mReadError ) )
      return OrvAttributes();
  }
  return mRows.value( text );
}
