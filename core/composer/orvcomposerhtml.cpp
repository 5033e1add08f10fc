#include "composer/orvcomposerhtml.h"

#include <QDomDocument>
#include <QDomElement>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QScopeGuard>
#include <QTextCodec>
#include <QTimer>
#include <QVariantList>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>

#include <cmath>
#include <memory>

#include "composer/orvcomposerframe.h"
#include "composer/orvcomposerutils.h"
#include "composer/orvcomposition.h"
#include "expressions/orvexpressioncontext.h"
#include "network/orvboundedfetch.h"
#include "network/orvnetworkaccessmanager.h"

namespace
{
  // The page is laid out in pixels of 1/96 inch.
  const double MM_PER_PX = 25.4 / 96.0;
  // Smart breaks look at most this far down the page (pixels); a longer page breaks where its frames end.
  const int MAX_SCANNED_HEIGHT = 200000;
  int sFetchTimeout = 30000;

  /**
   * Gives the proxies that the manager of the waiting caller's thread
   * chooses, asked in that thread (its proxy factories may be Python's).
   */
  class CallerProxies : public QNetworkProxyFactory
  {
    public:
      CallerProxies( OrvNetworkAccessManager *manager, const std::shared_ptr<OrvWebPageThread::Caller> &caller )
        : mManager( manager )
        , mCaller( caller )
      {}

      QList<QNetworkProxy> queryProxy( const QNetworkProxyQuery &query ) override
      {
        QNetworkProxy proxy( QNetworkProxy::NoProxy );
        const QUrl url = query.url();
        mCaller->call( [&] { proxy = mManager->proxyFor( url ); } );
        return QList<QNetworkProxy>() << proxy;
      }

    private:
      OrvNetworkAccessManager *mManager;
      std::shared_ptr<OrvWebPageThread::Caller> mCaller;
  };
}

int OrvComposerHtml::fetchTimeout()
{
  return sFetchTimeout;
}

void OrvComposerHtml::setFetchTimeout( int milliseconds )
{
  sFetchTimeout = std::max( 1, milliseconds );
}

qint64 OrvComposerHtml::maximumDownloadSize()
{
  return 10 * 1024 * 1024;
}

OrvComposerHtml::OrvComposerHtml( OrvComposition *c, bool createUndoCommands )
  : OrvComposerMultiFrame( c, createUndoCommands )
{
  if ( mComposition )
  {
    connect( &mComposition->atlasComposition(), &OrvAtlasComposition::featureChanged, this, [this]
    {
      if ( mEvaluateExpressions )
        loadHtml( true );
    } );
  }
}

OrvComposerHtml::~OrvComposerHtml()
{
  // The page goes in its thread, without waiting: a caller that waits there
  // may need this thread's Python lock for its proxies. No job of this frame
  // runs now, and nothing of the page reaches the frame outside its jobs.
  if ( mWebPage )
    mWebPage->deleteLater();
}

void OrvComposerHtml::setUrl( const QUrl &url )
{
  mUrl = url;
  loadHtml();
  emit changed();
}

void OrvComposerHtml::setHtml( const QString &html )
{
  mHtml = html;
}

void OrvComposerHtml::setEvaluateExpressions( bool evaluateExpressions )
{
  mEvaluateExpressions = evaluateExpressions;
  loadHtml( true );
  emit changed();
}

void OrvComposerHtml::setUseSmartBreaks( bool useSmartBreaks )
{
  mUseSmartBreaks = useSmartBreaks;
  recalculateFrameSizes();
  emit changed();
}

void OrvComposerHtml::setMaxBreakDistance( double maxBreakDistance )
{
  if ( !std::isfinite( maxBreakDistance ) || maxBreakDistance < 0 )
    return;
  mMaxBreakDistance = maxBreakDistance;
  recalculateFrameSizes();
  emit changed();
}

void OrvComposerHtml::setUserStylesheet( const QString &stylesheet )
{
  mUserStylesheet = stylesheet;
  if ( mEnableUserStylesheet )
    loadHtml( true );
}

void OrvComposerHtml::setUserStylesheetEnabled( const bool stylesheetEnabled )
{
  if ( mEnableUserStylesheet == stylesheetEnabled )
    return;
  mEnableUserStylesheet = stylesheetEnabled;
  loadHtml( true );
}

QString OrvComposerHtml::fetchHtml( const QUrl &url )
{
  QByteArray data;
  if ( url.isLocalFile() )
  {
    QFile file( url.toLocalFile() );
    if ( !file.open( QIODevice::ReadOnly ) )
    {
      mErrors << tr( "HTML: cannot read %1: %2" ).arg( url.toString(), file.errorString() );
      return QString();
    }
    if ( file.size() > maximumDownloadSize() )
    {
      mErrors << tr( "HTML: %1 is larger than %2 bytes" ).arg( url.toString() ).arg( maximumDownloadSize() );
      return QString();
    }
    data = file.readAll();
  }
  else
  {
    const OrvBoundedFetch fetch = OrvBoundedFetch::get( url, maximumDownloadSize(), sFetchTimeout );
    switch ( fetch.status() )
    {
      case OrvBoundedFetch::Fetched:
        data = fetch.data();
        break;
      case OrvBoundedFetch::TooLarge:
        mErrors << tr( "HTML: %1 is larger than %2 bytes" ).arg( url.toString() ).arg( maximumDownloadSize() );
        return QString();
      case OrvBoundedFetch::TimedOut:
        mErrors << tr( "HTML: %1 did not answer within %2 ms" ).arg( url.toString() ).arg( sFetchTimeout );
        return QString();
      case OrvBoundedFetch::Failed:
        mErrors << tr( "HTML: cannot read %1: %2" ).arg( url.toString(), fetch.errorString() );
        return QString();
    }
  }
  QTextCodec *codec = QTextCodec::codecForHtml( data, QTextCodec::codecForName( "UTF-8" ) );
  return codec->toUnicode( data );
}

double OrvComposerHtml::frameWidth() const
{
  return mFrameItems.isEmpty() ? 0 : mFrameItems.first()->rect().width();
}

void OrvComposerHtml::layoutPage( const QString &html, const QUrl &baseUrl )
{
  const int widthPx = std::max( 1, static_cast<int>( std::lround( frameWidth() / MM_PER_PX ) ) );
  // The page's parts go through the proxies of the caller's thread.
  OrvNetworkAccessManager *network = OrvNetworkAccessManager::instance();
  const std::shared_ptr<OrvWebPageThread::Caller> caller = OrvWebPageThread::caller();
  mHasPage = true;
  QString error;
  // The caller's thread handles its events while the page loads.
  if ( !OrvWebPageThread::run( [&] { loadPage( html, baseUrl, widthPx, network, caller ); }, OrvWebPageThread::HandleEvents, &error ) )
  {
    if ( !error.isEmpty() )
      mErrors << tr( "HTML: the page could not be laid out: %1" ).arg( error );
    mSize = QSizeF();
    mBlankRows.clear();
  }
}

void OrvComposerHtml::loadPage( const QString &html, const QUrl &baseUrl, int widthPx, OrvNetworkAccessManager *network, const std::shared_ptr<OrvWebPageThread::Caller> &caller )
{
  delete mWebPage;
  QWebPage *page = new QWebPage( OrvWebPageThread::pageParent() );
  mWebPage = page;
  QWebSettings *settings = page->settings();
  settings->setAttribute( QWebSettings::PluginsEnabled, false );
  settings->setAttribute( QWebSettings::JavaEnabled, false );
  if ( mEnableUserStylesheet && !mUserStylesheet.isEmpty() )
    settings->setUserStyleSheetUrl( QUrl( QStringLiteral( "data:text/css;charset=utf-8;base64," ) + QString::fromLatin1( mUserStylesheet.toUtf8().toBase64() ) ) );
  page->mainFrame()->setScrollBarPolicy( Qt::Horizontal, Qt::ScrollBarAlwaysOff );
  page->mainFrame()->setScrollBarPolicy( Qt::Vertical, Qt::ScrollBarAlwaysOff );
  // Parts of the page (stylesheets, images, scripts) load through the
  // application's network settings, as the page itself did: this thread's
  // manager, which the core keeps (it has no parent, so the page never
  // deletes it), with the proxies the caller's manager chooses while the
  // page loads.
  OrvNetworkAccessManager *manager = OrvNetworkAccessManager::instance();
  page->setNetworkAccessManager( manager );
  std::unique_ptr<CallerProxies> proxies( network != manager ? new CallerProxies( network, caller ) : nullptr );
  if ( proxies )
    manager->insertProxyFactory( proxies.get() );
  // Parts of this page that cannot be read are told; the manager also
  // serves every other page, whose replies are not the frame's.
  const QMetaObject::Connection failures = connect( manager, &QNetworkAccessManager::finished, page, [this, page]( QNetworkReply *reply )
  {
    const QWebFrame *frame = qobject_cast<const QWebFrame *>( reply->request().originatingObject() );
    if ( !frame || frame->page() != page )
      return;
    if ( reply->error() != QNetworkReply::NoError && reply->error() != QNetworkReply::OperationCanceledError )
      mErrors << tr( "HTML: cannot read %1: %2" ).arg( reply->url().toString(), reply->errorString() );
  } );
  // The frame's caller goes on once the page is laid out: nothing of the
  // page reaches the frame or the caller's thread after that.
  const auto letCallerGo = qScopeGuard( [&]
  {
    disconnect( failures );
    if ( proxies )
      manager->removeProxyFactory( proxies.get() );
  } );

  page->setViewportSize( QSize( widthPx, 10 ) );

  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot( true );
  bool finished = false;
  connect( page, &QWebPage::loadFinished, &loop, [&]( bool ) { finished = true; loop.quit(); } );
  connect( &timer, &QTimer::timeout, &loop, &QEventLoop::quit );
  timer.start( sFetchTimeout );
  page->mainFrame()->setHtml( html, baseUrl );
  if ( !finished )
    loop.exec( QEventLoop::ExcludeUserInputEvents );
  if ( !finished )
  {
    mErrors << tr( "HTML: the page did not finish loading within %1 ms" ).arg( sFetchTimeout );
    page->triggerAction( QWebPage::Stop );
  }

  const QSize contents = page->mainFrame()->contentsSize();
  page->setViewportSize( QSize( widthPx, std::max( 1, contents.height() ) ) );
  mSize = QSizeF( frameWidth(), contents.height() * MM_PER_PX );
  findBlankRows();
}

void OrvComposerHtml::findBlankRows()
{
  mBlankRows.clear();
  if ( !mWebPage )
    return;
  const QSize contents = mWebPage->mainFrame()->contentsSize();
  const int height = std::min( contents.height(), MAX_SCANNED_HEIGHT );
  if ( contents.width() <= 0 || height <= 0 )
    return;
  mBlankRows.resize( height );
  // The page is drawn in strips, so a long page never needs one huge image.
  const int stripHeight = 512;
  QImage strip( contents.width(), stripHeight, QImage::Format_ARGB32 );
  for ( int top = 0; top < height; top += stripHeight )
  {
    strip.fill( Qt::white );
    QPainter painter( &strip );
    painter.translate( 0, -top );
    mWebPage->mainFrame()->render( &painter, QWebFrame::ContentsLayer, QRegion( 0, top, contents.width(), stripHeight ) );
    painter.end();
    for ( int y = 0; y < stripHeight && top + y < height; ++y )
    {
      const QRgb *line = reinterpret_cast<const QRgb *>( strip.constScanLine( y ) );
      bool blank = true;
      for ( int x = 1; x < contents.width() && blank; ++x )
        blank = line[x] == line[0];
      mBlankRows[top + y] = blank;
    }
  }
  // A break inside a line box would have the line drawn (and kept as text)
  // in both frames: rows strictly inside a line of text are no breaks.
  static const QString LINE_BOXES = QStringLiteral(
                                      "(function() { var boxes = []; var root = document.body || document.documentElement;"
                                      " if (!root) return boxes;"
                                      " var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, null, false);"
                                      " var range = document.createRange(); var node;"
                                      " while ((node = walker.nextNode())) { if (!node.nodeValue.trim()) continue;"
                                      "  range.selectNodeContents(node); var rects = range.getClientRects();"
                                      "  for (var i = 0; i < rects.length; i++) { boxes.push(rects[i].top + window.scrollY); boxes.push(rects[i].bottom + window.scrollY); } }"
                                      " return boxes; })()" );
  const QVariantList boxes = mWebPage->mainFrame()->evaluateJavaScript( LINE_BOXES ).toList();
  for ( int i = 0; i + 1 < boxes.size(); i += 2 )
  {
    const int top = static_cast<int>( std::floor( boxes.at( i ).toDouble() ) );
    const int bottom = static_cast<int>( std::ceil( boxes.at( i + 1 ).toDouble() ) );
    for ( int y = std::max( 0, top + 1 ); y < bottom && y < height; ++y )
      mBlankRows[y] = false;
  }
}

void OrvComposerHtml::loadHtml( const bool useCache, const OrvExpressionContext *context )
{
  mErrors.clear();
  QString html;
  QUrl baseUrl;
  if ( mContentMode == Url )
  {
    if ( mUrl.isEmpty() )
      return;
    if ( !useCache || mLastFetchedUrl != mUrl.toString() )
    {
      mFetchedHtml = fetchHtml( mUrl );
      mLastFetchedUrl = mUrl.toString();
    }
    html = mFetchedHtml;
    baseUrl = mUrl;
  }
  else
  {
    html = mHtml;
  }
  if ( mEvaluateExpressions )
  {
    std::unique_ptr<OrvExpressionContext> own;
    if ( !context )
    {
      own.reset( createExpressionContext() );
      context = own.get();
    }
    html = OrvComposerUtils::replaceExpressions( html, context, QMap<QString, QVariant>(), tr( "HTML frame" ), &mErrors );
  }
  layoutPage( html, baseUrl );
  recalculateFrameSizes();
  emit contentsChanged();
  update();
}

QSizeF OrvComposerHtml::totalSize() const
{
  return mSize;
}

void OrvComposerHtml::render( QPainter *p, const QRectF &renderExtent, const int frameIndex )
{
  Q_UNUSED( frameIndex )
  if ( !p || !mHasPage )
    return;
  OrvWebPageThread::run( [&] { renderPage( p, renderExtent ); } );
}

void OrvComposerHtml::renderPage( QPainter *p, const QRectF &renderExtent )
{
  if ( !mWebPage )
    return;
  p->save();
  p->scale( MM_PER_PX, MM_PER_PX );
  // Whole rows of the page: the first row of the next frame is not drawn here.
  const int left = static_cast<int>( std::floor( renderExtent.left() / MM_PER_PX + 1e-6 ) );
  const int top = static_cast<int>( std::floor( renderExtent.top() / MM_PER_PX + 1e-6 ) );
  const int right = static_cast<int>( std::ceil( renderExtent.right() / MM_PER_PX - 1e-6 ) );
  const int bottom = static_cast<int>( std::floor( renderExtent.bottom() / MM_PER_PX + 1e-6 ) );
  p->translate( -renderExtent.left() / MM_PER_PX, -renderExtent.top() / MM_PER_PX );
  mWebPage->mainFrame()->render( p, QWebFrame::ContentsLayer, QRegion( left, top, std::max( 0, right - left ), std::max( 0, bottom - top ) ) );
  p->restore();
}

void OrvComposerHtml::addFrame( OrvComposerFrame *frame, bool recalcFrameSizes )
{
  appendFrame( frame, recalcFrameSizes );
}

double OrvComposerHtml::findNearbyPageBreak( double yPos )
{
  if ( !mUseSmartBreaks || mBlankRows.isEmpty() || !( yPos > 0 ) )
    return yPos;
  const int px = static_cast<int>( std::floor( yPos / MM_PER_PX + 1e-6 ) );
  if ( px >= mBlankRows.size() )
    return yPos;
  const int lowest = std::max( 0, px - static_cast<int>( std::ceil( mMaxBreakDistance / MM_PER_PX ) ) );
  for ( int y = px; y > lowest; --y )
  {
    if ( mBlankRows.at( y ) )
      return y * MM_PER_PX;
  }
  return yPos;
}

void OrvComposerHtml::recalculateFrameSizes()
{
  OrvComposerMultiFrame::recalculateFrameSizes();
}

void OrvComposerHtml::refreshExpressionContext()
{
  if ( mEvaluateExpressions )
    loadHtml( true );
}

void OrvComposerHtml::refreshDataDefinedProperty( const OrvComposerObject::DataDefinedProperty property, const OrvExpressionContext *context )
{
  OrvComposerMultiFrame::refreshDataDefinedProperty( property, context );
  if ( property == AllProperties )
    loadHtml( true, context );
}

QString OrvComposerHtml::displayName() const
{
  return tr( "<HTML frame>" );
}

bool OrvComposerHtml::writeXML( QDomElement &elem, QDomDocument &doc, bool ignoreFrames ) const
{
  QDomElement htmlElem = doc.createElement( QStringLiteral( "ComposerHtml" ) );
  htmlElem.setAttribute( QStringLiteral( "contentMode" ), int( mContentMode ) );
  htmlElem.setAttribute( QStringLiteral( "url" ), mUrl.toString() );
  htmlElem.setAttribute( QStringLiteral( "html" ), mHtml );
  htmlElem.setAttribute( QStringLiteral( "evaluateExpressions" ), mEvaluateExpressions );
  htmlElem.setAttribute( QStringLiteral( "useSmartBreaks" ), mUseSmartBreaks );
  htmlElem.setAttribute( QStringLiteral( "maxBreakDistance" ), QString::number( mMaxBreakDistance, 'g', 17 ) );
  htmlElem.setAttribute( QStringLiteral( "stylesheet" ), mUserStylesheet );
  htmlElem.setAttribute( QStringLiteral( "stylesheetEnabled" ), mEnableUserStylesheet );
  const bool ok = _writeXML( htmlElem, doc, ignoreFrames );
  elem.appendChild( htmlElem );
  return ok;
}

bool OrvComposerHtml::readXML( const QDomElement &itemElem, const QDomDocument &doc, bool ignoreFrames )
{
  if ( itemElem.isNull() )
    return false;
  mContentMode = itemElem.attribute( QStringLiteral( "contentMode" ), QStringLiteral( "0" ) ).toInt() == ManualHtml ? ManualHtml : Url;
  mUrl = QUrl( itemElem.attribute( QStringLiteral( "url" ) ) );
  mHtml = itemElem.attribute( QStringLiteral( "html" ) );
  mEvaluateExpressions = itemElem.attribute( QStringLiteral( "evaluateExpressions" ), QStringLiteral( "1" ) ).toInt() != 0;
  mUseSmartBreaks = itemElem.attribute( QStringLiteral( "useSmartBreaks" ), QStringLiteral( "1" ) ).toInt() != 0;
  bool ok = false;
  const double distance = itemElem.attribute( QStringLiteral( "maxBreakDistance" ) ).toDouble( &ok );
  mMaxBreakDistance = ok && std::isfinite( distance ) && distance >= 0 ? distance : 10.0;
  mUserStylesheet = itemElem.attribute( QStringLiteral( "stylesheet" ) );
  mEnableUserStylesheet = itemElem.attribute( QStringLiteral( "stylesheetEnabled" ), QStringLiteral( "0" ) ).toInt() != 0;
  _readXML( itemElem, doc, ignoreFrames );
  loadHtml();
  return true;
}
