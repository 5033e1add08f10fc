#ifndef ORVSYMBOLLAYERV2UTILS_H
#define ORVSYMBOLLAYERV2UTILS_H

#include <QColor>
#include <QDomDocument>
#include <QIcon>
#include <QImage>
#include <QMimeData>
#include <QPicture>
#include <QPixmap>
#include <QPolygonF>
#include <QRect>
#include <QSize>
#include <QVariant>
#include <QDomElement>
#include <QFile>
#include <QFont>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QStringList>
#include <QVector>

#include "runtime/orvo_core_export.h"
#include "types/orvmapunitscale.h"
#include "types/orvo.h"
#include "symbology/symbols/orvsymbolunits.h"
#include "runtime/orvtypes.h"

class OrvExpression;
class OrvRenderContext;
class OrvSymbolLayerV2;
class OrvSymbolV2;
class OrvVectorColorRampV2;

typedef QList<QPair<QColor, QString>> OrvNamedColorList;
typedef QList<OrvSymbolLayerV2 *> OrvSymbolLayerV2List;

/**
 * Static helpers for symbols and symbol layers: the text forms of their
 * values, colours and colour lists, and the XML storage of colour ramps and
 * property maps.
 */
class ORVO_CORE_EXPORT OrvSymbolLayerV2Utils
{
  public:
    // Value encodings. A decoder given text it does not know answers the
    // type's default (solid pen, solid brush, bevel join, square cap,
    // source-over blending, millimetres, diameter scaling, an invalid
    // colour, the point (0, 0), an empty vector, a default map unit scale).
    static QString encodeColor( const QColor &color );
    static QColor decodeColor( const QString &str );
    static QString encodePenStyle( Qt::PenStyle style );
    static Qt::PenStyle decodePenStyle( const QString &str );
    static QString encodePenJoinStyle( Qt::PenJoinStyle style );
    static Qt::PenJoinStyle decodePenJoinStyle( const QString &str );
    static QString encodePenCapStyle( Qt::PenCapStyle style );
    static Qt::PenCapStyle decodePenCapStyle( const QString &str );
    static QString encodeBrushStyle( Qt::BrushStyle style );
    static Qt::BrushStyle decodeBrushStyle( const QString &str );
    static QPainter::CompositionMode decodeBlendMode( const QString &str );
    static QString encodePoint( QPointF point );
    static QPointF decodePoint( const QString &str );
    static QString encodeMapUnitScale( const OrvMapUnitScale &mapUnitScale );
    static OrvMapUnitScale decodeMapUnitScale( const QString &str );
    static QString encodeRealVector( const QVector<qreal> &v );
    static QVector<qreal> decodeRealVector( const QString &s );
    static QString encodeOutputUnit( OrvSymbolV2Unit::OutputUnit unit );
    static OrvSymbolV2Unit::OutputUnit decodeOutputUnit( const QString &str );
    static QString encodeScaleMethod( OrvSymbolV2Unit::ScaleMethod scaleMethod );
    static OrvSymbolV2Unit::ScaleMethod decodeScaleMethod( const QString &str );

    //! The field name of a plain column reference, else the expression text; empty for null.
    static QString fieldOrExpressionFromExpression( OrvExpression *expression );
    //! A new expression for a field name (quoted as a column) or an expression text.
    static OrvExpression *fieldOrExpressionToExpression( const QString &fieldOrExpression );

    // SVG files of the SVG search paths.
    static QStringList listSvgFiles();
    static QStringList listSvgFilesAt( const QString &directory );
    static QString symbolNameToPath( QString name );
    static QString symbolPathToName( QString path );

    // Colours.
    static QString colorToName( const QColor &color );
    static QColor parseColor( const QString &colorStr, bool strictEval = false );
    static QColor parseColorWithAlpha( const QString &colorStr, bool &containsAlpha, bool strictEval = false );
    static QList<QColor> parseColorList( const QString &colorStr );
    static void premultiplyColor( QColor &rgb, int alpha );
    //! Colours of a GPL palette file (file opened here when closed); ok tells whether it read; name gets the palette's name.
    static OrvNamedColorList importColorsFromGpl( QFile &file, bool &ok, QString &name );
    //! Writes colours as a GPL palette (file opened for writing here when closed).
    static bool saveColorsToGpl( QFile &file, const QString &paletteName, OrvNamedColorList colors );

    // Render units. A map-unit size is limited by the scale's size limits (in millimetres) when they are on.
    static double convertToPainterUnits( const OrvRenderContext &c, double size, OrvSymbolV2Unit::OutputUnit unit,
                                         const OrvMapUnitScale &scale = OrvMapUnitScale() );
    static double convertToMapUnits( const OrvRenderContext &c, double size, OrvSymbolV2Unit::OutputUnit unit,
                                     const OrvMapUnitScale &scale = OrvMapUnitScale() );
    static double lineWidthScaleFactor( const OrvRenderContext &c, OrvSymbolV2Unit::OutputUnit u, const OrvMapUnitScale &scale = OrvMapUnitScale() );
    static double mapUnitScaleFactor( const OrvRenderContext &c, OrvSymbolV2Unit::OutputUnit u, const OrvMapUnitScale &scale = OrvMapUnitScale() );
    static double pixelSizeScaleFactor( const OrvRenderContext &c, OrvSymbolV2Unit::OutputUnit u, const OrvMapUnitScale &scale = OrvMapUnitScale() );
    //! A context for drawing on painter at its device's resolution (null painter: 96 dpi).
    static OrvRenderContext createRenderContext( QPainter *p );
    static double estimateMaxSymbolBleed( OrvSymbolV2 *symbol );

    // SLD values and elements (SE 1.1, "se:" prefixed when written).
    static QString encodeSldUom( OrvSymbolV2Unit::OutputUnit unit, double *scaleFactor );
    static OrvSymbolV2Unit::OutputUnit decodeSldUom( const QString &str, double *scaleFactor );
    static double rescaleUom( double size, OrvSymbolV2Unit::OutputUnit unit, const OrvStringMap &props );
    static QPointF rescaleUom( QPointF point, OrvSymbolV2Unit::OutputUnit unit, const OrvStringMap &props );
    static QPointF rescalePointUom( QPointF point, OrvSymbolV2Unit::OutputUnit unit, const OrvStringMap &props ) { return rescaleUom( point, unit, props ); }
    static void wellKnownMarkerToSld( QDomDocument &doc, QDomElement &element, const QString &name, const QColor &color,
                                      const QColor &borderColor, Qt::PenStyle borderStyle, double borderWidth = -1, double size = -1 );
    static bool wellKnownMarkerFromSld( QDomElement &element, QString &name, QColor &color, QColor &borderColor,
                                        Qt::PenStyle &borderStyle, double &borderWidth, double &size );
    static void createRotationElement( QDomDocument &doc, QDomElement &element, const QString &rotationFunc );
    static bool rotationFromSldElement( QDomElement &element, QString &rotationFunc );
    static void createDisplacementElement( QDomDocument &doc, QDomElement &element, QPointF offset );
    static bool displacementFromSldElement( QDomElement &element, QPointF &offset );
    static QDomElement createSvgParameterElement( QDomDocument &doc, const QString &name, const QString &value );
    static OrvStringMap getSvgParameterList( QDomElement &element );
    static bool hasWellKnownMark( QDomElement &element );
    //! A new marker layer for an SLD PointSymbolizer (null when none reads from it).
    static OrvSymbolLayerV2 *createMarkerLayerFromSld( QDomElement &element );
    //! A new line layer for an SLD LineSymbolizer (null when none reads from it).
    static OrvSymbolLayerV2 *createLineLayerFromSld( QDomElement &element );
    //! A new fill layer for an SLD PolygonSymbolizer (null when none reads from it).
    static OrvSymbolLayerV2 *createFillLayerFromSld( QDomElement &element );

    // SLD value encodings.
    static QString encodeSldAlpha( int alpha );
    static int decodeSldAlpha( const QString &str );
    static QString encodeSldFontStyle( QFont::Style style );
    static QFont::Style decodeSldFontStyle( const QString &str );
    static QString encodeSldFontWeight( int weight );
    static int decodeSldFontWeight( const QString &str );
    static QString encodeSldLineJoinStyle( Qt::PenJoinStyle style );
    static Qt::PenJoinStyle decodeSldLineJoinStyle( const QString &str );
    static QString encodeSldLineCapStyle( Qt::PenCapStyle style );
    static Qt::PenCapStyle decodeSldLineCapStyle( const QString &str );
    static QString encodeSldBrushStyle( Qt::BrushStyle style );
    static Qt::BrushStyle decodeSldBrushStyle( const QString &str );
    static QString encodeSldRealVector( const QVector<qreal> &v );
    static QVector<qreal> decodeSldRealVector( const QString &s );
    static QVector<qreal> rescaleUom( const QVector<qreal> &array, OrvSymbolV2Unit::OutputUnit unit, const OrvStringMap &props );
    //! A size given in an SLD unit of measure as pixels (0.28 mm a pixel).
    static double sizeInPixelsFromSldUom( const QString &uom, double size );

    // SLD reading.
    static bool createSymbolLayerV2ListFromSld( QDomElement &element, Orvo::GeometryType geomType, OrvSymbolLayerV2List &layers );
    static bool convertPolygonSymbolizerToPointMarker( QDomElement &element, OrvSymbolLayerV2List &layerList );
    static bool hasExternalGraphic( QDomElement &element );
    static bool needFontMarker( QDomElement &element );
    static bool needSvgMarker( QDomElement &element );
    static bool needEllipseMarker( QDomElement &element );
    static bool needMarkerLine( QDomElement &element );
    static bool needLinePatternFill( QDomElement &element );
    static bool needPointPatternFill( QDomElement &element );
    static bool needSvgFill( QDomElement &element );
    static bool fillFromSld( QDomElement &element, Qt::BrushStyle &brushStyle, QColor &color );
    static bool lineFromSld( QDomElement &element, Qt::PenStyle &penStyle, QColor &color, double &width,
                             Qt::PenJoinStyle *penJoinStyle = nullptr, Qt::PenCapStyle *penCapStyle = nullptr,
                             QVector<qreal> *customDashPattern = nullptr, double *dashOffset = nullptr );
    static bool externalGraphicFromSld( QDomElement &element, QString &path, QString &mime, QColor &color, double &size );
    static bool externalMarkerFromSld( QDomElement &element, QString &path, QString &format, int &markIndex, QColor &color, double &size );
    static bool wellKnownMarkerFromSld( QDomElement &element, QString &name, QColor &color, QColor &borderColor,
                                        double &borderWidth, double &size );
    static bool opacityFromSldElement( QDomElement &element, QString &alphaFunc );
    static bool functionFromSldElement( QDomElement &element, QString &function );
    static bool geometryFromSldElement( QDomElement &element, QString &geomFunc );
    static bool onlineResourceFromSldElement( QDomElement &element, QString &path, QString &format );
    static OrvStringMap getVendorOptionList( QDomElement &element );

    // SLD writing.
    static void fillToSld( QDomDocument &doc, QDomElement &element, Qt::BrushStyle brushStyle, const QColor &color = QColor() );
    static void lineToSld( QDomDocument &doc, QDomElement &element, Qt::PenStyle penStyle, const QColor &color, double width = -1,
                           const Qt::PenJoinStyle *penJoinStyle = nullptr, const Qt::PenCapStyle *penCapStyle = nullptr,
                           const QVector<qreal> *customDashPattern = nullptr, double dashOffset = 0.0 );
    static void externalGraphicToSld( QDomDocument &doc, QDomElement &element, const QString &path, const QString &mime,
                                      const QColor &color, double size = -1 );
    static void externalMarkerToSld( QDomDocument &doc, QDomElement &element, const QString &path, const QString &format,
                                     int *markIndex = nullptr, const QColor &color = QColor(), double size = -1 );
    static void wellKnownMarkerToSld( QDomDocument &doc, QDomElement &element, const QString &name, const QColor &color,
                                      const QColor &borderColor = QColor(), double borderWidth = -1, double size = -1 );
    static void labelTextToSld( QDomDocument &doc, QDomElement &element, const QString &label, const QFont &font,
                                const QColor &color = QColor(), double size = -1 );
    static void createOpacityElement( QDomDocument &doc, QDomElement &element, const QString &alphaFunc );
    static void createGeometryElement( QDomDocument &doc, QDomElement &element, const QString &geomFunc );
    static bool createFunctionElement( QDomDocument &doc, QDomElement &element, const QString &function );
    static bool createExpressionElement( QDomDocument &doc, QDomElement &element, const QString &function );
    static void createOnlineResourceElement( QDomDocument &doc, QDomElement &element, const QString &path, const QString &format );
    static QDomElement createVendorOptionElement( QDomDocument &doc, const QString &name, const QString &value );
    static void applyScaleDependency( QDomDocument &doc, QDomElement &ruleElem, OrvStringMap &props );
    static void mergeScaleDependencies( int mScaleMinDenom, int mScaleMaxDenom, OrvStringMap &props );

    // XML storage of symbols, layers, colour ramps and property maps.
    static OrvSymbolV2 *loadSymbol( const QDomElement &element );
    static OrvSymbolLayerV2 *loadSymbolLayer( QDomElement &element );
    static QDomElement saveSymbol( const QString &symbolName, OrvSymbolV2 *symbol, QDomDocument &doc );
    static QString symbolProperties( OrvSymbolV2 *symbol );
    static QMap<QString, OrvSymbolV2 *> loadSymbols( QDomElement &element );
    static QDomElement saveSymbols( QMap<QString, OrvSymbolV2 *> &symbols, const QString &tagName, QDomDocument &doc );
    //! Deletes the symbols of the map and empties it.
    static void clearSymbolMap( QMap<QString, OrvSymbolV2 *> &symbols );

    static OrvVectorColorRampV2 *loadColorRamp( const QDomElement &element );
    static QDomElement saveColorRamp( const QString &name, OrvVectorColorRampV2 *ramp, QDomDocument &doc );
    static OrvStringMap parseProperties( QDomElement &element );
    static void saveProperties( OrvStringMap props, QDomDocument &doc, QDomElement &element );

    // Colours as MIME data, previews and images.
    //! New MIME data (the caller's) holding the colour as text and as a colour.
    static QMimeData *colorToMimeData( const QColor &color );
    static QColor colorFromMimeData( const QMimeData *data, bool &hasAlpha );
    //! New MIME data (the caller's) holding the colours; with allFormats also as text and a colour.
    static QMimeData *colorListToMimeData( const OrvNamedColorList &colorList, bool allFormats = true );
    static OrvNamedColorList colorListFromMimeData( const QMimeData *data );
    static QIcon colorRampPreviewIcon( OrvVectorColorRampV2 *ramp, QSize size );
    static QPixmap colorRampPreviewPixmap( OrvVectorColorRampV2 *ramp, QSize size );
    static QIcon symbolPreviewIcon( OrvSymbolV2 *symbol, QSize size );
    static QPixmap symbolPreviewPixmap( OrvSymbolV2 *symbol, QSize size, OrvRenderContext *customContext = nullptr );
    static QIcon symbolLayerPreviewIcon( OrvSymbolLayerV2 *layer, OrvSymbolV2Unit::OutputUnit u, QSize size,
                                         const OrvMapUnitScale &scale = OrvMapUnitScale() );
    static QPicture symbolLayerPreviewPicture( OrvSymbolLayerV2 *layer, OrvSymbolV2Unit::OutputUnit units, QSize size,
                                               const OrvMapUnitScale &scale = OrvMapUnitScale() );
    //! Fills rect with a light and dark checkerboard (shows transparency).
    static void drawStippledBackground( QPainter *painter, QRect rect );
    //! Multiplies the image's alpha by alpha (0..1) in place.
    static void multiplyImageOpacity( QImage *image, qreal alpha );
    //! Blurs the rect of the image in place with a stack blur of the radius.
    static void blurImageInPlace( QImage &image, QRect rect, int radius, bool alphaOnly );

    // Geometry of screen polygons and other helpers.
    static bool pointInPolygon( const QPolygonF &points, QPointF point );
    static QPointF pointOnLineWithDistance( QPointF startPoint, QPointF directionPoint, double distance );
    static QPointF polygonCentroid( const QPolygonF &points );
    //! A point inside the polygon (its centroid when that lies inside).
    static QPointF polygonPointOnSurface( const QPolygonF &points );
    //! OGR feature style strings.
    static QString ogrFeatureStyleBrush( const QColor &fillColr );
    static QString ogrFeatureStylePen( double width, double mmScaleFactor, double mapUnitsScaleFactor, const QColor &c,
                                       Qt::PenJoinStyle joinStyle = Qt::MiterJoin, Qt::PenCapStyle capStyle = Qt::FlatCap,
                                       double offset = 0.0, const QVector<qreal> *dashPattern = nullptr );
    //! About classes "nice" breaks between minimum and maximum.
    static QList<double> prettyBreaks( double minimum, double maximum, int classes );
    static void sortVariantList( QList<QVariant> &list, Qt::SortOrder order );
};

#endif
