#ifndef ORVCENTROIDFILLSYMBOLLAYERV2_H
#define ORVCENTROIDFILLSYMBOLLAYERV2_H

#include "symbology/symbollayers/orvfillsymbollayerv2.h"

class OrvMarkerSymbolV2;

/**
 * A marker symbol drawn at the centroid of a polygon, or at a point surely
 * inside it, on every part of a multi-part polygon or on its largest part
 * only. The layer owns its marker; copies have copies of it.
 */
class ORVO_CORE_EXPORT OrvCentroidFillSymbolLayerV2 : public OrvFillSymbolLayerV2
{
  public:
    OrvCentroidFillSymbolLayerV2();
    OrvCentroidFillSymbolLayerV2( const OrvCentroidFillSymbolLayerV2 &other );
    OrvCentroidFillSymbolLayerV2 &operator=( const OrvCentroidFillSymbolLayerV2 &other );
    ~OrvCentroidFillSymbolLayerV2() override;

    static OrvSymbolLayerV2 *create( const OrvStringMap &properties = OrvStringMap() );
    //! A layer from an SLD PointSymbolizer inside a polygon rule (null when it has no marker).
    static OrvSymbolLayerV2 *createFromSld( QDomElement &element );

    QString layerType() const override { return QStringLiteral( "CentroidFill" ); }
    QColor color() const override;
    void setColor( const QColor &color ) override;
    void startRender( OrvSymbolV2RenderContext &context ) override;
    void stopRender( OrvSymbolV2RenderContext &context ) override;
    void renderPolygon( const QPolygonF &points, QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context ) override;
    OrvStringMap properties() const override;
    OrvCentroidFillSymbolLayerV2 *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const override;
    OrvSymbolV2 *subSymbol() override;
    //! Takes symbol over; only marker symbols are kept (another is deleted and false returned).
    bool setSubSymbol( OrvSymbolV2 *symbol ) override;
    void setOutputUnit( OrvSymbolV2::OutputUnit unit ) override;
    OrvSymbolV2::OutputUnit outputUnit() const override;
    void setMapUnitScale( const OrvMapUnitScale &scale ) override;
    OrvMapUnitScale mapUnitScale() const override;
    QSet<QString> usedAttributes() const override;

    bool pointOnSurface() const { return mPointOnSurface; }
    void setPointOnSurface( bool pointOnSurface ) { mPointOnSurface = pointOnSurface; }
    bool pointOnAllParts() const { return mPointOnAllParts; }
    void setPointOnAllParts( bool pointOnAllParts ) { mPointOnAllParts = pointOnAllParts; }

    //! The area centroid of a polygon less its rings (the mean of the vertices when it has no area).
    static QPointF polygonCentroid( const QPolygonF &points, const QList<QPolygonF> *rings = nullptr );
    //! A point inside the polygon less its rings: the middle of the widest inside span across its centroid's height.
    static QPointF polygonPointOnSurface( const QPolygonF &points, const QList<QPolygonF> *rings = nullptr );

  private:
    //! Whether points are the outer ring of the largest part of the context's feature.
    bool isLargestPart( const QPolygonF &points, OrvSymbolV2RenderContext &context ) const;

    OrvMarkerSymbolV2 *mMarker = nullptr;
    bool mPointOnSurface = false;
    bool mPointOnAllParts = true;
};

#endif
