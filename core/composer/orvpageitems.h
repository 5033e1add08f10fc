#ifndef ORVPAGEITEMS_H
#define ORVPAGEITEMS_H

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>

class QGraphicsItem;
class QPainterPath;
class OrvComposerItem;
class OrvComposition;

/**
 * The layout items of a composition by the pages their bounds meet, kept
 * as items are added, moved, turned, resized and taken out of the scene:
 * each change marks the item, and the marked items find their pages again
 * when pages are next asked about. A question then costs what the page
 * holds (and what changed since the last one), where the scene's linear
 * lookup tests every item of the layout. Items over more than a few pages
 * are kept apart and looked at for every page. Items the scene finds by
 * more than their own shape (children, clipping, untransformable items)
 * make it answer nothing, so that the scene is asked.
 */
class OrvPageItems
{
  public:
    explicit OrvPageItems( const OrvComposition *composition );
    OrvPageItems( const OrvPageItems & ) = delete;
    OrvPageItems &operator=( const OrvPageItems & ) = delete;

    //! \a item (and the items below it) may have moved, changed its bounds or its scene.
    void itemChanged( OrvComposerItem *item );
    //! \a item is being deleted: it leaves at once.
    void itemDeleted( const OrvComposerItem *item );
    //! The page height changed: every item finds its pages again.
    void pagesResized();

    /**
     * The layout items (pages left out, removed ones too) whose shape the
     * scene's lookup would find on page \a page (from 0); false when the
     * index cannot tell.
     */
    bool itemsOn( int page, QList<OrvComposerItem *> &items );

    //! The item's box in the scene as the scene's lookup sees it: one without width or height still meets what it touches.
    static QRectF sceneBox( const QGraphicsItem *item );
    //! Whether the scene's lookup of \a rect (\a area the same as a path) finds \a item by its shape, as visible and not fully transparent.
    static bool foundIn( const QGraphicsItem *item, const QRectF &rect, const QPainterPath &area );
    //! Whether the scene finds \a item by more than its own shape (children, clipping, untransformable).
    static bool isUnusual( const QGraphicsItem *item );

  private:
    struct Band
    {
      int first = 0;
      int last = -1;
      bool wide = false;
    };

    const OrvComposition *mComposition;
    QHash<const OrvComposerItem *, Band> mBands;
    QHash<int, QSet<OrvComposerItem *>> mByPage;
    QSet<OrvComposerItem *> mWide;
    QSet<const OrvComposerItem *> mUnusual;
    QSet<OrvComposerItem *> mChanged;

    void place( OrvComposerItem *item );
    void unplace( const OrvComposerItem *item );
    void update();
};

#endif
