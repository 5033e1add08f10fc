#ifndef ORVFILLSYMBOLLAYERV2_H
#define ORVFILLSYMBOLLAYERV2_H

#include <QList>
#include <QPolygonF>

#include "symbology/symbollayers/orvsymbollayerv2.h"

class QPainter;

//! Base of the layers of fill symbols, which paint the inside of polygons.
class ORVO_CORE_EXPORT OrvFillSymbolLayerV2 : public OrvSymbolLayerV2
{
  public:
    //! Paints the polygon points less its rings (rings may be null).
    virtual void renderPolygon( const QPolygonF &points, QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context ) = 0;
    void setAngle( double angle ) { mAngle = angle; }
    double angle() const { return mAngle; }
    void drawPreviewIcon( OrvSymbolV2RenderContext &context, QSize size ) override;

  protected:
    OrvFillSymbolLayerV2( bool locked = false );

    //! Paints the polygon with its rings as holes with p's pen and brush (nothing for a null painter).
    void _renderPolygon( QPainter *p, const QPolygonF &points, const QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context );

    double mAngle = 0.0;
};

#endif
