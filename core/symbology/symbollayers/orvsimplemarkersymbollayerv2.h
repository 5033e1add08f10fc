#ifndef ORVSIMPLEMARKERSYMBOLLAYERV2_H
#define ORVSIMPLEMARKERSYMBOLLAYERV2_H

#include <QBrush>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include "symbology/symbollayers/orvmarkerimagecache.h"
#include "symbology/symbollayers/orvoutlinedmarker.h"
#include "symbology/symbollayers/orvsymbollayerv2.h"

#define DEFAULT_SIMPLEMARKER_NAME "circle"
#define DEFAULT_SIMPLEMARKER_COLOR QColor( 255, 0, 0 )
#define DEFAULT_SIMPLEMARKER_BORDERCOLOR QColor( 0, 0, 0 )
#define DEFAULT_SIMPLEMARKER_JOINSTYLE Qt::BevelJoin
#define DEFAULT_SIMPLEMARKER_SIZE 2.0
#define DEFAULT_SIMPLEMARKER_ANGLE 0
#define DEFAULT_SCALE_METHOD OrvSymbolV2::ScaleDiameter

/**
 * A marker drawing one of the built-in shapes. A shape fits a square whose
 * side is the marker's size (its diameter), centred on the point, turned
 * clockwise by the angle.
 */
class ORVO_CORE_EXPORT OrvSimpleMarkerSymbolLayerBase : public OrvMarkerSymbolLayerV2
{
  public:
    enum Shape
    {
      Square, Diamond, Pentagon, Hexagon, Triangle, EquilateralTriangle, Star, Arrow, Circle, Cross, CrossFill,
      Cross2, Line, ArrowHead, ArrowHeadFilled, SemiCircle, ThirdCircle, QuarterCircle, QuarterSquare, HalfSquare,
      DiagonalHalfSquare, RightHalfTriangle, LeftHalfTriangle
    };

    static QList<Shape> availableShapes();
    //! Whether the shape has an inside (the others are drawn as lines).
    static bool shapeIsFilled( Shape shape );
    //! The shape of a name (any letter case); Circle and ok false for an unknown name.
    static Shape decodeShape( const QString &name, bool *ok = nullptr );
    static QString encodeShape( Shape shape );

    Shape shape() const { return mShape; }
    void setShape( Shape shape ) { mShape = shape; }

    void startRender( OrvSymbolV2RenderContext &context ) override;
    void stopRender( OrvSymbolV2RenderContext &context ) override;
    void renderPoint( QPointF point, OrvSymbolV2RenderContext &context ) override;
    QRectF bounds( QPointF point, OrvSymbolV2RenderContext &context ) override;

  protected:
    //! The shape drawn for the context's feature: the data-defined name when it is a known shape, else the layer's.
    Shape shapeFor( OrvSymbolV2RenderContext &context ) const;

    OrvSimpleMarkerSymbolLayerBase( Shape shape = Circle, double size = DEFAULT_SIMPLEMARKER_SIZE,
                                    double angle = DEFAULT_SIMPLEMARKER_ANGLE, OrvSymbolV2::ScaleMethod scaleMethod = DEFAULT_SCALE_METHOD );

    //! The shape's outline in a square of side 2 centred on the origin, into mPolygon; false for a shape without one.
    bool prepareMarkerShape( Shape shape );
    bool shapeToPolygon( Shape shape, QPolygonF &polygon ) const;
    //! The shape's outline as a path, into mPath.
    bool prepareMarkerPath( Shape shape );
    //! The painter-unit size for the current feature; hasDataDefinedSize tells whether a data-defined size applied.
    double calculateSize( OrvSymbolV2RenderContext &context, bool &hasDataDefinedSize ) const;
    //! The painter-unit offset (into offset) and the angle for the current feature.
    void calculateOffsetAndRotation( OrvSymbolV2RenderContext &context, double scaledSize, bool &hasDataDefinedRotation,
                                     QPointF &offset, double &angle ) const;

    QPolygonF mPolygon;
    QPainterPath mPath;
    Shape mShape;

  private:
    //! Draws the prepared shape, already moved, turned and scaled on the painter.
    virtual void draw( OrvSymbolV2RenderContext &context, Shape shape, const QPolygonF &polygon, const QPainterPath &path ) = 0;
};

//! A shape marker with a fill colour and an outline of its own.
class ORVO_CORE_EXPORT OrvSimpleMarkerSymbolLayerV2 : public OrvOutlinedMarker<OrvSimpleMarkerSymbolLayerBase>
{
  public:
    OrvSimpleMarkerSymbolLayerV2( const QString &name, const QColor &color = DEFAULT_SIMPLEMARKER_COLOR,
                                  const QColor &borderColor = DEFAULT_SIMPLEMARKER_BORDERCOLOR, double size = DEFAULT_SIMPLEMARKER_SIZE,
                                  double angle = DEFAULT_SIMPLEMARKER_ANGLE, OrvSymbolV2::ScaleMethod scaleMethod = DEFAULT_SCALE_METHOD,
                                  Qt::PenJoinStyle penJoinStyle = DEFAULT_SIMPLEMARKER_JOINSTYLE );
    OrvSimpleMarkerSymbolLayerV2( Shape shape = Circle, double size = DEFAULT_SIMPLEMARKER_SIZE, double angle = DEFAULT_SIMPLEMARKER_ANGLE,
                                  OrvSymbolV2::ScaleMethod scaleMethod = DEFAULT_SCALE_METHOD, const QColor &color = DEFAULT_SIMPLEMARKER_COLOR,
                                  const QColor &borderColor = DEFAULT_SIMPLEMARKER_BORDERCOLOR,
                                  Qt::PenJoinStyle penJoinStyle = DEFAULT_SIMPLEMARKER_JOINSTYLE );
    OrvSimpleMarkerSymbolLayerV2( const OrvSimpleMarkerSymbolLayerV2 &other ) = default;
    OrvSimpleMarkerSymbolLayerV2 &operator=( const OrvSimpleMarkerSymbolLayerV2 &other ) = default;

    //! A layer from properties(); malformed values take the defaults.
    static OrvSymbolLayerV2 *create( const OrvStringMap &properties = OrvStringMap() );
    //! A layer from an SLD Graphic with a well-known Mark (null when there is none).
    static OrvSymbolLayerV2 *createFromSld( QDomElement &element );

    QString layerType() const override { return QStringLiteral( "SimpleMarker" ); }
    void startRender( OrvSymbolV2RenderContext &context ) override;
    //! Draws the shape, or blends a kept image of it where that gives the same pixels.
    void renderPoint( QPointF point, OrvSymbolV2RenderContext &context ) override;
    OrvSimpleMarkerSymbolLayerV2 *clone() const override;
    OrvStringMap properties() const override;
    void writeSldMarker( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const override;
    QString ogrFeatureStyle( double mmScaleFactor, double mapUnitScaleFactor ) const override;
    QRectF bounds( QPointF point, OrvSymbolV2RenderContext &context ) override;
    //! The shape at each point of a point feature: a hatch of the fill colour and the outline as polylines (a circle as a CIRCLE).
    bool writeDxf( OrvDxfExport &e, double mmMapUnitScaleFactor, const QString &layerName, OrvSymbolV2RenderContext &context,
                   QPointF shift = QPointF( 0.0, 0.0 ) ) const override;

    QColor borderColor() const { return mBorderColor; }
    void setBorderColor( const QColor &color ) { mBorderColor = color; }
    QColor outlineColor() const override { return mBorderColor; }
    void setOutlineColor( const QColor &color ) override { mBorderColor = color; }
    QColor fillColor() const override { return mColor; }
    void setFillColor( const QColor &color ) override { mColor = color; }
    Qt::PenStyle outlineStyle() const { return mOutlineStyle; }
    void setOutlineStyle( Qt::PenStyle style ) { mOutlineStyle = style; }
    Qt::PenJoinStyle penJoinStyle() const { return mPenJoinStyle; }
    void setPenJoinStyle( Qt::PenJoinStyle style ) { mPenJoinStyle = style; }

    QString name() const { return encodeShape( mShape ); }
    void setName( const QString &name );

  protected:
    void drawMarker( QPainter *p, OrvSymbolV2RenderContext &context );
    bool prepareCache( OrvSymbolV2RenderContext &context );
    //! Builds the outline path of the named shape (the layer's own shape for a null name) into mPath.
    bool preparePath( QString name = QString() );
    //! Builds the outline polygon of the named shape (the layer's own shape for a null name) into mPolygon.
    bool prepareShape( const QString &name = QString() );
    //! The outline polygon of the named shape, into polygon.
    bool prepareShape( const QString &name, QPolygonF &polygon ) const;

    QColor mBorderColor;
    Qt::PenStyle mOutlineStyle = Qt::SolidLine;
    Qt::PenJoinStyle mPenJoinStyle;
    QPen mPen;
    QBrush mBrush;
    QString mName;

  private:
    void draw( OrvSymbolV2RenderContext &context, Shape shape, const QPolygonF &polygon, const QPainterPath &path ) override;
    //! The fill and outline colours (the symbol's opacity applied) and the outline's width in painter units.
    void paintFor( OrvSymbolV2RenderContext &context, QColor &fill, QColor &border, double &width ) const;
    //! Draws through mImages when the marker looks the same at every point; false when it was not drawn.
    bool renderFromImages( QPointF point, OrvSymbolV2RenderContext &context );

    //! What the marker's kept images show.
    struct Look
    {
      double size = -1;
      QPointF offset;
      double angle = 0;
      QColor fill;
      QColor border;
      double width = 0;
      Qt::PenStyle outlineStyle = Qt::SolidLine;
      Qt::PenJoinStyle join = Qt::BevelJoin;
      QPainter::RenderHints hints;
      Shape shape = Circle;
      bool operator==( const Look &o ) const
      {
        return size == o.size && offset == o.offset && angle == o.angle && fill == o.fill && border == o.border && width == o.width
               && outlineStyle == o.outlineStyle && join == o.join && hints == o.hints && shape == o.shape;
      }
    };
    Look mImagesLook;
    QRectF mImagesBounds;
    OrvMarkerImageCache mImages;
};

#endif
