#ifndef ORVSYMBOLV2_H
#define ORVSYMBOLV2_H

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QVariant>

#include "types/orvmapunitscale.h"
#include "types/orvo.h"
#include "runtime/orvo_core_export.h"
#include "runtime/orvwatchedvalue.h"
#include "symbology/symbols/orvsymbolunits.h"
#include "runtime/orvtypes.h"

class QDomDocument;
class QDomElement;
class QPainter;
class OrvDataDefined;
class OrvExpressionContext;
class OrvExpressionContextScope;
class OrvFeature;
class OrvFields;
class OrvPointV2;
class OrvConstWkbPtr;
class OrvRenderContext;
class OrvSymbolLayerV2;
class OrvSymbolV2RenderContext;
class OrvVectorLayer;

typedef QList<OrvSymbolLayerV2 *> OrvSymbolLayerV2List;

/**
 * A symbol: an ordered list of symbol layers of one kind, drawn from the
 * first to the last. The symbol owns its layers.
 */
class ORVO_CORE_EXPORT OrvSymbolV2
{
  public:
    enum SymbolType
    {
      Marker,
      Line,
      Fill,
      Hybrid
    };
    typedef OrvSymbolV2Unit::OutputUnit OutputUnit;
    static constexpr OutputUnit MM = OrvSymbolV2Unit::MM;
    static constexpr OutputUnit MapUnit = OrvSymbolV2Unit::MapUnit;
    static constexpr OutputUnit Mixed = OrvSymbolV2Unit::Mixed;
    static constexpr OutputUnit Pixel = OrvSymbolV2Unit::Pixel;
    static constexpr OutputUnit Percentage = OrvSymbolV2Unit::Percentage;
    typedef OrvSymbolV2Unit::ScaleMethod ScaleMethod;
    static constexpr ScaleMethod ScaleArea = OrvSymbolV2Unit::ScaleArea;
    static constexpr ScaleMethod ScaleDiameter = OrvSymbolV2Unit::ScaleDiameter;
    enum RenderHint
    {
      DataDefinedSizeScale = 1,
      DataDefinedRotation = 2
    };

    virtual ~OrvSymbolV2();

    //! A new symbol for a geometry type with one default layer (null for other types).
    static OrvSymbolV2 *defaultSymbol( Orvo::GeometryType geomType );

    SymbolType type() const { return mType; }
    OrvSymbolLayerV2List symbolLayers() const { return mLayers; }
    OrvSymbolLayerV2 *symbolLayer( int layer );
    int symbolLayerCount() const { return mLayers.count(); }
    //! Takes layer over at index; a refused layer (wrong kind, bad index, held already) stays the caller's.
    bool insertSymbolLayer( int index, OrvSymbolLayerV2 *layer );
    bool appendSymbolLayer( OrvSymbolLayerV2 *layer );
    bool deleteSymbolLayer( int index );
    //! Gives the layer at index back to the caller; null for a bad index.
    OrvSymbolLayerV2 *takeSymbolLayer( int index );
    //! Replaces (and deletes) the layer at index by layer, taken over; a refused layer stays the caller's.
    bool changeSymbolLayer( int index, OrvSymbolLayerV2 *layer );

    void startRender( OrvRenderContext &context, const OrvFields *fields = nullptr );
    void stopRender( OrvRenderContext &context );
    void setColor( const QColor &color );
    QColor color() const;
    //! Draws the symbol at the middle of a box of size (painter units) on painter.
    void drawPreviewIcon( QPainter *painter, QSize size, OrvRenderContext *customContext = nullptr );
    void exportImage( const QString &path, const QString &format, QSize size );
    QImage asImage( QSize size, OrvRenderContext *customContext = nullptr );
    QImage bigSymbolPreviewImage( OrvExpressionContext *expressionContext = nullptr );
    QString dump() const;
    virtual OrvSymbolV2 *clone() const = 0;
    void toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const;

    OutputUnit outputUnit() const;
    void setOutputUnit( OutputUnit unit );
    OrvMapUnitScale mapUnitScale() const;
    void setMapUnitScale( const OrvMapUnitScale &scale );
    qreal alpha() const { return mAlpha; }
    void setAlpha( qreal alpha ) { mAlpha = alpha; }
    void setRenderHints( int hints ) { mRenderHints = hints; }
    int renderHints() const { return mRenderHints; }
    void setClipFeaturesToExtent( bool clip ) { mClipFeaturesToExtent = clip; }
    bool clipFeaturesToExtent() const { return mClipFeaturesToExtent; }
    QSet<QString> usedAttributes() const;
    bool hasDataDefinedProperties() const;
    void setLayer( const OrvVectorLayer *layer ) { mLayer = layer; }
    const OrvVectorLayer *layer() const { return mLayer; }

    //! Draws the geometry of feature (points, lines or polygons as the symbol's kind draws them).
    void renderFeature( const OrvFeature &feature, OrvRenderContext &context, int layer = -1, bool selected = false,
                        bool drawVertexMarker = false, int currentVertexMarkerType = 0, int currentVertexMarkerSize = 0 );
    //! The context of the render under way (between startRender() and stopRender()), null otherwise.
    OrvSymbolV2RenderContext *symbolRenderContext();

    //! Screen position of a point geometry: through the context's coordinate transform (when it has one), then its map-to-pixel transform.
    static void _getPoint( QPointF &pt, OrvRenderContext &context, const OrvPointV2 *point );
    //! Reads a WKB point at wkb into pt (screen position); the cursor after it. Throws OrvWkbException on bad WKB.
    static OrvConstWkbPtr _getPoint( QPointF &pt, OrvRenderContext &context, OrvConstWkbPtr wkb );
    //! Reads a WKB line string at wkb into pts (screen positions); the cursor after it.
    static OrvConstWkbPtr _getLineString( QPolygonF &pts, OrvRenderContext &context, OrvConstWkbPtr wkb, bool clipToExtent = true );
    //! Reads a WKB polygon at wkb: its exterior ring into pts, its holes into holes (screen positions); the cursor after it.
    static OrvConstWkbPtr _getPolygon( QPolygonF &pts, QList<QPolygonF> &holes, OrvRenderContext &context, OrvConstWkbPtr wkb, bool clipToExtent = true );

  protected:
    OrvSymbolV2( SymbolType type, const OrvSymbolLayerV2List &layers );
    OrvSymbolLayerV2List cloneLayers() const;
    void renderUsingLayer( OrvSymbolLayerV2 *layer, OrvSymbolV2RenderContext &context );
    bool isSymbolLayerCompatible( SymbolType layerType );
    void renderVertexMarker( QPointF pt, OrvRenderContext &context, int currentVertexMarkerType, int currentVertexMarkerSize );
    //! The output unit for drawing into \a context: worked out once by startRender() while that rendering lasts.
    OutputUnit renderingOutputUnit( const OrvRenderContext &context ) const;
    //! The map unit scale for drawing into \a context: worked out once by startRender() while that rendering lasts.
    OrvMapUnitScale renderingMapUnitScale( const OrvRenderContext &context ) const;
    //! Copies alpha, render hints, clipping and layer into other.
    void copyCommonSettings( OrvSymbolV2 *other ) const;

    SymbolType mType;
    OrvSymbolLayerV2List mLayers;
    qreal mAlpha = 1.0;
    int mRenderHints = 0;
    bool mClipFeaturesToExtent = true;
    const OrvVectorLayer *mLayer = nullptr;
    OrvSymbolV2RenderContext *mSymbolRenderContext = nullptr;

  private:
    //! The screen points of the part renderFeature() draws, kept from one feature to the next for their memory.
    QPolygonF mPartPoints;

    OrvSymbolV2( const OrvSymbolV2 & ) = delete;
    OrvSymbolV2 &operator=( const OrvSymbolV2 & ) = delete;
};

/**
 * What a symbol hands to its layers while it draws: the map's render
 * context, the output unit, opacity, selection, the feature and fields and
 * the part of the geometry being drawn.
 */
class ORVO_CORE_EXPORT OrvSymbolV2RenderContext : public OrvWatchedValue
{
  public:
    OrvSymbolV2RenderContext( OrvRenderContext &c, OrvSymbolV2::OutputUnit u, qreal alpha = 1.0, bool selected = false,
                              int renderHints = 0, const OrvFeature *f = nullptr, const OrvFields *fields = nullptr,
                              const OrvMapUnitScale &mapUnitScale = OrvMapUnitScale() );
    ~OrvSymbolV2RenderContext();

    OrvRenderContext &renderContext() { return mRenderContext; }
    const OrvRenderContext &renderContext() const { return mRenderContext; }
    void setOriginalValueVariable( const QVariant &value );
    OrvSymbolV2::OutputUnit outputUnit() const { return mOutputUnit; }
    void setOutputUnit( OrvSymbolV2::OutputUnit u ) { mOutputUnit = u; }
    OrvMapUnitScale mapUnitScale() const { return mMapUnitScale; }
    void setMapUnitScale( const OrvMapUnitScale &scale ) { mMapUnitScale = scale; }
    qreal alpha() const { return mAlpha; }
    void setAlpha( qreal alpha ) { mAlpha = alpha; }
    bool selected() const { return mSelected; }
    void setSelected( bool selected ) { mSelected = selected; }
    int renderHints() const { return mRenderHints; }
    void setRenderHints( int hints ) { mRenderHints = hints; }
    void setFeature( const OrvFeature *f ) { mFeature = f; }
    const OrvFeature *feature() const { return mFeature; }
    const OrvFields *fields() const { return mFields; }
    int geometryPartCount() const { return mGeometryPartCount; }
    void setGeometryPartCount( int count ) { mGeometryPartCount = count; }
    int geometryPartNum() const { return mGeometryPartNum; }
    void setGeometryPartNum( int num ) { mGeometryPartNum = num; }

    //! A line width in the output unit, in painter units.
    double outputLineWidth( double width ) const;
    //! A size in the output unit, in painter units.
    double outputPixelSize( double size ) const;

    OrvExpressionContextScope *expressionContextScope();
    //! Takes scope over (the one set before is deleted).
    void setExpressionContextScope( OrvExpressionContextScope *contextScope );

  private:
    OrvSymbolV2RenderContext( const OrvSymbolV2RenderContext & ) = delete;
    OrvRenderContext &mRenderContext;
    OrvExpressionContextScope *mExpressionContextScope = nullptr;
    OrvSymbolV2::OutputUnit mOutputUnit;
    OrvMapUnitScale mMapUnitScale;
    qreal mAlpha;
    bool mSelected;
    int mRenderHints;
    const OrvFeature *mFeature;
    const OrvFields *mFields;
    int mGeometryPartCount = 0;
    int mGeometryPartNum = 0;
};

class OrvMarkerSymbolLayerV2;

//! A symbol drawn at points.
class ORVO_CORE_EXPORT OrvMarkerSymbolV2 : public OrvSymbolV2
{
  public:
    //! A marker symbol with one layer made by the registry from properties (null when none is made).
    static OrvMarkerSymbolV2 *createSimple( const OrvStringMap &properties );

    OrvMarkerSymbolV2( const OrvSymbolLayerV2List &layers = OrvSymbolLayerV2List() );

    //! Turns every layer by the difference between angle and the symbol's angle (that of its first marker layer).
    void setAngle( double angle );
    double angle() const;
    void setLineAngle( double lineAngle );
    //! Scales every layer so that the largest has size.
    void setSize( double size );
    double size() const;
    void setSizeUnit( OutputUnit unit );
    OutputUnit sizeUnit() const;
    void setSizeMapUnitScale( const OrvMapUnitScale &scale );
    OrvMapUnitScale sizeMapUnitScale() const;
    void setScaleMethod( ScaleMethod scaleMethod );
    ScaleMethod scaleMethod();
    void setDataDefinedAngle( const OrvDataDefined &dd );
    OrvDataDefined dataDefinedAngle() const;
    void setDataDefinedSize( const OrvDataDefined &dd );
    OrvDataDefined dataDefinedSize() const;

    void renderPoint( QPointF point, const OrvFeature *f, OrvRenderContext &context, int layer = -1, bool selected = false );
    //! The painter-unit box the symbol covers when drawn at point.
    QRectF bounds( QPointF point, OrvRenderContext &context, const OrvFeature &feature ) const;
    OrvMarkerSymbolV2 *clone() const override;
};

//! A symbol drawn along lines.
class ORVO_CORE_EXPORT OrvLineSymbolV2 : public OrvSymbolV2
{
  public:
    static OrvLineSymbolV2 *createSimple( const OrvStringMap &properties );
    OrvLineSymbolV2( const OrvSymbolLayerV2List &layers = OrvSymbolLayerV2List() );

    void setWidth( double width );
    double width() const;
    void setDataDefinedWidth( const OrvDataDefined &dd );
    OrvDataDefined dataDefinedWidth() const;
    void renderPolyline( const QPolygonF &points, const OrvFeature *f, OrvRenderContext &context, int layer = -1, bool selected = false );
    OrvLineSymbolV2 *clone() const override;
};

//! A symbol drawn inside polygons.
class ORVO_CORE_EXPORT OrvFillSymbolV2 : public OrvSymbolV2
{
  public:
    static OrvFillSymbolV2 *createSimple( const OrvStringMap &properties );
    OrvFillSymbolV2( const OrvSymbolLayerV2List &layers = OrvSymbolLayerV2List() );

    void setAngle( double angle );
    void renderPolygon( const QPolygonF &points, QList<QPolygonF> *rings, const OrvFeature *f, OrvRenderContext &context, int layer = -1, bool selected = false );
    OrvFillSymbolV2 *clone() const override;
};

#endif
