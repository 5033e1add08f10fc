/*
 * Spreads one body of content over a chain of frames and keeps the chain in step with the
 * content's height and the composition's pages. Resizes, mode changes, page changes and removals
 * can all lead to recalculateFrameSizes(), which gives the frames their content sections and then
 * calls createNewFrame() or removeFrame() as the resize mode asks. mFrameItems holds the order and
 * mFrameIndexes the reverse lookup, so the two must change together. mIsRecalculatingSize keeps
 * signals raised by this work from starting it again.
 */
#include "composer/orvcomposermultiframe.h"

#include <memory>

#include "app/orvmessagelog.h"

#include "composer/orvcomposerframe.h"
#include "composer/orvcomposition.h"
#include "composer/orvpaperitem.h"

// A null composition is accepted: the object then has no parent, hears of no page changes and
// makes no frames.
OrvComposerMultiFrame::OrvComposerMultiFrame( OrvComposition *c, bool createUndoCommands )
  : OrvComposerObject( c )
  , mCreateUndoCommands( createUndoCommands )
{
  if ( mComposition )
  {
    QObject::setParent( mComposition );
    connect( mComposition, &OrvComposition::nPagesChanged, this, &OrvComposerMultiFrame::handlePageChange );
  }
}

OrvComposerMultiFrame::~OrvComposerMultiFrame()
{
  deleteFrames();
}

// Forwards as frame 0, so a subclass that overrides the three-argument form is reached from here
// too.
void OrvComposerMultiFrame::render( QPainter *p, const QRectF &renderExtent )
{
  render( p, renderExtent, 0 );
}

void OrvComposerMultiFrame::render( QPainter *painter, const QRectF &renderExtent, const int frameIndex )
{
  Q_UNUSED( painter )
  Q_UNUSED( renderExtent )
  Q_UNUSED( frameIndex )
}

void OrvComposerMultiFrame::appendFrame( OrvComposerFrame *frame, bool recalcFrameSizes )
{
  // A frame already in the chain is ignored, so createNewFrame() and _readXML() may offer one that
  // has been counted before.
  if ( !frame || mFrameIndexes.contains( frame ) )
    return;
  // The size is read before the append, so it equals the index the frame is about to get: a third
  // frame is stored with 2.
  mFrameIndexes.insert( frame, mFrameItems.size() );
  mFrameItems.append( frame );
  // A frame deleted by anyone leaves the chain.
  connect( frame, &QObject::destroyed, this, [this, frame]
  {
    // When destroyed() is emitted the derived parts of the frame are already gone, so the pointer
    // serves as a key here and must not be dereferenced.
    const int index = frameIndex( frame );
    if ( index >= 0 )
      takeFrameAt( index );
  } );
  connect( frame, &OrvComposerItem::sizeChanged, this, &OrvComposerMultiFrame::recalculateFrameSizes );
  if ( recalcFrameSizes )
    recalculateFrameSizes();
}

void OrvComposerMultiFrame::setResizeMode( ResizeMode mode )
{
  if ( mode == mResizeMode )
    return;
  mResizeMode = mode;
  recalculateFrameSizes();
  // Emitted here as well because the recalculation returns without a signal when there are no
  // frames.
  emit changed();
}

// A first pass shares the content among the existing frames, a second adds or drops frames by the
// resize mode. With no frames, a recalculation already running or an invalid total size it returns
// early, and an earlier cut message stays as it was.
void OrvComposerMultiFrame::recalculateFrameSizes()
{
  if ( mFrameItems.isEmpty() || mIsRecalculatingSize )
    return;
  const QSizeF size = totalSize();
  if ( !size.isValid() )
    return;
  mIsRecalculatingSize = true;
  // The pages added or taken away are told of once, at the end.
  std::unique_ptr<OrvComposition::PageBatch> batch( new OrvComposition::PageBatch( mComposition ) );

  double currentY = 0;
  for ( int i = 0; i < mFrameItems.size(); ++i )
  {
    OrvComposerFrame *frame = mFrameItems.at( i );
    const double frameHeight = frame->rect().height();
    if ( mResizeMode == RepeatOnEveryPage )
    {
      // Each frame shows the content from its top, so currentY stays 0 in this mode.
      frame->setContentSection( QRectF( 0, 0, frame->rect().width(), frameHeight ) );
      continue;
    }
    // The break ends this section and starts the next. With two frames 100 high and the first
    // break moved from 100 to 95, the first frame shows 0 to 95 and the second asks for a break
    // near 195.
    const double breakY = findNearbyPageBreak( currentY + frameHeight );
    frame->setContentSection( QRectF( 0, currentY, frame->rect().width(), breakY - currentY ) );
    currentY = breakY;
  }

  mPageLimitReached = false;
  bool cut = false;
  bool tooSmall = false;
  QString leftOut;
  if ( ( mResizeMode == ExtendToNextPage || mResizeMode == RepeatUntilFinished ) && mComposition )
  {
    // More frames until the content fits, each on the next page.
    int guard = 0;
    // The guard ends the loop even if page breaks make no headway. It is incremented in the test,
    // so running out leaves it at MAX_PAGES + 1, which the check after the loop relies on.
    while ( currentY < size.height() && guard++ < OrvComposition::MAX_PAGES )
    {
      OrvComposerFrame *last = mFrameItems.last();
      const double frameHeight = last->rect().height();
      // New frames copy the last one's size, so without a height they would never use up any
      // content.
      if ( frameHeight <= 0 )
      {
        tooSmall = true;
        break;
      }
      const double pageStep = mComposition->paperHeight() + mComposition->spaceBetweenPages();
      QPointF newPos = last->pos();
      // Same place on the next page, or directly under the last frame. With a page step of 220 and
      // a frame at y 20 that is 50 high, the new y is 240 or 70.
      if ( mResizeMode == ExtendToNextPage )
        newPos.setY( newPos.y() + pageStep );
      else
        newPos.setY( newPos.y() + frameHeight );
      OrvComposerFrame *frame = createNewFrame( last, newPos, last->rect().size() );
      if ( !frame )
        break;
      const double breakY = findNearbyPageBreak( currentY + frameHeight );
      frame->setContentSection( QRectF( 0, currentY, frame->rect().width(), breakY - currentY ) );
      currentY = breakY;
    }
    // Reaching the bound is no cut by itself: content must also remain past currentY.
    cut = currentY < size.height() && ( mPageLimitReached || guard > OrvComposition::MAX_PAGES );
    tooSmall = tooSmall && currentY < size.height();
    leftOut = tr( "its content from %1 mm of %2 mm is left out" ).arg( currentY ).arg( size.height() );
    // Frames past the end of the content go, newest first.
    for ( bool prepared = false; mFrameItems.size() > 1 && mFrameItems.last()->extent().top() >= size.height(); prepared = true )
    {
      if ( !prepared )
        mComposition->prepareRemovals();
      // Going from the end leaves the other indexes unchanged, and the loop keeps at least one
      // frame. With content 250 high and extents starting at 0, 100, 200 and 300, the last frame
      // goes.
      removeFrame( mFrameItems.size() - 1, true );
    }
  }
  else if ( mResizeMode == RepeatOnEveryPage && mComposition )
  {
    OrvComposerFrame *first = mFrameItems.first();
    const double pageStep = mComposition->paperHeight() + mComposition->spaceBetweenPages();
    // The number of frames is taken as the number of pages already covered. With a page step of
    // 220 and the first frame 20 down its page, page index 2 gets y = 20 + 2 * 220 = 460.
    for ( int page = mFrameItems.size(); page < mComposition->numPages(); ++page )
    {
      QPointF newPos = first->pos();
      newPos.setY( first->pagePos().y() + page * pageStep );
      if ( OrvComposerFrame *frame = createNewFrame( first, newPos, first->rect().size() ) )
        frame->setContentSection( QRectF( 0, 0, frame->rect().width(), frame->rect().height() ) );
    }
  }
  if ( tooSmall )
    setFrameTooSmallCut( tr( "its frames have no height: %1" ).arg( leftOut ) );
  else
    setPageLimitCut( cut, leftOut );
  // Ends the batch while the flag is still set, so page signals sent now cannot start another
  // recalculation.
  batch.reset();
  mIsRecalculatingSize = false;
  emit changed();
}

void OrvComposerMultiFrame::recalculateFrameRects()
{
  recalculateFrameSizes();
}

// Returns null without a composition or past the page bound. The frame is registered with
// recalculation off, so the caller has to set its content section.
OrvComposerFrame *OrvComposerMultiFrame::createNewFrame( OrvComposerFrame *currentFrame, QPointF pos, QSizeF size )
{
  if ( !mComposition )
    return nullptr;
  const double pageStep = mComposition->paperHeight() + mComposition->spaceBetweenPages();
  // The middle of the frame decides its page. With a page step of 220, a frame at y 200 that is 40
  // high has its middle at 220, which gives floor( 1 ) + 1 = 2 pages.
  const int neededPages = static_cast<int>( std::floor( ( pos.y() + size.height() / 2.0 ) / pageStep ) ) + 1;
  if ( neededPages > OrvComposition::MAX_PAGES )
  {
    mPageLimitReached = true;
    return nullptr;
  }
  if ( neededPages > mComposition->numPages() )
    mComposition->setNumPages( neededPages );

  OrvComposerFrame *frame = new OrvComposerFrame( mComposition, this, pos.x(), pos.y(), size.width(), size.height() );
  if ( currentFrame )
  {
    frame->setBackgroundEnabled( currentFrame->hasBackground() );
    frame->setBackgroundColor( currentFrame->backgroundColor() );
    frame->setFrameEnabled( currentFrame->hasFrame() );
    frame->setFrameOutlineColor( currentFrame->frameOutlineColor() );
    frame->setFrameOutlineWidth( currentFrame->frameOutlineWidth() );
    frame->setFrameJoinStyle( currentFrame->frameJoinStyle() );
  }
  appendFrame( frame, false );
  addFrame( frame, false );
  mComposition->addComposerItem( frame );
  return frame;
}

void OrvComposerMultiFrame::setPageLimitCut( bool cut, const QString &what )
{
  setContentCut( cut ? tr( "%1 needs more than %2 pages, the most a layout holds: %3" ).arg( displayName() ).arg( OrvComposition::MAX_PAGES ).arg( what )
                 : QString() );
}

void OrvComposerMultiFrame::setFrameTooSmallCut( const QString &what )
{
  setContentCut( what.isEmpty() ? QString() : tr( "%1 cannot go on in a new frame: %2" ).arg( displayName() ).arg( what ) );
}

void OrvComposerMultiFrame::setContentCut( const QString &error )
{
  // An unchanged message stops here, so repeated recalculations do not log it again.
  if ( error == mPageLimitError )
    return;
  mPageLimitError = error;
  if ( !error.isEmpty() )
    OrvMessageLog::logMessage( error, tr( "Composer" ) );
}

QString OrvComposerMultiFrame::displayName() const
{
  return tr( "<frame>" );
}

void OrvComposerMultiFrame::update()
{
  for ( OrvComposerFrame *frame : qAsConst( mFrameItems ) )
    frame->update();
}

void OrvComposerMultiFrame::handleFrameRemoval( OrvComposerItem *item )
{
  OrvComposerFrame *frame = dynamic_cast<OrvComposerFrame *>( item );
  if ( !frame )
    return;
  const int index = frameIndex( frame );
  if ( index < 0 )
    return;
  // The remaining frames then share the content anew, which in the extending modes can create
  // another frame.
  takeFrameAt( index );
  if ( !mFrameItems.isEmpty() )
    recalculateFrameSizes();
}

void OrvComposerMultiFrame::handlePageChange()
{
  if ( !mComposition || mFrameItems.isEmpty() )
    return;
  // Frames on pages that are gone go too.
  for ( int i = mFrameItems.size() - 1; i >= 0; --i )
  {
    if ( mFrameItems.at( i )->page() > mComposition->numPages() )
      removeFrame( i );
  }
  // The other modes do not derive their number of frames from the number of pages.
  if ( mResizeMode == RepeatOnEveryPage )
    recalculateFrameSizes();
}

void OrvComposerMultiFrame::removeFrame( int i, const bool removeEmptyPages )
{
  if ( i < 0 || i >= mFrameItems.size() )
    return;
  // Taken out and disconnected before it is removed, so its destruction does not call back into
  // the chain.
  OrvComposerFrame *frameItem = takeFrameAt( i );
  disconnect( frameItem, nullptr, this, nullptr );
  if ( mComposition )
  {
    // Read first, since the frame may not outlive its removal.
    const int pageNumber = frameItem->page();
    mComposition->removeComposerItem( frameItem, false, true );
    if ( removeEmptyPages && pageNumber == mComposition->numPages() && mComposition->numPages() > 1 && mComposition->pageIsEmpty( pageNumber ) )
      mComposition->setNumPages( mComposition->numPages() - 1 );
  }
  else
  {
    delete frameItem;
  }
}

void OrvComposerMultiFrame::deleteFrames()
{
  // Works from a copy with both members already emptied, so a call back during removal finds no
  // frame in the chain.
  const QList<OrvComposerFrame *> frames = mFrameItems;
  mFrameItems.clear();
  mFrameIndexes.clear();
  for ( OrvComposerFrame *frame : frames )
  {
    disconnect( frame, nullptr, this, nullptr );
    if ( mComposition && !frame->isRemoved() )
      mComposition->removeComposerItem( frame, false, true );
    else
      delete frame;
  }
}

OrvComposerFrame *OrvComposerMultiFrame::frame( int i ) const
{
  if ( i < 0 || i >= mFrameItems.size() )
    return nullptr;
  return mFrameItems.at( i );
}

int OrvComposerMultiFrame::frameIndex( OrvComposerFrame *frame ) const
{
  return mFrameIndexes.value( frame, -1 );
}

// Expects a valid index and does not delete the frame, which is left to the caller. Taking index 0
// from A, B, C leaves B at 0 and C at 1.
OrvComposerFrame *OrvComposerMultiFrame::takeFrameAt( int i )
{
  OrvComposerFrame *frame = mFrameItems.takeAt( i );
  // Erased in place: a hash told to remove a key rebuilds itself as it shrinks.
  const auto place = mFrameIndexes.find( frame );
  if ( place != mFrameIndexes.end() )
    mFrameIndexes.erase( place );
  // The frames after it move up one place (none when it was the last).
  for ( int j = i; j < mFrameItems.size(); ++j )
    mFrameIndexes[mFrameItems.at( j )] = j;
  return frame;
}

bool OrvComposerMultiFrame::_writeXML( QDomElement &elem, QDomDocument &doc, bool ignoreFrames ) const
{
  // Stored as the enum's number, so renumbering ResizeMode would change what saved layouts mean.
  elem.setAttribute( QStringLiteral( "resizeMode" ), int( mResizeMode ) );
  if ( !ignoreFrames )
  {
    for ( OrvComposerFrame *frame : mFrameItems )
      frame->writeXML( elem, doc );
  }
  OrvComposerObject::writeXML( elem, doc );
  return true;
}

bool OrvComposerMultiFrame::_readXML( const QDomElement &itemElem, const QDomDocument &doc, bool ignoreFrames )
{
  OrvComposerObject::readXML( itemElem, doc );
  // Clamped to the enum's range: 7 becomes 3, while -1 or text that is no number becomes 0.
  // Assigned directly, so no layout starts before the frames are read.
  mResizeMode = static_cast<ResizeMode>( std::max( 0, std::min( 3, itemElem.attribute( QStringLiteral( "resizeMode" ), "0" ).toInt() ) ) );
  if ( !ignoreFrames && mComposition )
  {
    // The frames read are the frames written: none is added or taken away
    // while the others are still to come.
    const bool wasRecalculating = mIsRecalculatingSize;
    mIsRecalculatingSize = true;
    for ( QDomElement frameElem = itemElem.firstChildElement( QStringLiteral( "ComposerFrame" ) ); !frameElem.isNull();
          frameElem = frameElem.nextSiblingElement( QStringLiteral( "ComposerFrame" ) ) )
    {
      OrvComposerFrame *frame = new OrvComposerFrame( mComposition, this, 0, 0, 0, 0 );
      frame->readXML( frameElem, doc );
      appendFrame( frame, false );
      addFrame( frame, false );
      mComposition->addComposerItem( frame );
    }
    // Restored rather than cleared, so a read within a running recalculation leaves its guard in
    // place.
    mIsRecalculatingSize = wasRecalculating;
  }
  return true;
}
