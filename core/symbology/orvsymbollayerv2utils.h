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

    // XML storage of colour ramps and property maps.
    static OrvVectorColorRampV2 *loadColorRamp( const QDomElement &element );
    static QDomElement saveColorRamp( const QString &name, OrvVectorColorRampV2 *ramp, QDomDocument &doc );
    static OrvStringMap parseProperties( QDomElement &element );
    static void saveProperties( OrvStringMap props, QDomDocument &doc, QDomElement &element );
};

#endif
