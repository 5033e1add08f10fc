#ifndef ORVVECTORFIELDSYMBOLLAYER_H
#define ORVVECTORFIELDSYMBOLLAYER_H

#include "symbology/symbollayers/orvsymbollayerv2.h"

class OrvLineSymbolV2;

/**
 * A marker drawing, at each point, a vector read from two attributes of
 * the feature with a line symbol (its sub-symbol), from the point to the
 * vector's end. Cartesian vectors take x and y from the attributes; polar
 * ones a length (x attribute) and an angle (y attribute); height vectors
 * point up by the y attribute's value. Values are multiplied by the scale
 * and read in the distance unit. A feature whose attributes are missing or
 * not numbers draws nothing. The layer owns its line symbol; a copy has a
 * copy of it.
 */
class ORVO_CORE_EXPORT OrvVectorFieldSymbolLayer : public OrvMarkerSymbolLayerV2
{
  public:
    enum VectorFieldType
    {
      Cartesian = 0,
      Polar,
      Height
    };

    enum AngleOrientation
    {
      ClockwiseFromNorth = 0,
      CounterclockwiseFromEast
    };

    enum AngleUnits
    {
      Degrees = 0,
      Radians
    };

    OrvVectorFieldSymbolLayer();
    OrvVectorFieldSymbolLayer( const OrvVectorFieldSymbolLayer &other );
    OrvVectorFieldSymbolLayer &operator=( const OrvVectorFieldSymbolLayer &other );
    ~OrvVectorFieldSymbolLayer() override;

    //! A layer from properties(); malformed values take the defaults.
    static OrvSymbolLayerV2 *create( const OrvStringMap &properties = OrvStringMap() );
    //! Vector fields have no SLD form: always null.
    static OrvSymbolLayerV2 *createFromSld( QDomElement &element );

    QString layerType() const override { return QStringLiteral( "VectorField" ); }
    bool setSubSymbol( OrvSymbolV2 *symbol ) override;
    OrvSymbolV2 *subSymbol() override;
    void setColor( const QColor &color ) override;
    QColor color() const override;
    void renderPoint( QPointF point, OrvSymbolV2RenderContext &context ) override;
    void startRender( OrvSymbolV2RenderContext &context ) override;
    void stopRender( OrvSymbolV2RenderContext &context ) override;
    OrvVectorFieldSymbolLayer *clone() const override;
    OrvStringMap properties() const override;
    //! Writes nothing: SLD has no vector field.
    void toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const override;
    void drawPreviewIcon( OrvSymbolV2RenderContext &context, QSize size ) override;
    QSet<QString> usedAttributes() const override;
    void setOutputUnit( OrvSymbolV2::OutputUnit unit ) override;
    OrvSymbolV2::OutputUnit outputUnit() const override;
    void setMapUnitScale( const OrvMapUnitScale &scale ) override;
    OrvMapUnitScale mapUnitScale() const override;
    QRectF bounds( QPointF point, OrvSymbolV2RenderContext &context ) override;

    void setXAttribute( const QString &attribute ) { mXAttribute = attribute; }
    QString xAttribute() const { return mXAttribute; }
    void setYAttribute( const QString &attribute ) { mYAttribute = attribute; }
    QString yAttribute() const { return mYAttribute; }
    void setScale( double scale ) { mScale = scale; }
    double scale() const { return mScale; }
    void setVectorFieldType( VectorFieldType type ) { mVectorFieldType = type; }
    VectorFieldType vectorFieldType() const { return mVectorFieldType; }
    void setAngleOrientation( AngleOrientation orientation ) { mAngleOrientation = orientation; }
    AngleOrientation angleOrientation() const { return mAngleOrientation; }
    void setAngleUnits( AngleUnits units ) { mAngleUnits = units; }
    AngleUnits angleUnits() const { return mAngleUnits; }
    void setDistanceUnit( OrvSymbolV2::OutputUnit unit ) { mDistanceUnit = unit; }
    OrvSymbolV2::OutputUnit distanceUnit() const { return mDistanceUnit; }
    void setDistanceMapUnitScale( const OrvMapUnitScale &scale ) { mDistanceMapUnitScale = scale; }
    const OrvMapUnitScale &distanceMapUnitScale() const { return mDistanceMapUnitScale; }

  private:
    //! The vector's end relative to its start, in painter units (y down); false when the feature gives none.
    bool vectorFor( OrvSymbolV2RenderContext &context, QPointF &delta ) const;

    QString mXAttribute;
    QString mYAttribute;
    OrvSymbolV2::OutputUnit mDistanceUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mDistanceMapUnitScale;
    double mScale = 1.0;
    VectorFieldType mVectorFieldType = Cartesian;
    AngleOrientation mAngleOrientation = ClockwiseFromNorth;
    AngleUnits mAngleUnits = Degrees;
    OrvLineSymbolV2 *mLineSymbol = nullptr;
    qreal mLineAlpha = 1.0;
};

#endif
