#ifndef ORVCOMPOSERSHAPE_H
#define ORVCOMPOSERSHAPE_H

#include <QPolygonF>

#include <memory>

#include "composer/orvcomposeritem.h"

class OrvFillSymbolV2;

/**
 * A layout item drawing an ellipse, a rectangle (optionally with rounded
 * corners) or a triangle filled with a fill symbol. The shape keeps its own
 * copy of the symbol it is given.
 */
class ORVO_CORE_EXPORT OrvComposerShape : public OrvComposerItem
{
    Q_OBJECT

  public:
    enum Shape
    {
      Ellipse,
      Rectangle,
      Triangle,
    };

    explicit OrvComposerShape( OrvComposition *composition );
    OrvComposerShape( qreal x, qreal y, qreal width, qreal height, OrvComposition *composition );
    ~OrvComposerShape() override;

    int type() const override { return ComposerShape; }
    void paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget = nullptr ) override;
    //! The item's rectangle grown by the bleed of the symbol's outline.
    QRectF boundingRect() const override;

    bool writeXML( QDomElement &elem, QDomDocument &doc ) const override;
    bool readXML( const QDomElement &itemElem, const QDomDocument &doc ) override;

    Shape shapeType() const { return mShape; }
    void setShapeType( Shape s );

    double cornerRadius() const { return mCornerRadius; }
    //! Rounds the corners of rectangles (millimetres; negative radii count as 0).
    void setCornerRadius( double radius );

    //! The fill symbol the shape draws with (owned by the shape).
    OrvFillSymbolV2 *shapeStyleSymbol() const { return mShapeStyleSymbol.get(); }
    //! Draws with a copy of \a symbol; the caller keeps its own. Null keeps the current symbol.
    void setShapeStyleSymbol( OrvFillSymbolV2 *symbol );
    //! Whether the fill symbol draws the shape (otherwise the item's frame and background do).
    void setUseSymbolV2( bool useSymbolV2 );
    //! Takes the item's frame and background colours into the fill symbol.
    void refreshSymbol();

    void setSceneRect( const QRectF &rectangle ) override;
    QString displayName() const override;

    //! The outline of the shape in item coordinates.
    QPolygonF shapePolygon() const;

  protected:
    void drawFrame( QPainter *p ) override;
    void drawBackground( QPainter *p ) override;
    double estimatedFrameBleed() const override;

  private:
    void init();
    void drawShapeUsingSymbol( QPainter *p );
    void updateBoundingRect();

    Shape mShape = Ellipse;
    double mCornerRadius = 0;
    bool mUseSymbolV2 = true;
    std::unique_ptr<OrvFillSymbolV2> mShapeStyleSymbol;
    double mMaxSymbolBleed = 0;
};

#endif
