#include "orvvectorlayereditpassthrough.h"

#include "orvvectordataprovider.h"
#include "orvvectorlayer.h"

OrvVectorLayerEditPassthrough::OrvVectorLayerEditPassthrough( OrvVectorLayer *layer )
  : OrvVectorLayerEditBuffer( layer )
{
}

bool OrvVectorLayerEditPassthrough::isModified() const
{
  return mModified;
}

bool OrvVectorLayerEditPassthrough::written( bool ok )
{
  if ( ok )
  {
    mModified = true;
    if ( L )
      L->updateExtents();
    emit layerModified();
  }
  return ok;
}

bool OrvVectorLayerEditPassthrough::addFeature( OrvFeature &f )
{
  OrvVectorDataProvider *provider = L ? L->dataProvider() : nullptr;
  if ( !provider || !( provider->capabilities() & OrvVectorDataProvider::AddFeatures ) )
    return false;
  const OrvFields fields = L->fields();
  OrvAttributes attrs = f.attributes();
  if ( attrs.size() > fields.count() )
    return false;
  attrs.resize( fields.count() );
  int editable = 0;
  for ( int i = 0; i < attrs.size(); ++i )
  {
    const OrvFields::FieldOrigin origin = fields.fieldOrigin( i );
    if ( origin != OrvFields::OriginProvider && origin != OrvFields::OriginEdit )
      continue;
    ++editable;
    if ( !acceptValue( i, attrs[i] ) )
      return false;
  }
  OrvGeometry geom = f.constGeometry() ? *f.constGeometry() : OrvGeometry();
  if ( !acceptGeometry( geom ) )
    return false;
  OrvFeature pf( provider->fields() );
  attrs.resize( editable );
  pf.setAttributes( attrs );
  if ( !geom.isEmpty() )
    pf.setGeometry( geom );
  OrvFeatureList list;
  list << pf;
  if ( !written( provider->addFeatures( list ) ) )
    return false;
  f.setFeatureId( list.first().id() );
  emit featureAdded( f.id() );
  return true;
}

bool OrvVectorLayerEditPassthrough::addFeatures( OrvFeatureList &features )
{
  bool ok = true;
  for ( OrvFeature &f : features )
    ok = addFeature( f ) && ok;
  return ok;
}

bool OrvVectorLayerEditPassthrough::deleteFeature( OrvFeatureId fid )
{
  return deleteFeatures( OrvFeatureIds() << fid );
}

bool OrvVectorLayerEditPassthrough::deleteFeatures( const OrvFeatureIds &fids )
{
  OrvVectorDataProvider *provider = L ? L->dataProvider() : nullptr;
  if ( !provider )
    return false;
  for ( OrvFeatureId fid : fids )
  {
    if ( !featureExists( fid ) )
      return false;
  }
  if ( !written( provider->deleteFeatures( fids ) ) )
    return false;
  for ( OrvFeatureId fid : fids )
    emit featureDeleted( fid );
  return true;
}

bool OrvVectorLayerEditPassthrough::changeGeometry( OrvFeatureId fid, OrvGeometry *geom )
{
  OrvVectorDataProvider *provider = L ? L->dataProvider() : nullptr;
  if ( !provider || !featureExists( fid ) )
    return false;
  OrvGeometry copy = geom ? *geom : OrvGeometry();
  if ( !acceptGeometry( copy ) )
    return false;
  OrvGeometryMap map;
  map.insert( fid, copy );
  if ( !written( provider->changeGeometryValues( map ) ) )
    return false;
  emit geometryChanged( fid, copy );
  return true;
}

bool OrvVectorLayerEditPassthrough::changeAttributeValue( OrvFeatureId fid, int field, const QVariant &newValue, const QVariant &oldValue )
{
  OrvAttributeMap values, old;
  values.insert( field, newValue );
  old.insert( field, oldValue );
  return changeAttributeValues( fid, values, old );
}

bool OrvVectorLayerEditPassthrough::changeAttributeValues( OrvFeatureId fid, const OrvAttributeMap &newValues, const OrvAttributeMap & )
{
  OrvVectorDataProvider *provider = L ? L->dataProvider() : nullptr;
  if ( !provider )
    return false;
  const OrvFields fields = L->fields();
  OrvAttributeMap converted;
  for ( OrvAttributeMap::const_iterator it = newValues.constBegin(); it != newValues.constEnd(); ++it )
  {
    QVariant v = it.value();
    if ( !acceptValue( it.key(), v ) || fields.fieldOrigin( it.key() ) != OrvFields::OriginProvider )
      return false;
    converted.insert( fields.fieldOriginIndex( it.key() ), v );
  }
  if ( !featureExists( fid ) )
    return false;
  OrvChangedAttributesMap map;
  map.insert( fid, converted );
  if ( !written( provider->changeAttributeValues( map ) ) )
    return false;
  for ( OrvAttributeMap::const_iterator it = newValues.constBegin(); it != newValues.constEnd(); ++it )
    emit attributeValueChanged( fid, it.key(), it.value() );
  return true;
}

bool OrvVectorLayerEditPassthrough::addAttribute( const OrvField &field )
{
  OrvVectorDataProvider *provider = L ? L->dataProvider() : nullptr;
  if ( !provider || field.name().isEmpty() || L->fields().indexFromName( field.name() ) >= 0 )
    return false;
  if ( !written( provider->addAttributes( QList<OrvField>() << field ) ) )
    return false;
  L->updateFields();
  emit attributeAdded( L->fields().indexFromName( field.name() ) );
  return true;
}

bool OrvVectorLayerEditPassthrough::deleteAttribute( int attr )
{
  OrvVectorDataProvider *provider = L ? L->dataProvider() : nullptr;
  if ( !provider || !L->fields().exists( attr ) || L->fields().fieldOrigin( attr ) != OrvFields::OriginProvider )
    return false;
  if ( !written( provider->deleteAttributes( OrvAttributeIds() << L->fields().fieldOriginIndex( attr ) ) ) )
    return false;
  L->updateFields();
  emit attributeDeleted( attr );
  return true;
}

bool OrvVectorLayerEditPassthrough::renameAttribute( int attr, const QString &newName )
{
  OrvVectorDataProvider *provider = L ? L->dataProvider() : nullptr;
  if ( !provider || !L->fields().exists( attr ) || L->fields().fieldOrigin( attr ) != OrvFields::OriginProvider || newName.isEmpty() )
    return false;
  OrvFieldNameMap map;
  map.insert( L->fields().fieldOriginIndex( attr ), newName );
  if ( !written( provider->renameAttributes( map ) ) )
    return false;
  L->updateFields();
  emit attributeRenamed( attr, newName );
  return true;
}

bool OrvVectorLayerEditPassthrough::commitChanges( QStringList & )
{
  mModified = false;
  return true;
}

void OrvVectorLayerEditPassthrough::rollBack()
{
  mModified = false;
}
