/*
 * Holds a vector layer's label settings as plain public fields, with enums naming the choices and
 * raw-pointer members for the overrides and the parsed expression. A fixed setting lives in its
 * field; a per-feature override sits in a map keyed by DataDefinedProperties and is evaluated
 * through dataDefinedValue(), whose invalid result means that no override value is available.
 * Sizes travel with a unit and a map unit scale, the inputs that sizeToPixel() and
 * scaleToPixelContext() take along with a render context. The state of a running render is kept in
 * the same object as the settings, so two renders using one record would share that state.
 */
#ifndef ORVPALLAYERSETTINGS_H
#define ORVPALLAYERSETTINGS_H

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QMap>
#include <QPainter>
#include <QPointF>
#include <QString>
#include <QVariant>

#include "feature/orvfeature.h"
#include "feature/orvfields.h"
#include "types/orvmapunitscale.h"
#include "runtime/orvo_core_export.h"
#include "types/orvpoint.h"
#include "stats/orvstringutils.h"

// Forward declarations are enough here because these types appear only as pointers, references or
// return types. Code that calls writeXml() or dereferences one of the pointers has to include the
// full type itself.
class QDomDocument;
class QDomElement;
class OrvCoordinateTransform;
class OrvDataDefined;
class OrvExpression;
class OrvGeometry;
class OrvLabelFeature;
class OrvMapToPixel;
class OrvRenderContext;
class OrvVectorLayer;

/**
 * How one vector layer is labelled: the label text (a field or an
 * expression), its style, formatting, buffer, background shape and shadow,
 * the placement, the rendering limits, data-defined overrides per feature,
 * and the working state of the render that registers the features.
 *
 * Sizes are in millimetres on the output unless their "InMapUnits" flag or
 * unit says otherwise; the font size is in points. Offsets are in the
 * output's directions: x to the right, y downwards.
 *
 * The record is stored with a layer as custom properties under "labeling/"
 * (writeToLayer(), readFromLayer()) and as an XML element (writeXml(),
 * readXml()).
 */
class ORVO_CORE_EXPORT OrvPalLayerSettings
{
  public:
    // Nearly all fields lack an in-class initialiser, so a new number, flag, enum or pointer field
    // holds an indeterminate value until a constructor sets it.
    OrvPalLayerSettings();
    // A memberwise copy would leave two records owning the same override and expression objects,
    // and both destructors would then answer for them. Declaring the copy operations and the
    // destructor also suppresses the implicit move, so an rvalue record is copied unless the
    // compiler elides it.
    OrvPalLayerSettings( const OrvPalLayerSettings &s );
    ~OrvPalLayerSettings();
    OrvPalLayerSettings &operator=( const OrvPalLayerSettings &s );

    // Returns a separate record by value: editing it does not change what the layer stores until
    // writeToLayer() is called.
    static OrvPalLayerSettings fromLayer( OrvVectorLayer *layer );

    // The enumerators are unscoped and share the class scope with those of the other enums, so a
    // new name must not clash with theirs. Values count up from 0 (Line is 2, Free is 5);
    // inserting one in the middle renumbers those after it and changes the meaning of a number
    // kept elsewhere.
    enum Placement
    {
      AroundPoint,
      OverPoint,
      Line,
      Curved,
      Horizontal,
      Free,
      OrderedPositionsAroundPoint,
      PerimeterCurved,
    };

    enum PredefinedPointPosition
    {
      TopLeft,
      TopSlightlyLeft,
      TopMiddle,
      TopSlightlyRight,
      TopRight,
      MiddleLeft,
      MiddleRight,
      BottomLeft,
      BottomSlightlyLeft,
      BottomMiddle,
      BottomSlightlyRight,
      BottomRight,
    };

    enum OffsetType
    {
      FromPoint,
      FromSymbolBounds,
    };

    // Bit values, combined with | in placementFlags: OnLine | MapOrientation is 1 + 8 = 9. A new
    // flag needs the next free power of two, 16.
    enum LinePlacementFlags
    {
      OnLine = 1,
      AboveLine = 2,
      BelowLine = 4,
      MapOrientation = 8,
    };

    // Row by row over a 3 x 3 grid, so the value is row * 3 + column: QuadrantRight is in row 1,
    // column 2, which gives 5, and QuadrantOver in the centre is 4.
    enum QuadrantPosition
    {
      QuadrantAboveLeft,
      QuadrantAbove,
      QuadrantAboveRight,
      QuadrantLeft,
      QuadrantOver,
      QuadrantRight,
      QuadrantBelowLeft,
      QuadrantBelow,
      QuadrantBelowRight,
    };

    enum UpsideDownLabels
    {
      Upright,
      ShowDefined,
      ShowAll,
    };

    enum DirectionSymbols
    {
      SymbolLeftRight,
      SymbolAbove,
      SymbolBelow,
    };

    enum MultiLineAlign
    {
      MultiLeft = 0,
      MultiCenter,
      MultiRight,
      MultiFollowPlacement,
    };

    enum ShapeType
    {
      ShapeRectangle = 0,
      ShapeSquare,
      ShapeEllipse,
      ShapeCircle,
      ShapeSVG,
    };

    enum SizeType
    {
      SizeBuffer = 0,
      SizeFixed,
      SizePercent,
    };

    enum RotationType
    {
      RotationSync = 0,
      RotationOffset,
      RotationFixed,
    };

    enum SizeUnit
    {
      Points = 0,
      MM,
      MapUnits,
      Percent,
    };

    enum ShadowType
    {
      ShadowLowest = 0,
      ShadowText,
      ShadowBuffer,
      ShadowShape,
    };

    enum ObstacleType
    {
      PolygonInterior,
      PolygonBoundary,
      PolygonWhole,
    };

    // Keys of the override map, numbered explicitly so that adding one does not shift the others.
    // QMap sorts by key, so iteration follows these numbers and not the grouping of the settings.
    enum DataDefinedProperties
    {
      Size = 0,
      Bold = 1,
      Italic = 2,
      Underline = 3,
      Color = 4,
      Strikeout = 5,
      Family = 6,
      BufferSize = 7,
      BufferColor = 8,
      PositionX = 9,
      PositionY = 10,
      Hali = 11,
      Vali = 12,
      LabelDistance = 13,
      Rotation = 14,
      Show = 15,
      MinScale = 16,
      MaxScale = 17,
      FontTransp = 18,
      BufferTransp = 19,
      AlwaysShow = 20,
      FontStyle = 21,
      FontSizeUnit = 22,
      ScaleVisibility = 23,
      FontLimitPixel = 24,
      FontMinPixel = 25,
      FontMaxPixel = 26,
      FontCase = 27,
      FontLetterSpacing = 28,
      FontWordSpacing = 29,
      FontBlendMode = 30,
      MultiLineWrapChar = 31,
      MultiLineHeight = 32,
      MultiLineAlignment = 33,
      DirSymbDraw = 34,
      DirSymbLeft = 35,
      DirSymbRight = 36,
      DirSymbPlacement = 37,
      DirSymbReverse = 38,
      NumFormat = 39,
      NumDecimals = 40,
      NumPlusSign = 41,
      BufferDraw = 42,
      BufferUnit = 43,
      BufferJoinStyle = 44,
      BufferBlendMode = 45,
      ShapeDraw = 46,
      // Named differently from the enum ShapeType: an enumerator of that name in the same class
      // scope would hide the type.
      ShapeKind = 47,
      ShapeSVGFile = 48,
      ShapeSizeType = 49,
      // Covers only the x half of shapeSize; the y half has its own key, ShapeSizeY, at 85. Offset
      // and radii, also stored as points, have a single key each.
      ShapeSizeX = 50,
      ShapeSizeUnits = 51,
      ShapeRotationType = 52,
      ShapeRotation = 53,
      ShapeOffset = 54,
      ShapeOffsetUnits = 55,
      ShapeRadii = 56,
      ShapeRadiiUnits = 57,
      ShapeFillColor = 58,
      ShapeBorderColor = 59,
      ShapeBorderWidth = 60,
      ShapeBorderWidthUnits = 61,
      ShapeJoinStyle = 62,
      ShapeTransparency = 63,
      ShapeBlendMode = 64,
      ShadowDraw = 65,
      ShadowUnder = 66,
      ShadowOffsetAngle = 67,
      ShadowOffsetDist = 68,
      ShadowOffsetUnits = 69,
      ShadowRadius = 70,
      ShadowRadiusUnits = 71,
      ShadowTransparency = 72,
      ShadowScale = 73,
      ShadowColor = 74,
      ShadowBlendMode = 75,
      CentroidWhole = 76,
      OffsetQuad = 77,
      OffsetXY = 78,
      // The numbering skips 79, so code that walks the range by number must cope with a value that
      // has no enumerator.
      OffsetUnits = 80,
      DistanceUnits = 81,
      OffsetRotation = 82,
      CurvedCharAngleInOut = 83,
      RepeatDistance = 84,
      ShapeSizeY = 85,
      RepeatDistanceUnit = 86,
      Priority = 87,
      IsObstacle = 88,
      ObstacleFactor = 89,
      ZIndex = 90,
      PredefinedPositionOrder = 91,
    };

    // text style
    bool enabled;
    bool drawLabels;
    // Read together with isExpression: the same string is either a field's name or expression
    // text, so changing one without the other alters how the label text is obtained.
    QString fieldName;
    bool isExpression;
    QFont textFont;
    QString textNamedStyle;
    bool fontSizeInMapUnits;
    OrvMapUnitScale fontSizeMapUnitScale;
    QColor textColor;
    int textTransp;
    QPainter::CompositionMode blendMode;
    QColor previewBkgrdColor;
    OrvStringReplacementCollection substitutions;
    bool useSubstitutions;

    // text formatting
    QString wrapChar;
    double multilineHeight;
    MultiLineAlign multilineAlign;
    bool addDirectionSymbol;
    QString leftDirectionSymbol;
    QString rightDirectionSymbol;
    DirectionSymbols placeDirectionSymbol;
    bool reverseDirectionSymbol;
    bool formatNumbers;
    int decimals;
    bool plusSign;

    // buffer
    bool bufferDraw;
    // With 1.5 here, the buffer is 1.5 mm when bufferSizeInMapUnits is false and 1.5 map units
    // when it is true. Sizes with such a flag must be translated to MM or MapUnits (Points for the
    // font) before they go to sizeToPixel(), which expects a SizeUnit.
    double bufferSize;
    bool bufferSizeInMapUnits;
    OrvMapUnitScale bufferSizeMapUnitScale;
    QColor bufferColor;
    bool bufferNoFill;
    int bufferTransp;
    Qt::PenJoinStyle bufferJoinStyle;
    QPainter::CompositionMode bufferBlendMode;

    // background shape
    bool shapeDraw;
    ShapeType shapeType;
    QString shapeSVGFile;
    SizeType shapeSizeType;
    // Both components share shapeSizeUnits and shapeSizeMapUnitScale, so width and height cannot
    // use different units.
    QPointF shapeSize;
    SizeUnit shapeSizeUnits;
    OrvMapUnitScale shapeSizeMapUnitScale;
    RotationType shapeRotationType;
    double shapeRotation;
    QPointF shapeOffset;
    SizeUnit shapeOffsetUnits;
    OrvMapUnitScale shapeOffsetMapUnitScale;
    QPointF shapeRadii;
    SizeUnit shapeRadiiUnits;
    OrvMapUnitScale shapeRadiiMapUnitScale;
    int shapeTransparency;
    QPainter::CompositionMode shapeBlendMode;
    QColor shapeFillColor;
    QColor shapeBorderColor;
    double shapeBorderWidth;
    SizeUnit shapeBorderWidthUnits;
    OrvMapUnitScale shapeBorderWidthMapUnitScale;
    Qt::PenJoinStyle shapeJoinStyle;

    // drop shadow
    bool shadowDraw;
    ShadowType shadowUnder;
    int shadowOffsetAngle;
    double shadowOffsetDist;
    SizeUnit shadowOffsetUnits;
    OrvMapUnitScale shadowOffsetMapUnitScale;
    bool shadowOffsetGlobal;
    double shadowRadius;
    SizeUnit shadowRadiusUnits;
    OrvMapUnitScale shadowRadiusMapUnitScale;
    bool shadowRadiusAlphaOnly;
    int shadowTransparency;
    int shadowScale;
    QColor shadowColor;
    QPainter::CompositionMode shadowBlendMode;

    // placement
    Placement placement;
    unsigned int placementFlags;
    bool centroidWhole;
    bool centroidInside;
    bool fitInPolygonOnly;
    double dist;
    bool distInMapUnits;
    OrvMapUnitScale distMapUnitScale;
    OffsetType offsetType;
    double repeatDistance;
    SizeUnit repeatDistanceUnit;
    OrvMapUnitScale repeatDistanceMapUnitScale;
    QuadrantPosition quadOffset;
    double xOffset;
    // Positive values move the label down: -2 in millimetres shifts it 2 mm up.
    double yOffset;
    bool labelOffsetInMapUnits;
    OrvMapUnitScale labelOffsetMapUnitScale;
    double angleOffset;
    bool preserveRotation;
    double maxCurvedCharAngleIn;
    double maxCurvedCharAngleOut;
    int priority;

    // rendering
    bool scaleVisibility;
    int scaleMin;
    int scaleMax;
    bool fontLimitPixelSize;
    int fontMinPixelSize;
    int fontMaxPixelSize;
    bool displayAll;
    UpsideDownLabels upsidedownLabels;
    bool labelPerPart;
    bool mergeLines;
    bool limitNumLabels;
    int maxNumLabels;
    double minFeatureSize;
    bool obstacle;
    double obstacleFactor;
    ObstacleType obstacleType;
    double zIndex;

    double vectorScaleFactor;
    double rasterCompressFactor;

    //! Data-defined overrides, owned by the record.
    QMap<OrvPalLayerSettings::DataDefinedProperties, OrvDataDefined *> dataDefinedProperties;

    // working state of a render
    const OrvFeature *mCurFeat;
    OrvFields mCurFields;
    int fieldIndex;
    const OrvMapToPixel *xform;
    const OrvCoordinateTransform *ct;
    OrvPoint ptZero;
    OrvPoint ptOne;
    OrvGeometry *extentGeom;
    int mFeaturesToLabel;
    int mFeatsSendingToPal;
    int mFeatsRegPal;
    QString mTextFontFamily;
    bool mTextFontFound;
    bool showingShadowRects;

    /**
     * The size of \a text in the label's units (pixels for a render) with
     * \a fm; both out-values are 0 when \a fm is missing.
     */
    void calculateLabelSize( const QFontMetricsF *fm, QString text, double &labelX, double &labelY,
                             OrvFeature *f = nullptr, const OrvRenderContext *context = nullptr );

    //! Registers \a f for labeling (kept for callers of the older engine; the engine registers itself).
    void registerFeature( OrvFeature &f, OrvRenderContext &context, OrvLabelFeature **labelFeature = nullptr, OrvGeometry *obstacleGeometry = nullptr );

    // Takes the layer's stored settings into this existing record, whereas fromLayer() hands back
    // a new one.
    void readFromLayer( OrvVectorLayer *layer );
    void writeToLayer( OrvVectorLayer *layer );
    void readXml( QDomElement &elem );
    QDomElement writeXml( QDomDocument &doc );

    void setDataDefinedProperty( DataDefinedProperties p, bool active, bool useExpr, const QString &expr, const QString &field );
    void removeDataDefinedProperty( DataDefinedProperties p );
    void removeAllDataDefinedProperties();
    QString updateDataDefinedString( const QString &value );
    // The record keeps ownership, so callers must not delete the result, and it must not be used
    // after the override is removed or the record destroyed. This method is not const, so the
    // const queries below cannot call it and have to search the map themselves; operator[] on a
    // non-const QMap would insert a null entry for a missing key.
    OrvDataDefined *dataDefinedProperty( DataDefinedProperties p );
    // The map is returned by value, so editing it leaves the override as it was;
    // setDataDefinedProperty() is the way to change one.
    QMap<QString, QString> dataDefinedMap( DataDefinedProperties p ) const;
    bool dataDefinedIsActive( DataDefinedProperties p ) const;
    bool dataDefinedUseExpression( DataDefinedProperties p ) const;

    /**
     * The value of property \a p for \a f (fields \a fields); invalid when
     * the property is not active or gives no value.
     */
    QVariant dataDefinedValue( DataDefinedProperties p, const OrvFeature &f, const OrvFields &fields ) const;

    //! The label expression (parsed from fieldName), owned by the record.
    OrvExpression *getLabelExpression();

    //! \a size in \a unit as output pixels (rounded) for \a c.
    int sizeToPixel( double size, const OrvRenderContext &c, SizeUnit unit, bool rasterfactor = false,
                     const OrvMapUnitScale &mapUnitScale = OrvMapUnitScale() ) const;
    // Returns a double, so a fraction can survive: a size of 2.6 pixels can be returned as such
    // here, while sizeToPixel() makes it 3. Rounding early would add up errors when several sizes
    // are summed.
    double scaleToPixelContext( double size, const OrvRenderContext &c, SizeUnit unit, bool rasterfactor = false,
                                const OrvMapUnitScale &mapUnitScale = OrvMapUnitScale() ) const;

    //! The names of the stored settings (custom property keys after "labeling/").
    static QStringList propertyNames();

  private:
    // When assigning, unlike when constructing, the target may already own overrides and an
    // expression. In a self-assignment the source is the target, so releasing those objects before
    // copying would destroy what is to be copied.
    void copyFrom( const OrvPalLayerSettings &s );
    QVariant propertyValue( const QString &name ) const;
    // Counterpart of propertyValue(): a name handled by only one of the two would not survive
    // being written and read back.
    void setPropertyValue( const QString &name, const QVariant &value );

    // Starts as null, so destroying a record whose expression was never requested has nothing to
    // free here.
    OrvExpression *mExpression = nullptr;
};

#endif
