#ifndef ORVFILLEDMARKERSYMBOLLAYER_H
#define ORVFILLEDMARKERSYMBOLLAYER_H

#include "symbology/symbollayers/orvsimplemarkersymbollayerv2.h"

class OrvFillSymbolV2;

/**
 * A shape marker whose shape is painted by a fill symbol (its sub-symbol)
 * rather than by a pen and brush of its own. Shapes without an inside
 * (crosses, lines, open arrow heads) draw nothing. The layer owns its fill
 * symbol; a copy has a copy of it.
 */
class ORVO_CORE_EXPORT OrvFilledMarkerSymbolLayer : public OrvSimpleMarkerSymbolLayerBase
{
  public:
    OrvFilledMarkerSymbolLayer( Shape shape = Circle, double size = DEFAULT_SIMPLEMARKER_SIZE, double angle = DEFAULT_SIMPLEMARKER_ANGLE,
                                OrvSymbolV2::ScaleMethod scaleMethod = DEFAULT_SCALE_METHOD );
    OrvFilledMarkerSymbolLayer( const OrvFilledMarkerSymbolLayer &other );
    OrvFilledMarkerSymbolLayer &operator=( const OrvFilledMarkerSymbolLayer &other );
    ~OrvFilledMarkerSymbolLayer() override;

    //! A layer from properties(); malformed values take the defaults. The fill symbol is the default one.
    static OrvSymbolLayerV2 *create( const OrvStringMap &properties = OrvStringMap() );

    QString layerType() const override { return QStringLiteral( "FilledMarker" ); }
    void startRender( OrvSymbolV2RenderContext &context ) override;
    void stopRender( OrvSymbolV2RenderContext &context ) override;
    OrvStringMap properties() const override;
    OrvFilledMarkerSymbolLayer *clone() const override;
    OrvSymbolV2 *subSymbol() override;
    //! Takes symbol over; only fill symbols are kept (others are deleted and false answered).
    bool setSubSymbol( OrvSymbolV2 *symbol ) override;
    double estimateMaxBleed() const override;
    QSet<QString> usedAttributes() const override;
    //! The fill symbol's colour.
    QColor color() const override;
    void setColor( const QColor &color ) override;
    QRectF bounds( QPointF point, OrvSymbolV2RenderContext &context ) override;

  private:
    void draw( OrvSymbolV2RenderContext &context, Shape shape, const QPolygonF &polygon, const QPainterPath &path ) override;

    OrvFillSymbolV2 *mFill = nullptr;
    qreal mFillAlpha = 1.0;
};

#endif
