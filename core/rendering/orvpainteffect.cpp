/*
 * Redirects a context's drawing into a QPicture and plays it back through the effect. begin()
 * swaps the context's painter for one that records, end() swaps it back and passes the recording
 * to render(), and render() makes it the current source while the subclass's draw() runs. The
 * helpers for drawing or rasterising the source depend on that current picture, so they give
 * nothing outside render().
 */
#include "rendering/orvpainteffect.h"

#include "rendering/orvrendercontext.h"
#include "types/orvstringmapxml.h"
#include "runtime/orvobjectwatch.h"

#include <QPainter>
#include <QPicture>

OrvPaintEffect::OrvPaintEffect() = default;

// The capture pointers keep their null defaults: this object deletes them in its destructor, so
// sharing them would delete them twice.
OrvPaintEffect::OrvPaintEffect( const OrvPaintEffect &other )
  : mEnabled( other.mEnabled )
  , mDrawMode( other.mDrawMode )
{
}

OrvPaintEffect &OrvPaintEffect::operator=( const OrvPaintEffect &other )
{
  mEnabled = other.mEnabled;
  mDrawMode = other.mDrawMode;
  return *this;
}

OrvPaintEffect::~OrvPaintEffect()
{
  OrvObjectWatch::destroyed( this );
  // An effect deleted in the middle of a capture leaves no painter open.
  delete mCapturePainter;
  // Deleted after its painter, since a QPainter must not outlive the device it is painting on.
  delete mCapture;
  delete mSourceImage;
}

void OrvPaintEffect::setEnabled( bool enabled )
{
  mEnabled = enabled;
}

void OrvPaintEffect::setDrawMode( DrawMode drawMode )
{
  mDrawMode = drawMode;
}

bool OrvPaintEffect::saveProperties( QDomDocument &doc, QDomElement &element ) const
{
  if ( element.isNull() )
    return false;
  QDomElement effectElement = doc.createElement( QStringLiteral( "effect" ) );
  effectElement.setAttribute( QStringLiteral( "type" ), type() );
  OrvStringMapXml::write( properties(), doc, effectElement );
  element.appendChild( effectElement );
  return true;
}

bool OrvPaintEffect::readProperties( const QDomElement &element )
{
  if ( element.isNull() )
    return false;
  QDomElement e = element;
  readProperties( OrvStringMapXml::read( e ) );
  return true;
}

void OrvPaintEffect::render( QPicture &picture, OrvRenderContext &context )
{
  QPainter *painter = context.painter();
  if ( !painter )
    return;
  // Saved and put back at the end, so a render() started from within draw() leaves the outer one
  // its own picture and image.
  const QPicture *previous = mPicture;
  QImage *previousImage = mSourceImage;
  mPicture = &picture;
  mSourceImage = nullptr;
  painter->save();
  draw( context );
  painter->restore();
  // The image lives for one render() only; a pointer from sourceAsImage() must not be kept after
  // draw() returns.
  delete mSourceImage;
  mSourceImage = previousImage;
  mPicture = previous;
}

void OrvPaintEffect::begin( OrvRenderContext &context )
{
  if ( !mEnabled || !context.painter() )
    return;
  if ( mCapture )
  {
    // Drawn again while capturing: the outer capture takes it.
    ++mNestedBegins;
    return;
  }
  mPreviousPainter = context.painter();
  // What draws into the picture still draws for the painter's area.
  mPreviousPaintArea = context.paintArea();
  context.setPaintArea( mPreviousPaintArea );
  mCapture = new QPicture();
  mCapturePainter = new QPainter( mCapture );
  // A new painter starts with default hints, so without this the recording would lose settings
  // such as antialiasing.
  mCapturePainter->setRenderHints( mPreviousPainter->renderHints() );
  context.setPainter( mCapturePainter );
}

void OrvPaintEffect::end( OrvRenderContext &context )
{
  // Tests the capture rather than mEnabled, so an effect disabled between begin() and end() still
  // gives the context its painter back.
  if ( !mCapture )
    return;
  if ( mNestedBegins > 0 )
  {
    --mNestedBegins;
    return;
  }
  mCapturePainter->end();
  delete mCapturePainter;
  mCapturePainter = nullptr;
  // Must come before render(), which draws onto whatever painter the context holds.
  context.setPainter( mPreviousPainter );
  context.setPaintArea( mPreviousPaintArea );
  mPreviousPainter = nullptr;
  QPicture *capture = mCapture;
  // Cleared before rendering, so a begin() reached from draw() starts a new capture instead of
  // counting as nested.
  mCapture = nullptr;
  render( *capture, context );
  delete capture;
}

QRectF OrvPaintEffect::boundingRect( const QRectF &rect, const OrvRenderContext & ) const
{
  return rect;
}

void OrvPaintEffect::drawSource( QPainter &painter )
{
  if ( !mPicture )
    return;
  painter.save();
  fixQPictureDpi( &painter );
  painter.drawPicture( 0, 0, *mPicture );
  painter.restore();
}

void OrvPaintEffect::fixQPictureDpi( QPainter *painter ) const
{
  // A picture plays back scaled by the device's resolution over its own;
  // what was recorded is in painter units already.
  if ( !painter || !painter->device() )
    return;
  // An empty picture serves to read the resolution pictures report. If that is 96 and the device
  // has 192, playback enlarges by 2 and the scale of 0.5 cancels it.
  QPicture reference;
  const double dx = painter->device()->logicalDpiX();
  const double dy = painter->device()->logicalDpiY();
  if ( dx > 0 && dy > 0 )
    painter->scale( reference.logicalDpiX() / dx, reference.logicalDpiY() / dy );
}

QRect OrvPaintEffect::imageRect( const OrvRenderContext &context ) const
{
  if ( !mPicture )
    return QRect();
  const QRect bounds = mPicture->boundingRect();
  if ( bounds.isEmpty() )
    return QRect();
  // Rounded outwards, plus one unit on each side: bounds of 20 x 20 at (10, 10) become 22 x 22 at
  // (9, 9) when boundingRect() adds nothing.
  return boundingRect( QRectF( bounds ), context ).toAlignedRect().adjusted( -1, -1, 1, 1 );
}

QPointF OrvPaintEffect::imageOffset( const OrvRenderContext &context ) const
{
  return imageRect( context ).topLeft();
}

QImage *OrvPaintEffect::sourceAsImage( OrvRenderContext &context )
{
  if ( mSourceImage )
    return mSourceImage;
  const QRect rect = imageRect( context );
  // Callers must handle null: it is returned for an empty source and for a side above 20000
  // pixels.
  if ( rect.isEmpty() || rect.width() > 20000 || rect.height() > 20000 )
    return nullptr;
  mSourceImage = new QImage( rect.size(), QImage::Format_ARGB32_Premultiplied );
  // QImage leaves new pixels uninitialised.
  mSourceImage->fill( Qt::transparent );
  QPainter imagePainter( mSourceImage );
  imagePainter.setRenderHint( QPainter::Antialiasing );
  // Moves the top left of the bounds to pixel (0, 0). It comes before the resolution fix so that
  // the offset stays in painter units and is not scaled.
  imagePainter.translate( -rect.topLeft() );
  fixQPictureDpi( &imagePainter );
  imagePainter.drawPicture( 0, 0, *mPicture );
  imagePainter.end();
  mOffset = rect.topLeft();
  return mSourceImage;
}
