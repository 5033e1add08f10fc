#ifndef ORVCOMPOSERMULTIFRAME_H
#define ORVCOMPOSERMULTIFRAME_H

#include <QHash>
#include <QList>
#include <QSizeF>

#include "composer/orvcomposerobject.h"

class QPainter;
class OrvComposerFrame;
class OrvComposerItem;

/**
 * Content that flows through a chain of frames: the multi-frame reports its
 * total size, renders a part of itself into each frame, and adds or removes
 * frames as its content grows or shrinks (by its resize mode). It owns its
 * frames: a frame added with addFrame() belongs to it.
 */
class ORVO_CORE_EXPORT OrvComposerMultiFrame : public OrvComposerObject
{
    Q_OBJECT

  public:
    enum ResizeMode
    {
      UseExistingFrames = 0,
      ExtendToNextPage,
      RepeatOnEveryPage,
      RepeatUntilFinished,
    };

    OrvComposerMultiFrame( OrvComposition *c, bool createUndoCommands );
    ~OrvComposerMultiFrame() override;

    virtual QSizeF totalSize() const = 0;
    virtual QSizeF fixedFrameSize( const int frameIndex = -1 ) const { Q_UNUSED( frameIndex ) return QSizeF( 0, 0 ); }
    virtual QSizeF minFrameSize( const int frameIndex = -1 ) const { Q_UNUSED( frameIndex ) return QSizeF( 0, 0 ); }
    //! Deprecated form of render() without the frame index.
    virtual void render( QPainter *p, const QRectF &renderExtent );
    virtual void render( QPainter *painter, const QRectF &renderExtent, const int frameIndex );
    virtual void addFrame( OrvComposerFrame *frame, bool recalcFrameSizes = true ) = 0;
    virtual double findNearbyPageBreak( double yPos ) { return yPos; }
    void removeFrame( int i, const bool removeEmptyPages = false );
    void deleteFrames();
    void setResizeMode( ResizeMode mode );
    ResizeMode resizeMode() const { return mResizeMode; }
    virtual bool writeXML( QDomElement &elem, QDomDocument &doc, bool ignoreFrames = false ) const = 0;
    bool _writeXML( QDomElement &elem, QDomDocument &doc, bool ignoreFrames = false ) const;
    virtual bool readXML( const QDomElement &itemElem, const QDomDocument &doc, bool ignoreFrames = false ) = 0;
    bool _readXML( const QDomElement &itemElem, const QDomDocument &doc, bool ignoreFrames = false );
    bool createUndoCommands() const { return mCreateUndoCommands; }
    void setCreateUndoCommands( bool enabled ) { mCreateUndoCommands = enabled; }
    int frameCount() const { return mFrameItems.size(); }
    //! The frame at \a i, null for an index out of range.
    OrvComposerFrame *frame( int i ) const;
    int frameIndex( OrvComposerFrame *frame ) const;
    //! A new frame below \a currentFrame (at \a pos with \a size), added to this multi-frame and the composition.
    OrvComposerFrame *createNewFrame( OrvComposerFrame *currentFrame, QPointF pos, QSizeF size );
    virtual QString displayName() const;
    QList<OrvComposerFrame *> frames() const { return mFrameItems; }
    /**
     * Counts \a frame as one of this multi-frame's frames (once). A frame
     * made for the multi-frame is counted by its constructor, so the frames
     * of a multi-frame written in Python are counted too.
     */
    void appendFrame( OrvComposerFrame *frame, bool recalcFrameSizes );

    /**
     * Why the content is cut (at the layout's bound on pages, naming the
     * bound, or at a frame too small to hold any of what comes next), empty
     * when all of it has frames. An export of the layout then fails with
     * this message rather than leave the rest out.
     */
    QString pageLimitError() const { return mPageLimitError; }

    /**
     * Why the content lacks part of its source (a layer that could not be
     * read to its end when the content was last read), empty when it has
     * all of it. An export of the layout then fails with this message.
     */
    QString contentError() const { return mContentError; }

  public slots:
    void update();
    virtual void recalculateFrameSizes();
    void recalculateFrameRects();

  signals:
    void changed();
    void contentsChanged();

  protected:

    QList<OrvComposerFrame *> mFrameItems;
    //! Where each frame is in mFrameItems, kept with it.
    QHash<const OrvComposerFrame *, int> mFrameIndexes;
    ResizeMode mResizeMode = UseExistingFrames;
    bool mCreateUndoCommands = false;
    bool mIsRecalculatingSize = false;
    //! Set by createNewFrame() when a frame would lie past the bound on pages.
    bool mPageLimitReached = false;
    QString mPageLimitError;
    //! See contentError().
    QString mContentError;

    /**
     * Notes that the frames laid out by the last recalculation stop short of
     * the content (\a cut, with \a what describing what is left out) at the
     * bound on pages, or that they hold all of it.
     */
    void setPageLimitCut( bool cut, const QString &what );
    /**
     * Notes that the frames laid out by the last recalculation stop short of
     * the content because a new frame holds none of it, \a what saying where
     * and what is left out (empty: they hold all of it).
     */
    void setFrameTooSmallCut( const QString &what );
    //! Notes \a error (empty: none) as the reason the content is cut, logging a new one.
    void setContentCut( const QString &error );

  protected slots:
    void handleFrameRemoval( OrvComposerItem *item );
    void handlePageChange();

  private:
    //! Takes the frame at \a i out of mFrameItems and its index.
    OrvComposerFrame *takeFrameAt( int i );
};

#endif
