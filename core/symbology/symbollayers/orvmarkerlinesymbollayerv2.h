#ifndef ORVMARKERLINESYMBOLLAYERV2_H
#define ORVMARKERLINESYMBOLLAYERV2_H

#include "symbology/symbollayers/orvlinesymbollayerv2.h"

#define DEFAULT_MARKERLINE_ROTATE true
#define DEFAULT_MARKERLINE_INTERVAL 3

class OrvMarkerSymbolV2;

/**
 * A marker symbol drawn along a line: at an interval, at its vertices, at
 * its first or last vertex or at its middle, turned with the line when
 * asked. The layer owns its marker; copies have copies of it.
 */
class ORVO_CORE_EXPORT OrvMarkerLineSymbolLayerV2 : public OrvLineSymbolLayerV2
{
  public:
    enum Placement
    {
      Interval,
      Vertex,
      LastVertex,
      FirstVertex,
      CentralPoint,
      CurvePoint
    };

    OrvMarkerLineSymbolLayerV2( bool rotateMarker = DEFAULT_MARKERLINE_ROTATE, double interval = DEFAULT_MARKERLINE_INTERVAL );
    OrvMarkerLineSymbolLayerV2( const OrvMarkerLineSymbolLayerV2 &other );
    OrvMarkerLineSymbolLayerV2 &operator=( const OrvMarkerLineSymbolLayerV2 &other );
    ~OrvMarkerLineSymbolLayerV2() override;

    static OrvSymbolLayerV2 *create( const OrvStringMap &properties = OrvStringMap() );
    //! A layer from an SLD LineSymbolizer whose stroke is a graphic stroke (null otherwise).
    static OrvSymbolLayerV2 *createFromSld( QDomElement &element );

    QString layerType() const override { return QStringLiteral( "MarkerLine" ); }
    QColor color() const override;
    void setColor( const QColor &color ) override;
    void startRender( OrvSymbolV2RenderContext &context ) override;
    void stopRender( OrvSymbolV2RenderContext &context ) override;
    void renderPolyline( const QPolygonF &points, OrvSymbolV2RenderContext &context ) override;
    void renderPolygonOutline( const QPolygonF &points, QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context ) override;
    OrvStringMap properties() const override;
    OrvMarkerLineSymbolLayerV2 *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const override;
    OrvSymbolV2 *subSymbol() override;
    //! Takes symbol over; only marker symbols are kept (another is deleted and false returned).
    bool setSubSymbol( OrvSymbolV2 *symbol ) override;
    //! The marker's size.
    void setWidth( double width ) override;
    double width() const override;
    double estimateMaxBleed() const override;
    void setOutputUnit( OrvSymbolV2::OutputUnit unit ) override;
    OrvSymbolV2::OutputUnit outputUnit() const override;
    void setMapUnitScale( const OrvMapUnitScale &scale ) override;
    OrvMapUnitScale mapUnitScale() const override;
    QSet<QString> usedAttributes() const override;
    void setDataDefinedProperty( const QString &property, OrvDataDefined *dataDefined ) override;
    using OrvSymbolLayerV2::setDataDefinedProperty;
    /**
     * Writes the marker where it is drawn along the context's line or polygon
     * rings, through its own layers' DXF writing (a marker layer that writes
     * nothing gives a point); false for other geometries.
     */
    bool writeDxf( OrvDxfExport &e, double mmMapUnitScaleFactor, const QString &layerName, OrvSymbolV2RenderContext &context,
                   QPointF shift = QPointF( 0.0, 0.0 ) ) const override;

    bool rotateMarker() const { return mRotateMarker; }
    void setRotateMarker( bool rotate ) { mRotateMarker = rotate; }
    double interval() const { return mInterval; }
    void setInterval( double interval ) { mInterval = interval; }
    OrvSymbolV2::OutputUnit intervalUnit() const { return mIntervalUnit; }
    void setIntervalUnit( OrvSymbolV2::OutputUnit unit ) { mIntervalUnit = unit; }
    const OrvMapUnitScale &intervalMapUnitScale() const { return mIntervalMapUnitScale; }
    void setIntervalMapUnitScale( const OrvMapUnitScale &scale ) { mIntervalMapUnitScale = scale; }
    Placement placement() const { return mPlacement; }
    void setPlacement( Placement p ) { mPlacement = p; }
    double offsetAlongLine() const { return mOffsetAlongLine; }
    void setOffsetAlongLine( double offsetAlongLine ) { mOffsetAlongLine = offsetAlongLine; }
    OrvSymbolV2::OutputUnit offsetAlongLineUnit() const { return mOffsetAlongLineUnit; }
    void setOffsetAlongLineUnit( OrvSymbolV2::OutputUnit unit ) { mOffsetAlongLineUnit = unit; }
    const OrvMapUnitScale &offsetAlongLineMapUnitScale() const { return mOffsetAlongLineMapUnitScale; }
    void setOffsetAlongLineMapUnitScale( const OrvMapUnitScale &scale ) { mOffsetAlongLineMapUnitScale = scale; }

  protected:
    //! Markers every interval along points, the first at the offset along the line.
    void renderPolylineInterval( const QPolygonF &points, OrvSymbolV2RenderContext &context );
    //! Markers at the vertices the placement names (every vertex, the first or the last).
    void renderPolylineVertex( const QPolygonF &points, OrvSymbolV2RenderContext &context, Placement placement = Vertex );
    //! One marker halfway along the line.
    void renderPolylineCentral( const QPolygonF &points, OrvSymbolV2RenderContext &context );
    //! The direction of the line at vertex (degrees clockwise from east): the mean of its two segments, closing rings when isRing.
    double markerAngle( const QPolygonF &points, bool isRing, int vertex );

  private:
    void renderMarker( QPointF point, double angle, OrvSymbolV2RenderContext &context );
    //! The placement for the context's feature (data-defined when set).
    Placement placementFor( OrvSymbolV2RenderContext &context ) const;
    //! The offset along the line for the context's feature, in painter units (0 or more).
    double offsetAlongLinePx( OrvSymbolV2RenderContext &context ) const;

    bool mRotateMarker;
    double mInterval;
    OrvSymbolV2::OutputUnit mIntervalUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mIntervalMapUnitScale;
    OrvMarkerSymbolV2 *mMarker = nullptr;
    Placement mPlacement = Interval;
    double mOffsetAlongLine = 0;
    OrvSymbolV2::OutputUnit mOffsetAlongLineUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mOffsetAlongLineMapUnitScale;
};

#endif
