/*
 * Keeps the state of one map and draws it synchronously by handing a snapshot of that state to a
 * custom painter job. Changes to extent, size, rotation or destination CRS end in
 * adjustExtentToSize(), which fits the extent to the output and refreshes the scale and the render
 * context. Coordinate conversions and XML writing also go through a fresh mapSettings() snapshot.
 * Labeling engines are owned, and a table shared by all renderers records which one owns which
 * engine.
 */
#include "rendering/orvmaprenderer.h"

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QMutex>
#include <QPaintDevice>
#include <cfloat>
#include <cmath>

#include "crs/orvcoordinatetransform.h"
#include "rendering/orvlabelingengineinterface.h"
#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerregistry.h"
#include "rendering/orvmaprenderercustompainterjob.h"

// The store is built from mDestCRS, which works because mDestCRS is declared before it in the
// class.
OrvMapRenderer::OrvMapRenderer()
  : mDatumTransformStore( mDestCRS )
{
  mScaleCalculator.setDpi( 96 );
  mScaleCalculator.setMapUnits( Orvo::Meters );
}

namespace
{
  // Which renderer owns each labeling engine: an engine given to a second
  // renderer moves there, so that it is never freed twice.
  QMutex sEngineOwnersMutex;
  QHash<OrvLabelingEngineInterface *, OrvMapRenderer *> sEngineOwners;
}

OrvMapRenderer::~OrvMapRenderer()
{
  // Frees the engine and drops its table entry, so that the table keeps no pointer to a destroyed
  // renderer.
  setLabelingEngine( nullptr );
}

void OrvMapRenderer::setLabelingEngine( OrvLabelingEngineInterface *engine )
{
  OrvLabelingEngineInterface *old = nullptr;
  {
    QMutexLocker locker( &sEngineOwnersMutex );
    // Without this return, setting the current engine again would delete it below while it is
    // still in use.
    if ( engine == mLabelingEngine )
      return;
    if ( engine )
    {
      // The previous owner only forgets the engine; it must not delete it, since ownership moves
      // here.
      if ( OrvMapRenderer *previous = sEngineOwners.value( engine, nullptr ) )
        previous->mLabelingEngine = nullptr;
      sEngineOwners.insert( engine, this );
    }
    old = mLabelingEngine;
    // old differs from engine here, so this cannot remove the entry just inserted. A null old has
    // no entry, and removing it does nothing.
    sEngineOwners.remove( old );
    mLabelingEngine = engine;
  }
  // Deleted after the lock is released, because the mutex is not recursive and an engine
  // destructor that came back here would deadlock.
  delete old;
}

OrvMapSettings OrvMapRenderer::mapSettings() const
{
  OrvMapSettings ms;
  ms.setOutputDpi( mScaleCalculator.dpi() );
  ms.setOutputSize( mSize.toSize() );
  ms.setDestinationCrs( mDestCRS );
  ms.setMapUnits( mScaleCalculator.mapUnits() );
  ms.setCrsTransformEnabled( mProjectionsEnabled );
  ms.setExtent( mExtent );
  ms.setRotation( mRotation );
  ms.setLayers( mLayerSet );
  ms.datumTransformStore() = mDatumTransformStore;
  ms.setFlag( OrvMapSettings::RenderMapTile, mTileRenderMode );
  return ms;
}

void OrvMapRenderer::render( QPainter *painter, double *forceWidthScale )
{
  // mDrawing stays set while the signals below are emitted, so a directly connected slot that
  // calls render() again returns at once.
  if ( !painter || !painter->isActive() || mDrawing )
    return;
  mDrawing = true;
  OrvMapSettings ms = mapSettings();
  // The painter's device decides the resolution unless a scale is forced.
  double scale = forceWidthScale && *forceWidthScale != 0 ? *forceWidthScale : 0;
  // Pixels per millimetre: a 96 dpi device gives about 3.78, which the next step turns back into
  // 96. A negative forced scale passes both tests by, and the renderer's own resolution stays.
  if ( scale == 0 && painter->device() )
    scale = painter->device()->logicalDpiX() / 25.4;
  if ( scale > 0 )
    ms.setOutputDpi( scale * 25.4 );

  OrvMapRendererCustomPainterJob job( ms, painter );
  job.setLabelingEngine( mLabelingEngine );
  job.setFeatureFilterProvider( mRenderContext.featureFilterProvider() );
  job.renderSynchronously();
  OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
  const OrvMapRendererJob::Errors errors = job.errors();
  for ( const OrvMapRendererJob::Error &e : errors )
  {
    // Errors carry only a layer ID; those whose layer is no longer registered are dropped.
    if ( OrvMapLayer *layer = registry->mapLayer( e.layerID ) )
      emit drawError( layer );
  }
  // Progress is reported once, as complete: 3 of 3 for a set of three layers.
  emit drawingProgress( mLayerSet.size(), mLayerSet.size() );
  if ( forceWidthScale )
    *forceWidthScale = ms.outputDpi() / 25.4;
  mDrawing = false;
}

bool OrvMapRenderer::setExtent( const OrvRectangle &extent )
{
  if ( extent.isEmpty() || !extent.isFinite() )
    return false;
  mExtent = extent;
  adjustExtentToSize();
  emit extentsChanged();
  return true;
}

void OrvMapRenderer::adjustExtentToSize()
{
  const double width = mSize.width(), height = mSize.height();
  // Written as negations so that a NaN size also ends here. The extent, scale and map-to-pixel
  // transform then stay as they were.
  if ( !( width > 0 ) || !( height > 0 ) || mExtent.isEmpty() )
  {
    mMapUnitsPerPixel = 1;
    return;
  }
  const double mupX = mExtent.width() / width;
  const double mupY = mExtent.height() / height;
  // The coarser ratio wins, so the whole extent stays visible. An extent of 200 x 100 on 100 x 100
  // pixels has ratios 2 and 1; at 2 the height must become 200, so 50 is added below and above.
  mMapUnitsPerPixel = std::max( mupX, mupY );
  double xmin = mExtent.xMinimum(), xmax = mExtent.xMaximum(), ymin = mExtent.yMinimum(), ymax = mExtent.yMaximum();
  if ( mupY > mupX )
  {
    const double ws = ( width * mMapUnitsPerPixel - mExtent.width() ) / 2.0;
    xmin -= ws;
    xmax += ws;
  }
  else
  {
    const double ws = ( height * mMapUnitsPerPixel - mExtent.height() ) / 2.0;
    ymin -= ws;
    ymax += ws;
  }
  mExtent.set( xmin, ymin, xmax, ymax );
  // Must follow the change of mExtent, from which the scale is calculated.
  updateScale();

  OrvMapToPixel m2p;
  const OrvPoint c = mExtent.center();
  m2p.setParameters( mMapUnitsPerPixel, c.x(), c.y(), static_cast<int>( width ), static_cast<int>( height ), mRotation );
  mRenderContext.setMapToPixel( m2p );
  mRenderContext.setExtent( mExtent );
}

void OrvMapRenderer::updateFullExtent()
{
  mFullExtent = mapSettings().fullExtent();
}

void OrvMapRenderer::updateScale()
{
  mScale = mScaleCalculator.calculate( mExtent, static_cast<int>( mSize.width() ) );
  mRenderContext.setRendererScale( mScale );
}

void OrvMapRenderer::setRotation( double degrees )
{
  // Angles are compared as given, without normalizing, so going from 0 to 360 counts as a change.
  if ( !std::isfinite( degrees ) || degrees == mRotation )
    return;
  mRotation = degrees;
  adjustExtentToSize();
  emit rotationChanged( degrees );
}

void OrvMapRenderer::setOutputSize( QSize size, double dpi )
{
  setOutputSize( QSizeF( size ), dpi );
}

void OrvMapRenderer::setOutputSize( QSizeF size, double dpi )
{
  mSize = size;
  // An unusable dpi keeps the previous resolution, while the new size still applies.
  if ( dpi > 0 && std::isfinite( dpi ) )
    mScaleCalculator.setDpi( dpi );
  adjustExtentToSize();
}

double OrvMapRenderer::outputDpi()
{
  return mScaleCalculator.dpi();
}

void OrvMapRenderer::setDestinationCrs( const OrvCoordinateReferenceSystem &crs, bool refreshCoordinateTransformInfo, bool transformExtent )
{
  if ( mDestCRS == crs )
    return;
  if ( refreshCoordinateTransformInfo )
    mDatumTransformStore.clear();

  // The extent is transformed before mDestCRS is overwritten, as both the old and the new CRS are
  // needed.
  OrvRectangle rect;
  if ( transformExtent && !mExtent.isEmpty() && mProjectionsEnabled && mDestCRS.isValid() && crs.isValid() )
  {
    try
    {
      OrvCoordinateTransform ct( mDestCRS, crs );
      rect = ct.transformBoundingBox( mExtent );
    }
    catch ( const std::exception & )
    {
      // An empty rectangle marks failure: the extent then keeps its numbers and is only fitted to
      // the output again.
      rect = OrvRectangle();
    }
  }

  mDestCRS = crs;
  mDatumTransformStore.setDestinationCrs( crs );
  if ( crs.isValid() )
    mScaleCalculator.setMapUnits( crs.mapUnits() );
  // Both branches recalculate the scale, now with the new map units. Only setExtent() also emits
  // extentsChanged(), and does so before destinationSrsChanged().
  if ( !rect.isEmpty() && rect.isFinite() )
    setExtent( rect );
  else
    adjustExtentToSize();
  emit destinationSrsChanged();
}

void OrvMapRenderer::setProjectionsEnabled( bool enabled )
{
  if ( mProjectionsEnabled == enabled )
    return;
  mProjectionsEnabled = enabled;
  // The flag is part of the settings from which the full extent is computed.
  updateFullExtent();
  emit hasCrsTransformEnabled( enabled );
  emit hasCrsTransformEnabledChanged( enabled );
}

void OrvMapRenderer::setMapUnits( Orvo::UnitType u )
{
  mScaleCalculator.setMapUnits( u );
  updateScale();
  emit mapUnitsChanged();
}

const OrvCoordinateTransform *OrvMapRenderer::transformation( const OrvMapLayer *layer ) const
{
  // Null means that no transform applies; splitLayersExtent() then leaves its extent unchanged.
  if ( !layer || !mProjectionsEnabled )
    return nullptr;
  return mDatumTransformStore.transformation( layer->id(), layer->crs() );
}

OrvPoint OrvMapRenderer::layerToMapCoordinates( OrvMapLayer *layer, OrvPoint point ) const
{
  // This and the conversions below build a complete settings object per call, so a loop over many
  // points is better served by one mapSettings() result.
  return mapSettings().layerToMapCoordinates( layer, point );
}

OrvRectangle OrvMapRenderer::layerToMapCoordinates( OrvMapLayer *layer, OrvRectangle rect ) const
{
  return mapSettings().layerToMapCoordinates( layer, rect );
}

OrvPoint OrvMapRenderer::mapToLayerCoordinates( OrvMapLayer *layer, OrvPoint point ) const
{
  return mapSettings().mapToLayerCoordinates( layer, point );
}

OrvRectangle OrvMapRenderer::mapToLayerCoordinates( OrvMapLayer *layer, OrvRectangle rect ) const
{
  return mapSettings().mapToLayerCoordinates( layer, rect );
}

OrvRectangle OrvMapRenderer::layerExtentToOutputExtent( OrvMapLayer *layer, OrvRectangle extent ) const
{
  return mapSettings().layerExtentToOutputExtent( layer, extent );
}

OrvRectangle OrvMapRenderer::outputExtentToLayerExtent( OrvMapLayer *layer, OrvRectangle extent ) const
{
  return mapSettings().outputExtentToLayerExtent( layer, extent );
}

bool OrvMapRenderer::splitLayersExtent( OrvMapLayer *layer, OrvRectangle &extent, OrvRectangle &r2 )
{
  r2 = OrvRectangle();
  if ( const OrvCoordinateTransform *ct = transformation( layer ) )
  {
    try
    {
      // transformation() leads from layer to map coordinates, so going to the layer's CRS takes
      // the reverse direction.
      extent = ct->transformBoundingBox( extent, OrvCoordinateTransform::ReverseTransform );
    }
    catch ( const std::exception & )
    {
      // When the transform fails, the extent becomes practically unlimited, so that filtering by
      // it leaves no feature out.
      extent = OrvRectangle( -DBL_MAX, -DBL_MAX, DBL_MAX, DBL_MAX );
    }
  }
  return false;
}

void OrvMapRenderer::addLayerCoordinateTransform( const QString &layerId, const QString &srcAuthId, const QString &destAuthId,
    int srcDatumTransform, int destDatumTransform )
{
  mDatumTransformStore.addEntry( layerId, srcAuthId, destAuthId, srcDatumTransform, destDatumTransform );
}

void OrvMapRenderer::clearLayerCoordinateTransforms()
{
  mDatumTransformStore.clear();
}

void OrvMapRenderer::setLayerSet( const QStringList &layers )
{
  mLayerSet = layers;
  updateFullExtent();
}

bool OrvMapRenderer::readXML( QDomNode &node )
{
  if ( node.isNull() )
    return false;
  OrvMapSettings ms;
  ms.readXML( node );
  // Members are set directly, so the CRS, rotation and unit signals are not emitted. Layer set,
  // output size and resolution are not taken over from the settings read.
  mScaleCalculator.setMapUnits( ms.mapUnits() );
  mProjectionsEnabled = ms.hasCrsTransformEnabled();
  mDestCRS = ms.destinationCrs();
  mDatumTransformStore = ms.datumTransformStore();
  mRotation = ms.rotation();
  const OrvRectangle extent = ms.extent();
  // Comes last because fitting the extent uses the map units and rotation restored above. An empty
  // or infinite extent leaves the current one in place.
  if ( !extent.isEmpty() && extent.isFinite() )
    setExtent( extent );
  return true;
}

bool OrvMapRenderer::writeXML( QDomNode &node, QDomDocument &doc )
{
  if ( node.isNull() )
    return false;
  mapSettings().writeXML( node, doc );
  return true;
}

namespace
{
  // Indexed by BlendMode, so the order must match the enum exactly: BlendMultiply is 6 and finds
  // CompositionMode_Multiply, while BlendSubtract is 12 and finds CompositionMode_Exclusion.
  const QPainter::CompositionMode COMPOSITION_MODES[] =
  {
    QPainter::CompositionMode_SourceOver, QPainter::CompositionMode_Lighten, QPainter::CompositionMode_Screen,
    QPainter::CompositionMode_ColorDodge, QPainter::CompositionMode_Plus, QPainter::CompositionMode_Darken,
    QPainter::CompositionMode_Multiply, QPainter::CompositionMode_ColorBurn, QPainter::CompositionMode_Overlay,
    QPainter::CompositionMode_SoftLight, QPainter::CompositionMode_HardLight, QPainter::CompositionMode_Difference,
    QPainter::CompositionMode_Exclusion, QPainter::CompositionMode_Source, QPainter::CompositionMode_DestinationOver,
    QPainter::CompositionMode_Clear, QPainter::CompositionMode_Destination, QPainter::CompositionMode_SourceIn,
    QPainter::CompositionMode_DestinationIn, QPainter::CompositionMode_SourceOut, QPainter::CompositionMode_DestinationOut,
    QPainter::CompositionMode_SourceAtop, QPainter::CompositionMode_DestinationAtop, QPainter::CompositionMode_Xor,
  };
}

OrvMapRenderer::BlendMode OrvMapRenderer::getBlendModeEnum( QPainter::CompositionMode blendMode )
{
  // BlendXor is the last index of the table; a mode added after it needs this bound and the one in
  // getCompositionMode() moved. Painter modes missing from the table, such as the raster
  // operations, become BlendNormal.
  for ( int i = 0; i <= BlendXor; ++i )
  {
    if ( COMPOSITION_MODES[i] == blendMode )
      return static_cast<BlendMode>( i );
  }
  return BlendNormal;
}

QPainter::CompositionMode OrvMapRenderer::getCompositionMode( BlendMode blendMode )
{
  // An integer cast to BlendMode can lie outside the enum and would read past the table.
  if ( blendMode < BlendNormal || blendMode > BlendXor )
    return QPainter::CompositionMode_SourceOver;
  return COMPOSITION_MODES[blendMode];
}

void OrvMapRenderer::onDrawingProgress( int current, int total )
{
  emit drawingProgress( current, total );
}
