/*
 * Presents one renderer entry as a row of the layer tree and as a drawn symbol in a legend. The
 * label and the rendered icon are kept in the node, while the check state is read from the layer's
 * renderer whenever it is asked for. Changes run the other way: setData, setSymbol and checkAll
 * write to the renderer first, then emit dataChanged, then ask the layer to repaint.
 */
#include "layertree/orvsymbolv2legendnode.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QtMath>

#include "layertree/orvcomposerlegendstyle.h"
#include "symbology/renderers/orvfeaturerendererv2.h"
#include "layertree/orvlayertreelayer.h"
#include "layertree/orvlayertreemodel.h"
#include "layertree/orvlegendsettings.h"
#include "symbology/symbols/orvsymbolv2.h"
#include "vector/orvvectorlayer.h"

OrvSymbolV2LegendNode::OrvSymbolV2LegendNode( OrvLayerTreeLayer *nodeLayer, const OrvLegendSymbolItemV2 &item, QObject *parent )
  : OrvLayerTreeModelLegendNode( nodeLayer, parent )
  , mItem( item )
  , mIconSize( 16, 16 )
{
  updateLabel();
  if ( mItem.symbol() )
    mSymbolUsesMapUnits = mItem.symbol()->outputUnit() == OrvSymbolV2::MapUnit;
}

// Looks the renderer up on each call instead of keeping a pointer, so one that was replaced on the
// layer is not used. The result is null without a layer node or for anything but a vector layer,
// and callers must check it.
OrvFeatureRendererV2 *OrvSymbolV2LegendNode::renderer() const
{
  if ( !mLayerNode )
    return nullptr;
  OrvVectorLayer *vlayer = qobject_cast<OrvVectorLayer *>( mLayerNode->layer() );
  return vlayer ? vlayer->rendererV2() : nullptr;
}

Qt::ItemFlags OrvSymbolV2LegendNode::flags() const
{
  if ( mItem.isCheckable() )
    return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
  return Qt::ItemIsEnabled;
}

QSize OrvSymbolV2LegendNode::minimumIconSize() const
{
  QSize minSz = mIconSize;
  const OrvSymbolV2 *s = mItem.symbol();
  if ( s && s->type() == OrvSymbolV2::Marker )
  {
    // A marker larger than the icon gets a larger icon (at 96 dots per inch), within reason.
    const OrvMarkerSymbolV2 *marker = static_cast<const OrvMarkerSymbolV2 *>( s );
    if ( marker->sizeUnit() == OrvSymbolV2::MM )
    {
      // A 20 mm marker needs 20 * 96 / 25.4 = 75.6, rounded up to 76, plus 2 pixels of room: 78 x
      // 78. A 3 mm marker comes to 14, so expandedTo keeps the default 16 x 16.
      const int px = qBound( 0, qCeil( marker->size() * 96.0 / 25.4 ) + 2, 512 );
      minSz = minSz.expandedTo( QSize( px, px ) );
    }
  }
  return minSz;
}

QVariant OrvSymbolV2LegendNode::data( int role ) const
{
  if ( role == Qt::DisplayRole || role == Qt::EditRole )
    return mLabel;
  if ( role == Qt::DecorationRole )
  {
    OrvSymbolV2 *s = mItem.symbol();
    if ( !s || !canMakePixmaps() )
      return QVariant();
    // setIconSize leaves the cache alone, so the size the icon was made for is compared here.
    if ( mPixmapCache.isNull() || mPixmapCacheSize != mIconSize )
    {
      const QImage img = s->asImage( mIconSize );
      mPixmapCache = img.isNull() ? QIcon() : QIcon( QPixmap::fromImage( img ) );
      mPixmapCacheSize = mIconSize;
    }
    return mPixmapCache;
  }
  if ( role == Qt::CheckStateRole )
  {
    if ( !mItem.isCheckable() )
      return QVariant();
    OrvFeatureRendererV2 *r = renderer();
    if ( !r )
      return QVariant();
    return r->legendSymbolItemChecked( mItem.ruleKey() ) ? Qt::Checked : Qt::Unchecked;
  }
  if ( role == RuleKeyRole )
    return mItem.ruleKey();
  if ( role == SymbolV2LegacyRuleKeyRole )
    return QVariant::fromValue<qulonglong>( reinterpret_cast<quintptr>( mItem.legacyRuleKey() ) );
  if ( role == ParentRuleKeyRole )
    return mItem.parentRuleKey();
  return QVariant();
}

bool OrvSymbolV2LegendNode::setData( const QVariant &value, int role )
{
  bool isInt = false;
  const int state = value.toInt( &isInt );
  if ( role != Qt::CheckStateRole || !mItem.isCheckable() || !isInt || !OrvLayerTreeNode::isCheckState( state ) )
    return false;
  OrvFeatureRendererV2 *r = renderer();
  if ( !r )
    return false;

  // The renderer comes before the signal: a listener that calls data() in response reads the check
  // state from the renderer.
  r->checkLegendSymbolItem( mItem.ruleKey(), state == Qt::Checked );
  emit dataChanged();
  if ( OrvMapLayer *layer = mLayerNode ? mLayerNode->layer() : nullptr )
    layer->triggerRepaint();
  return true;
}

QSizeF OrvSymbolV2LegendNode::drawSymbol( const OrvLegendSettings &settings, ItemContext *ctx, double itemHeight ) const
{
  OrvSymbolV2 *s = mItem.symbol();
  if ( !s )
    return QSizeF();

  const QSizeF size = settings.symbolSize();
  if ( ctx && ctx->painter )
  {
    // The symbol is drawn into an image at the output's resolution, so that
    // its millimetre sizes come out as on the map.
    const double dotsPerMM = settings.dpi() / 25.4;
    // For 7 x 4 mm at 300 dpi there are 11.81 dots per mm, giving 83 x 47 pixels. At least one
    // pixel each way keeps the image from being null, which a painter cannot draw on.
    const QSize pixels( qMax( 1, qRound( size.width() * dotsPerMM ) ), qMax( 1, qRound( size.height() * dotsPerMM ) ) );
    QImage img( pixels, QImage::Format_ARGB32_Premultiplied );
    img.fill( Qt::transparent );
    img.setDotsPerMeterX( qRound( dotsPerMM * 1000 ) );
    img.setDotsPerMeterY( qRound( dotsPerMM * 1000 ) );
    {
      // The inner block ends this painter before the image is drawn from below.
      QPainter p( &img );
      p.setRenderHint( QPainter::Antialiasing );
      s->drawPreviewIcon( &p, pixels );
    }
    // Centres the symbol in the row: 4 mm high in a 10 mm row starts 3 mm down.
    const QRectF target( ctx->point.x(), ctx->point.y() + ( itemHeight - size.height() ) / 2, size.width(), size.height() );
    ctx->painter->drawImage( target, img );
  }
  return size;
}

void OrvSymbolV2LegendNode::setEmbeddedInParent( bool embedded )
{
  // The base class goes first, because updateLabel picks the label by the embedded state.
  OrvLayerTreeModelLegendNode::setEmbeddedInParent( embedded );
  updateLabel();
}

void OrvSymbolV2LegendNode::setUserLabel( const QString &userLabel )
{
  mUserLabel = userLabel;
  updateLabel();
}

void OrvSymbolV2LegendNode::invalidateMapBasedData()
{
  if ( mSymbolUsesMapUnits )
  {
    mPixmapCache = QIcon();
    emit dataChanged();
  }
}

void OrvSymbolV2LegendNode::setSymbol( OrvSymbolV2 *symbol )
{
  if ( !symbol )
    return;

  mItem.setSymbol( symbol );
  // The renderer gets a clone, since the node's own symbol stays with mItem.
  if ( OrvFeatureRendererV2 *r = renderer() )
    r->setLegendSymbolItem( mItem.ruleKey(), mItem.symbol()->clone() );
  mSymbolUsesMapUnits = mItem.symbol()->outputUnit() == OrvSymbolV2::MapUnit;
  // The icon size is unchanged, so without this data() would go on serving the old symbol's icon.
  mPixmapCache = QIcon();
  emit dataChanged();
  if ( OrvMapLayer *layer = mLayerNode ? mLayerNode->layer() : nullptr )
    layer->triggerRepaint();
}

void OrvSymbolV2LegendNode::checkAllItems()
{
  checkAll( true );
}

void OrvSymbolV2LegendNode::uncheckAllItems()
{
  checkAll( false );
}

void OrvSymbolV2LegendNode::checkAll( bool state )
{
  OrvFeatureRendererV2 *r = renderer();
  if ( !r || !r->legendSymbolItemsCheckable() )
    return;

  // Goes through the renderer's entries rather than the legend nodes; the one repaint at the end
  // covers them all.
  const OrvLegendSymbolListV2 items = r->legendSymbolItemsV2();
  for ( const OrvLegendSymbolItemV2 &item : items )
    r->checkLegendSymbolItem( item.ruleKey(), state );

  // Every sibling's check box changed with this one.
  if ( OrvLayerTreeModel *m = model() )
  {
    const QList<OrvLayerTreeModelLegendNode *> nodes = m->layerLegendNodes( mLayerNode );
    for ( OrvLayerTreeModelLegendNode *node : nodes )
      emit node->dataChanged();
  }
  else
  {
    emit dataChanged();
  }
  if ( OrvMapLayer *layer = mLayerNode ? mLayerNode->layer() : nullptr )
    layer->triggerRepaint();
}

void OrvSymbolV2LegendNode::updateLabel()
{
  const bool showFeatureCount = mLayerNode && mLayerNode->customProperty( QStringLiteral( "showFeatureCount" ), 0 ).toBool();
  Q_UNUSED( showFeatureCount );

  // A user label wins in both branches, and an empty one counts as not set.
  if ( mEmbeddedInParent && mLayerNode )
  {
    const QString layerName = mLayerNode->layerName();
    mLabel = mUserLabel.isEmpty() ? layerName : mUserLabel;
  }
  else
  {
    mLabel = mUserLabel.isEmpty() ? mItem.label() : mUserLabel;
  }
  emit dataChanged();
}
