#ifndef ORVCOMPOSERFRAME_H
#define ORVCOMPOSERFRAME_H

#include <QPointer>

#include "composer/orvcomposeritem.h"

class OrvComposerMultiFrame;

//! A composer item that shows one section of a multi-frame's content.
class ORVO_CORE_EXPORT OrvComposerFrame : public OrvComposerItem
{
    Q_OBJECT

  public:
    OrvComposerFrame( OrvComposition *c, OrvComposerMultiFrame *mf, qreal x, qreal y, qreal width, qreal height );
    ~OrvComposerFrame() override;

    //! The part of the multi-frame's content shown (in its own millimetres).
    void setContentSection( const QRectF &section );
    QRectF extent() const { return mSection; }

    int type() const override { return ComposerFrame; }
    void paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget = nullptr ) override;
    void setSceneRect( const QRectF &rectangle ) override;
    bool writeXML( QDomElement &elem, QDomDocument &doc ) const override;
    bool readXML( const QDomElement &itemElem, const QDomDocument &doc ) override;
    void beginItemCommand( const QString &text ) override;
    void endItemCommand() override;
    QString displayName() const override;
    OrvExpressionContext *createExpressionContext() const override;

    OrvComposerMultiFrame *multiFrame() const;
    bool hidePageIfEmpty() const { return mHidePageIfEmpty; }
    void setHidePageIfEmpty( const bool hidePageIfEmpty ) { mHidePageIfEmpty = hidePageIfEmpty; }
    bool hideBackgroundIfEmpty() const { return mHideBackgroundIfEmpty; }
    void setHideBackgroundIfEmpty( const bool hideBackgroundIfEmpty );
    //! True when the frame shows none of its multi-frame's content.
    bool isEmpty() const;

  private:
    QPointer<QObject> mMultiFrame;
    QRectF mSection;
    bool mHidePageIfEmpty = false;
    bool mHideBackgroundIfEmpty = false;
};

#endif
