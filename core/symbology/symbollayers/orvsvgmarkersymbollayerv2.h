#ifndef ORVSVGMARKERSYMBOLLAYERV2_H
#define ORVSVGMARKERSYMBOLLAYERV2_H

#include "symbology/symbollayers/orvoutlinedmarker.h"
#include "symbology/symbollayers/orvsymbollayerv2.h"

#define DEFAULT_SVGMARKER_NAME "/crosses/Star1.svg"
#define DEFAULT_SVGMARKER_SIZE 4
#define DEFAULT_SVGMARKER_ANGLE 0
#ifndef DEFAULT_SCALE_METHOD
#define DEFAULT_SCALE_METHOD OrvSymbolV2::ScaleDiameter
#endif

/**
 * A marker drawing an SVG picture, through the SVG cache: the picture's
 * fill and outline parameters take the layer's fill colour, outline colour
 * and outline width. The size is the picture's width (its height follows
 * the picture's aspect). A missing or malformed file draws the cache's
 * placeholder. The path is a file path, a name under the SVG search paths
 * or "base64:" followed by the file's bytes.
 */
class ORVO_CORE_EXPORT OrvSvgMarkerSymbolLayerV2 : public OrvOutlinedMarker<OrvMarkerSymbolLayerV2>
{
  public:
    OrvSvgMarkerSymbolLayerV2( const QString &name = DEFAULT_SVGMARKER_NAME, double size = DEFAULT_SVGMARKER_SIZE,
                               double angle = DEFAULT_SVGMARKER_ANGLE, OrvSymbolV2::ScaleMethod scaleMethod = DEFAULT_SCALE_METHOD );
    OrvSvgMarkerSymbolLayerV2( const OrvSvgMarkerSymbolLayerV2 &other ) = default;
    OrvSvgMarkerSymbolLayerV2 &operator=( const OrvSvgMarkerSymbolLayerV2 &other ) = default;

    //! A layer from properties(); malformed values take the defaults.
    static OrvSymbolLayerV2 *create( const OrvStringMap &properties = OrvStringMap() );
    //! A layer from an SLD Graphic with an SVG ExternalGraphic (null otherwise).
    static OrvSymbolLayerV2 *createFromSld( QDomElement &element );

    QString layerType() const override { return QStringLiteral( "SvgMarker" ); }
    void startRender( OrvSymbolV2RenderContext &context ) override;
    void stopRender( OrvSymbolV2RenderContext &context ) override;
    void renderPoint( QPointF point, OrvSymbolV2RenderContext &context ) override;
    OrvStringMap properties() const override;
    OrvSvgMarkerSymbolLayerV2 *clone() const override;
    void writeSldMarker( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const override;
    QRectF bounds( QPointF point, OrvSymbolV2RenderContext &context ) override;
    //! The shapes the picture paints, at each point of a point feature: hatches of their fills, polylines of their strokes.
    bool writeDxf( OrvDxfExport &e, double mmMapUnitScaleFactor, const QString &layerName, OrvSymbolV2RenderContext &context,
                   QPointF shift = QPointF( 0.0, 0.0 ) ) const override;

    QString path() const { return mPath; }
    //! Sets the picture; its parameters' defaults (when it has them) become the layer's colours and outline width.
    void setPath( const QString &path );
    //! The fill colour is the layer's colour.
    QColor fillColor() const override { return color(); }
    void setFillColor( const QColor &color ) override { setColor( color ); }
    QColor outlineColor() const override { return mOutlineColor; }
    void setOutlineColor( const QColor &color ) override { mOutlineColor = color; }

  private:
    struct Drawing
    {
      QString path;
      double width = 0;     // painter units
      double height = 0;    // painter units
      double angle = 0;
      QPointF centre;       // painter units
      QColor fill;
      QColor outline;
      double outlineWidth = 0;
      double widthScaleFactor = 1;
    };
    //! What the marker draws at point for the current feature.
    Drawing drawing( QPointF point, OrvSymbolV2RenderContext &context ) const;

    QString mPath;
    QColor mOutlineColor = QColor( 35, 35, 35 );
};

#endif
