// SLD (Symbology Encoding 1.1) values and elements.
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "symbology/symbollayers/orvsymbollayerv2.h"
#include "symbology/symbollayers/orvsymbollayerv2registry.h"

#include <cmath>

using OrvLineFillHelpers::child;
using OrvLineFillHelpers::localName;
using OrvLineFillHelpers::sldFiniteNumber;

namespace
{
  // The SLD name of a shape, where SLD has one.
  QString sldMarkName( const QString &name )
  {
    // Names without an entry here pass unchanged. On reading, wellKnownMarkerFromSld turns "x"
    // back into "cross2" but leaves "triangle" as it is.
    if ( name == QLatin1String( "equilateral_triangle" ) )
      return QStringLiteral( "triangle" );
    if ( name == QLatin1String( "cross2" ) )
      return QStringLiteral( "x" );
    return name;
  }
}

// Returns the uom attribute text and, if asked, the factor for sizes in millimetres. An empty text
// stands for pixels, so a width of 0.7 mm is written as 0.7 / 0.28 = 2.5. Units other than MapUnit
// all take this second path.
QString OrvSymbolLayerV2Utils::encodeSldUom( OrvSymbolV2Unit::OutputUnit unit, double *scaleFactor )
{
  switch ( unit )
  {
    case OrvSymbolV2Unit::MapUnit:
      if ( scaleFactor )
        *scaleFactor = 0.001; // millimetres to metres
      return QStringLiteral( "http://www.opengeospatial.org/se/units/metre" );
    case OrvSymbolV2Unit::MM:
    default:
      // Millimetres are written as pixels at 0.28 mm a pixel.
      if ( scaleFactor )
        *scaleFactor = 1 / 0.28;
      return QString();
  }
}

// The metre factor is the reciprocal of the one in encodeSldUom. Any text not matched exactly,
// including an empty one, is read as pixels with factor 1, so a size written in pixels comes back
// in pixels and not in millimetres.
OrvSymbolV2Unit::OutputUnit OrvSymbolLayerV2Utils::decodeSldUom( const QString &str, double *scaleFactor )
{
  if ( str == QLatin1String( "http://www.opengeospatial.org/se/units/metre" ) )
  {
    if ( scaleFactor )
      *scaleFactor = 1000.0;
    return OrvSymbolV2Unit::MapUnit;
  }
  if ( str == QLatin1String( "http://www.opengeospatial.org/se/units/foot" ) )
  {
    // One foot is 304.8 mm; the unit returned is the same as for metres, so only the factor tells
    // them apart.
    if ( scaleFactor )
      *scaleFactor = 304.8;
    return OrvSymbolV2Unit::MapUnit;
  }
  if ( scaleFactor )
    *scaleFactor = 1.0;
  return OrvSymbolV2Unit::Pixel;
}

// Converts a size to the unit named by the uom property. Only millimetres are scaled: 2.8 mm
// becomes 10 without a uom and 0.0028 with one ending in "metre". Sizes in other units, or with
// another uom, keep their value. A result that is not finite becomes 0.
double OrvSymbolLayerV2Utils::rescaleUom( double size, OrvSymbolV2Unit::OutputUnit unit, const OrvStringMap &props )
{
  double scale = 1.0;
  const QString uom = props.value( QStringLiteral( "uom" ) );
  if ( uom.isEmpty() )
  {
    // Pixels at 0.28 mm a pixel, as SLD readers assume.
    if ( unit == OrvSymbolV2Unit::MM )
      scale = 1 / 0.28;
  }
  else if ( uom.endsWith( QLatin1String( "metre" ) ) && unit == OrvSymbolV2Unit::MM )
    scale = 0.001;
  const double r = size * scale;
  return std::isfinite( r ) ? r : 0.0;
}

QPointF OrvSymbolLayerV2Utils::rescaleUom( QPointF point, OrvSymbolV2Unit::OutputUnit unit, const OrvStringMap &props )
{
  return QPointF( rescaleUom( point.x(), unit, props ), rescaleUom( point.y(), unit, props ) );
}

// The element belongs to doc but has no parent yet; the caller must append it where it is wanted.
QDomElement OrvSymbolLayerV2Utils::createSvgParameterElement( QDomDocument &doc, const QString &name, const QString &value )
{
  QDomElement e = doc.createElement( QStringLiteral( "se:SvgParameter" ) );
  e.setAttribute( QStringLiteral( "name" ), name );
  e.appendChild( doc.createTextNode( value ) );
  return e;
}

// Collects the name and value pairs of the direct children. CssParameter is the older SLD spelling
// of SvgParameter, so both are read, whatever their prefix.
OrvStringMap OrvSymbolLayerV2Utils::getSvgParameterList( QDomElement &element )
{
  OrvStringMap params;
  for ( QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
  {
    const QString n = localName( e );
    if ( n == QLatin1String( "SvgParameter" ) || n == QLatin1String( "CssParameter" ) )
      params.insert( e.attribute( QStringLiteral( "name" ) ), e.text().trimmed() );
  }
  return params;
}

// Appends a Mark to element, which takes the role of the Graphic, and puts Size beside the Mark,
// where wellKnownMarkerFromSld looks for it. Sizes and widths are written as given, so the caller
// must have converted them to the output unit.
void OrvSymbolLayerV2Utils::wellKnownMarkerToSld( QDomDocument &doc, QDomElement &element, const QString &name, const QColor &color,
                                                  const QColor &borderColor, Qt::PenStyle borderStyle, double borderWidth, double size )
{
  QDomElement mark = doc.createElement( QStringLiteral( "se:Mark" ) );
  element.appendChild( mark );
  QDomElement wkn = doc.createElement( QStringLiteral( "se:WellKnownName" ) );
  wkn.appendChild( doc.createTextNode( sldMarkName( name ) ) );
  mark.appendChild( wkn );
  // Leaving out the fill is how "no fill" is expressed; the reader turns a missing Fill into an
  // invalid colour.
  if ( color.isValid() )
  {
    QDomElement fill = doc.createElement( QStringLiteral( "se:Fill" ) );
    fill.appendChild( createSvgParameterElement( doc, QStringLiteral( "fill" ), color.name() ) );
    // An opaque colour needs no opacity entry, as SLD assumes 1. The colour name holds no alpha,
    // so a translucent one must write it separately.
    if ( color.alpha() < 255 )
      fill.appendChild( createSvgParameterElement( doc, QStringLiteral( "fill-opacity" ), sldFiniteNumber( color.alphaF() ) ) );
    mark.appendChild( fill );
  }
  if ( borderColor.isValid() && borderStyle != Qt::NoPen )
  {
    QDomElement stroke = doc.createElement( QStringLiteral( "se:Stroke" ) );
    stroke.appendChild( createSvgParameterElement( doc, QStringLiteral( "stroke" ), borderColor.name() ) );
    if ( borderColor.alpha() < 255 )
      stroke.appendChild( createSvgParameterElement( doc, QStringLiteral( "stroke-opacity" ), sldFiniteNumber( borderColor.alphaF() ) ) );
    // A width of zero is not written; the reader then keeps the width its caller passed in.
    if ( borderWidth > 0 )
      stroke.appendChild( createSvgParameterElement( doc, QStringLiteral( "stroke-width" ), sldFiniteNumber( borderWidth ) ) );
    mark.appendChild( stroke );
  }
  if ( size > 0 )
  {
    QDomElement s = doc.createElement( QStringLiteral( "se:Size" ) );
    s.appendChild( doc.createTextNode( sldFiniteNumber( size ) ) );
    element.appendChild( s );
  }
}

// Both levels are needed: a Mark may also describe its shape in another way, without a
// WellKnownName.
bool OrvSymbolLayerV2Utils::hasWellKnownMark( QDomElement &element )
{
  const QDomElement mark = child( element, QStringLiteral( "Mark" ) );
  return !mark.isNull() && !child( mark, QStringLiteral( "WellKnownName" ) ).isNull();
}

// Returns true as soon as there is a Mark. The colours and the border style are reset first, but
// name, borderWidth and size change only when a usable value is found, so the caller should fill
// in defaults for these three.
bool OrvSymbolLayerV2Utils::wellKnownMarkerFromSld( QDomElement &element, QString &name, QColor &color, QColor &borderColor,
                                                    Qt::PenStyle &borderStyle, double &borderWidth, double &size )
{
  QDomElement mark = child( element, QStringLiteral( "Mark" ) );
  if ( mark.isNull() )
    return false;
  const QDomElement wkn = child( mark, QStringLiteral( "WellKnownName" ) );
  if ( !wkn.isNull() )
  {
    name = wkn.text().trimmed();
    if ( name == QLatin1String( "x" ) )
      name = QStringLiteral( "cross2" );
  }
  QDomElement fill = child( mark, QStringLiteral( "Fill" ) );
  color = QColor();
  if ( !fill.isNull() )
  {
    const OrvStringMap p = getSvgParameterList( fill );
    // A Fill without a colour means mid grey in SLD, which differs from no Fill at all, where the
    // colour stays invalid.
    color = parseColor( p.value( QStringLiteral( "fill" ), QStringLiteral( "#808080" ) ) );
    bool ok = false;
    const double a = p.value( QStringLiteral( "fill-opacity" ) ).toDouble( &ok );
    // Opacity counts only if it is a number and the colour is valid; it is clamped because QColor
    // accepts just 0 to 1.
    if ( ok && color.isValid() && std::isfinite( a ) )
      color.setAlphaF( qBound( 0.0, a, 1.0 ) );
  }
  QDomElement stroke = child( mark, QStringLiteral( "Stroke" ) );
  borderColor = QColor();
  borderStyle = Qt::NoPen;
  if ( !stroke.isNull() )
  {
    const OrvStringMap p = getSvgParameterList( stroke );
    // As with the fill, a Stroke that names no colour gets the SLD default, here black.
    borderColor = parseColor( p.value( QStringLiteral( "stroke" ), QStringLiteral( "#000000" ) ) );
    borderStyle = Qt::SolidLine;
    bool ok = false;
    const double w = p.value( QStringLiteral( "stroke-width" ) ).toDouble( &ok );
    if ( ok && std::isfinite( w ) && w >= 0 )
      borderWidth = w;
  }
  const QDomElement s = child( element, QStringLiteral( "Size" ) );
  if ( !s.isNull() )
  {
    bool ok = false;
    const double v = s.text().trimmed().toDouble( &ok );
    if ( ok && std::isfinite( v ) && v >= 0 )
      size = v;
  }
  return true;
}

// The text is copied as it is, so it can be a plain number or an expression. Empty text writes no
// element.
void OrvSymbolLayerV2Utils::createRotationElement( QDomDocument &doc, QDomElement &element, const QString &rotationFunc )
{
  if ( rotationFunc.isEmpty() )
    return;
  QDomElement r = doc.createElement( QStringLiteral( "se:Rotation" ) );
  r.appendChild( doc.createTextNode( rotationFunc ) );
  element.appendChild( r );
}

// On false rotationFunc keeps its old value, so the caller can preset one.
bool OrvSymbolLayerV2Utils::rotationFromSldElement( QDomElement &element, QString &rotationFunc )
{
  const QDomElement r = child( element, QStringLiteral( "Rotation" ) );
  if ( r.isNull() )
    return false;
  rotationFunc = r.text().trimmed();
  return true;
}

// A zero offset is the default and is left out. Reading such a file back gives false from
// displacementFromSldElement, with the caller's offset untouched.
void OrvSymbolLayerV2Utils::createDisplacementElement( QDomDocument &doc, QDomElement &element, QPointF offset )
{
  if ( offset.isNull() )
    return;
  QDomElement d = doc.createElement( QStringLiteral( "se:Displacement" ) );
  QDomElement x = doc.createElement( QStringLiteral( "se:DisplacementX" ) );
  x.appendChild( doc.createTextNode( sldFiniteNumber( offset.x() ) ) );
  QDomElement y = doc.createElement( QStringLiteral( "se:DisplacementY" ) );
  y.appendChild( doc.createTextNode( sldFiniteNumber( offset.y() ) ) );
  d.appendChild( x );
  d.appendChild( y );
  element.appendChild( d );
}

// True means that the element exists, not that both numbers were readable. A missing or malformed
// coordinate counts as 0 while the other one is kept.
bool OrvSymbolLayerV2Utils::displacementFromSldElement( QDomElement &element, QPointF &offset )
{
  const QDomElement d = child( element, QStringLiteral( "Displacement" ) );
  if ( d.isNull() )
    return false;
  bool okx = false, oky = false;
  const double x = child( d, QStringLiteral( "DisplacementX" ) ).text().trimmed().toDouble( &okx );
  const double y = child( d, QStringLiteral( "DisplacementY" ) ).text().trimmed().toDouble( &oky );
  offset = QPointF( okx && std::isfinite( x ) ? x : 0.0, oky && std::isfinite( y ) ? y : 0.0 );
  return true;
}

// Returns null if the symbolizer or its Graphic is missing, or if the graphic fits none of the
// known kinds. The element may be the PointSymbolizer itself or its parent.
OrvSymbolLayerV2 *OrvSymbolLayerV2Utils::createMarkerLayerFromSld( QDomElement &element )
{
  // A PointSymbolizer: its Graphic tells the kind of marker. A font glyph
  // mark makes a font marker, an SVG picture an SVG marker, an ellipse or
  // rectangle mark an ellipse marker, any other well-known mark a simple marker.
  QDomElement symbolizer = localName( element ) == QLatin1String( "PointSymbolizer" ) ? element : child( element, QStringLiteral( "PointSymbolizer" ) );
  if ( symbolizer.isNull() )
    return nullptr;
  QDomElement graphic = child( symbolizer, QStringLiteral( "Graphic" ) );
  if ( graphic.isNull() )
    return nullptr;
  QString type;
  // The first match wins, so the font and SVG tests come before the general one for well-known
  // marks.
  if ( needFontMarker( graphic ) )
    type = QStringLiteral( "FontMarker" );
  else if ( needSvgMarker( graphic ) )
    type = QStringLiteral( "SvgMarker" );
  else if ( hasWellKnownMark( graphic ) )
    type = needEllipseMarker( graphic ) ? QStringLiteral( "EllipseMarker" ) : QStringLiteral( "SimpleMarker" );
  else
    return nullptr;
  // The layer reads "Graphic" below the element given.
  QDomDocument doc;
  QDomElement holder = doc.createElement( QStringLiteral( "PointSymbolizer" ) );
  QDomElement plain = doc.createElement( QStringLiteral( "Graphic" ) );
  holder.appendChild( plain );
  // The nodes are deep copies in a new document, so the renaming below does not touch the caller's
  // tree.
  for ( QDomNode n = graphic.firstChild(); !n.isNull(); n = n.nextSibling() )
    plain.appendChild( doc.importNode( n, true ) );
  // Names without their prefixes, so the layer finds them.
  std::function<void( QDomElement )> strip = [&]( QDomElement e ) {
    // QDomElement is a handle to a shared node, so renaming through this by-value parameter
    // changes the tree itself: "se:Mark" becomes "Mark".
    e.setTagName( localName( e ) );
    for ( QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
      strip( c );
  };
  strip( holder );
  return OrvSymbolLayerV2Registry::instance()->createSymbolLayerFromSld( type, holder );
}
