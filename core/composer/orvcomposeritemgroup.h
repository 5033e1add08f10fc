#ifndef ORVCOMPOSERITEMGROUP_H
#define ORVCOMPOSERITEMGROUP_H

#include <QSet>

#include "composer/orvcomposeritem.h"

//! Items that move, select and persist together; the group's rectangle spans them.
class ORVO_CORE_EXPORT OrvComposerItemGroup : public OrvComposerItem
{
    Q_OBJECT

  public:
    explicit OrvComposerItemGroup( OrvComposition *c );
    ~OrvComposerItemGroup() override;

    int type() const override { return ComposerItemGroup; }
    //! Adds \a item (not owned: it stays the composition's) to the group.
    void addItem( OrvComposerItem *item ) override;
    //! Releases every item of the group (the items stay in the composition).
    void removeItems() override;
    void paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget = nullptr ) override;
    bool writeXML( QDomElement &elem, QDomDocument &doc ) const override;
    bool readXML( const QDomElement &itemElem, const QDomDocument &doc ) override;
    QSet<OrvComposerItem *> items() { return mItems; }
    void setSceneRect( const QRectF &rectangle ) override;
    void setVisibility( const bool visible ) override;

  protected:
    void drawFrame( QPainter *p ) override;
    QVariant itemChange( GraphicsItemChange change, const QVariant &value ) override;

  protected slots:
    //! Forgets an item of the group that is being deleted.
    void itemDestroyed();

  signals:
    void childItemDeleted( OrvComposerItem *item );

  private:
    QSet<OrvComposerItem *> mItems;
    QRectF mBoundingRectangle;
    bool mMoving = false;
    void updateBounds();
};

#endif
