#ifndef ORVCOMPOSERHTML_H
#define ORVCOMPOSERHTML_H

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include "composer/orvcomposermultiframe.h"
#include "composer/orvwebpagethread.h"

class QWebPage;
class OrvExpressionContext;
class OrvNetworkAccessManager;

/**
 * HTML laid out through a chain of frames by a web engine: from a URL or from
 * the item's own text, with an optional user stylesheet and "[% expression %]"
 * parts evaluated. The page is as wide as the first frame and drawn into the
 * layout's painter (PDF keeps its text); with smart breaks a frame ends on a
 * blank row of the page near its bottom, so no line of text is cut.
 */
class ORVO_CORE_EXPORT OrvComposerHtml : public OrvComposerMultiFrame
{
    Q_OBJECT

  public:
    enum ContentMode
    {
      Url = 0,
      ManualHtml,
    };

    OrvComposerHtml( OrvComposition *c, bool createUndoCommands );
    ~OrvComposerHtml() override;

    void setUrl( const QUrl &url );
    QUrl url() const { return mUrl; }
    void setHtml( const QString &html );
    QString html() const { return mHtml; }
    ContentMode contentMode() const { return mContentMode; }
    void setContentMode( ContentMode mode ) { mContentMode = mode; }
    bool evaluateExpressions() const { return mEvaluateExpressions; }
    void setEvaluateExpressions( bool evaluateExpressions );
    bool useSmartBreaks() const { return mUseSmartBreaks; }
    void setUseSmartBreaks( bool useSmartBreaks );
    double maxBreakDistance() const { return mMaxBreakDistance; }
    void setMaxBreakDistance( double maxBreakDistance );
    QString userStylesheet() const { return mUserStylesheet; }
    void setUserStylesheet( const QString &stylesheet );
    bool userStylesheetEnabled() const { return mEnableUserStylesheet; }
    void setUserStylesheetEnabled( const bool stylesheetEnabled );

    //! Longest wait for the page and its parts (milliseconds), and the most bytes read from a URL.
    static int fetchTimeout();
    static void setFetchTimeout( int milliseconds );
    static qint64 maximumDownloadSize();

    /**
     * Loads the content again (evaluating its expressions in \a context, or
     * the frame's own context) and lays the frames out. What failed (a URL
     * that does not answer or is too large, a stylesheet or image that
     * cannot be read) is in errors(); the frames then show what did load.
     */
    void loadHtml( const bool useCache = false, const OrvExpressionContext *context = nullptr );
    QStringList errors() const { return mErrors; }

    QSizeF totalSize() const override;
    void render( QPainter *p, const QRectF &renderExtent, const int frameIndex ) override;
    void addFrame( OrvComposerFrame *frame, bool recalcFrameSizes = true ) override;
    double findNearbyPageBreak( double yPos ) override;
    bool writeXML( QDomElement &elem, QDomDocument &doc, bool ignoreFrames = false ) const override;
    bool readXML( const QDomElement &itemElem, const QDomDocument &doc, bool ignoreFrames = false ) override;
    QString displayName() const override;

  public slots:
    void recalculateFrameSizes() override;
    void refreshExpressionContext();
    void refreshDataDefinedProperty( const OrvComposerObject::DataDefinedProperty property = OrvComposerObject::AllProperties, const OrvExpressionContext *context = nullptr ) override;

  private:
    ContentMode mContentMode = Url;
    QUrl mUrl;
    QString mHtml;
    bool mEvaluateExpressions = true;
    bool mUseSmartBreaks = true;
    double mMaxBreakDistance = 10.0;
    QString mUserStylesheet;
    bool mEnableUserStylesheet = false;
    QStringList mErrors;
    // Lives in the web pages' thread (OrvWebPageThread) and is only used in
    // its jobs; mHasPage tells the other threads that there is one.
    QPointer<QWebPage> mWebPage;
    bool mHasPage = false;
    QSizeF mSize;
    // Rows of the laid out page (in its pixels) where nothing is drawn but the background.
    QVector<bool> mBlankRows;
    QString mLastFetchedUrl;
    QString mFetchedHtml;

    QString fetchHtml( const QUrl &url );
    void layoutPage( const QString &html, const QUrl &baseUrl );
    /**
     * In the web pages' thread: loads a page \a widthPx wide, its parts
     * through the proxies that \a network chooses in the \a caller's thread.
     */
    void loadPage( const QString &html, const QUrl &baseUrl, int widthPx, OrvNetworkAccessManager *network,
                   const std::shared_ptr<OrvWebPageThread::Caller> &caller );
    void findBlankRows();
    //! In the web pages' thread: draws the page's part in \a renderExtent.
    void renderPage( QPainter *p, const QRectF &renderExtent );
    double frameWidth() const;
};

#endif
