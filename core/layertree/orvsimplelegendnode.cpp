/*
 * Provides the concrete legend nodes: a label with an icon, a fixed image, a raster colour box,
 * and a layer's legend graphic loaded on demand. Views ask data() by role, while legend layout
 * calls drawSymbol(), which returns the symbol's size even without a painter and so also serves
 * for measuring. For the legend graphic, getLegendGraphic() starts the loading, replyFinished()
 * stores what arrives, and dataChanged tells listeners to ask again. Its mValid and mReply
 * together hold the state: loaded, under way, or neither.
 */
#include "layertree/orvsimplelegendnode.h"

#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPixmap>
#include <QThread>
#include <QUrl>

#include "layertree/orvlayertreelayer.h"
#include "layertree/orvlegendsettings.h"
#include "layers/orvmaplayer.h"
#include "network/orvnetworkaccessmanager.h"

OrvSimpleLegendNode::OrvSimpleLegendNode( OrvLayerTreeLayer *nodeLayer, const QString &label, const QIcon &icon, QObject *parent, const QString &key )
  : OrvLayerTreeModelLegendNode( nodeLayer, parent )
  , mLabel( label )
  , mIcon( icon )
  , mKey( key )
{
}

QVariant OrvSimpleLegendNode::data( int role ) const
{
  // A label set by the user wins; an empty one brings back the original label.
  if ( role == Qt::DisplayRole || role == Qt::EditRole )
    return mUserLabel.isEmpty() ? mLabel : mUserLabel;
  if ( role == Qt::DecorationRole )
    return mIcon.isNull() ? QVariant() : QVariant( mIcon );
  // Without a key the role falls through to an invalid value, as for an unknown role.
  if ( role == RuleKeyRole && !mKey.isEmpty() )
    return mKey;
  return QVariant();
}

OrvImageLegendNode::OrvImageLegendNode( OrvLayerTreeLayer *nodeLayer, const QImage &img, QObject *parent )
  : OrvLayerTreeModelLegendNode( nodeLayer, parent )
  , mImage( img )
{
}

QVariant OrvImageLegendNode::data( int role ) const
{
  // QPixmap cannot be used everywhere, so there may be no decoration; the size hint below needs
  // only the QImage and is still given.
  if ( role == Qt::DecorationRole )
    return mImage.isNull() || !canMakePixmaps() ? QVariant() : QVariant( QPixmap::fromImage( mImage ) );
  if ( role == Qt::SizeHintRole )
    return mImage.size();
  return QVariant();
}

QSizeF OrvImageLegendNode::drawSymbol( const OrvLegendSettings &settings, ItemContext *ctx, double itemHeight ) const
{
  Q_UNUSED( itemHeight );
  // The image is stretched to the configured size; its own proportions are not kept.
  if ( ctx && ctx->painter && !mImage.isNull() )
    ctx->painter->drawImage( QRectF( ctx->point.x(), ctx->point.y(), settings.wmsLegendSize().width(), settings.wmsLegendSize().height() ), mImage );
  return settings.wmsLegendSize();
}

OrvRasterSymbolLegendNode::OrvRasterSymbolLegendNode( OrvLayerTreeLayer *nodeLayer, const QColor &color, const QString &label, QObject *parent )
  : OrvLayerTreeModelLegendNode( nodeLayer, parent )
  , mColor( color )
  , mLabel( label )
{
}

QVariant OrvRasterSymbolLegendNode::data( int role ) const
{
  if ( role == Qt::DecorationRole )
  {
    if ( !canMakePixmaps() )
      return QVariant();
    QPixmap pix( 16, 16 );
    pix.fill( mColor );
    return QIcon( pix );
  }
  if ( role == Qt::DisplayRole || role == Qt::EditRole )
    return mUserLabel.isEmpty() ? mLabel : mUserLabel;
  return QVariant();
}

QSizeF OrvRasterSymbolLegendNode::drawSymbol( const OrvLegendSettings &settings, ItemContext *ctx, double itemHeight ) const
{
  if ( ctx && ctx->painter )
  {
    QPainter *p = ctx->painter;
    // Saved and restored so that the pen and brush set here do not leak into later drawing.
    p->save();
    if ( settings.drawRasterBorder() )
    {
      QPen pen( settings.rasterBorderColor() );
      pen.setWidthF( settings.rasterBorderWidth() );
      pen.setJoinStyle( Qt::MiterJoin );
      p->setPen( pen );
    }
    else
    {
      p->setPen( Qt::NoPen );
    }
    p->setBrush( QBrush( mColor ) );
    // Centres the box in the row: with an item height of 10, a symbol height of 4 and a y of 20,
    // its top is at 23. If the symbol is taller than the row, the offset is negative and it sticks
    // out equally above and below.
    p->drawRect( QRectF( ctx->point.x(), ctx->point.y() + ( itemHeight - settings.symbolSize().height() ) / 2,
                         settings.symbolSize().width(), settings.symbolSize().height() ) );
    p->restore();
  }
  return settings.symbolSize();
}

OrvWMSLegendNode::OrvWMSLegendNode( OrvLayerTreeLayer *nodeLayer, QObject *parent )
  : OrvLayerTreeModelLegendNode( nodeLayer, parent )
{
}

OrvWMSLegendNode::~OrvWMSLegendNode()
{
  if ( !mReply )
    return;
  // The reply belongs to the shared manager of the thread that asked for the
  // graphic: it is stopped and let go there (a reply of a thread that ended
  // went with that thread's manager).
  QNetworkReply *reply = mReply.data();
  // Disconnected first, because abort() makes the reply emit finished, which must not reach a node
  // being destroyed.
  reply->disconnect( this );
  if ( reply->thread() == QThread::currentThread() )
    reply->abort();
  else
    QMetaObject::invokeMethod( reply, &QNetworkReply::abort, Qt::QueuedConnection );
  // Posted after the queued abort, so in another thread the reply is stopped before it is deleted.
  reply->deleteLater();
}

const QImage &OrvWMSLegendNode::getLegendGraphic() const
{
  // Views ask often, so a request under way is not repeated. mValid means that loading was tried,
  // not that it worked: a failed graphic stays empty until invalidateMapBasedData().
  if ( mValid || mReply )
    return mImage;

  OrvMapLayer *layer = mLayerNode ? mLayerNode->layer() : nullptr;
  const QString source = layer ? layer->legendUrl() : QString();
  if ( source.isEmpty() )
    return mImage;

  const QUrl url = QUrl::fromUserInput( source );
  // The second test catches plain paths: fromUserInput() can turn a relative "legend.png" into a
  // web address although such a file exists.
  if ( url.isLocalFile() || QFileInfo::exists( source ) )
  {
    mImage = QImage( url.isLocalFile() ? url.toLocalFile() : source );
    mValid = true;
  }
  else if ( url.scheme() == QLatin1String( "http" ) || url.scheme() == QLatin1String( "https" ) )
  {
    // Through the application's network settings (proxies, SSL settings,
    // time-out): the thread's manager, which the core keeps.
    mReply = OrvNetworkAccessManager::instance()->get( QNetworkRequest( url ) );
    // The caller gets the still empty image now; the graphic follows with replyFinished().
    connect( mReply, &QNetworkReply::finished, this, &OrvWMSLegendNode::replyFinished );
  }
  return mImage;
}

void OrvWMSLegendNode::replyFinished()
{
  // The member is cleared before the signal below, so listeners that call back find no request
  // under way.
  QNetworkReply *reply = mReply;
  mReply = nullptr;
  if ( !reply )
    return;
  if ( reply->error() == QNetworkReply::NoError )
    mImage = QImage::fromData( reply->readAll() );
  else
    mImage = QImage();
  mValid = true;
  // Not deleted directly, since the reply is still emitting the signal that called this slot.
  reply->deleteLater();
  emit dataChanged();
}

QVariant OrvWMSLegendNode::data( int role ) const
{
  if ( role == Qt::DecorationRole )
  {
    const QImage &img = getLegendGraphic();
    return img.isNull() || !canMakePixmaps() ? QVariant() : QVariant( QPixmap::fromImage( img ) );
  }
  // Asking for the size also starts the loading; until the image is there, the size is 0 by 0.
  if ( role == Qt::SizeHintRole )
    return getLegendGraphic().size();
  return QVariant();
}

QSizeF OrvWMSLegendNode::drawSymbol( const OrvLegendSettings &settings, ItemContext *ctx, double itemHeight ) const
{
  Q_UNUSED( itemHeight );
  // Drawing can be the first use, in which case a graphic from the network is missing from this
  // pass, but its space is already reserved by the returned size.
  const QImage &img = getLegendGraphic();
  if ( ctx && ctx->painter && !img.isNull() )
    ctx->painter->drawImage( QRectF( ctx->point.x(), ctx->point.y(), settings.wmsLegendSize().width(), settings.wmsLegendSize().height() ), img );
  return settings.wmsLegendSize();
}

void OrvWMSLegendNode::invalidateMapBasedData()
{
  // A request under way is left to finish, and its result is shown when it arrives.
  if ( mReply )
    return;
  mImage = QImage();
  // Reset before the signal, so that listeners asking again start a new load.
  mValid = false;
  emit dataChanged();
}
