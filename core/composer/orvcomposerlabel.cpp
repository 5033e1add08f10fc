/*
 * Draws a text, plain or HTML, inside a frame and margins, and can fit the item to it. Painting
 * and fitting both start from displayText(), which evaluates the expressions afresh, so the
 * setters just store a value and at most ask for a repaint. HTML goes through htmlDocument(),
 * which works in pixels and is scaled to millimetres by its callers; plain text is measured and
 * drawn by OrvComposerUtils. textRect() and adjustSizeToText() must count margins and pen width
 * alike, or fitted text would wrap or be cut.
 */
#include "composer/orvcomposerlabel.h"

#include <QAbstractTextDocumentLayout>
#include <QDomDocument>
#include <QDomElement>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "composer/orvcomposerutils.h"
#include "composer/orvcomposition.h"
#include "expressions/orvexpressioncontext.h"
#include "vector/orvvectorlayer.h"

namespace
{
  // Rich text is laid out in pixels of 1/96 inch, so that point sizes in
  // the HTML keep their size on the page.
  const double MM_PER_HTML_PIXEL = 25.4 / 96.0;
}

OrvComposerLabel::OrvComposerLabel( OrvComposition *composition )
  : OrvComposerItem( composition )
{
  mFont.setPointSizeF( 10 );
  if ( mComposition )
  {
    // The atlas feature or page may change what the text shows.
    connect( &mComposition->atlasComposition(), &OrvAtlasComposition::featureChanged, this, &OrvComposerLabel::refreshExpressionContext );
    connect( mComposition, &OrvComposition::variablesChanged, this, &OrvComposerLabel::refreshExpressionContext );
  }
}

OrvComposerLabel::~OrvComposerLabel() = default;

void OrvComposerLabel::setText( const QString &text )
{
  // Stored before the signal, so that a receiver asking for the text gets the new one.
  mText = text;
  emit itemChanged();
  update();
}

void OrvComposerLabel::setHtmlState( int state )
{
  mHtmlState = state;
  update();
}

QFont OrvComposerLabel::font() const
{
  return mFont;
}

void OrvComposerLabel::setFont( const QFont &font )
{
  mFont = font;
  update();
}

void OrvComposerLabel::setMargin( double margin )
{
  mMarginX = margin;
  mMarginY = margin;
  prepareGeometryChange();
  update();
}

void OrvComposerLabel::setMarginX( double margin )
{
  mMarginX = margin;
  prepareGeometryChange();
  update();
}

void OrvComposerLabel::setMarginY( double margin )
{
  mMarginY = margin;
  prepareGeometryChange();
  update();
}

void OrvComposerLabel::setExpressionContext( OrvFeature *feature, OrvVectorLayer *layer, const QMap<QString, QVariant> &substitutions )
{
  // The feature is copied, so the caller's may go away after the call; null drops the earlier one.
  // The layer is held by a guarded pointer that turns null when the layer is deleted.
  mExpressionFeature.reset( feature ? new OrvFeature( *feature ) : nullptr );
  mExpressionLayer = layer;
  mSubstitutions = substitutions;
  update();
}

void OrvComposerLabel::setSubstitutions( const QMap<QString, QVariant> &substitutions )
{
  mSubstitutions = substitutions;
  update();
}

// A repaint is enough, because displayText() builds a new context on each call and nothing
// evaluated is cached.
void OrvComposerLabel::refreshExpressionContext()
{
  update();
}

QString OrvComposerLabel::displayText() const
{
  mExpressionErrors.clear();
  std::unique_ptr<OrvExpressionContext> context( createExpressionContext() );
  if ( mExpressionFeature )
  {
    OrvExpressionContextScope *scope = new OrvExpressionContextScope( tr( "Label feature" ) );
    scope->setFeature( *mExpressionFeature );
    // With the layer deleted or not given, the feature is still used, just without the layer's
    // fields.
    if ( OrvVectorLayer *layer = qobject_cast<OrvVectorLayer *>( mExpressionLayer.data() ) )
      scope->setFields( layer->fields() );
    context->appendScope( scope );
  }
  return OrvComposerUtils::replaceExpressions( mText, context.get(), mSubstitutions, tr( "Label \"%1\"" ).arg( id() ), &mExpressionErrors );
}

QRectF OrvComposerLabel::textRect() const
{
  // A pen stroke is centred on the item's edge, so half of it lies inside. An item of 50 x 20 with
  // margins of 1 and a 0.4 pen leaves 47.6 x 17.6 at (1.2, 1.2). Margins larger than the item give
  // a size of zero, not a negative one.
  const double penWidth = hasFrame() ? pen().widthF() / 2.0 : 0;
  const QRectF r = rect();
  return QRectF( mMarginX + penWidth, mMarginY + penWidth,
                 std::max( 0.0, r.width() - 2 * ( mMarginX + penWidth ) ), std::max( 0.0, r.height() - 2 * ( mMarginY + penWidth ) ) );
}

std::unique_ptr<QTextDocument> OrvComposerLabel::htmlDocument( const QString &text, double widthMM ) const
{
  std::unique_ptr<QTextDocument> document( new QTextDocument() );
  document->setDefaultFont( mFont );
  // The style sheet must be set before setHtml(): Qt applies it while importing the HTML, not to
  // content already there.
  document->setDefaultStyleSheet( QStringLiteral( "body { color: %1; }" ).arg( mFontColor.name() ) );
  document->setDocumentMargin( 0 );
  // Without a width the text breaks only where the HTML says so, which adjustSizeToText() uses to
  // learn the natural width. A width of 25.4 mm becomes 96 pixels.
  if ( widthMM > 0 )
    document->setTextWidth( widthMM / MM_PER_HTML_PIXEL );
  document->setHtml( text );
  return document;
}

void OrvComposerLabel::paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget )
{
  Q_UNUSED( itemStyle )
  Q_UNUSED( pWidget )
  if ( !painter || !shouldDrawItem() )
    return;

  drawBackground( painter );
  painter->save();
  // Text that does not fit is cut at the item's edge. The clip is undone before the frame is
  // drawn, since it would cut off the outer half of the frame's line.
  painter->setClipRect( rect() );
  const QRectF painterRect = textRect();
  const QString text = displayText();
  if ( mHtmlState )
  {
    std::unique_ptr<QTextDocument> document = htmlDocument( text, painterRect.width() );
    // The label's horizontal alignment goes to the blocks that have none of their own.
    const Qt::Alignment horizontal = Qt::Alignment( mHAlignment ) & Qt::AlignHorizontal_Mask;
    for ( QTextBlock block = document->begin(); horizontal && block.isValid(); block = block.next() )
    {
      // Starts from a copy of the block's format because setBlockFormat() replaces all of it; a
      // fresh format would lose indents and margins from the HTML.
      QTextBlockFormat format = block.blockFormat();
      if ( format.hasProperty( QTextFormat::BlockAlignment ) )
        continue;
      format.setAlignment( horizontal );
      QTextCursor( block ).setBlockFormat( format );
    }
    const double heightMM = document->size().height() * MM_PER_HTML_PIXEL;
    // Text taller than its rectangle gets a negative shift: 30 mm of centred text in 20 mm starts
    // 5 mm above the rectangle, and the clip cuts both ends.
    double top = painterRect.top();
    if ( mVAlignment == Qt::AlignVCenter )
      top += ( painterRect.height() - heightMM ) / 2.0;
    else if ( mVAlignment == Qt::AlignBottom )
      top += painterRect.height() - heightMM;
    // The offset is in millimetres, so it has to come before the scale; after it, the offset would
    // shrink to about a quarter.
    painter->translate( painterRect.left(), top );
    painter->scale( MM_PER_HTML_PIXEL, MM_PER_HTML_PIXEL );
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor( QPalette::Text, mFontColor );
    document->documentLayout()->draw( painter, context );
  }
  else
  {
    OrvComposerUtils::drawText( painter, painterRect, text, mFont, mFontColor, mHAlignment, mVAlignment, Qt::TextWordWrap );
  }
  painter->restore();

  drawFrame( painter );
  if ( isSelected() && mComposition && !mComposition->isExporting() )
    drawSelectionBoxes( painter );
}

QRectF OrvComposerLabel::boundingRect() const
{
  return OrvComposerItem::boundingRect();
}

void OrvComposerLabel::adjustSizeToText()
{
  const QString text = displayText();
  double width = 0;
  double height = 0;
  if ( mHtmlState )
  {
    std::unique_ptr<QTextDocument> document = htmlDocument( text, -1 );
    width = document->idealWidth() * MM_PER_HTML_PIXEL;
    height = document->size().height() * MM_PER_HTML_PIXEL;
  }
  else
  {
    // Each line is measured by itself, as the widest one decides the width.
    for ( const QString &line : text.split( '\n' ) )
      width = std::max( width, OrvComposerUtils::textWidthMM( mFont, line ) );
    height = OrvComposerUtils::textHeightMM( mFont, text );
  }
  // The whole pen width, since textRect() takes half of it off at each side. Text 30 wide with
  // margins of 1 and a 0.4 pen needs 32.4, and the slack makes it 33.4.
  const double penWidth = hasFrame() ? pen().widthF() : 0;
  // A little slack so that the measured text does not wrap when drawn.
  const double newWidth = width + 2 * mMarginX + penWidth + 1;
  const double newHeight = height + 2 * mMarginY + penWidth;
  double xShift = 0;
  double yShift = 0;
  // Must run before setSceneRect(), as the shift is worked out from the old size.
  itemShiftAdjustSize( newWidth, newHeight, xShift, yShift );
  setSceneRect( QRectF( pos().x() + xShift, pos().y() + yShift, newWidth, newHeight ) );
}

// Gives the move of the top left corner that goes with a new size. Shrinking from 40 to 30 wide
// moves it by 10 for right-aligned text, by 5 for centred and by 0 for left or justified; growing
// gives negative values.
void OrvComposerLabel::itemShiftAdjustSize( double newWidth, double newHeight, double &xShift, double &yShift ) const
{
  // The corner (or edge) of the text's alignment stays in place.
  const double dx = rect().width() - newWidth;
  const double dy = rect().height() - newHeight;
  xShift = mHAlignment == Qt::AlignHCenter ? dx / 2.0 : mHAlignment == Qt::AlignRight ? dx : 0;
  yShift = mVAlignment == Qt::AlignVCenter ? dy / 2.0 : mVAlignment == Qt::AlignBottom ? dy : 0;
}

QString OrvComposerLabel::displayName() const
{
  if ( !id().isEmpty() )
    return id();
  if ( mHtmlState )
    return tr( "<HTML label>" );
  // The stored text is used, so expressions appear as written. Line breaks and runs of spaces
  // become single spaces before the length is checked; 30 characters are then cut to the first 25
  // plus the dots.
  QString text = mText.simplified();
  if ( text.length() > 25 )
    text = tr( "%1..." ).arg( text.left( 25 ) );
  return text.isEmpty() ? tr( "<label>" ) : text;
}

void OrvComposerLabel::setFrameEnabled( const bool drawFrame )
{
  OrvComposerItem::setFrameEnabled( drawFrame );
  prepareGeometryChange();
}

void OrvComposerLabel::setFrameOutlineWidth( const double outlineWidth )
{
  OrvComposerItem::setFrameOutlineWidth( outlineWidth );
  prepareGeometryChange();
}

bool OrvComposerLabel::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  QDomElement labelElem = doc.createElement( QStringLiteral( "ComposerLabel" ) );
  labelElem.setAttribute( QStringLiteral( "labelText" ), mText );
  labelElem.setAttribute( QStringLiteral( "htmlState" ), mHtmlState );
  // 17 significant digits bring a double back unchanged; the default of 6 would round the margins
  // on each save. The feature, layer and substitutions of the expression setters are not stored.
  labelElem.setAttribute( QStringLiteral( "marginX" ), QString::number( mMarginX, 'g', 17 ) );
  labelElem.setAttribute( QStringLiteral( "marginY" ), QString::number( mMarginY, 'g', 17 ) );
  labelElem.setAttribute( QStringLiteral( "halign" ), int( mHAlignment ) );
  labelElem.setAttribute( QStringLiteral( "valign" ), int( mVAlignment ) );
  QDomElement fontElem = doc.createElement( QStringLiteral( "LabelFont" ) );
  fontElem.setAttribute( QStringLiteral( "description" ), mFont.toString() );
  labelElem.appendChild( fontElem );
  QDomElement colorElem = doc.createElement( QStringLiteral( "FontColor" ) );
  colorElem.setAttribute( QStringLiteral( "red" ), mFontColor.red() );
  colorElem.setAttribute( QStringLiteral( "green" ), mFontColor.green() );
  colorElem.setAttribute( QStringLiteral( "blue" ), mFontColor.blue() );
  colorElem.setAttribute( QStringLiteral( "alpha" ), mFontColor.alpha() );
  labelElem.appendChild( colorElem );
  elem.appendChild( labelElem );
  return _writeXML( labelElem, doc );
}

bool OrvComposerLabel::readXML( const QDomElement &itemElem, const QDomDocument &doc )
{
  if ( itemElem.isNull() )
    return false;
  mText = itemElem.attribute( QStringLiteral( "labelText" ) );
  mHtmlState = itemElem.attribute( QStringLiteral( "htmlState" ), QStringLiteral( "0" ) ).toInt();
  // A lone "margin" attribute serves both directions: margin 2 without marginX and marginY gives 2
  // and 2. With marginX 3 alone, both become 3, and with none of them both are 1.
  mMarginX = itemElem.hasAttribute( QStringLiteral( "marginX" ) ) ? itemElem.attribute( QStringLiteral( "marginX" ) ).toDouble()
             : itemElem.attribute( QStringLiteral( "margin" ), QStringLiteral( "1" ) ).toDouble();
  mMarginY = itemElem.hasAttribute( QStringLiteral( "marginY" ) ) ? itemElem.attribute( QStringLiteral( "marginY" ) ).toDouble() : mMarginX;
  // A value that is not a number reads as 0 and so falls back to left or top, as does a combined
  // flag: 132, Qt's AlignCenter, is neither of the single centre flags.
  const int halign = itemElem.attribute( QStringLiteral( "halign" ), QString::number( Qt::AlignLeft ) ).toInt();
  const int valign = itemElem.attribute( QStringLiteral( "valign" ), QString::number( Qt::AlignTop ) ).toInt();
  // Only the alignments a label knows are taken from a file.
  mHAlignment = ( halign == Qt::AlignHCenter || halign == Qt::AlignRight || halign == Qt::AlignJustify ) ? Qt::AlignmentFlag( halign ) : Qt::AlignLeft;
  mVAlignment = ( valign == Qt::AlignVCenter || valign == Qt::AlignBottom ) ? Qt::AlignmentFlag( valign ) : Qt::AlignTop;
  const QDomElement fontElem = itemElem.firstChildElement( QStringLiteral( "LabelFont" ) );
  // A missing font or colour element leaves the current value in place, while the attributes above
  // fall back to defaults.
  if ( !fontElem.isNull() )
    mFont.fromString( fontElem.attribute( QStringLiteral( "description" ) ) );
  const QDomElement colorElem = itemElem.firstChildElement( QStringLiteral( "FontColor" ) );
  if ( !colorElem.isNull() )
    mFontColor = QColor( colorElem.attribute( QStringLiteral( "red" ), "0" ).toInt(), colorElem.attribute( QStringLiteral( "green" ), "0" ).toInt(),
                         colorElem.attribute( QStringLiteral( "blue" ), "0" ).toInt(), colorElem.attribute( QStringLiteral( "alpha" ), "255" ).toInt() );
  const QDomElement composerItemElem = itemElem.firstChildElement( QStringLiteral( "ComposerItem" ) );
  if ( !composerItemElem.isNull() )
    _readXML( composerItemElem, doc );
  // Sent last, so that receivers see the label with all of its state read.
  emit itemChanged();
  return true;
}
