#ifndef ORVLINEFILLHELPERS_H
#define ORVLINEFILLHELPERS_H

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QImage>
#include <QPen>
#include <QPolygonF>
#include <QVector>

#include "types/orvmapunitscale.h"
#include "symbology/symbols/orvsymbolunits.h"
#include "runtime/orvtypes.h"

class OrvSymbolLayerV2;
class OrvVectorColorRampV2;
class OrvSymbolV2RenderContext;

// Drawing and storage steps that the line and fill symbol layers share.
namespace OrvLineFillHelpers
{
  //! The line moved sideways by dist painter units (positive: to the right of its direction on screen), corners mitred.
  QPolygonF offsetLine( const QPolygonF &line, double dist );

  //! A number of a property map; def when missing, malformed or not finite.
  double toDouble( const OrvStringMap &props, const QString &key, double def );
  //! A number of the first of keys that the map holds.
  double toDouble( const OrvStringMap &props, const QStringList &keys, double def );
  //! Whether a property reads as true ("1", "true", "yes"); def when missing.
  bool toBool( const OrvStringMap &props, const QString &key, bool def );
  //! The value of the first of keys that the map holds (a null string when none).
  QString value( const OrvStringMap &props, const QStringList &keys );
  //! A colour of the map (encoded as r,g,b,a or a colour name); def when missing or unreadable.
  QColor toColor( const OrvStringMap &props, const QStringList &keys, const QColor &def );

  //! A data-defined number of the layer for the context's feature; def when the property is off or fails.
  double ddDouble( const OrvSymbolLayerV2 *layer, const QString &name, OrvSymbolV2RenderContext &context, double def, bool *ok = nullptr );
  //! A data-defined colour of the layer; def when the property is off or does not read as a colour.
  QColor ddColor( const OrvSymbolLayerV2 *layer, const QString &name, OrvSymbolV2RenderContext &context, const QColor &def, bool *ok = nullptr );
  //! A data-defined text; def when the property is off.
  QString ddString( const OrvSymbolLayerV2 *layer, const QString &name, OrvSymbolV2RenderContext &context, const QString &def, bool *ok = nullptr );

  //! colour with its alpha times the context's opacity.
  QColor withAlpha( QColor color, double alpha );
  //! \a image faded to \a opacity (0 to 1) as a whole, its colours and transparency kept.
  QImage faded( const QImage &image, double opacity );

  // SLD (SE 1.1) pieces.
  QString sldNumber( double v );
  //! A number as SLD writes it, 0 for a value that is not finite.
  QString sldFiniteNumber( double v );
  QString sldDashArray( const QVector<qreal> &dashes );
  //! Appends an se:Stroke with colour, width, join, cap and dashes to element.
  void lineToSld( QDomDocument &doc, QDomElement &element, Qt::PenStyle penStyle, const QColor &color, double width = -1,
                  const Qt::PenJoinStyle *penJoinStyle = nullptr, const Qt::PenCapStyle *penCapStyle = nullptr,
                  const QVector<qreal> *customDashPattern = nullptr, double dashOffset = 0.0 );
  //! Reads an se:Stroke element; false when element is null.
  bool lineFromSld( const QDomElement &element, Qt::PenStyle &penStyle, QColor &color, double &width,
                    Qt::PenJoinStyle *penJoinStyle = nullptr, Qt::PenCapStyle *penCapStyle = nullptr,
                    QVector<qreal> *customDashPattern = nullptr );
  //! Appends an se:Fill with the colour (solid brushes) or a hatch mark (pattern brushes).
  void fillToSld( QDomDocument &doc, QDomElement &element, Qt::BrushStyle brushStyle, const QColor &color );
  bool fillFromSld( const QDomElement &element, Qt::BrushStyle &brushStyle, QColor &color );
  /**
   * Appends to element an se:PolygonSymbolizer (in the "uom" of props) whose
   * se:Fill is an se:GraphicFill, and returns the graphic fill; with
   * \a withGraphic an se:Graphic in it, which is returned instead.
   */
  QDomElement graphicFillToSld( QDomDocument &doc, QDomElement &element, const OrvStringMap &props, bool withGraphic );
  //! The se:Graphic of the se:GraphicFill of a symbolizer's se:Fill (null where there is none).
  QDomElement graphicFillGraphic( const QDomElement &symbolizer );
  //! The child of element with this local name (any prefix).
  QDomElement child( const QDomElement &element, const QString &localName );
  QString localName( const QDomElement &element );
  //! The SLD name of a brush hatch (empty for solid and no brush).
  QString encodeSldBrushStyle( Qt::BrushStyle style );
  Qt::BrushStyle decodeSldBrushStyle( const QString &name );
  //! Writes a colour ramp's type ("rampType") and properties into map.
  void rampToProperties( const OrvVectorColorRampV2 *ramp, OrvStringMap &map );
  //! A new colour ramp of the "rampType" of the map (null when none is named or known).
  OrvVectorColorRampV2 *rampFromProperties( const OrvStringMap &map );
  //! The colour of a gradient from c1 (t = 0) to c2 (t = 1), or of the ramp when there is one.
  QColor interpolate( const QColor &c1, const QColor &c2, const OrvVectorColorRampV2 *ramp, double t );

  //! A pen style with its dash lengths in pen widths (empty for solid and no pen).
  QVector<qreal> dashPattern( Qt::PenStyle style );
}

#endif
