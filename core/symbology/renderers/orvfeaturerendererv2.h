#ifndef ORVFEATURERENDERERV2_H
#define ORVFEATURERENDERERV2_H

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QPair>
#include <QPixmap>
#include <QPolygonF>
#include <QSet>
#include <QSize>
#include <QString>

#include "expressions/orvexpression.h"
#include "providers/orvfeaturerequest.h"
#include "feature/orvfields.h"
#include "symbology/symbols/orvlegendsymbolitemv2.h"
#include "types/orvo.h"
#include "runtime/orvo_core_export.h"
#include "symbology/symbols/orvsymbolv2.h"
#include "runtime/orvtypes.h"
#include "geometry/orvwkbptr.h"

class OrvFeature;
class OrvPaintEffect;
class OrvRectangle;
class OrvRenderContext;
class OrvVectorLayer;

typedef QList<OrvSymbolV2 *> OrvSymbolV2List;
typedef QMap<QString, OrvSymbolV2 *> OrvSymbolV2Map;
typedef QList<QPair<QString, QPixmap>> OrvLegendSymbologyList;
typedef QList<QPair<QString, OrvSymbolV2 *>> OrvLegendSymbolList;

/**
 * Picks, for each feature of a vector layer, the symbols that draw it, and
 * saves itself to and loads itself from XML. A render runs startRender(),
 * renderFeature() for each feature and stopRender() on one thread.
 *
 * Renderers are saved as a "renderer-v2" element whose "type" attribute
 * names the renderer type in the renderer registry.
 */
class ORVO_CORE_EXPORT OrvFeatureRendererV2
{
  public:
    enum Capabilities
    {
      SymbolLevels = 1,
      RotationField = 1 << 1,
      MoreSymbolsPerFeature = 1 << 2,
      Filter = 1 << 3,
      ScaleDependent = 1 << 4
    };

    //! A new single symbol renderer with the default symbol of the geometry type (null for other types).
    static OrvFeatureRendererV2 *defaultRenderer( Orvo::GeometryType geomType );

    QString type() const { return mType; }

    //! The symbol that draws the feature (null: the feature is not drawn); kept by the renderer.
    virtual OrvSymbolV2 *symbolForFeature( OrvFeature &feature );
    virtual OrvSymbolV2 *symbolForFeature( OrvFeature &feature, OrvRenderContext &context );
    //! The symbol before any change made for the feature (size or rotation fields).
    virtual OrvSymbolV2 *originalSymbolForFeature( OrvFeature &feature );
    virtual OrvSymbolV2 *originalSymbolForFeature( OrvFeature &feature, OrvRenderContext &context );
    //! The keys of the legend entries that the feature falls under.
    virtual QSet<QString> legendKeysForFeature( OrvFeature &feature, OrvRenderContext &context );

    virtual void startRender( OrvRenderContext &context, const OrvFields &fields ) = 0;
    virtual void startRender( OrvRenderContext &context, const OrvVectorLayer *vlayer );
    virtual void stopRender( OrvRenderContext &context ) = 0;
    //! An expression that the features to draw must meet (null for all).
    virtual QString filter( const OrvFields &fields = OrvFields() ) { Q_UNUSED( fields ); return QString(); }
    /**
     * The filter that a features request of a render applies: filter()
     * parsed (no root node when all features are drawn). A renderer that
     * builds its filter as a tree gives the tree, unless an override of
     * filter() (in Python, say) gives another text.
     */
    virtual OrvExpression requestFilter( const OrvFields &fields );
    virtual QStringList usedAttributes() = 0;
    virtual bool filterNeedsGeometry() const;

    virtual ~OrvFeatureRendererV2();

    virtual OrvFeatureRendererV2 *clone() const = 0;

    //! Draws the feature with its symbols; false when it was not drawn.
    virtual bool renderFeature( OrvFeature &feature, OrvRenderContext &context, int layer = -1, bool selected = false, bool drawVertexMarker = false );

    virtual QString dump() const;
    virtual int capabilities() { return 0; }

    virtual OrvSymbolV2List symbols();
    virtual OrvSymbolV2List symbols( OrvRenderContext &context );

    bool usingSymbolLevels() const { return mUsingSymbolLevels; }
    void setUsingSymbolLevels( bool usingSymbolLevels ) { mUsingSymbolLevels = usingSymbolLevels; }

    //! A new renderer read from a "renderer-v2" element (null when the type is unknown or the element cannot be read).
    static OrvFeatureRendererV2 *load( QDomElement &symbologyElem );
    virtual QDomElement save( QDomDocument &doc );

    virtual QDomElement writeSld( QDomDocument &doc, const OrvVectorLayer &layer ) const;
    virtual QDomElement writeSld( QDomDocument &doc, const QString &styleName ) const;
    virtual QDomElement writeSld( QDomDocument &doc, const QString &styleName, const OrvStringMap &props ) const;
    //! A new renderer read from the first rule of an SLD "FeatureTypeStyle" under node; null with errorMessage set when none can be made.
    static OrvFeatureRendererV2 *loadSld( const QDomNode &node, Orvo::GeometryType geomType, QString &errorMessage );
    virtual void toSld( QDomDocument &doc, QDomElement &element ) const;
    virtual void toSld( QDomDocument &doc, QDomElement &element, const OrvStringMap &props ) const;

    virtual OrvLegendSymbologyList legendSymbologyItems( QSize iconSize );
    virtual bool legendSymbolItemsCheckable() const;
    virtual bool legendSymbolItemChecked( const QString &key );
    virtual void checkLegendSymbolItem( const QString &key, bool state = true );
    //! Takes \a symbol over; the base keeps no legend symbols and deletes it.
    virtual void setLegendSymbolItem( const QString &key, OrvSymbolV2 *symbol );
    virtual OrvLegendSymbolList legendSymbolItems( double scaleDenominator = -1, const QString &rule = QString() );
    virtual OrvLegendSymbolListV2 legendSymbolItemsV2() const;
    virtual QString legendClassificationAttribute() const { return QString(); }

    void setVertexMarkerAppearance( int type, int size );

    virtual QString rotationField() const { return QString(); }
    virtual void setRotationField( const QString &fieldName ) { Q_UNUSED( fieldName ); }

    virtual bool willRenderFeature( OrvFeature &feature );
    virtual bool willRenderFeature( OrvFeature &feature, OrvRenderContext &context );
    virtual OrvSymbolV2List symbolsForFeature( OrvFeature &feature );
    virtual OrvSymbolV2List symbolsForFeature( OrvFeature &feature, OrvRenderContext &context );
    virtual OrvSymbolV2List originalSymbolsForFeature( OrvFeature &feature );
    virtual OrvSymbolV2List originalSymbolsForFeature( OrvFeature &feature, OrvRenderContext &context );

    //! Lets the renderer widen the extent of the features it is given.
    virtual void modifyRequestExtent( OrvRectangle &extent, OrvRenderContext &context ) { Q_UNUSED( extent ); Q_UNUSED( context ); }

    bool forceRasterRender() const { return mForceRaster; }
    void setForceRasterRender( bool forceRaster ) { mForceRaster = forceRaster; }

    OrvFeatureRequest::OrderBy orderBy() const;
    void setOrderBy( const OrvFeatureRequest::OrderBy &orderBy );
    bool orderByEnabled() const;
    void setOrderByEnabled( bool enabled );

    //! Takes \a subRenderer over; a renderer that embeds none deletes it.
    virtual void setEmbeddedRenderer( OrvFeatureRendererV2 *subRenderer ) { delete subRenderer; }
    virtual const OrvFeatureRendererV2 *embeddedRenderer() const { return nullptr; }

    //! The effect the whole layer is drawn through (null: straight to the painter); kept by the renderer.
    OrvPaintEffect *paintEffect() const { return mPaintEffect; }
    //! Takes \a effect over (null for none); the effect held before is deleted.
    void setPaintEffect( OrvPaintEffect *effect );
    //! Gives up the renderer's effect to the caller (the renderer then has none).
    OrvPaintEffect *takePaintEffect();

  protected:
    //! The filter of \a text, as requestFilter() gives it (empty text or TRUE: none).
    static OrvExpression requestFilterFromText( const QString &text );

    explicit OrvFeatureRendererV2( const QString &type );

    //! Gives \a destRenderer a copy of this renderer's paint effect (none when this one has none).
    void copyPaintEffect( OrvFeatureRendererV2 *destRenderer ) const;
    //! Copies the settings every renderer has (symbol levels, raster, order, a copy of the paint effect) into \a destRenderer.
    void copyRendererData( OrvFeatureRendererV2 *destRenderer ) const;
    //! copyRendererData() of \a source, for renderers made from another kind of renderer.
    static void copyRendererData( const OrvFeatureRendererV2 *source, OrvFeatureRendererV2 *destRenderer );

    //! Reads a WKB point at \a wkb into \a pt (screen position); the cursor after it. Throws OrvWkbException on bad WKB.
    static OrvConstWkbPtr _getPoint( QPointF &pt, OrvRenderContext &context, OrvConstWkbPtr wkb );
    //! Reads a WKB line string at \a wkb into \a pts (screen positions); the cursor after it.
    static OrvConstWkbPtr _getLineString( QPolygonF &pts, OrvRenderContext &context, OrvConstWkbPtr wkb, bool clipToExtent = true );
    //! Reads a WKB polygon at \a wkb: its exterior ring into \a pts, its other rings into \a holes; the cursor after it.
    static OrvConstWkbPtr _getPolygon( QPolygonF &pts, QList<QPolygonF> &holes, OrvRenderContext &context, OrvConstWkbPtr wkb, bool clipToExtent = true );

    void renderFeatureWithSymbol( OrvFeature &feature, OrvSymbolV2 *symbol, OrvRenderContext &context, int layer, bool selected, bool drawVertexMarker );
    void renderVertexMarker( QPointF pt, OrvRenderContext &context );
    void renderVertexMarkerPolyline( QPolygonF &pts, OrvRenderContext &context );
    void renderVertexMarkerPolygon( QPolygonF &pts, QList<QPolygonF> *rings, OrvRenderContext &context );

    void setScaleMethodToSymbol( OrvSymbolV2 *symbol, int scaleMethod );
    //! Writes what every renderer saves into \a element.
    void saveRendererData( QDomDocument &doc, QDomElement &element ) const;


    //! Gives \a symbol's markers a size data-defined by \a field (scaled by area or diameter).
    static void convertSymbolSizeScale( OrvSymbolV2 *symbol, OrvSymbolV2::ScaleMethod method, const QString &field );
    //! Gives \a symbol's markers a rotation data-defined by \a field.
    static void convertSymbolRotation( OrvSymbolV2 *symbol, const QString &field );

    QString mType;
    bool mUsingSymbolLevels = false;
    int mCurrentVertexMarkerType = 3;
    int mCurrentVertexMarkerSize = 3;
    bool mForceRaster = false;
    bool mOrderByEnabled = false;
    OrvFeatureRequest::OrderBy mOrderBy;
    OrvPaintEffect *mPaintEffect = nullptr;

  private:
    OrvFeatureRendererV2( const OrvFeatureRendererV2 & ) = delete;
    OrvFeatureRendererV2 &operator=( const OrvFeatureRendererV2 & ) = delete;
};

#endif
