#ifndef ORVSVGFILLSYMBOLLAYER_H
#define ORVSVGFILLSYMBOLLAYER_H

#include <QByteArray>

#include "symbology/symbollayers/orvimagefillsymbollayer.h"

/**
 * A polygon filled with tiles of an SVG picture (from a file or held in
 * memory) of a pattern width, its fill and outline parameters replaced by
 * the layer's colours, through the SVG cache.
 */
class ORVO_CORE_EXPORT OrvSVGFillSymbolLayer : public OrvImageFillSymbolLayer
{
  public:
    OrvSVGFillSymbolLayer( const QString &svgFilePath = QLatin1String( "" ), double width = 20, double rotation = 0.0 );
    OrvSVGFillSymbolLayer( const QByteArray &svgData, double width = 20, double rotation = 0.0 );
    OrvSVGFillSymbolLayer( const OrvSVGFillSymbolLayer &other ) = default;
    OrvSVGFillSymbolLayer &operator=( const OrvSVGFillSymbolLayer &other ) = default;

    static OrvSymbolLayerV2 *create( const OrvStringMap &properties = OrvStringMap() );
    //! A layer from an SLD PolygonSymbolizer whose fill is an SVG external graphic (null otherwise).
    static OrvSymbolLayerV2 *createFromSld( QDomElement &element );

    QString layerType() const override { return QStringLiteral( "SVGFill" ); }
    void startRender( OrvSymbolV2RenderContext &context ) override;
    void stopRender( OrvSymbolV2RenderContext &context ) override;
    OrvStringMap properties() const override;
    OrvSVGFillSymbolLayer *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const override;
    void setOutputUnit( OrvSymbolV2::OutputUnit unit ) override;
    OrvSymbolV2::OutputUnit outputUnit() const override;
    void setMapUnitScale( const OrvMapUnitScale &scale ) override;
    OrvMapUnitScale mapUnitScale() const override;

    //! Sets the file (its data is read through the SVG cache when drawn).
    void setSvgFilePath( const QString &svgPath );
    QString svgFilePath() const { return mSvgFilePath; }
    void setPatternWidth( double width ) { mPatternWidth = width; }
    double patternWidth() const { return mPatternWidth; }
    void setSvgFillColor( const QColor &c ) { setColor( c ); }
    QColor svgFillColor() const { return color(); }
    void setSvgOutlineColor( const QColor &c ) { mSvgOutlineColor = c; }
    QColor svgOutlineColor() const { return mSvgOutlineColor; }
    void setSvgOutlineWidth( double w ) { mSvgOutlineWidth = w; }
    double svgOutlineWidth() const { return mSvgOutlineWidth; }
    void setPatternWidthUnit( OrvSymbolV2::OutputUnit unit ) { mPatternWidthUnit = unit; }
    OrvSymbolV2::OutputUnit patternWidthUnit() const { return mPatternWidthUnit; }
    void setPatternWidthMapUnitScale( const OrvMapUnitScale &scale ) { mPatternWidthMapUnitScale = scale; }
    const OrvMapUnitScale &patternWidthMapUnitScale() const { return mPatternWidthMapUnitScale; }
    void setSvgOutlineWidthUnit( OrvSymbolV2::OutputUnit unit ) { mSvgOutlineWidthUnit = unit; }
    OrvSymbolV2::OutputUnit svgOutlineWidthUnit() const { return mSvgOutlineWidthUnit; }
    void setSvgOutlineWidthMapUnitScale( const OrvMapUnitScale &scale ) { mSvgOutlineWidthMapUnitScale = scale; }
    const OrvMapUnitScale &svgOutlineWidthMapUnitScale() const { return mSvgOutlineWidthMapUnitScale; }

  protected:
    void applyDataDefinedSettings( OrvSymbolV2RenderContext &context ) override;

  private:
    //! The path the SVG cache reads: the file, or the data held in memory.
    QString cachePath() const;
    //! Makes the tile brush for a pattern width and colours from the SVG of svgPath (the layer's own when empty);
    //! no brush when the picture cannot be drawn.
    void applyPattern( OrvSymbolV2RenderContext &context, double width, const QColor &fill, const QColor &outline, double outlineWidth,
                       const QString &svgPath = QString() );

    double mPatternWidth;
    OrvSymbolV2::OutputUnit mPatternWidthUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mPatternWidthMapUnitScale;
    QByteArray mSvgData;
    QString mSvgFilePath;
    QColor mSvgOutlineColor = QColor( 35, 35, 35 );
    double mSvgOutlineWidth = 0.2;
    OrvSymbolV2::OutputUnit mSvgOutlineWidthUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mSvgOutlineWidthMapUnitScale;
};

#endif
