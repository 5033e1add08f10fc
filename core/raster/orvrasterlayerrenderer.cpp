/*
 * Works out in the constructor which whole pixels of the map the raster covers, and leaves a view
 * port and a pipe copy that render() runs through an iterator and a drawer. The layer is read only
 * during construction. Each early return there leaves mPipe and mViewPort null, with a text in
 * mErrors for a failure and none when there is simply nothing to draw; render() tells the two
 * apart by that.
 */
#include "raster/orvrasterlayerrenderer.h"

#include <cmath>

#include <QPainter>

#include "crs/orvcoordinatetransform.h"
#include "raster/orvrasterblockfeedback.h"
#include "raster/orvrasterdrawer.h"
#include "raster/orvrasteriterator.h"
#include "raster/orvrasterlayer.h"
#include "raster/orvrasterpipe.h"
#include "raster/orvrasterprojector.h"
#include "raster/orvrasterrenderer.h"
#include "raster/orvrasterviewport.h"
#include "rendering/orvrendercontext.h"

OrvRasterLayerRenderer::OrvRasterLayerRenderer( OrvRasterLayer *layer, OrvRenderContext &context )
  : OrvMapLayerRenderer( layer->id() )
  , mContext( context )
  , mFeedback( new OrvRasterBlockFeedback() )
{
  // Cancelling the feedback also stops this object's own context. The lambda captures this, which
  // holds because the connection ends with mFeedback, a member.
  QObject::connect( mFeedback.get(), &OrvFeedback::cancelled, [this] { mContext.setRenderingStopped( true ); } );
  if ( !layer->pipe()->renderer() )
  {
    mErrors << QStringLiteral( "The raster layer has no renderer: nothing is drawn." );
    return;
  }

  const OrvMapToPixel &m2p = context.mapToPixel();
  if ( m2p.mapUnitsPerPixel() <= 0 || m2p.mapWidth() <= 0 || m2p.mapHeight() <= 0 )
    return;
  const OrvPoint topLeft = m2p.toMapCoordinatesF( 0, 0 );
  const OrvPoint bottomRight = m2p.toMapCoordinatesF( m2p.mapWidth(), m2p.mapHeight() );
  const OrvRectangle mapExtent( topLeft.x(), bottomRight.y(), bottomRight.x(), topLeft.y() );

  // The raster's part of the drawn area, in the layer's CRS first.
  const OrvRectangle layerExtent = layer->extent();
  OrvRectangle drawn = context.extent().intersect( &layerExtent );
  if ( drawn.isEmpty() )
    return;
  const OrvCoordinateTransform *ct = context.coordinateTransform();
  if ( ct )
  {
    try
    {
      drawn = ct->transformBoundingBox( drawn );
    }
    catch ( const std::exception &e )
    {
      mErrors << QStringLiteral( "The raster's extent could not be transformed into the map's CRS: %1" ).arg( QString::fromUtf8( e.what() ) );
      return;
    }
  }
  // The bounding box of a transformed extent can reach past the map, so it is clipped again, now
  // in map coordinates.
  drawn = drawn.intersect( &mapExtent );
  if ( drawn.isEmpty() || !drawn.isFinite() )
    return;

  // Whole device pixels, so that the image lands on the map's pixel grid.
  const OrvPoint tl = m2p.transform( drawn.xMinimum(), drawn.yMaximum() );
  const OrvPoint br = m2p.transform( drawn.xMaximum(), drawn.yMinimum() );
  // Rounds outwards so that partly covered pixels are drawn: x from 10.3 to 20.2 gives left 10 and
  // right 21. The 1e-6 absorbs floating point noise, so 20.0000001 still ends at 20 rather than
  // adding a column.
  const int left = std::max( 0, static_cast<int>( std::floor( tl.x() + 1e-6 ) ) );
  const int top = std::max( 0, static_cast<int>( std::floor( tl.y() + 1e-6 ) ) );
  const int right = std::min( m2p.mapWidth(), static_cast<int>( std::ceil( br.x() - 1e-6 ) ) );
  const int bottom = std::min( m2p.mapHeight(), static_cast<int>( std::ceil( br.y() - 1e-6 ) ) );
  if ( right <= left || bottom <= top )
    return;
  // The extent is taken back from the rounded pixels, so that it matches mWidth and mHeight
  // exactly; the unrounded one would stretch the image slightly.
  const OrvPoint drawnTopLeft = m2p.toMapCoordinatesF( left, top );
  const OrvPoint drawnBottomRight = m2p.toMapCoordinatesF( right, bottom );

  mViewPort.reset( new OrvRasterViewPort );
  mViewPort->mTopLeftPoint = OrvPoint( left, top );
  mViewPort->mBottomRightPoint = OrvPoint( right, bottom );
  mViewPort->mWidth = right - left;
  mViewPort->mHeight = bottom - top;
  mViewPort->mDrawnExtent = OrvRectangle( drawnTopLeft.x(), drawnBottomRight.y(), drawnBottomRight.x(), drawnTopLeft.y() );
  mViewPort->mSrcCRS = ct ? ct->sourceCrs() : layer->crs();
  mViewPort->mDestCRS = ct ? ct->destCRS() : layer->crs();

  // A copy of the pipe: the layer's own may change while this one draws.
  mPipe.reset( new OrvRasterPipe( *layer->pipe() ) );
  if ( !mPipe->renderer() )
  {
    mErrors << QStringLiteral( "The raster layer's pipe could not be copied: nothing is drawn." );
    mPipe.reset();
    mViewPort.reset();
    return;
  }
  if ( ct && !mPipe->projector() )
    mPipe->set( new OrvRasterProjector() );
  // Without a transform, a projector that came with the copied pipe gets two default CRSs, so that
  // no earlier pair stays in force.
  if ( OrvRasterProjector *projector = mPipe->projector() )
  {
    if ( ct )
      projector->setCRS( mViewPort->mSrcCRS, mViewPort->mDestCRS );
    else
      projector->setCRS( OrvCoordinateReferenceSystem(), OrvCoordinateReferenceSystem() );
  }
}

OrvRasterLayerRenderer::~OrvRasterLayerRenderer() = default;

OrvFeedback *OrvRasterLayerRenderer::feedback() const
{
  return mFeedback.get();
}

bool OrvRasterLayerRenderer::render()
{
  // A raster off the map counts as success; only a recorded error makes this false.
  if ( !mPipe || !mViewPort )
    return mErrors.isEmpty();
  QPainter *painter = mContext.painter();
  if ( !painter )
  {
    mErrors << QStringLiteral( "No painter to draw with." );
    return false;
  }
  // A job stopped before drawing is not an error.
  if ( mContext.renderingStopped() )
    return true;

  OrvRasterIterator iterator( mPipe->last() );
  OrvRasterDrawer drawer( &iterator );
  painter->save();
  drawer.draw( painter, mViewPort.get(), &mContext.mapToPixel(), &mContext, mFeedback.get() );
  painter->restore();
  return true;
}
