#ifndef ORVSYMBOLLAYERV2UTILS_H
#define ORVSYMBOLLAYERV2UTILS_H

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFont>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QStringList>
#include <QVector>

#include "orvo_core_export.h"
#include "orvmapunitscale.h"
#include "orvsymbolunits.h"
#include "orvtypes.h"

class OrvExpression;
class OrvRenderContext;
class OrvSymbolLayerV2;
class OrvSymbolV2;
class OrvVectorColorRampV2;

typedef QList<QPair<QColor, QString>> OrvNamedColorList;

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
};

#endif
