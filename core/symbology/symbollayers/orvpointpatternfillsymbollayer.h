/*
 * Declares a polygon fill that repeats a marker symbol on a grid, with a unit and a map unit scale
 * for each distance and displacement. The setters only store values; applyDataDefinedSettings()
 * later converts them to painter units for paintPattern(), the one method that draws the grid. The
 * copy operations and the destructor are written out because the layer holds its marker through an
 * owning raw pointer.
 */
#ifndef ORVPOINTPATTERNFILLSYMBOLLAYER_H
#define ORVPOINTPATTERNFILLSYMBOLLAYER_H

#include "symbology/symbollayers/orvimagefillsymbollayer.h"

// A forward declaration is enough, because this header only holds a pointer to the marker and
// never looks inside it.
class OrvMarkerSymbolV2;

/**
 * A polygon filled with a marker repeated on a grid, clipped to the
 * polygon: column i and row j put a marker at ((i + 0.5) dx, (j + 0.5) dy),
 * every other row moved across by the horizontal displacement and every
 * other column moved down by the vertical one.
 */
class ORVO_CORE_EXPORT OrvPointPatternFillSymbolLayer : public OrvImageFillSymbolLayer
{
  public:
    // Starts with the default point symbol as its marker, so a new layer has something to draw
    // before setSubSymbol() is called.
    OrvPointPatternFillSymbolLayer();
    // Gives the copy a marker of its own, independent of the one in other.
    OrvPointPatternFillSymbolLayer( const OrvPointPatternFillSymbolLayer &other );
    OrvPointPatternFillSymbolLayer &operator=( const OrvPointPatternFillSymbolLayer &other );
    ~OrvPointPatternFillSymbolLayer() override;

    // The caller owns the returned layer. An empty map gives distances of 15 and no displacement,
    // the same as the member initialisers below.
    static OrvSymbolLayerV2 *create( const OrvStringMap &properties = OrvStringMap() );
    //! A layer from an SLD PolygonSymbolizer whose fill is a graphic of a well-known mark (null otherwise).
    static OrvSymbolLayerV2 *createFromSld( QDomElement &element );

    QString layerType() const override { return QStringLiteral( "PointPatternFill" ); }
    // Must be paired with stopRender(), as it starts the marker and the outline, which
    // stopRender() ends.
    void startRender( OrvSymbolV2RenderContext &context ) override;
    void stopRender( OrvSymbolV2RenderContext &context ) override;
    OrvStringMap properties() const override;
    OrvPointPatternFillSymbolLayer *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const override;
    double estimateMaxBleed() const override;
    // The marker's colour when there is a marker, otherwise the colour stored in the base class.
    QColor color() const override;
    void setColor( const QColor &c ) override;
    //! The marker of the pattern.
    OrvSymbolV2 *subSymbol() override;
    //! Takes symbol over as the marker; only marker symbols are kept.
    bool setSubSymbol( OrvSymbolV2 *symbol ) override;
    // Sets the units of the distances, displacements and marker together; the single setters below
    // can change one measure afterwards.
    void setOutputUnit( OrvSymbolV2::OutputUnit unit ) override;
    // Mixed when the units of the grid's measures differ from each other or from that of the base
    // class.
    OrvSymbolV2::OutputUnit outputUnit() const override;
    void setMapUnitScale( const OrvMapUnitScale &scale ) override;
    // The common scale, or a default-constructed one when the scales differ, so a default result
    // does not prove that all of them are unset.
    OrvMapUnitScale mapUnitScale() const override;
    QSet<QString> usedAttributes() const override;

    double distanceX() const { return mDistanceX; }
    // No range is checked here. A distance that is zero or negative once converted makes
    // paintPattern() draw no markers.
    void setDistanceX( double d ) { mDistanceX = d; }
    double distanceY() const { return mDistanceY; }
    void setDistanceY( double d ) { mDistanceY = d; }
    double displacementX() const { return mDisplacementX; }
    void setDisplacementX( double d ) { mDisplacementX = d; }
    double displacementY() const { return mDisplacementY; }
    void setDisplacementY( double d ) { mDisplacementY = d; }
    void setDistanceXUnit( OrvSymbolV2::OutputUnit unit ) { mDistanceXUnit = unit; }
    OrvSymbolV2::OutputUnit distanceXUnit() const { return mDistanceXUnit; }
    void setDistanceXMapUnitScale( const OrvMapUnitScale &scale ) { mDistanceXMapUnitScale = scale; }
    const OrvMapUnitScale &distanceXMapUnitScale() const { return mDistanceXMapUnitScale; }
    void setDistanceYUnit( OrvSymbolV2::OutputUnit unit ) { mDistanceYUnit = unit; }
    OrvSymbolV2::OutputUnit distanceYUnit() const { return mDistanceYUnit; }
    void setDistanceYMapUnitScale( const OrvMapUnitScale &scale ) { mDistanceYMapUnitScale = scale; }
    const OrvMapUnitScale &distanceYMapUnitScale() const { return mDistanceYMapUnitScale; }
    void setDisplacementXUnit( OrvSymbolV2::OutputUnit unit ) { mDisplacementXUnit = unit; }
    OrvSymbolV2::OutputUnit displacementXUnit() const { return mDisplacementXUnit; }
    void setDisplacementXMapUnitScale( const OrvMapUnitScale &scale ) { mDisplacementXMapUnitScale = scale; }
    const OrvMapUnitScale &displacementXMapUnitScale() const { return mDisplacementXMapUnitScale; }
    void setDisplacementYUnit( OrvSymbolV2::OutputUnit unit ) { mDisplacementYUnit = unit; }
    OrvSymbolV2::OutputUnit displacementYUnit() const { return mDisplacementYUnit; }
    void setDisplacementYMapUnitScale( const OrvMapUnitScale &scale ) { mDisplacementYMapUnitScale = scale; }
    const OrvMapUnitScale &displacementYMapUnitScale() const { return mDisplacementYMapUnitScale; }

  protected:
    // Has to run before paintPattern() for a feature, since it fills the mCurrent values and the
    // angle that the grid is laid out with.
    void applyDataDefinedSettings( OrvSymbolV2RenderContext &context ) override;
    void paintPattern( QPainter *p, const QPolygonF &points, const QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context ) override;

  private:
    // Owned by the layer: cloned on copy, deleted on replacement and in the destructor.
    OrvMarkerSymbolV2 *mMarkerSymbol = nullptr;
    // Spacing from one column to the next, measured in the unit and scale that follow it;
    // mDistanceY is the same for rows.
    double mDistanceX = 15;
    OrvSymbolV2::OutputUnit mDistanceXUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mDistanceXMapUnitScale;
    double mDistanceY = 15;
    OrvSymbolV2::OutputUnit mDistanceYUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mDistanceYMapUnitScale;
    // Shift of the odd rows along x. It may be negative, which moves them left; paintPattern()
    // allows for its absolute size when it looks for markers near the edge.
    double mDisplacementX = 0;
    OrvSymbolV2::OutputUnit mDisplacementXUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mDisplacementXMapUnitScale;
    // Shift of the odd columns along y, downwards when positive. A marker in an odd row and an odd
    // column gets both shifts.
    double mDisplacementY = 0;
    OrvSymbolV2::OutputUnit mDisplacementYUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mDisplacementYMapUnitScale;
    // Per feature, in painter units.
    double mCurrentDx = 0, mCurrentDy = 0, mCurrentDispX = 0, mCurrentDispY = 0;
};

#endif
