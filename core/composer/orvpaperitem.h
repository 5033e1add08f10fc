#ifndef ORVPAPERITEM_H
#define ORVPAPERITEM_H

#include "composer/orvcomposeritem.h"

//! The snapping grid drawn over one page.
class ORVO_CORE_EXPORT OrvPaperGrid : public QGraphicsRectItem
{
  public:
    OrvPaperGrid( double x, double y, double width, double height, OrvComposition *composition );
    void paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget = nullptr ) override;

  private:
    OrvComposition *mComposition = nullptr;
};

//! One page of a composition: a sheet of paper at the composition's paper size.
class ORVO_CORE_EXPORT OrvPaperItem : public OrvComposerItem
{
    Q_OBJECT

  public:
    explicit OrvPaperItem( OrvComposition *c );
    OrvPaperItem( qreal x, qreal y, qreal width, qreal height, OrvComposition *composition );
    //! A page the composition keeps and deletes itself (a QObject child of nothing).
    OrvPaperItem( qreal x, qreal y, qreal width, qreal height, OrvComposition *composition, PageOfComposition page );
    ~OrvPaperItem() override;

    int type() const override { return ComposerPaper; }
    void paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget = nullptr ) override;
    bool writeXML( QDomElement &elem, QDomDocument &doc ) const override;
    bool readXML( const QDomElement &itemElem, const QDomDocument &doc ) override;
    void setSceneRect( const QRectF &rectangle ) override;

  private:
    void initialize();
    void calculatePageMargin();
    OrvPaperGrid *mPageGrid = nullptr;
    double mPageMargin = 0;
};

#endif
