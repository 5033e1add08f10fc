/*
 * Keeps the presets in one map by name and keeps the layer ids and style names in them in step
 * with the project's layers. The public changes to the map end the same way:
 * reconnectToLayersStyleManager() runs on the new contents, then presetsChanged() is emitted, so
 * listeners find the style renames already followed. Removed layers are reported by the registry
 * and renamed styles by the style managers. readXML() and writeXML() share their element and
 * attribute names and must change together.
 */
#include "layers/orvvisibilitypresetcollection.h"

#include <QDomElement>

#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerregistry.h"
#include "layers/orvmaplayerstylemanager.h"

OrvVisibilityPresetCollection::OrvVisibilityPresetCollection()
{
  connect( OrvMapLayerRegistry::instance(), qOverload<const QStringList &>( &OrvMapLayerRegistry::layersRemoved ),
           this, &OrvVisibilityPresetCollection::registryLayersRemoved );
}

void OrvVisibilityPresetCollection::insert( const QString &name, const PresetRecord &state )
{
  mPresets.insert( name, state );
  reconnectToLayersStyleManager();
  emit presetsChanged();
}

void OrvVisibilityPresetCollection::update( const QString &name, const PresetRecord &state )
{
  // Without this test, operator[] below would create a preset for an unknown name.
  if ( !mPresets.contains( name ) )
    return;
  mPresets[name] = state;
  reconnectToLayersStyleManager();
  emit presetsChanged();
}

void OrvVisibilityPresetCollection::removePreset( const QString &name )
{
  // remove() returns the number of entries taken out, so an unknown name ends here with no signal.
  if ( !mPresets.remove( name ) )
    return;
  reconnectToLayersStyleManager();
  emit presetsChanged();
}

void OrvVisibilityPresetCollection::clear()
{
  mPresets.clear();
  // With no presets left this makes no new connections; those made earlier stay, and
  // layerStyleRenamed() then finds nothing to rename.
  reconnectToLayersStyleManager();
  emit presetsChanged();
}

QStringList OrvVisibilityPresetCollection::presetVisibleLayers( const QString &name ) const
{
  // value() gives an empty record for an unknown name, so the result is the same as for a preset
  // with no visible layers.
  return mPresets.value( name ).mVisibleLayerIDs;
}

QMap<QString, QString> OrvVisibilityPresetCollection::presetStyleOverrides( const QString &name ) const
{
  return mPresets.value( name ).mPerLayerCurrentStyle;
}

void OrvVisibilityPresetCollection::readXML( const QDomDocument &doc )
{
  // Clearing comes first, so a document without the element leaves no presets: a null element has
  // only null children and the loops are skipped.
  mPresets.clear();
  const QDomElement presets = doc.documentElement().firstChildElement( QStringLiteral( "visibility-presets" ) );
  for ( QDomElement p = presets.firstChildElement( QStringLiteral( "visibility-preset" ) ); !p.isNull();
        p = p.nextSiblingElement( QStringLiteral( "visibility-preset" ) ) )
  {
    PresetRecord record;
    for ( QDomElement l = p.firstChildElement( QStringLiteral( "layer" ) ); !l.isNull(); l = l.nextSiblingElement( QStringLiteral( "layer" ) ) )
    {
      const QString id = l.attribute( QStringLiteral( "id" ) );
      record.mVisibleLayerIDs << id;
      // attribute() gives an empty string for a missing attribute too, so hasAttribute() is what
      // keeps a layer without a stored style out of the map.
      if ( l.hasAttribute( QStringLiteral( "style" ) ) )
        record.mPerLayerCurrentStyle.insert( id, l.attribute( QStringLiteral( "style" ) ) );
    }
    for ( QDomElement c = p.firstChildElement( QStringLiteral( "checked-legend-nodes" ) ); !c.isNull();
          c = c.nextSiblingElement( QStringLiteral( "checked-legend-nodes" ) ) )
    {
      QSet<QString> keys;
      for ( QDomElement n = c.firstChildElement( QStringLiteral( "checked-legend-node" ) ); !n.isNull();
            n = n.nextSiblingElement( QStringLiteral( "checked-legend-node" ) ) )
        keys << n.attribute( QStringLiteral( "id" ) );
      // An element without children still stores an empty set. That means no node is checked,
      // whereas a layer with no entry has all of them checked.
      record.mPerLayerCheckedLegendSymbols.insert( c.attribute( QStringLiteral( "id" ) ), keys );
    }
    // Read after the layer elements, so for an id found in both places the style given here wins.
    for ( QDomElement s = p.firstChildElement( QStringLiteral( "layer-style" ) ); !s.isNull(); s = s.nextSiblingElement( QStringLiteral( "layer-style" ) ) )
      record.mPerLayerCurrentStyle.insert( s.attribute( QStringLiteral( "id" ) ), s.attribute( QStringLiteral( "style" ) ) );
    // When two presets in the document share a name, the later one replaces the earlier.
    mPresets.insert( p.attribute( QStringLiteral( "name" ) ), record );
  }
  reconnectToLayersStyleManager();
  emit presetsChanged();
}

void OrvVisibilityPresetCollection::writeXML( QDomDocument &doc )
{
  QDomElement root = doc.documentElement();
  if ( root.isNull() )
    return;
  QDomElement presets = doc.createElement( QStringLiteral( "visibility-presets" ) );
  for ( auto it = mPresets.constBegin(); it != mPresets.constEnd(); ++it )
  {
    QDomElement p = doc.createElement( QStringLiteral( "visibility-preset" ) );
    p.setAttribute( QStringLiteral( "name" ), it.key() );
    for ( const QString &id : it->mVisibleLayerIDs )
    {
      QDomElement l = doc.createElement( QStringLiteral( "layer" ) );
      l.setAttribute( QStringLiteral( "id" ), id );
      // The attribute is left out when no style is kept, which is what readXML() tests for.
      if ( it->mPerLayerCurrentStyle.contains( id ) )
        l.setAttribute( QStringLiteral( "style" ), it->mPerLayerCurrentStyle.value( id ) );
      p.appendChild( l );
    }
    // Styles of layers that are not visible.
    for ( auto s = it->mPerLayerCurrentStyle.constBegin(); s != it->mPerLayerCurrentStyle.constEnd(); ++s )
    {
      // The style of a visible layer is already written as an attribute of its layer element.
      if ( it->mVisibleLayerIDs.contains( s.key() ) )
        continue;
      QDomElement e = doc.createElement( QStringLiteral( "layer-style" ) );
      e.setAttribute( QStringLiteral( "id" ), s.key() );
      e.setAttribute( QStringLiteral( "style" ), s.value() );
      p.appendChild( e );
    }
    for ( auto c = it->mPerLayerCheckedLegendSymbols.constBegin(); c != it->mPerLayerCheckedLegendSymbols.constEnd(); ++c )
    {
      QDomElement e = doc.createElement( QStringLiteral( "checked-legend-nodes" ) );
      e.setAttribute( QStringLiteral( "id" ), c.key() );
      QStringList keys = c->values();
      // A QSet has no defined order; sorting makes equal presets give the same text on each save.
      keys.sort();
      for ( const QString &key : keys )
      {
        QDomElement n = doc.createElement( QStringLiteral( "checked-legend-node" ) );
        n.setAttribute( QStringLiteral( "id" ), key );
        e.appendChild( n );
      }
      p.appendChild( e );
    }
    presets.appendChild( p );
  }
  root.appendChild( presets );
}

void OrvVisibilityPresetCollection::registryLayersRemoved( const QStringList &layerIDs )
{
  bool changed = false;
  for ( PresetRecord &record : mPresets )
  {
    for ( const QString &id : layerIDs )
    {
      // The removal stands left of || so that it runs even when changed is already true. With the
      // operands swapped, an id found among the visible layers would short-circuit the next two
      // lines and stay in both maps.
      changed = record.mVisibleLayerIDs.removeAll( id ) > 0 || changed;
      changed = record.mPerLayerCheckedLegendSymbols.remove( id ) > 0 || changed;
      changed = record.mPerLayerCurrentStyle.remove( id ) > 0 || changed;
    }
  }
  if ( changed )
    emit presetsChanged();
}

void OrvVisibilityPresetCollection::layerStyleRenamed( const QString &oldName, const QString &newName )
{
  // sender() is set only while a signal is being delivered, so a direct call finds no manager and
  // changes nothing.
  OrvMapLayerStyleManager *manager = qobject_cast<OrvMapLayerStyleManager *>( sender() );
  OrvMapLayer *layer = manager ? manager->layer() : nullptr;
  if ( !layer )
    return;
  const QString id = layer->id();
  for ( PresetRecord &record : mPresets )
  {
    // Style names belong to one layer, so the id limits the rename: if layer A renames "default",
    // an entry "default" of layer B keeps its name.
    auto it = record.mPerLayerCurrentStyle.find( id );
    if ( it != record.mPerLayerCurrentStyle.end() && *it == oldName )
      *it = newName;
  }
}

void OrvVisibilityPresetCollection::reconnectToLayersStyleManager()
{
  // Collected in a set, so a layer named by several presets is visited once.
  QSet<QString> ids;
  for ( const PresetRecord &record : mPresets )
  {
    for ( auto it = record.mPerLayerCurrentStyle.constBegin(); it != record.mPerLayerCurrentStyle.constEnd(); ++it )
      ids << it.key();
  }
  for ( const QString &id : ids )
  {
    // A layer that is not in the registry yet is skipped; its renames are followed only after a
    // later call finds it there.
    OrvMapLayer *layer = OrvMapLayerRegistry::instance()->mapLayer( id );
    if ( !layer )
      continue;
    // This runs again after each change of the presets. Without UniqueConnection the connections
    // would pile up and one rename would call the slot several times.
    connect( layer->styleManager(), &OrvMapLayerStyleManager::styleRenamed, this,
             &OrvVisibilityPresetCollection::layerStyleRenamed, Qt::UniqueConnection );
  }
}
