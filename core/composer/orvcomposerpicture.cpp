/*
 * Loads an SVG or raster picture, fits it to a layout frame and draws it. A change of source, SVG
 * style or expression leads to one reload path: the source is evaluated, its bytes are fetched or
 * read, then decoded, and the frame is fitted and repainted. Drawing uses only the state that this
 * load left, with a mode telling which kind of picture is held, if one is. Rotation is set
 * directly or follows a linked map, and may resize the frame. Reading from XML depends on its
 * order: style and item first, then the picture, its rotation, the resize mode and last the map
 * link.
 */
#include "composer/orvcomposerpicture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSettings>
#include <QSvgRenderer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "app/orvfilepathcontext.h"
#include "composer/orvcomposermap.h"
#include "composer/orvcomposerutils.h"
#include "composer/orvcomposition.h"
#include "crs/orvbearingutils.h"
#include "crs/orvcoordinatereferencesystem.h"
#include "expressions/orvdatadefined.h"
#include "expressions/orvexpressioncontext.h"
#include "network/orvboundedfetch.h"
#include "symbology/symbols/orvsvgcache.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

// Thirty seconds, used both as the default wait and as its upper limit.
const int OrvComposerPicture::MAX_NETWORK_WAIT = 30000;

namespace
{
  // Pictures larger than this are not read: they would only exhaust memory.
  const qint64 MAX_PICTURE_BYTES = 100 * 1024 * 1024;
  // Tested per side, before decoding. A picture at the limit on both sides takes 20000 x 20000 x 4
  // bytes, about 1.6 GB, in the 32-bit format used here.
  const int MAX_PICTURE_RASTER_SIDE = 20000;

  // The name decides first, since a compressed .svgz shows no readable tag. Otherwise the first
  // 1024 bytes must start with an svg tag, or with an XML declaration and hold that tag further
  // on.
  bool looksLikeSvg( const QByteArray &data, const QString &nameHint )
  {
    if ( nameHint.endsWith( QLatin1String( ".svg" ), Qt::CaseInsensitive ) || nameHint.endsWith( QLatin1String( ".svgz" ), Qt::CaseInsensitive ) )
      return true;
    const QByteArray head = data.left( 1024 ).trimmed();
    return head.startsWith( "<svg" ) || ( head.startsWith( "<?xml" ) && head.contains( "<svg" ) );
  }

  // Other schemes count as local and go through the symbol path lookup.
  bool isRemote( const QString &path )
  {
    return path.startsWith( QLatin1String( "http://" ), Qt::CaseInsensitive ) || path.startsWith( QLatin1String( "https://" ), Qt::CaseInsensitive );
  }
}

OrvComposerPicture::OrvComposerPicture( OrvComposition *composition )
  : OrvComposerItem( composition )
{
  init();
}

OrvComposerPicture::~OrvComposerPicture() = default;

void OrvComposerPicture::init()
{
  // Called from the constructor, so a new picture item starts with neither background nor frame.
  setBackgroundEnabled( false );
  setFrameEnabled( false );
  // The placeholder's size until a picture is read.
  mDefaultSvgSize = QSizeF( 30, 30 );
}

// While no picture is held this is the fallback size, which starts at 30 x 30 mm and is replaced
// by the size of each SVG loaded.
QSizeF OrvComposerPicture::pictureSize() const
{
  if ( mMode == Unknown )
    return mDefaultSvgSize;
  return QSizeF( mPictureWidth, mPictureHeight );
}

// Loads at once, so for a remote path the call lasts until the fetch ends or times out.
void OrvComposerPicture::setPicturePath( const QString &path )
{
  mSourcePath = path;
  refreshPicture();
}

// An active data-defined value replaces the path for this load only; mSourcePath stays as set and
// is what writeXML() stores. A failed evaluation or a null value falls back to mSourcePath.
QString OrvComposerPicture::evaluatedSource( const OrvExpressionContext *context ) const
{
  QString source = mSourcePath;
  std::unique_ptr<OrvExpressionContext> own;
  // own must outlive the evaluation below, which uses the context through a plain pointer.
  if ( !context )
  {
    own.reset( createExpressionContext() );
    context = own.get();
  }
  if ( !context )
    return source;
  QVariant value;
  if ( dataDefinedEvaluate( OrvComposerObject::PictureSource, value, *context ) && value.isValid() && !value.isNull() )
    source = value.toString().trimmed();
  return source;
}

void OrvComposerPicture::refreshPicture( const OrvExpressionContext *context )
{
  loadPicture( evaluatedSource( context ) );
}

QByteArray OrvComposerPicture::fetchRemote( const QString &url ) const
{
  // Waits for the answer with a time-out, so a server that never answers
  // delays the layout but never stops it.
  int wait = QSettings().value( QStringLiteral( "Network/timeout" ), MAX_NETWORK_WAIT ).toInt();
  // Zero, a negative number, text that is no number and anything above the limit all become the
  // limit: 10000 stays 10000, while 0 and 60000 give 30000.
  if ( wait <= 0 || wait > MAX_NETWORK_WAIT )
    wait = MAX_NETWORK_WAIT;
  return OrvBoundedFetch::get( QUrl( url ), MAX_PICTURE_BYTES, wait ).data();
}

void OrvComposerPicture::loadPicture( const QString &path )
{
  // Set before the data is decoded, because loadData() reads it to tell remote from local and to
  // ask the SVG cache for content.
  mLoadedSource = path;
  mImage = QImage();
  mSvg.reset();
  mSvgData.clear();
  // The old picture is dropped first, so a failed load shows the placeholder and not the picture
  // before it.
  mMode = Unknown;
  mLoadFailed = false;

  if ( !path.isEmpty() )
  {
    QByteArray data;
    if ( isRemote( path ) )
    {
      data = fetchRemote( path );
    }
    else
    {
      // A name is looked for in the SVG search paths.
      const QString local = OrvSymbolLayerV2Utils::symbolNameToPath( path );
      QFile file( local );
      // The size is checked before reading, so an oversized file is never brought into memory.
      // Directories, missing and unreadable files leave data empty, which loadData() reports as a
      // failure.
      if ( QFileInfo( local ).isFile() && file.size() <= MAX_PICTURE_BYTES && file.open( QIODevice::ReadOnly ) )
        data = file.readAll();
    }
    // The name hint is the path part of the source, so "a.svg?v=2" still ends in ".svg" for the
    // type test. The whole string serves when there is no path part.
    mLoadFailed = !loadData( data, QUrl( path ).path().isEmpty() ? path : QUrl( path ).path() );
  }

  if ( mMode == Unknown )
  {
    // Gives the fitting code below a usable size even without a picture.
    mPictureWidth = mDefaultSvgSize.width();
    mPictureHeight = mDefaultSvgSize.height();
  }
  // The frame is fitted before the signal goes out, so listeners find the new size. This also
  // happens after a failed load.
  recalculateSize();
  update();
  emit frameChanged();
}

// Members change only once the data has proved usable: on false they are as loadPicture() cleared
// them and the mode is still Unknown.
bool OrvComposerPicture::loadData( const QByteArray &data, const QString &nameHint )
{
  if ( data.isEmpty() )
    return false;
  if ( looksLikeSvg( data, nameHint ) )
  {
    auto renderer = std::make_unique<QSvgRenderer>( data );
    // The view box gives both size and proportions, so an SVG with an empty one is refused.
    if ( !renderer->isValid() || renderer->viewBoxF().isEmpty() )
      return false;
    mSvgData = data;
    // The fill, outline and outline width parameters of a file take the picture's values.
    if ( !isRemote( mLoadedSource ) )
    {
      // The content with the style values put in is parsed by a second renderer, which takes over
      // only if it is usable; otherwise the picture is drawn from the data as read.
      const QByteArray content = OrvSvgCache::instance()->svgContent( mLoadedSource, rect().width(), mSvgFillColor, mSvgBorderColor, mSvgBorderWidth, 1.0, 1.0 );
      auto substituted = std::make_unique<QSvgRenderer>( content );
      if ( substituted->isValid() && !substituted->viewBoxF().isEmpty() )
        renderer = std::move( substituted );
    }
    // Read before the renderer is moved into mSvg, after which the local pointer is null. A view
    // box of 192 x 96 units gives 50.8 x 25.4 mm.
    const QRectF box = renderer->viewBoxF();
    mSvg = std::move( renderer );
    mMode = SVG;
    // SVG units are taken as pixels at 96 DPI.
    mDefaultSvgSize = QSizeF( box.width() * 25.4 / 96.0, box.height() * 25.4 / 96.0 );
    mPictureWidth = mDefaultSvgSize.width();
    mPictureHeight = mDefaultSvgSize.height();
    return true;
  }
  QBuffer buffer;
  buffer.setData( data );
  buffer.open( QIODevice::ReadOnly );
  QImageReader reader( &buffer );
  // Asks for the size without decoding the pixels, so the limit works before the large allocation.
  // A format that cannot tell its size in advance is refused as well.
  const QSize size = reader.size();
  if ( !size.isValid() || size.width() > MAX_PICTURE_RASTER_SIDE || size.height() > MAX_PICTURE_RASTER_SIDE )
    return false;
  QImage image = reader.read();
  if ( image.isNull() )
    return false;
  mImage = image.convertToFormat( QImage::Format_ARGB32 );
  mMode = RASTER;
  // Millimetres at the image's own resolution, else at 96 DPI.
  const double dpmX = mImage.dotsPerMeterX() > 0 ? mImage.dotsPerMeterX() : 96 / 0.0254;
  const double dpmY = mImage.dotsPerMeterY() > 0 ? mImage.dotsPerMeterY() : 96 / 0.0254;
  // Each axis uses its own resolution. 96 pixels without a stored resolution give 25.4 mm, as do
  // 300 pixels at 11811 dots per metre.
  mPictureWidth = mImage.width() / dpmX * 1000.0;
  mPictureHeight = mImage.height() / dpmY * 1000.0;
  return true;
}

// Works on the space left over in the frame. For a frame of 100 x 60 and a picture of 40 x 20,
// Middle gives (30, 20) and LowerRight (60, 40). A picture wider than the frame gives a negative
// shift: 140 wide with Middle starts at -20.
QPointF OrvComposerPicture::pictureShiftForAnchor( const QSizeF &size ) const
{
  const double dx = rect().width() - size.width();
  const double dy = rect().height() - size.height();
  double x = 0, y = 0;
  switch ( mPictureAnchor )
  {
    case UpperMiddle:
    case Middle:
    case LowerMiddle:
      x = dx / 2.0;
      break;
    case UpperRight:
    case MiddleRight:
    case LowerRight:
      x = dx;
      break;
    default:
      break;
  }
  // The same anchor read for the other axis; the upper row falls to the default and keeps y at 0.
  switch ( mPictureAnchor )
  {
    case MiddleLeft:
    case Middle:
    case MiddleRight:
      y = dy / 2.0;
      break;
    case LowerLeft:
    case LowerMiddle:
    case LowerRight:
      y = dy;
      break;
    default:
      break;
  }
  return QPointF( x, y );
}

void OrvComposerPicture::paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget )
{
  Q_UNUSED( itemStyle )
  Q_UNUSED( pWidget )
  if ( !painter || !shouldDrawItem() )
    return;
  drawBackground( painter );

  const QSizeF frame = rect().size();
  // Each way out below restores the painter before drawFrame(), so the frame is drawn without the
  // picture's clip, shift or rotation.
  painter->save();
  painter->setRenderHint( QPainter::Antialiasing, true );
  painter->setRenderHint( QPainter::SmoothPixmapTransform, true );
  if ( mMode == Unknown )
  {
    // A placeholder: the frame crossed out, so a missing picture is seen.
    if ( mLoadFailed || !mLoadedSource.isEmpty() || !( mComposition && mComposition->isExporting() ) )
    {
      // Reached for any named source and, outside an export, also for an item with no source. An
      // export thus leaves the cross out only where no picture was asked for.
      painter->setPen( QPen( QColor( 180, 180, 180 ), 0.3 ) );
      painter->setBrush( QColor( 235, 235, 235 ) );
      painter->drawRect( QRectF( QPointF( 0, 0 ), frame ) );
      painter->drawLine( QPointF( 0, 0 ), QPointF( frame.width(), frame.height() ) );
      painter->drawLine( QPointF( frame.width(), 0 ), QPointF( 0, frame.height() ) );
    }
    painter->restore();
    drawFrame( painter );
    return;
  }

  // The picture's drawn size, from the resize mode (rotation keeps it inside the frame).
  QSizeF drawn( mPictureWidth, mPictureHeight );
  // These two modes keep the proportions and allow for the rotation. Clip matches neither branch
  // and keeps the picture's own size.
  if ( mResizeMode == Zoom || mResizeMode == ZoomResizeFrame )
  {
    const QRectF bounds = OrvComposerUtils::largestRotatedRectWithinBounds( QRectF( 0, 0, mPictureWidth, mPictureHeight ), QRectF( QPointF( 0, 0 ), frame ), mPictureRotation );
    drawn = bounds.size();
  }
  else if ( mResizeMode == Stretch || mResizeMode == FrameToImageSize )
  {
    drawn = frame;
  }
  // Written as "not greater than zero" so that NaN is caught too; a plain "<= 0" would let it
  // through.
  if ( !( drawn.width() > 0 ) || !( drawn.height() > 0 ) || !std::isfinite( drawn.width() ) || !std::isfinite( drawn.height() ) )
  {
    painter->restore();
    drawFrame( painter );
    return;
  }

  // Set before the painter is moved or turned, so the clip is the upright frame and not a rotated
  // one.
  if ( mResizeMode == Clip )
    painter->setClipRect( QRectF( QPointF( 0, 0 ), frame ) );
  if ( std::abs( mPictureRotation ) > 1e-9 )
  {
    // Rotated about the frame's centre.
    painter->translate( frame.width() / 2.0, frame.height() / 2.0 );
    // The painter applies these steps to a point in reverse. With a frame of 100 x 60 and a drawn
    // size of 40 x 20, the picture's middle (20, 10) goes to (0, 0), is turned there and lands on
    // (50, 30). The anchor plays no part in this branch.
    painter->rotate( mPictureRotation );
    painter->translate( -drawn.width() / 2.0, -drawn.height() / 2.0 );
  }
  else
  {
    painter->translate( pictureShiftForAnchor( drawn ) );
  }
  const QRectF target( QPointF( 0, 0 ), drawn );
  if ( mMode == SVG && mSvg )
  {
    mSvg->render( painter, target );
  }
  else if ( mMode == RASTER )
  {
    painter->drawImage( target, mImage );
  }
  painter->restore();
  drawFrame( painter );
  // Selection marks belong to the screen and are kept out of exports.
  if ( isSelected() && mComposition && !mComposition->isExporting() )
    drawSelectionBoxes( painter );
}

// Adjusts the requested rectangle in the two modes that tie the frame to the picture, then leaves
// the move to the base class. The position is kept as asked; only the size is changed.
void OrvComposerPicture::setSceneRect( const QRectF &rectangle )
{
  QRectF newRect = rectangle;
  if ( mResizeMode == FrameToImageSize && mMode != Unknown )
  {
    double w = mPictureWidth, h = mPictureHeight;
    OrvComposerUtils::sizeChangedByRotation( w, h, mPictureRotation );
    // The requested size is ignored here: the frame takes the picture's size, adjusted for its
    // rotation.
    newRect.setSize( QSizeF( w, h ) );
  }
  else if ( mResizeMode == ZoomResizeFrame && mMode != Unknown && !rect().isEmpty() )
  {
    // The frame keeps the picture's proportions: the larger side leads.
    const QRectF target = OrvComposerUtils::largestRotatedRectWithinBounds( QRectF( 0, 0, mPictureWidth, mPictureHeight ), QRectF( 0, 0, rectangle.width(), rectangle.height() ), mPictureRotation );
    double w = target.width(), h = target.height();
    OrvComposerUtils::sizeChangedByRotation( w, h, mPictureRotation );
    // If the fitted size is not finite, the rectangle is used as it was requested.
    if ( std::isfinite( w ) && std::isfinite( h ) )
      newRect.setSize( QSizeF( w, h ) );
  }
  OrvComposerItem::setSceneRect( newRect );
}

// Sends the current rectangle through setSceneRect(), which does the fitting. In the other modes
// the frame does not depend on the picture, so there is nothing to do.
void OrvComposerPicture::recalculateSize()
{
  if ( mResizeMode == ZoomResizeFrame || mResizeMode == FrameToImageSize )
    setSceneRect( QRectF( pos(), rect().size() ) );
}

// Turns the picture inside the frame instead of passing the angle to the base item.
void OrvComposerPicture::setRotation( double r )
{
  setPictureRotation( r );
}

void OrvComposerPicture::setPictureRotation( double r )
{
  if ( !std::isfinite( r ) )
    return;
  const double old = mPictureRotation;
  // fmod keeps the sign, so the result lies between -360 and 360, both excluded: 725 becomes 5 and
  // -450 becomes -90. A full turn becomes 0, which paint() draws as unrotated and places by the
  // anchor.
  mPictureRotation = std::fmod( r, 360.0 );
  if ( mResizeMode == ZoomResizeFrame && std::abs( old - mPictureRotation ) > 1e-9 )
  {
    // The frame grows or shrinks so the turned picture keeps its size.
    QRectF r = QRectF( pos(), rect().size() );
    double w = rect().width(), h = rect().height();
    // Only the change of angle is passed, since the current frame already reflects the old one.
    OrvComposerUtils::sizeChangedByRotation( w, h, mPictureRotation - old );
    r.setSize( QSizeF( w, h ) );
    // Calls the base version on purpose: this class's setSceneRect() would fit the picture into
    // the new rectangle again and undo the growth.
    OrvComposerItem::setSceneRect( r );
  }
  else if ( mResizeMode == FrameToImageSize )
  {
    recalculateSize();
  }
  // Sent for every finite angle, even one equal to the last.
  emit pictureRotationChanged( mPictureRotation );
  update();
}

// Drops the old link before looking for the new map, so a negative or unknown id ends with no link
// and the present rotation kept. Any call also cancels an id still waiting from readXML().
void OrvComposerPicture::setRotationMap( int composerMapId )
{
  mPendingRotationMapId = -1;
  // Without this the former map would go on calling updateMapRotation() beside the new one.
  if ( mMapRotationConnection )
    disconnect( mMapRotationConnection );
  mRotationMap = nullptr;
  mRotationMapId = -1;
  if ( composerMapId < 0 || !mComposition )
    return;
  OrvComposerMap *map = const_cast<OrvComposerMap *>( mComposition->getComposerMapById( composerMapId ) );
  if ( !map )
    return;
  mRotationMap = map;
  mRotationMapId = composerMapId;
  mMapRotationConnection = connect( map, &OrvComposerMap::mapRotationChanged, this, &OrvComposerPicture::updateMapRotation );
  // Takes over the map's present rotation now, as the signal reports only later changes.
  updateMapRotation();
}

// May be called repeatedly: a successful link clears the waiting id, so the next call does
// nothing, and a map not there yet leaves the id waiting.
void OrvComposerPicture::linkRotationMap()
{
  // Events run while other items are read (an HTML frame loads its page):
  // the link waits for its map rather than spend its id before the map is read.
  if ( mPendingRotationMapId >= 0 && mComposition && mComposition->getComposerMapById( mPendingRotationMapId ) )
    setRotationMap( mPendingRotationMapId );
}

int OrvComposerPicture::rotationMap() const
{
  // The pointer turns null when the map is deleted, while the stored id does not, so the pointer
  // decides.
  return mRotationMap ? mRotationMapId : -1;
}

// Adds up the angles and hands the sum to setPictureRotation(), which wraps it. A map at 30 with a
// bearing of 2 and an offset of 5 gives 37 for true north and 35 for grid north.
void OrvComposerPicture::updateMapRotation()
{
  if ( !mRotationMap )
    return;
  // North turns with the map; true north also by the grid's convergence at the map's centre.
  double rotation = mRotationMap->mapRotation();
  if ( mNorthMode == TrueNorth )
  {
    try
    {
      const OrvPoint centre = mRotationMap->extent().center();
      mTrueNorthBearing = OrvBearingUtils::bearingTrueNorth( mRotationMap->crs(), centre );
    }
    catch ( ... )
    {
      // A centre that cannot be placed on the globe (a map without a CRS,
      // as in a layout loaded where none is set) keeps the bearing found last.
    }
    rotation += mTrueNorthBearing;
  }
  setPictureRotation( rotation + mNorthOffset );
}

void OrvComposerPicture::setNorthMode( NorthMode mode )
{
  mNorthMode = mode == TrueNorth ? TrueNorth : GridNorth;
  // Has an effect only while a map is followed; otherwise the mode is stored and used when one is
  // linked.
  updateMapRotation();
}

void OrvComposerPicture::setNorthOffset( double offset )
{
  // One NaN here would spoil the whole sum, and setPictureRotation() would then ignore each update
  // from the map.
  mNorthOffset = std::isfinite( offset ) ? offset : 0.0;
  updateMapRotation();
}

void OrvComposerPicture::setResizeMode( ResizeMode mode )
{
  if ( mode < Zoom || mode > FrameToImageSize )
    return;
  mResizeMode = mode;
  // Switching to a mode that fits the frame resizes it at once.
  recalculateSize();
  update();
}

void OrvComposerPicture::setPictureAnchor( ItemPositionMode anchor )
{
  // The range test relies on UpperLeft and LowerRight being the first and last anchors.
  if ( anchor < UpperLeft || anchor > LowerRight )
    return;
  mPictureAnchor = anchor;
  update();
}

void OrvComposerPicture::setSvgFillColor( const QColor &color )
{
  mSvgFillColor = color;
  // The colour is put into the SVG's content while loading, so a loaded SVG has to be read again.
  // In the other modes the value waits for the next load.
  if ( mMode == SVG )
    refreshPicture();
}

void OrvComposerPicture::setSvgBorderColor( const QColor &color )
{
  mSvgBorderColor = color;
  if ( mMode == SVG )
    refreshPicture();
}

void OrvComposerPicture::setSvgBorderWidth( double width )
{
  // Negative and non-finite widths both become 0.
  mSvgBorderWidth = std::isfinite( width ) ? std::max( 0.0, width ) : 0.0;
  if ( mMode == SVG )
    refreshPicture();
}

void OrvComposerPicture::setPictureExpression( const QString &expression )
{
  mPictureExpr = expression;
  // The expression is also stored as the PictureSource property, which is what evaluatedSource()
  // reads. While the use flag is off the property is inactive, so the text is kept without
  // affecting the picture.
  setDataDefinedProperty( PictureSource, mUsePictureExpression, true, expression, QString() );
  refreshPicture();
}

void OrvComposerPicture::setUsePictureExpression( bool useExpression )
{
  mUsePictureExpression = useExpression;
  // Turning the flag off keeps the expression text in the property, ready to be turned on again.
  setDataDefinedProperty( PictureSource, useExpression, true, mPictureExpr, QString() );
  refreshPicture();
}

void OrvComposerPicture::refreshDataDefinedProperty( DataDefinedProperty property, const OrvExpressionContext *context )
{
  std::unique_ptr<OrvExpressionContext> own;
  if ( !context )
  {
    // One context is made here and shared with the base class call, so both evaluate against the
    // same scopes.
    own.reset( createExpressionContext() );
    context = own.get();
  }
  if ( property == PictureSource || property == AllProperties )
    refreshPicture( context );
  OrvComposerItem::refreshDataDefinedProperty( property, context );
}

bool OrvComposerPicture::imageSizeConsideringRotation( double &width, double &height ) const
{
  return OrvComposerUtils::imageSizeConsideringRotation( width, height, mPictureRotation );
}

bool OrvComposerPicture::cornerPointOnRotatedAndScaledRect( double &x, double &y, double width, double height ) const
{
  return OrvComposerUtils::cornerPointOnRotatedAndScaledRect( x, y, width, height, mPictureRotation );
}

void OrvComposerPicture::sizeChangedByRotation( double &width, double &height )
{
  OrvComposerUtils::sizeChangedByRotation( width, height, mPictureRotation );
}

bool OrvComposerPicture::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  if ( elem.isNull() )
    return false;
  QDomElement composerPictureElem = doc.createElement( QStringLiteral( "ComposerPicture" ) );
  // The file goes relative to the document being written (names of the SVG search paths stay names).
  composerPictureElem.setAttribute( QStringLiteral( "file" ), OrvFilePathContext::writeSymbolPath( mSourcePath ) );
  // 17 significant digits bring a double back exactly. readXML() does not take these two sizes
  // back: they come from loading the picture again.
  composerPictureElem.setAttribute( QStringLiteral( "pictureWidth" ), QString::number( mPictureWidth, 'g', 17 ) );
  composerPictureElem.setAttribute( QStringLiteral( "pictureHeight" ), QString::number( mPictureHeight, 'g', 17 ) );
  composerPictureElem.setAttribute( QStringLiteral( "resizeMode" ), int( mResizeMode ) );
  composerPictureElem.setAttribute( QStringLiteral( "anchorPoint" ), int( mPictureAnchor ) );
  // The ARGB form keeps the colour's transparency, which the plain name would drop.
  composerPictureElem.setAttribute( QStringLiteral( "svgFillColor" ), mSvgFillColor.name( QColor::HexArgb ) );
  composerPictureElem.setAttribute( QStringLiteral( "svgBorderColor" ), mSvgBorderColor.name( QColor::HexArgb ) );
  composerPictureElem.setAttribute( QStringLiteral( "svgBorderWidth" ), QString::number( mSvgBorderWidth, 'g', 17 ) );
  composerPictureElem.setAttribute( QStringLiteral( "pictureRotation" ), QString::number( mPictureRotation, 'g', 17 ) );
  composerPictureElem.setAttribute( QStringLiteral( "mapId" ), rotationMap() );
  composerPictureElem.setAttribute( QStringLiteral( "northMode" ), int( mNorthMode ) );
  composerPictureElem.setAttribute( QStringLiteral( "northOffset" ), QString::number( mNorthOffset, 'g', 17 ) );
  // Stored so that a north arrow keeps its last bearing when it cannot be computed after reading.
  composerPictureElem.setAttribute( QStringLiteral( "trueNorthBearing" ), QString::number( mTrueNorthBearing, 'g', 17 ) );
  elem.appendChild( composerPictureElem );
  return _writeXML( composerPictureElem, doc );
}

// The order of the steps matters: values used in loading come before refreshPicture(), and the
// resize mode is applied only after the picture and its rotation are in place.
bool OrvComposerPicture::readXML( const QDomElement &itemElem, const QDomDocument &doc )
{
  if ( itemElem.isNull() )
    return false;
  const auto number = [&itemElem]( const char *name, double defaultValue )
  {
    return OrvComposerUtils::finiteAttribute( itemElem, name, defaultValue );
  };
  const int resize = itemElem.attribute( QStringLiteral( "resizeMode" ), QStringLiteral( "0" ) ).toInt();
  // An unknown mode becomes Zoom, which never changes the frame.
  const ResizeMode mode = resize >= Zoom && resize <= FrameToImageSize ? static_cast<ResizeMode>( resize ) : Zoom;
  // The item keeps the size it was written with until the picture is read.
  mResizeMode = Zoom;
  const int anchor = itemElem.attribute( QStringLiteral( "anchorPoint" ), QStringLiteral( "0" ) ).toInt();
  mPictureAnchor = anchor >= UpperLeft && anchor <= LowerRight ? static_cast<ItemPositionMode>( anchor ) : UpperLeft;
  const QColor fill( itemElem.attribute( QStringLiteral( "svgFillColor" ) ) );
  // A missing or unreadable colour leaves the present one.
  if ( fill.isValid() )
    mSvgFillColor = fill;
  const QColor border( itemElem.attribute( QStringLiteral( "svgBorderColor" ) ) );
  if ( border.isValid() )
    mSvgBorderColor = border;
  mSvgBorderWidth = std::max( 0.0, number( "svgBorderWidth", mSvgBorderWidth ) );
  mNorthMode = itemElem.attribute( QStringLiteral( "northMode" ), QStringLiteral( "0" ) ).toInt() == 1 ? TrueNorth : GridNorth;
  mNorthOffset = number( "northOffset", 0 );
  mTrueNorthBearing = number( "trueNorthBearing", 0 );

  const QDomElement composerItemElem = itemElem.firstChildElement( QStringLiteral( "ComposerItem" ) );
  if ( !composerItemElem.isNull() )
    _readXML( composerItemElem, doc );
  // The picture's expression is kept as the data-defined source of the picture.
  const OrvDataDefined *source = dataDefinedProperty( PictureSource );
  // The two deprecated expression members are copies of the property, so they are set again from
  // it after the item's part has been read.
  mUsePictureExpression = source && source->isActive();
  mPictureExpr = source ? source->expressionString() : QString();

  mSourcePath = OrvFilePathContext::readPath( itemElem.attribute( QStringLiteral( "file" ) ) );
  // Needs the SVG colours and outline width, and the item's width, which all go into the SVG
  // content.
  refreshPicture();
  // Done while the mode is still Zoom: under ZoomResizeFrame the stored frame would be resized for
  // the angle a second time.
  setPictureRotation( number( "pictureRotation", 0 ) );
  setResizeMode( mode );
  const int mapId = itemElem.attribute( QStringLiteral( "mapId" ), QStringLiteral( "-1" ) ).toInt();
  if ( mapId >= 0 )
  {
    // The map may be read after the picture: the composition's reader links
    // them once all items are there (a picture read on its own links when its
    // thread's event loop next runs).
    mPendingRotationMapId = mapId;
    // Passing this as context object drops the call if the item is deleted first. Once linked, the
    // map's rotation replaces the one read above.
    QTimer::singleShot( 0, this, [this] { linkRotationMap(); } );
  }
  return true;
}
