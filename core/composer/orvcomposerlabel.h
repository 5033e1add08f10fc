#ifndef ORVCOMPOSERLABEL_H
#define ORVCOMPOSERLABEL_H

#include <QColor>
#include <QFont>
#include <QMap>
#include <QPointer>
#include <QVariant>

#include <memory>

#include "composer/orvcomposeritem.h"
#include "feature/orvfeature.h"

class QTextDocument;
class OrvVectorLayer;

/**
 * A layout item that shows a text, plain or as HTML. "[% expression %]"
 * parts of the text are evaluated in the item's expression context (the
 * composition's variables, the atlas feature, the item's page) when the
 * label is drawn; an expression that fails is logged and shown as written.
 */
class ORVO_CORE_EXPORT OrvComposerLabel : public OrvComposerItem
{
    Q_OBJECT

  public:
    explicit OrvComposerLabel( OrvComposition *composition );
    ~OrvComposerLabel() override;

    int type() const override { return ComposerLabel; }
    void paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget = nullptr ) override;
    QRectF boundingRect() const override;

    QString text() const { return mText; }
    void setText( const QString &text );
    //! The text with its expressions evaluated and its substitutions made.
    QString displayText() const;
    int htmlState() const { return mHtmlState; }
    void setHtmlState( int state );
    //! Resizes the item to fit its text and margins (keeping the reference corner of its alignment).
    void adjustSizeToText();

    QFont font() const;
    void setFont( const QFont &font );
    QColor fontColor() const { return mFontColor; }
    void setFontColor( const QColor &color ) { mFontColor = color; }
    Qt::AlignmentFlag hAlign() const { return mHAlignment; }
    void setHAlign( Qt::AlignmentFlag align ) { mHAlignment = align; }
    Qt::AlignmentFlag vAlign() const { return mVAlignment; }
    void setVAlign( Qt::AlignmentFlag align ) { mVAlignment = align; }
    double margin() const { return mMarginX; }
    //! Sets both margins.
    void setMargin( double margin );
    double marginX() const { return mMarginX; }
    void setMarginX( double margin );
    double marginY() const { return mMarginY; }
    void setMarginY( double margin );

    //! Deprecated: evaluates expressions for \a feature of \a layer, with \a substitutions taking precedence.
    void setExpressionContext( OrvFeature *feature, OrvVectorLayer *layer, const QMap<QString, QVariant> &substitutions = QMap<QString, QVariant>() );
    //! Values that "[% key %]" parts of the text show in place of evaluating them.
    void setSubstitutions( const QMap<QString, QVariant> &substitutions = QMap<QString, QVariant>() );
    void refreshExpressionContext();

    bool writeXML( QDomElement &elem, QDomDocument &doc ) const override;
    bool readXML( const QDomElement &itemElem, const QDomDocument &doc ) override;
    QString displayName() const override;
    void setFrameEnabled( const bool drawFrame ) override;
    void setFrameOutlineWidth( const double outlineWidth ) override;

    //! The messages of the expressions that failed when the text was last evaluated.
    QStringList expressionErrors() const { return mExpressionErrors; }

  private:
    QString mText;
    int mHtmlState = 0;
    QFont mFont;
    QColor mFontColor = QColor( 0, 0, 0 );
    Qt::AlignmentFlag mHAlignment = Qt::AlignLeft;
    Qt::AlignmentFlag mVAlignment = Qt::AlignTop;
    double mMarginX = 1.0;
    double mMarginY = 1.0;
    QMap<QString, QVariant> mSubstitutions;
    std::unique_ptr<OrvFeature> mExpressionFeature;
    QPointer<QObject> mExpressionLayer;
    mutable QStringList mExpressionErrors;

    QRectF textRect() const;
    std::unique_ptr<QTextDocument> htmlDocument( const QString &text, double widthMM ) const;
    void itemShiftAdjustSize( double newWidth, double newHeight, double &xShift, double &yShift ) const;
};

#endif
