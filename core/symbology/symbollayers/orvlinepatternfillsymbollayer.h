#ifndef ORVLINEPATTERNFILLSYMBOLLAYER_H
#define ORVLINEPATTERNFILLSYMBOLLAYER_H

#include "symbology/symbollayers/orvimagefillsymbollayer.h"

/**
 * A polygon filled with parallel lines drawn by a line symbol: lines at an
 * angle (degrees anticlockwise from east), a distance apart, moved by an
 * offset across them, clipped to the polygon.
 */
class ORVO_CORE_EXPORT OrvLinePatternFillSymbolLayer : public OrvImageFillSymbolLayer
{
  public:
    OrvLinePatternFillSymbolLayer();
    OrvLinePatternFillSymbolLayer( const OrvLinePatternFillSymbolLayer &other );
    OrvLinePatternFillSymbolLayer &operator=( const OrvLinePatternFillSymbolLayer &other );
    ~OrvLinePatternFillSymbolLayer() override;

    static OrvSymbolLayerV2 *create( const OrvStringMap &properties = OrvStringMap() );
    //! A layer from an SLD PolygonSymbolizer whose fill is a hatch mark (null otherwise).
    static OrvSymbolLayerV2 *createFromSld( QDomElement &element );

    QString layerType() const override { return QStringLiteral( "LinePatternFill" ); }
    void startRender( OrvSymbolV2RenderContext &context ) override;
    void stopRender( OrvSymbolV2RenderContext &context ) override;
    OrvStringMap properties() const override;
    OrvLinePatternFillSymbolLayer *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const override;
    double estimateMaxBleed() const override;
    QColor color() const override;
    void setColor( const QColor &c ) override;
    //! The symbol that draws the lines.
    OrvSymbolV2 *subSymbol() override;
    //! Takes symbol over as the line symbol; only line symbols are kept.
    bool setSubSymbol( OrvSymbolV2 *symbol ) override;
    void setOutputUnit( OrvSymbolV2::OutputUnit unit ) override;
    OrvSymbolV2::OutputUnit outputUnit() const override;
    void setMapUnitScale( const OrvMapUnitScale &scale ) override;
    OrvMapUnitScale mapUnitScale() const override;
    QSet<QString> usedAttributes() const override;

    QString ogrFeatureStyleWidth( double widthScaleFactor ) const;

    void setLineAngle( double a ) { mLineAngle = a; }
    double lineAngle() const { return mLineAngle; }
    void setDistance( double d ) { mDistance = d; }
    double distance() const { return mDistance; }
    //! Also sets the width of the line symbol.
    void setLineWidth( double w );
    double lineWidth() const { return mLineWidth; }
    void setOffset( double offset ) { mOffset = offset; }
    double offset() const { return mOffset; }
    void setDistanceUnit( OrvSymbolV2::OutputUnit unit ) { mDistanceUnit = unit; }
    OrvSymbolV2::OutputUnit distanceUnit() const { return mDistanceUnit; }
    void setDistanceMapUnitScale( const OrvMapUnitScale &scale ) { mDistanceMapUnitScale = scale; }
    const OrvMapUnitScale &distanceMapUnitScale() const { return mDistanceMapUnitScale; }
    //! Also the unit of the widths of the line symbol that draws the lines.
    void setLineWidthUnit( OrvSymbolV2::OutputUnit unit );
    OrvSymbolV2::OutputUnit lineWidthUnit() const { return mLineWidthUnit; }
    void setLineWidthMapUnitScale( const OrvMapUnitScale &scale );
    const OrvMapUnitScale &lineWidthMapUnitScale() const { return mLineWidthMapUnitScale; }
    void setOffsetUnit( OrvSymbolV2::OutputUnit unit ) { mOffsetUnit = unit; }
    OrvSymbolV2::OutputUnit offsetUnit() const { return mOffsetUnit; }
    void setOffsetMapUnitScale( const OrvMapUnitScale &scale ) { mOffsetMapUnitScale = scale; }
    const OrvMapUnitScale &offsetMapUnitScale() const { return mOffsetMapUnitScale; }

  protected:
    void applyDataDefinedSettings( OrvSymbolV2RenderContext &context ) override;
    void paintPattern( QPainter *p, const QPolygonF &points, const QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context ) override;

  private:
    double mDistance = 5.0;
    OrvSymbolV2::OutputUnit mDistanceUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mDistanceMapUnitScale;
    double mLineWidth = 0.26;
    OrvSymbolV2::OutputUnit mLineWidthUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mLineWidthMapUnitScale;
    double mLineAngle = 45.0;
    double mOffset = 0.0;
    OrvSymbolV2::OutputUnit mOffsetUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mOffsetMapUnitScale;
    OrvLineSymbolV2 *mFillLineSymbol = nullptr;
    // Per feature (data-defined values applied), in degrees and painter units.
    double mCurrentAngle = 45.0;
    double mCurrentDistance = 0.0;
    double mCurrentOffset = 0.0;
};

#endif
