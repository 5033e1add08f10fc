/*
 * Measures and paints one legend row, in millimetres. draw() settles the row height, lets
 * drawSymbol() place the icon and hands the size that comes back to drawSymbolText(), which sets
 * the label beside it. Layout and painting share this path: with no context or no painter the same
 * sizes are computed and nothing is drawn, so measured and painted rows agree.
 */
#include "layertree/orvlayertreemodellegendnode.h"

#include <QPainter>

#include "layertree/orvcomposerlegendstyle.h"
#include "runtime/orvguiapplication.h"
#include "layertree/orvlayertreelayer.h"
#include "layertree/orvlayertreemodel.h"
#include "layertree/orvlegendsettings.h"

OrvLayerTreeModelLegendNode::OrvLayerTreeModelLegendNode( OrvLayerTreeLayer *nodeL, QObject *parent )
  : QObject( parent )
  , mLayerNode( nodeL )
{
}

OrvLayerTreeModelLegendNode::~OrvLayerTreeModelLegendNode() = default;

OrvLayerTreeLayer *OrvLayerTreeModelLegendNode::layerNode() const
{
  return mLayerNode;
}

bool OrvLayerTreeModelLegendNode::canMakePixmaps()
{
  return OrvGuiApplication::isRunning();
}

// The QObject parent is the link to the model; the cast gives null without a parent and also for a
// parent of another class.
OrvLayerTreeModel *OrvLayerTreeModelLegendNode::model() const
{
  return qobject_cast<OrvLayerTreeModel *>( parent() );
}

Qt::ItemFlags OrvLayerTreeModelLegendNode::flags() const
{
  return Qt::ItemIsEnabled;
}

bool OrvLayerTreeModelLegendNode::setData( const QVariant &value, int role )
{
  Q_UNUSED( value );
  Q_UNUSED( role );
  return false;
}

OrvLayerTreeModelLegendNode::ItemMetrics OrvLayerTreeModelLegendNode::draw( const OrvLegendSettings &settings, ItemContext *ctx )
{
  const QFont symbolLabelFont = settings.style( OrvComposerLegendStyle::SymbolLabel ).font();
  const double textHeight = settings.fontHeightCharacterMM( symbolLabelFont, QChar( '0' ) );
  // A row is as high as the symbol or the first line of text, whichever is higher.
  const double itemHeight = qMax( settings.symbolSize().height(), textHeight );

  ItemMetrics im;
  im.symbolSize = drawSymbol( settings, ctx, itemHeight );
  im.labelSize = drawSymbolText( settings, ctx, im.symbolSize );
  return im;
}

QSizeF OrvLayerTreeModelLegendNode::drawSymbol( const OrvLegendSettings &settings, ItemContext *ctx, double itemHeight ) const
{
  // QSizeF() is the invalid size, -1 by -1 rather than 0 by 0; isValid() tells such a row from one
  // with a symbol.
  if ( !canMakePixmaps() )
    return QSizeF();
  const QIcon symbolIcon = data( Qt::DecorationRole ).value<QIcon>();
  if ( symbolIcon.isNull() )
    return QSizeF();

  if ( ctx && ctx->painter )
  {
    const QSizeF size = settings.symbolSize();
    // An inch has 25.4 mm: at 300 dpi, 7 x 4 mm asks for 83 x 47 pixels. The lower bound of 1
    // keeps a tiny symbol from rounding to an empty pixmap.
    const double dotsPerMM = settings.dpi() / 25.4;
    const QSize pixels( qMax( 1, qRound( size.width() * dotsPerMM ) ), qMax( 1, qRound( size.height() * dotsPerMM ) ) );
    const QPixmap pix = symbolIcon.pixmap( pixels );
    // A 4 mm symbol in a 6 mm row starts 1 mm down. The whole pixmap is stretched to this
    // rectangle, as QIcon may return fewer pixels than asked for.
    const QRectF target( ctx->point.x(), ctx->point.y() + ( itemHeight - size.height() ) / 2, size.width(), size.height() );
    ctx->painter->drawPixmap( target, pix, QRectF( pix.rect() ) );
  }
  return settings.symbolSize();
}

QSizeF OrvLayerTreeModelLegendNode::drawSymbolText( const OrvLegendSettings &settings, ItemContext *ctx, QSizeF symbolSize ) const
{
  QSizeF labelSize( 0, 0 );

  const QFont symbolLabelFont = settings.style( OrvComposerLegendStyle::SymbolLabel ).font();
  const double textHeight = settings.fontHeightCharacterMM( symbolLabelFont, QChar( '0' ) );
  const double textDescent = settings.fontDescentMillimeters( symbolLabelFont );

  const QString label = userLabel().isEmpty() ? data( Qt::DisplayRole ).toString() : userLabel();
  // Two lines with text height 3, descent 1 and line spacing 1.5 give 6 + 2.5 + 1 = 9.5. The loop
  // below agrees: it draws at 3 and 8.5, and the last descent ends at 9.5.
  const QStringList lines = settings.splitStringForWrapping( label );

  // The last line's descent belongs to the label: letters reach down into it.
  labelSize.rheight() = lines.count() * textHeight + ( lines.count() - 1 ) * ( settings.lineSpacing() + textDescent ) + textDescent;
  const double labelMargin = settings.style( OrvComposerLegendStyle::SymbolLabel ).margin( OrvComposerLegendStyle::Left );

  double labelX = 0.0, labelY = 0.0;
  if ( ctx && ctx->painter )
  {
    ctx->painter->setPen( settings.fontColor() );
    // The offset lets labels line up in a column: symbol 7, margin 2 and offset 12 give 12, while
    // offset 0 gives 9.
    labelX = ctx->point.x() + qMax( symbolSize.width() + labelMargin, ctx->labelXOffset );
    labelY = ctx->point.y();
    // A label beside a taller symbol is centred on it.
    if ( symbolSize.height() > labelSize.height() )
      labelY += symbolSize.height() / 2 - labelSize.height() / 2;
  }

  for ( auto it = lines.constBegin(); it != lines.constEnd(); ++it )
  {
    labelSize.rwidth() = qMax( settings.textWidthMillimeters( symbolLabelFont, *it ), labelSize.width() );
    if ( ctx && ctx->painter )
    {
      settings.drawText( ctx->painter, labelX, labelY + textHeight, *it, symbolLabelFont );
      labelY += textDescent + settings.lineSpacing() + textHeight;
    }
  }
  return labelSize;
}
