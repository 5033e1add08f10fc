/*
 * Shows one section of a multi-frame's content as an item on the page. The multi-frame holds the
 * content and the size rules, while the frame keeps the section rectangle, two flags for the empty
 * case and its own geometry. Painting asks the multi-frame to render that section within the
 * frame's bounds, and resizing takes the fixed and minimum sizes from it. Without a multi-frame
 * the frame counts as empty, draws no content and accepts the rectangle it is given.
 */
#include "composer/orvcomposerframe.h"

#include "composer/orvcomposermultiframe.h"
#include "composer/orvcomposerutils.h"
#include "composer/orvcomposition.h"
#include "expressions/orvexpressioncontext.h"

OrvComposerFrame::OrvComposerFrame( OrvComposition *c, OrvComposerMultiFrame *mf, qreal x, qreal y, qreal width, qreal height )
  : OrvComposerItem( x, y, width, height, c )
  , mMultiFrame( mf )
{
  // Frames draw their background themselves, under the content.
  setBackgroundEnabled( false );
  // A frame made for a multi-frame is one of its frames from the start,
  // whatever an addFrame() written in Python does with it.
  if ( mf )
    mf->appendFrame( this, false );
}

OrvComposerFrame::~OrvComposerFrame() = default;

// Null when there is no multi-frame, so the result has to be tested before use, as the methods
// below do.
OrvComposerMultiFrame *OrvComposerFrame::multiFrame() const
{
  return static_cast<OrvComposerMultiFrame *>( mMultiFrame.data() );
}

void OrvComposerFrame::setContentSection( const QRectF &section )
{
  mSection = section;
  update();
}

bool OrvComposerFrame::isEmpty() const
{
  OrvComposerMultiFrame *mf = multiFrame();
  if ( !mf )
    return true;
  // A frame is empty when its section starts at or below the end of the content: with a total
  // height of 120, a section top of 120 is empty and one of 119 is not. Frames that repeat on
  // every page are exempt from this test.
  const double multiFrameHeight = mf->totalSize().height();
  if ( multiFrameHeight <= mSection.top() && mf->resizeMode() != OrvComposerMultiFrame::RepeatOnEveryPage )
    return true;
  return false;
}

void OrvComposerFrame::setHideBackgroundIfEmpty( const bool hideBackgroundIfEmpty )
{
  mHideBackgroundIfEmpty = hideBackgroundIfEmpty;
  update();
}

// Adjusts the requested size before the base class applies it; the top left corner stays put.
// Sizes of 0 or less set no constraint. The minimum is tested after the fixed size and so wins
// over it: a fixed width of 50 with a minimum of 80 gives 80.
void OrvComposerFrame::setSceneRect( const QRectF &rectangle )
{
  QRectF fixedRect = rectangle;
  if ( OrvComposerMultiFrame *mf = multiFrame() )
  {
    const int index = mf->frameIndex( this );
    const QSizeF fixedSize = mf->fixedFrameSize( index );
    if ( fixedSize.width() > 0 )
      fixedRect.setWidth( fixedSize.width() );
    if ( fixedSize.height() > 0 )
      fixedRect.setHeight( fixedSize.height() );
    const QSizeF minSize = mf->minFrameSize( index );
    if ( minSize.width() > 0 && fixedRect.width() < minSize.width() )
      fixedRect.setWidth( minSize.width() );
    if ( minSize.height() > 0 && fixedRect.height() < minSize.height() )
      fixedRect.setHeight( minSize.height() );
  }
  OrvComposerItem::setSceneRect( fixedRect );
}

void OrvComposerFrame::paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget )
{
  Q_UNUSED( itemStyle )
  Q_UNUSED( pWidget )
  if ( !painter || !shouldDrawItem() )
    return;
  const bool empty = isEmpty();
  if ( !empty || !mHideBackgroundIfEmpty )
    drawBackground( painter );
  if ( OrvComposerMultiFrame *mf = multiFrame() )
  {
    painter->save();
    // Content larger than the frame is cut off at its edges; the surrounding save and restore keep
    // this clip from affecting what is drawn afterwards.
    painter->setClipRect( QRectF( 0, 0, rect().width(), rect().height() ) );
    mf->render( painter, mSection, mf->frameIndex( this ) );
    painter->restore();
  }
  // The outline comes after the content, so the content can't cover it, and after the restore, so
  // the clip doesn't trim it.
  if ( !empty || !mHideBackgroundIfEmpty )
    drawFrame( painter );
  // Selection boxes are an editing aid and must not end up in exported output.
  if ( isSelected() && mComposition && !mComposition->isExporting() )
    drawSelectionBoxes( painter );
}

// The item's own state is written inside the ComposerFrame element, which is where readXML() looks
// for its ComposerItem child. Seventeen significant digits let the section's doubles survive a
// round trip unchanged.
bool OrvComposerFrame::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  QDomElement frameElem = doc.createElement( QStringLiteral( "ComposerFrame" ) );
  frameElem.setAttribute( QStringLiteral( "sectionX" ), QString::number( mSection.x(), 'g', 17 ) );
  frameElem.setAttribute( QStringLiteral( "sectionY" ), QString::number( mSection.y(), 'g', 17 ) );
  frameElem.setAttribute( QStringLiteral( "sectionWidth" ), QString::number( mSection.width(), 'g', 17 ) );
  frameElem.setAttribute( QStringLiteral( "sectionHeight" ), QString::number( mSection.height(), 'g', 17 ) );
  frameElem.setAttribute( QStringLiteral( "hidePageIfEmpty" ), mHidePageIfEmpty );
  frameElem.setAttribute( QStringLiteral( "hideBackgroundIfEmpty" ), mHideBackgroundIfEmpty );
  elem.appendChild( frameElem );
  return _writeXML( frameElem, doc );
}

bool OrvComposerFrame::readXML( const QDomElement &itemElem, const QDomDocument &doc )
{
  // A missing attribute converts to 0, so an element without section data gives an empty rectangle
  // at the origin.
  mSection = QRectF( itemElem.attribute( QStringLiteral( "sectionX" ) ).toDouble(), itemElem.attribute( QStringLiteral( "sectionY" ) ).toDouble(),
                     itemElem.attribute( QStringLiteral( "sectionWidth" ) ).toDouble(), itemElem.attribute( QStringLiteral( "sectionHeight" ) ).toDouble() );
  mHidePageIfEmpty = itemElem.attribute( QStringLiteral( "hidePageIfEmpty" ), "0" ).toInt();
  mHideBackgroundIfEmpty = itemElem.attribute( QStringLiteral( "hideBackgroundIfEmpty" ), "0" ).toInt();
  return _readXML( itemElem.firstChildElement( QStringLiteral( "ComposerItem" ) ), doc );
}

// The command is opened on the multi-frame rather than on this frame.
void OrvComposerFrame::beginItemCommand( const QString &text )
{
  if ( mComposition && multiFrame() )
    mComposition->beginMultiFrameCommand( multiFrame(), text );
}

void OrvComposerFrame::endItemCommand()
{
  if ( mComposition )
    mComposition->endMultiFrameCommand();
}

// The frame's own id comes first, then the multi-frame's name, then a fixed placeholder.
QString OrvComposerFrame::displayName() const
{
  if ( !id().isEmpty() )
    return id();
  if ( OrvComposerMultiFrame *mf = multiFrame() )
    return mf->displayName();
  return tr( "<frame>" );
}

OrvExpressionContext *OrvComposerFrame::createExpressionContext() const
{
  // The frame's item scope goes on top of its multi-frame's context.
  OrvExpressionContext *context = multiFrame() ? multiFrame()->createExpressionContext() : OrvComposerObject::createExpressionContext();
  context->appendScope( OrvComposerUtils::composerItemScope( this ) );
  return context;
}
