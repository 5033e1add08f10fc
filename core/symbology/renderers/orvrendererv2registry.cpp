/*
 * Keeps the renderer types in a map by name, with a separate list of names because QMap sorts by
 * key and would lose the order of adding. The constructor enters the built-in types through
 * addRenderer(), the same way later types come in. One mutex guards the containers, while virtual
 * calls on the metadata and its deletion on removal happen after the lock is released. A pointer
 * from rendererMetadata() is good only until removeRenderer() deletes that type.
 */
#include "symbology/renderers/orvrendererv2registry.h"

#include "symbology/renderers/orv25drenderer.h"
#include "symbology/renderers/orvcategorizedsymbolrendererv2.h"
#include "symbology/renderers/orvgraduatedsymbolrendererv2.h"
#include "symbology/renderers/orvheatmaprenderer.h"
#include "symbology/renderers/orvinvertedpolygonrenderer.h"
#include "symbology/renderers/orvnullsymbolrenderer.h"
#include "symbology/renderers/orvpointdisplacementrenderer.h"
#include "symbology/renderers/orvrulebasedrendererv2.h"
#include "symbology/renderers/orvsinglesymbolrendererv2.h"
#include "vector/orvvectorlayer.h"

OrvRendererV2Registry::OrvRendererV2Registry()
{
  // The order of these calls is the order in which renderersList() returns the names. Types given
  // no layer type argument suit all layers; the others are limited to point or polygon layers.
  addRenderer( new OrvRendererV2Metadata( QStringLiteral( "singleSymbol" ), QObject::tr( "Single Symbol" ),
                                          OrvSingleSymbolRendererV2::create, QIcon(), OrvSingleSymbolRendererV2::createFromSld ) );
  addRenderer( new OrvRendererV2Metadata( QStringLiteral( "categorizedSymbol" ), QObject::tr( "Categorized" ),
                                          OrvCategorizedSymbolRendererV2::create ) );
  addRenderer( new OrvRendererV2Metadata( QStringLiteral( "graduatedSymbol" ), QObject::tr( "Graduated" ),
                                          OrvGraduatedSymbolRendererV2::create ) );
  addRenderer( new OrvRendererV2Metadata( QStringLiteral( "RuleRenderer" ), QObject::tr( "Rule-based" ),
                                          OrvRuleBasedRendererV2::create, QIcon(), OrvRuleBasedRendererV2::createFromSld ) );
  addRenderer( new OrvRendererV2Metadata( QStringLiteral( "nullSymbol" ), QObject::tr( "No symbols" ),
                                          OrvNullSymbolRenderer::create ) );
  addRenderer( new OrvRendererV2Metadata( QStringLiteral( "pointDisplacement" ), QObject::tr( "Point displacement" ),
                                          OrvPointDisplacementRenderer::create, QIcon(), nullptr, OrvRendererV2AbstractMetadata::PointLayer ) );
  addRenderer( new OrvRendererV2Metadata( QStringLiteral( "invertedPolygonRenderer" ), QObject::tr( "Inverted polygons" ),
                                          OrvInvertedPolygonRenderer::create, QIcon(), nullptr, OrvRendererV2AbstractMetadata::PolygonLayer ) );
  addRenderer( new OrvRendererV2Metadata( QStringLiteral( "heatmapRenderer" ), QObject::tr( "Heatmap" ),
                                          OrvHeatmapRenderer::create, QIcon(), nullptr, OrvRendererV2AbstractMetadata::PointLayer ) );
  addRenderer( new OrvRendererV2Metadata( QStringLiteral( "25dRenderer" ), QObject::tr( "2.5 D" ),
                                          Orv25DRenderer::create, QIcon(), nullptr, OrvRendererV2AbstractMetadata::PolygonLayer ) );
  // BUILTINS
}

OrvRendererV2Registry::~OrvRendererV2Registry()
{
  qDeleteAll( mRenderers );
  qDeleteAll( mRefused );
}

OrvRendererV2Registry *OrvRendererV2Registry::instance()
{
  // Never deleted: metadata written in Python must not be destroyed after the interpreter.
  static OrvRendererV2Registry *registry = new OrvRendererV2Registry();
  return registry;
}

bool OrvRendererV2Registry::addRenderer( OrvRendererV2AbstractMetadata *metadata )
{
  if ( !metadata )
    return false;
  QMutexLocker locker( &mMutex );
  if ( mRenderers.contains( metadata->name() ) || mRenderers.values().contains( metadata ) )
  {
    // An object that is already registered or already noted as refused is not noted again, since
    // the destructor deletes the contents of both containers and would delete it twice.
    if ( !mRefused.contains( metadata ) && !mRenderers.values().contains( metadata ) )
      mRefused.append( metadata );
    return false;
  }
  // The map and the order list have to change together under the lock, because renderersList()
  // looks up each listed name in the map.
  mRenderers[metadata->name()] = metadata;
  mRenderersOrder << metadata->name();
  return true;
}

bool OrvRendererV2Registry::removeRenderer( const QString &rendererName )
{
  // The entry is taken out under the lock, but the object is deleted after it. QMutex is not
  // recursive by default, so a destructor that called the registry would otherwise block on
  // itself.
  OrvRendererV2AbstractMetadata *m = nullptr;
  {
    QMutexLocker locker( &mMutex );
    if ( !mRenderers.contains( rendererName ) )
      return false;
    m = mRenderers.take( rendererName );
    mRenderersOrder.removeAll( rendererName );
  }
  delete m;
  return true;
}

OrvRendererV2AbstractMetadata *OrvRendererV2Registry::rendererMetadata( const QString &rendererName )
{
  QMutexLocker locker( &mMutex );
  // value() returns null for an unknown name and adds nothing, whereas operator[] would insert an
  // empty entry.
  return mRenderers.value( rendererName );
}

QStringList OrvRendererV2Registry::renderersList( OrvRendererV2AbstractMetadata::LayerTypes layerTypes ) const
{
  QList<QPair<QString, OrvRendererV2AbstractMetadata *>> entries;
  {
    QMutexLocker locker( &mMutex );
    for ( const QString &name : mRenderersOrder )
      entries << qMakePair( name, mRenderers.value( name ) );
  }
  // Asked outside the lock: a type written in Python may call back into the registry.
  QStringList list;
  for ( const auto &entry : entries )
  {
    // The flags are compared bit by bit. A type for points (1) asked for with All (7) gives 1 and
    // is listed; asked for with LineLayer (2) it gives 0 and is left out.
    if ( entry.second && ( entry.second->compatibleLayerTypes() & layerTypes ) )
      list << entry.first;
  }
  return list;
}

QStringList OrvRendererV2Registry::renderersList( const OrvVectorLayer *layer ) const
{
  OrvRendererV2AbstractMetadata::LayerTypes types = OrvRendererV2AbstractMetadata::All;
  if ( layer )
  {
    // The layer's geometry type and the metadata's layer flags are different enums, so the value
    // is mapped by name and not cast.
    switch ( layer->geometryType() )
    {
      case Orvo::Point:
        types = OrvRendererV2AbstractMetadata::PointLayer;
        break;
      case Orvo::Line:
        types = OrvRendererV2AbstractMetadata::LineLayer;
        break;
      case Orvo::Polygon:
        types = OrvRendererV2AbstractMetadata::PolygonLayer;
        break;
      default:
        break;
    }
  }
  return renderersList( types );
}
