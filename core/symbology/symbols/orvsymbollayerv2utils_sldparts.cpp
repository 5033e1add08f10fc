// SLD (Symbology Encoding 1.1) values, and the parts of symbolizers that
// the symbol layers read and write: fills, strokes, graphics, marks,
// opacity, geometry, functions, resources, vendor options and scales.
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include "expressions/orvexpression.h"
#include "ogc/orvogcutils.h"
#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "symbology/symbollayers/orvsymbollayerv2.h"
#include "symbology/symbollayers/orvsymbollayerv2registry.h"

#include <QRegularExpression>

#include <cmath>

using OrvLineFillHelpers::child;
using OrvLineFillHelpers::localName;
using OrvLineFillHelpers::sldFiniteNumber;

namespace
{
  // A finite number of the text; def otherwise.
  double toNumber( const QString &text, double def, bool *okOut = nullptr )
  {
    bool ok = false;
    const double v = text.trimmed().toDouble( &ok );
    ok = ok && std::isfinite( v );
    if ( okOut )
      *okOut = ok;
    return ok ? v : def;
  }

  // The symbolizer element itself, or its first child of that name.
  QDomElement symbolizer( QDomElement &element, const QString &name )
  {
    // The element's own name is tested first, so a caller may pass either the symbolizer or an
    // element that directly contains it. A null element comes back when neither matches, and the
    // readers below turn that into a null layer.
    return localName( element ) == name ? element : child( element, name );
  }

  // The first Graphic below a PointSymbolizer (or the element itself when it is one).
  QDomElement graphicOf( const QDomElement &element )
  {
    if ( localName( element ) == QLatin1String( "Graphic" ) )
      return element;
    const QDomElement g = child( element, QStringLiteral( "Graphic" ) );
    if ( !g.isNull() )
      return g;
    // One level deeper than the direct children and no further: a Graphic inside a child is found,
    // one nested below that is not. The first match in document order wins.
    for ( QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
    {
      const QDomElement inner = child( e, QStringLiteral( "Graphic" ) );
      if ( !inner.isNull() )
        return inner;
    }
    return QDomElement();
  }

  // The name goes in exactly as given, so a prefix such as "se:" is simply part of the tag name.
  // The element has no parent until the caller appends it.
  QDomElement textElement( QDomDocument &doc, const QString &name, const QString &text )
  {
    QDomElement e = doc.createElement( name );
    e.appendChild( doc.createTextNode( text ) );
    return e;
  }

  // A symbol layer by the registry's name, from a copy of element with its
  // prefixes dropped (the layers read names without them).
  OrvSymbolLayerV2 *layerFromSld( const QString &type, const QDomElement &element )
  {
    // DOM nodes belong to a document, so the copy needs one of its own. The import is deep, which
    // lets the renaming below leave the caller's tree untouched. The document lives only until
    // this function returns, so the layer has to be built from the copy before then.
    QDomDocument doc;
    QDomElement copy = doc.importNode( element, true ).toElement();
    doc.appendChild( copy );
    // A std::function captured by reference lets the lambda call itself for each level. Only tag
    // names change, for example se:Stroke to Stroke; attributes such as xlink:href keep their
    // prefix.
    std::function<void( QDomElement )> strip = [&]( QDomElement e ) {
      e.setTagName( localName( e ) );
      for ( QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
        strip( c );
    };
    strip( copy );
    return OrvSymbolLayerV2Registry::instance()->createSymbolLayerFromSld( type, copy );
  }
}

// Values

QString OrvSymbolLayerV2Utils::encodeSldAlpha( int alpha )
{
  // Clamped before the division, so the text stays within 0 to 1: 128 gives about 0.502, and -5
  // gives 0.
  return sldFiniteNumber( qBound( 0, alpha, 255 ) / 255.0 );
}

int OrvSymbolLayerV2Utils::decodeSldAlpha( const QString &str )
{
  bool ok = false;
  // The default of 1.0 is not what decides the failure case; the ok flag is. Missing or unreadable
  // opacity therefore means fully opaque, 255.
  const double a = toNumber( str, 1.0, &ok );
  if ( !ok )
    return 255;
  // Rounding instead of truncating brings an encoded alpha back to the same integer: 0.5 becomes
  // 127.5 and then 128. A fraction above 1 or below 0 ends at the nearest limit.
  return qBound( 0, static_cast<int>( std::lround( a * 255.0 ) ), 255 );
}

QString OrvSymbolLayerV2Utils::encodeSldFontStyle( QFont::Style style )
{
  switch ( style )
  {
    case QFont::StyleItalic: return QStringLiteral( "italic" );
    case QFont::StyleOblique: return QStringLiteral( "oblique" );
    case QFont::StyleNormal:
    default: return QStringLiteral( "normal" );
  }
}

QFont::Style OrvSymbolLayerV2Utils::decodeSldFontStyle( const QString &str )
{
  // Case and surrounding blanks do not matter. Unknown or empty text falls through to the normal
  // style.
  const QString s = str.trimmed().toLower();
  if ( s == QLatin1String( "italic" ) )
    return QFont::StyleItalic;
  if ( s == QLatin1String( "oblique" ) )
    return QFont::StyleOblique;
  return QFont::StyleNormal;
}

QString OrvSymbolLayerV2Utils::encodeSldFontWeight( int weight )
{
  // Only two weights are written, so the exact weight is lost: Medium and lighter become "normal",
  // while DemiBold becomes "bold" and is read back as Bold.
  return weight > QFont::Medium ? QStringLiteral( "bold" ) : QStringLiteral( "normal" );
}

int OrvSymbolLayerV2Utils::decodeSldFontWeight( const QString &str )
{
  // Just the word itself counts. Any other text, a numeric weight included, reads as Normal.
  return str.trimmed().toLower() == QLatin1String( "bold" ) ? QFont::Bold : QFont::Normal;
}

QString OrvSymbolLayerV2Utils::encodeSldLineJoinStyle( Qt::PenJoinStyle style )
{
  // Both miter variants share one word, so SvgMiterJoin is read back as MiterJoin. Joins not
  // listed are also written as "mitre".
  switch ( style )
  {
    case Qt::BevelJoin: return QStringLiteral( "bevel" );
    case Qt::RoundJoin: return QStringLiteral( "round" );
    case Qt::MiterJoin:
    case Qt::SvgMiterJoin:
    default: return QStringLiteral( "mitre" );
  }
}

Qt::PenJoinStyle OrvSymbolLayerV2Utils::decodeSldLineJoinStyle( const QString &str )
{
  const QString s = str.trimmed().toLower();
  if ( s == QLatin1String( "bevel" ) )
    return Qt::BevelJoin;
  if ( s == QLatin1String( "round" ) )
    return Qt::RoundJoin;
  // The encoder writes "mitre"; the other spelling is accepted on input as well.
  if ( s == QLatin1String( "mitre" ) || s == QLatin1String( "miter" ) )
    return Qt::MiterJoin;
  // Unknown or empty text gives a bevel, which is also the default join of a QPen. This differs
  // from the encoder, whose fallback is "mitre".
  return Qt::BevelJoin;
}

QString OrvSymbolLayerV2Utils::encodeSldLineCapStyle( Qt::PenCapStyle style )
{
  switch ( style )
  {
    case Qt::RoundCap: return QStringLiteral( "round" );
    case Qt::SquareCap: return QStringLiteral( "square" );
    case Qt::FlatCap:
    default: return QStringLiteral( "butt" );
  }
}

Qt::PenCapStyle OrvSymbolLayerV2Utils::decodeSldLineCapStyle( const QString &str )
{
  const QString s = str.trimmed().toLower();
  if ( s == QLatin1String( "round" ) )
    return Qt::RoundCap;
  if ( s == QLatin1String( "square" ) )
    return Qt::SquareCap;
  // "butt" has no test of its own: it arrives here together with unknown and empty text.
  return Qt::FlatCap;
}

QString OrvSymbolLayerV2Utils::encodeSldBrushStyle( Qt::BrushStyle style )
{
  return OrvLineFillHelpers::encodeSldBrushStyle( style );
}

Qt::BrushStyle OrvSymbolLayerV2Utils::decodeSldBrushStyle( const QString &str )
{
  return OrvLineFillHelpers::decodeSldBrushStyle( str.trimmed() );
}

QString OrvSymbolLayerV2Utils::encodeSldRealVector( const QVector<qreal> &v )
{
  // Values are joined by single blanks, the form used for dash arrays. An empty vector gives an
  // empty string, which decodes to an empty vector again.
  QStringList parts;
  for ( qreal d : v )
    parts << sldFiniteNumber( d );
  return parts.join( QLatin1Char( ' ' ) );
}

QVector<qreal> OrvSymbolLayerV2Utils::decodeSldRealVector( const QString &s )
{
  QVector<qreal> v;
  // Blanks and commas separate values in any mix, so "4, 2 1" gives 4, 2 and 1. A part that is not
  // a finite number is dropped and not replaced by 0, so the result can be shorter than the list
  // in the text.
  for ( const QString &part : s.split( QRegularExpression( QStringLiteral( "[\\s,]+" ) ), Qt::SkipEmptyParts ) )
  {
    bool ok = false;
    const double d = toNumber( part, 0.0, &ok );
    if ( ok )
      v << d;
  }
  return v;
}

QVector<qreal> OrvSymbolLayerV2Utils::rescaleUom( const QVector<qreal> &array, OrvSymbolV2Unit::OutputUnit unit, const OrvStringMap &props )
{
  // Each entry goes through the overload for a single value, which the cast to double selects.
  // Order and length are kept, so a dash pattern still alternates between dash and gap as before.
  QVector<qreal> result;
  result.reserve( array.size() );
  for ( qreal v : array )
    result << rescaleUom( static_cast<double>( v ), unit, props );
  return result;
}

double OrvSymbolLayerV2Utils::sizeInPixelsFromSldUom( const QString &uom, double size )
{
  // OGC defines a standard pixel of 0.28 mm, so a metre is 1000 / 0.28, about 3571.43 pixels, and
  // a foot is 304.8 / 0.28, about 1088.57. A size of 2 metres thus gives about 7142.86. Any other
  // unit, or none, is taken as pixels already.
  double scale = 1.0;
  if ( uom == QLatin1String( "http://www.opengeospatial.org/se/units/metre" ) )
    scale = 1000.0 / 0.28;
  else if ( uom == QLatin1String( "http://www.opengeospatial.org/se/units/foot" ) )
    scale = 304.8 / 0.28;
  // The product can overflow even when the size is finite, so the result is checked, and a
  // non-finite one becomes 0.
  const double r = size * scale;
  return std::isfinite( r ) ? r : 0.0;
}

// Reading

OrvSymbolLayerV2 *OrvSymbolLayerV2Utils::createLineLayerFromSld( QDomElement &element )
{
  QDomElement s = symbolizer( element, QStringLiteral( "LineSymbolizer" ) );
  if ( s.isNull() )
    return nullptr;
  // A line symbolizer without a stroke has nothing to draw, so no layer is made. The stroke is
  // only tested here; the whole symbolizer is passed on, because the layer reads its own parts
  // from it.
  QDomElement stroke = child( s, QStringLiteral( "Stroke" ) );
  if ( stroke.isNull() )
    return nullptr;
  const QString type = needMarkerLine( s ) ? QStringLiteral( "MarkerLine" ) : QStringLiteral( "SimpleLine" );
  return layerFromSld( type, s );
}

OrvSymbolLayerV2 *OrvSymbolLayerV2Utils::createFillLayerFromSld( QDomElement &element )
{
  QDomElement s = symbolizer( element, QStringLiteral( "PolygonSymbolizer" ) );
  if ( s.isNull() )
    return nullptr;
  QString type = QStringLiteral( "SimpleFill" );
  if ( needLinePatternFill( s ) )
    type = QStringLiteral( "LinePatternFill" );
  else if ( needPointPatternFill( s ) )
    type = QStringLiteral( "PointPatternFill" );
  else if ( needSvgFill( s ) )
    type = QStringLiteral( "SVGFill" );
  OrvSymbolLayerV2 *l = layerFromSld( type, s );
  // When the registry makes nothing for a special type, a plain fill is tried so that the polygon
  // still gets a layer. The type test avoids asking for the same plain fill twice.
  if ( !l && type != QLatin1String( "SimpleFill" ) )
    l = layerFromSld( QStringLiteral( "SimpleFill" ), s );
  return l;
}

bool OrvSymbolLayerV2Utils::createSymbolLayerV2ListFromSld( QDomElement &element, Orvo::GeometryType geomType, OrvSymbolLayerV2List &layers )
{
  // The element's name picks the reader and geomType adjusts it: a polygon symbolizer becomes a
  // marker on points, a line on lines and a fill otherwise. At most one layer is appended, and
  // layers already in the list stay as they are.
  const QString name = localName( element );
  OrvSymbolLayerV2 *l = nullptr;
  if ( name == QLatin1String( "PointSymbolizer" ) )
  {
    if ( geomType == Orvo::Polygon )
      return convertPolygonSymbolizerToPointMarker( element, layers ) || true;
    l = createMarkerLayerFromSld( element );
  }
  else if ( name == QLatin1String( "LineSymbolizer" ) )
  {
    l = createLineLayerFromSld( element );
  }
  else if ( name == QLatin1String( "PolygonSymbolizer" ) )
  {
    if ( geomType == Orvo::Point )
      return convertPolygonSymbolizerToPointMarker( element, layers );
    if ( geomType == Orvo::Line )
    {
      // A polygon's outline drawn as a line.
      QDomDocument doc;
      // The line reader wants a LineSymbolizer, so one is built around a copy of the stroke. The
      // stroke belongs to another document and must be imported before it can be appended here.
      // The polygon's fill plays no part.
      QDomElement line = doc.createElement( QStringLiteral( "LineSymbolizer" ) );
      const QDomElement stroke = child( element, QStringLiteral( "Stroke" ) );
      if ( stroke.isNull() )
        return false;
      line.appendChild( doc.importNode( stroke, true ) );
      l = createLineLayerFromSld( line );
    }
    else
    {
      l = createFillLayerFromSld( element );
    }
  }
  else
  {
    return false;
  }
  // Every reader reports failure with null, so this one test covers the branches that set l, and a
  // null pointer never enters the list.
  if ( !l )
    return false;
  layers << l;
  return true;
}

bool OrvSymbolLayerV2Utils::convertPolygonSymbolizerToPointMarker( QDomElement &element, OrvSymbolLayerV2List &layerList )
{
  // A polygon symbolizer on points: a square marker of its fill and stroke.
  const QDomElement fillEl = child( element, QStringLiteral( "Fill" ) );
  const QDomElement strokeEl = child( element, QStringLiteral( "Stroke" ) );
  // One of the two is enough. The missing part keeps the defaults below, no brush or no pen, so a
  // symbolizer with only a stroke gives a hollow square.
  if ( fillEl.isNull() && strokeEl.isNull() )
    return false;
  Qt::BrushStyle brush = Qt::NoBrush;
  QColor fillColor;
  if ( !fillEl.isNull() )
    OrvLineFillHelpers::fillFromSld( fillEl, brush, fillColor );
  Qt::PenStyle pen = Qt::NoPen;
  QColor strokeColor;
  double strokeWidth = 1.0;
  if ( !strokeEl.isNull() )
    OrvLineFillHelpers::lineFromSld( strokeEl, pen, strokeColor, strokeWidth );

  // The marker is written as SLD and read back through createMarkerLayerFromSld, so the choice of
  // marker layer stays in one place. The temporary document has to outlive that call, since ps
  // belongs to it.
  QDomDocument doc;
  QDomElement ps = doc.createElement( QStringLiteral( "PointSymbolizer" ) );
  doc.appendChild( ps );
  QDomElement graphic = doc.createElement( QStringLiteral( "Graphic" ) );
  ps.appendChild( graphic );
  // An invalid colour stands for "no fill" here; fillColor is passed only when the fill element
  // gave a brush. The square has a fixed size of 6, as a polygon symbolizer carries no marker
  // size.
  wellKnownMarkerToSld( doc, graphic, QStringLiteral( "square" ), brush == Qt::NoBrush ? QColor() : fillColor,
                        strokeColor, pen, strokeWidth, 6 );
  OrvSymbolLayerV2 *l = createMarkerLayerFromSld( ps );
  if ( !l )
    return false;
  layerList << l;
  return true;
}

bool OrvSymbolLayerV2Utils::hasExternalGraphic( QDomElement &element )
{
  // Looks at direct children only, so the caller passes the Graphic itself. Any Format will do,
  // whatever its MIME type; needSvgMarker is the stricter test.
  const QDomElement eg = child( element, QStringLiteral( "ExternalGraphic" ) );
  return !eg.isNull() && !child( eg, QStringLiteral( "Format" ) ).isNull();
}

bool OrvSymbolLayerV2Utils::needFontMarker( QDomElement &element )
{
  const QDomElement graphic = graphicOf( element );
  const QDomElement mark = child( graphic, QStringLiteral( "Mark" ) );
  const QDomElement format = child( mark, QStringLiteral( "Format" ) );
  // A prefix test, so longer format texts that begin with "ttf" count too.
  if ( !format.isNull() && format.text().trimmed().startsWith( QLatin1String( "ttf" ) ) )
    return true;
  // A font glyph written as a mark name: "ttf://<family>#0x<code>".
  return child( mark, QStringLiteral( "WellKnownName" ) ).text().trimmed().startsWith( QLatin1String( "ttf://" ) );
}

bool OrvSymbolLayerV2Utils::needSvgMarker( QDomElement &element )
{
  QDomElement graphic = graphicOf( element );
  const QDomElement eg = child( graphic, QStringLiteral( "ExternalGraphic" ) );
  // The MIME type must match exactly after trimming. An external graphic in another format, such
  // as image/png, is not an SVG marker.
  return !eg.isNull() && child( eg, QStringLiteral( "Format" ) ).text().trimmed() == QLatin1String( "image/svg+xml" );
}

bool OrvSymbolLayerV2Utils::needEllipseMarker( QDomElement &element )
{
  QDomElement graphic = graphicOf( element );
  const QDomElement mark = child( graphic, QStringLiteral( "Mark" ) );
  const QString name = child( mark, QStringLiteral( "WellKnownName" ) ).text().trimmed();
  if ( name == QLatin1String( "ellipse" ) || name == QLatin1String( "rectangle" ) )
    return true;
  // A marker whose width and height differ (written as vendor options).
  const OrvStringMap opts = getVendorOptionList( graphic );
  // The presence of an option is enough; its value is not looked at. The options are read from the
  // Graphic element, not from the Mark inside it.
  return opts.contains( QStringLiteral( "widthHeightFactor" ) ) || opts.contains( QStringLiteral( "width" ) );
}

bool OrvSymbolLayerV2Utils::needMarkerLine( QDomElement &element )
{
  // A GraphicStroke means that a graphic is repeated along the line. createLineLayerFromSld uses
  // this test to choose between MarkerLine and SimpleLine.
  const QDomElement stroke = child( element, QStringLiteral( "Stroke" ) );
  return !stroke.isNull() && !child( stroke, QStringLiteral( "GraphicStroke" ) ).isNull();
}

bool OrvSymbolLayerV2Utils::needLinePatternFill( QDomElement &element )
{
  const QDomElement fill = child( element, QStringLiteral( "Fill" ) );
  const QDomElement gf = child( fill, QStringLiteral( "GraphicFill" ) );
  const QDomElement mark = child( child( gf, QStringLiteral( "Graphic" ) ), QStringLiteral( "Mark" ) );
  // If any step of the path Fill, GraphicFill, Graphic, Mark is missing, the name comes out empty
  // and the prefix test below fails. A Rotation element counts by its presence, even if its angle
  // is 0.
  const QString name = child( mark, QStringLiteral( "WellKnownName" ) ).text().trimmed();
  // Hatches that a brush cannot draw at any angle (rotated ones) need line pattern fills.
  return !gf.isNull() && name.startsWith( QLatin1String( "shape://" ) ) &&
         !child( child( gf, QStringLiteral( "Graphic" ) ), QStringLiteral( "Rotation" ) ).isNull();
}

bool OrvSymbolLayerV2Utils::needPointPatternFill( QDomElement &element )
{
  const QDomElement fill = child( element, QStringLiteral( "Fill" ) );
  const QDomElement gf = child( fill, QStringLiteral( "GraphicFill" ) );
  if ( gf.isNull() )
    return false;
  const QDomElement mark = child( child( gf, QStringLiteral( "Graphic" ) ), QStringLiteral( "Mark" ) );
  // The helper's answer SolidPattern is taken to mean that the name is not a hatch. An empty name
  // is excluded separately, so a Mark without a name does not become a point pattern.
  const QString name = child( mark, QStringLiteral( "WellKnownName" ) ).text().trimmed();
  // Marks that are not brush hatches are repeated markers.
  return !mark.isNull() && OrvLineFillHelpers::decodeSldBrushStyle( name ) == Qt::SolidPattern && !name.isEmpty();
}

bool OrvSymbolLayerV2Utils::needSvgFill( QDomElement &element )
{
  // The graphic is searched only along Fill, GraphicFill, Graphic. A fill with an external graphic
  // in another format and no mark passes none of the three tests, and createFillLayerFromSld then
  // makes a simple fill.
  const QDomElement fill = child( element, QStringLiteral( "Fill" ) );
  const QDomElement gf = child( fill, QStringLiteral( "GraphicFill" ) );
  const QDomElement eg = child( child( gf, QStringLiteral( "Graphic" ) ), QStringLiteral( "ExternalGraphic" ) );
  return !eg.isNull() && child( eg, QStringLiteral( "Format" ) ).text().trimmed() == QLatin1String( "image/svg+xml" );
}

bool OrvSymbolLayerV2Utils::fillFromSld( QDomElement &element, Qt::BrushStyle &brushStyle, QColor &color )
{
  return OrvLineFillHelpers::fillFromSld( element, brushStyle, color );
}

bool OrvSymbolLayerV2Utils::lineFromSld( QDomElement &element, Qt::PenStyle &penStyle, QColor &color, double &width,
                                         Qt::PenJoinStyle *penJoinStyle, Qt::PenCapStyle *penCapStyle,
                                         QVector<qreal> *customDashPattern, double *dashOffset )
{
  // The helper has no parameter for the dash offset, so it is read separately afterwards, and only
  // if the line itself was read. A missing or unreadable offset gives 0; on failure the caller's
  // variable keeps its value.
  const bool ok = OrvLineFillHelpers::lineFromSld( element, penStyle, color, width, penJoinStyle, penCapStyle, customDashPattern );
  if ( ok && dashOffset )
  {
    const OrvStringMap p = getSvgParameterList( element );
    *dashOffset = toNumber( p.value( QStringLiteral( "stroke-dashoffset" ) ), 0.0 );
  }
  return ok;
}

bool OrvSymbolLayerV2Utils::onlineResourceFromSldElement( QDomElement &element, QString &path, QString &format )
{
  const QDomElement res = child( element, QStringLiteral( "OnlineResource" ) );
  if ( res.isNull() )
    return false;
  // The attribute is looked up by its literal prefixed name first, then by the XLink namespace,
  // which covers documents that bind another prefix to it.
  path = res.attribute( QStringLiteral( "xlink:href" ) );
  if ( path.isEmpty() )
    path = res.attributeNS( QStringLiteral( "http://www.w3.org/1999/xlink" ), QStringLiteral( "href" ) );
  // Path and format may both be empty although the result is true: true says only that an
  // OnlineResource element was there.
  format = child( element, QStringLiteral( "Format" ) ).text().trimmed();
  return true;
}

bool OrvSymbolLayerV2Utils::externalGraphicFromSld( QDomElement &element, QString &path, QString &mime, QColor &color, double &size )
{
  // The size is 0 unless the graphic gives one.
  size = 0;
  QDomElement eg = child( element, QStringLiteral( "ExternalGraphic" ) );
  if ( eg.isNull() )
    return false;
  if ( !onlineResourceFromSldElement( eg, path, mime ) )
    return false;
  QDomElement fill = child( element, QStringLiteral( "Fill" ) );
  if ( !fill.isNull() )
  {
    // Only a valid colour is stored, so the caller can preset a default that survives a missing or
    // unreadable fill.
    const QColor c = parseColor( getSvgParameterList( fill ).value( QStringLiteral( "fill" ) ) );
    if ( c.isValid() )
      color = c;
  }
  // size is still 0 at this point and serves as its own default. Size is a child of the Graphic,
  // not of the ExternalGraphic.
  size = toNumber( child( element, QStringLiteral( "Size" ) ).text(), size );
  return true;
}

bool OrvSymbolLayerV2Utils::externalMarkerFromSld( QDomElement &element, QString &path, QString &format, int &markIndex, QColor &color, double &size )
{
  // Index and size are 0 unless the mark gives them.
  markIndex = 0;
  size = 0;
  QDomElement mark = child( element, QStringLiteral( "Mark" ) );
  if ( mark.isNull() )
    return false;
  if ( !onlineResourceFromSldElement( mark, path, format ) )
    return false;
  // Once the mark and its resource are found, a missing or unreadable MarkIndex gives -1; the 0
  // set above remains only on the early returns. A fraction is cut off, so "2.7" gives 2.
  markIndex = static_cast<int>( toNumber( child( mark, QStringLiteral( "MarkIndex" ) ).text(), -1 ) );
  QDomElement fill = child( mark, QStringLiteral( "Fill" ) );
  if ( !fill.isNull() )
  {
    const QColor c = parseColor( getSvgParameterList( fill ).value( QStringLiteral( "fill" ) ) );
    if ( c.isValid() )
      color = c;
  }
  // The fill belongs to the Mark but the size to the Graphic around it, so this looks in element
  // and not in mark.
  size = toNumber( child( element, QStringLiteral( "Size" ) ).text(), size );
  return true;
}

bool OrvSymbolLayerV2Utils::wellKnownMarkerFromSld( QDomElement &element, QString &name, QColor &color, QColor &borderColor,
                                                    double &borderWidth, double &size )
{
  // For callers with no use for the pen style: the full overload needs a variable to fill, and its
  // value is dropped here.
  Qt::PenStyle style = Qt::SolidLine;
  return wellKnownMarkerFromSld( element, name, color, borderColor, style, borderWidth, size );
}

bool OrvSymbolLayerV2Utils::opacityFromSldElement( QDomElement &element, QString &alphaFunc )
{
  const QDomElement e = child( element, QStringLiteral( "Opacity" ) );
  if ( e.isNull() )
    return false;
  QDomElement inner = e;
  // An expression child is tried first. Plain content such as 0.5 is a text node, not an element,
  // so the function reader finds nothing and the text is used below. The text is also the fallback
  // when an expression cannot be read.
  if ( functionFromSldElement( inner, alphaFunc ) )
    return true;
  alphaFunc = e.text().trimmed();
  return true;
}

bool OrvSymbolLayerV2Utils::functionFromSldElement( QDomElement &element, QString &function )
{
  // The first OGC expression below element, as expression text.
  for ( QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
  {
    // Elements with other names are skipped. The first recognised one decides the result: if it
    // cannot be converted, later siblings are not tried.
    const QString n = localName( e );
    if ( n == QLatin1String( "Function" ) || n == QLatin1String( "PropertyName" ) || n == QLatin1String( "Literal" ) ||
         n == QLatin1String( "Add" ) || n == QLatin1String( "Sub" ) || n == QLatin1String( "Mul" ) || n == QLatin1String( "Div" ) )
    {
      OrvExpression *expr = OrvOgcUtils::expressionFromOgcExpression( e );
      if ( !expr )
        return false;
      // The output is written only for an expression that parsed, so on failure the caller's
      // string is unchanged. The expression object belongs to this function and is deleted on both
      // outcomes, after its text has been taken.
      const bool ok = !expr->hasParserError();
      if ( ok )
        function = expr->expression();
      delete expr;
      return ok;
    }
  }
  return false;
}

bool OrvSymbolLayerV2Utils::geometryFromSldElement( QDomElement &element, QString &geomFunc )
{
  QDomElement g = child( element, QStringLiteral( "Geometry" ) );
  // Geometry is optional, so its absence is a success and geomFunc keeps its value. False is left
  // for a Geometry element whose expression could not be read.
  if ( g.isNull() )
    return true;
  return functionFromSldElement( g, geomFunc );
}

OrvStringMap OrvSymbolLayerV2Utils::getVendorOptionList( QDomElement &element )
{
  OrvStringMap options;
  // Direct children only: options nested deeper, for example inside a Mark, are not collected. An
  // option without a name attribute is stored under an empty key.
  for ( QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
    if ( localName( e ) == QLatin1String( "VendorOption" ) )
      options.insert( e.attribute( QStringLiteral( "name" ) ), e.text().trimmed() );
  return options;
}

// Writing

void OrvSymbolLayerV2Utils::fillToSld( QDomDocument &doc, QDomElement &element, Qt::BrushStyle brushStyle, const QColor &color )
{
  // An invalid colour is replaced by mid grey, so the helper always receives a usable one.
  OrvLineFillHelpers::fillToSld( doc, element, brushStyle, color.isValid() ? color : QColor( 128, 128, 128 ) );
}

void OrvSymbolLayerV2Utils::lineToSld( QDomDocument &doc, QDomElement &element, Qt::PenStyle penStyle, const QColor &color, double width,
                                       const Qt::PenJoinStyle *penJoinStyle, const Qt::PenCapStyle *penCapStyle,
                                       const QVector<qreal> *customDashPattern, double dashOffset )
{
  OrvLineFillHelpers::lineToSld( doc, element, penStyle, color, width, penJoinStyle, penCapStyle, customDashPattern, dashOffset );
}

void OrvSymbolLayerV2Utils::createOnlineResourceElement( QDomDocument &doc, QDomElement &element, const QString &path, const QString &format )
{
  // The attribute is written with the literal name that onlineResourceFromSldElement looks up
  // first. The resource goes before the format, the order of the SE schema.
  QDomElement res = doc.createElement( QStringLiteral( "se:OnlineResource" ) );
  res.setAttribute( QStringLiteral( "xlink:type" ), QStringLiteral( "simple" ) );
  res.setAttribute( QStringLiteral( "xlink:href" ), path );
  element.appendChild( res );
  element.appendChild( textElement( doc, QStringLiteral( "se:Format" ), format ) );
}

void OrvSymbolLayerV2Utils::externalGraphicToSld( QDomDocument &doc, QDomElement &element, const QString &path, const QString &mime,
                                                  const QColor &color, double size )
{
  QDomElement eg = doc.createElement( QStringLiteral( "se:ExternalGraphic" ) );
  element.appendChild( eg );
  createOnlineResourceElement( doc, eg, path, mime );
  if ( color.isValid() )
  {
    // Not part of an external graphic in SE: kept as a vendor option.
    element.appendChild( createVendorOptionElement( doc, QStringLiteral( "fill" ), color.name() ) );
  }
  // A size of 0 or less means "not given" and writes no element; externalGraphicFromSld then
  // reports 0 again.
  if ( size > 0 )
    element.appendChild( textElement( doc, QStringLiteral( "se:Size" ), sldFiniteNumber( size ) ) );
}

void OrvSymbolLayerV2Utils::externalMarkerToSld( QDomDocument &doc, QDomElement &element, const QString &path, const QString &format,
                                                 int *markIndex, const QColor &color, double size )
{
  QDomElement mark = doc.createElement( QStringLiteral( "se:Mark" ) );
  element.appendChild( mark );
  createOnlineResourceElement( doc, mark, path, format );
  // The pointer makes the index optional: null leaves the element out, while any index it points
  // to is written, 0 included.
  if ( markIndex )
    mark.appendChild( textElement( doc, QStringLiteral( "se:MarkIndex" ), QString::number( *markIndex ) ) );
  if ( color.isValid() )
  {
    // The fill goes inside the Mark, where externalMarkerFromSld looks for it. QColor::name()
    // gives #rrggbb, so the alpha of the colour is not written.
    QDomElement fill = doc.createElement( QStringLiteral( "se:Fill" ) );
    fill.appendChild( createSvgParameterElement( doc, QStringLiteral( "fill" ), color.name() ) );
    mark.appendChild( fill );
  }
  if ( size > 0 )
    element.appendChild( textElement( doc, QStringLiteral( "se:Size" ), sldFiniteNumber( size ) ) );
}

void OrvSymbolLayerV2Utils::wellKnownMarkerToSld( QDomDocument &doc, QDomElement &element, const QString &name, const QColor &color,
                                                  const QColor &borderColor, double borderWidth, double size )
{
  // This overload has no pen style parameter, so the border is written as a solid line.
  wellKnownMarkerToSld( doc, element, name, color, borderColor, Qt::SolidLine, borderWidth, size );
}

void OrvSymbolLayerV2Utils::labelTextToSld( QDomDocument &doc, QDomElement &element, const QString &label, const QFont &font,
                                            const QColor &color, double size )
{
  QDomElement labelEl = doc.createElement( QStringLiteral( "se:Label" ) );
  labelEl.appendChild( doc.createTextNode( label ) );
  element.appendChild( labelEl );
  QDomElement fontEl = doc.createElement( QStringLiteral( "se:Font" ) );
  element.appendChild( fontEl );
  fontEl.appendChild( createSvgParameterElement( doc, QStringLiteral( "font-family" ), font.family() ) );
  // The explicit size comes first, then the font's point size, then its pixel size. QFont reports
  // a point size of -1 when it was set in pixels, so with size 0 and a font of 14 pixels the
  // result is 14.
  const double pts = size > 0 ? size : ( font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() );
  fontEl.appendChild( createSvgParameterElement( doc, QStringLiteral( "font-size" ), sldFiniteNumber( pts ) ) );
  fontEl.appendChild( createSvgParameterElement( doc, QStringLiteral( "font-style" ), encodeSldFontStyle( font.style() ) ) );
  fontEl.appendChild( createSvgParameterElement( doc, QStringLiteral( "font-weight" ), encodeSldFontWeight( font.weight() ) ) );
  if ( color.isValid() )
  {
    QDomElement fill = doc.createElement( QStringLiteral( "se:Fill" ) );
    fill.appendChild( createSvgParameterElement( doc, QStringLiteral( "fill" ), color.name() ) );
    element.appendChild( fill );
  }
}

void OrvSymbolLayerV2Utils::createOpacityElement( QDomDocument &doc, QDomElement &element, const QString &alphaFunc )
{
  if ( alphaFunc.isEmpty() )
    return;
  QDomElement e = doc.createElement( QStringLiteral( "se:Opacity" ) );
  bool ok = false;
  // Only the ok flag matters here. A number such as "0.5" is written as plain text and anything
  // else as an OGC expression, the two forms that opacityFromSldElement reads. If the expression
  // does not parse, the Opacity element is still appended, holding only the error comment.
  alphaFunc.toDouble( &ok );
  if ( ok )
    e.appendChild( doc.createTextNode( alphaFunc ) );
  else
    createExpressionElement( doc, e, alphaFunc );
  element.appendChild( e );
}

void OrvSymbolLayerV2Utils::createGeometryElement( QDomDocument &doc, QDomElement &element, const QString &geomFunc )
{
  if ( geomFunc.isEmpty() )
    return;
  QDomElement g = doc.createElement( QStringLiteral( "se:Geometry" ) );
  // Attached before its content is built, so a failed expression leaves a Geometry without an
  // expression in it. geometryFromSldElement returns false for such an element.
  element.appendChild( g );
  createFunctionElement( doc, g, geomFunc );
}

bool OrvSymbolLayerV2Utils::createFunctionElement( QDomDocument &doc, QDomElement &element, const QString &function )
{
  OrvExpression expr( function );
  if ( expr.hasParserError() )
  {
    // A parse error is left in the output as an XML comment, so the document itself shows which
    // expression was lost. Both texts go through a single arg() call, so a "%1" or "%2" inside the
    // error text is not itself replaced.
    element.appendChild( doc.createComment( QStringLiteral( "Parser Error: %1 - Expression was: %2" ).arg( expr.parserErrorString(), function ) ) );
    return false;
  }
  const QDomElement e = OrvOgcUtils::expressionToOgcExpression( expr, doc );
  // An expression can parse and still have no OGC form. In that case nothing is appended, not even
  // a comment, and only the false result tells the caller.
  if ( e.isNull() )
    return false;
  element.appendChild( e );
  return true;
}

bool OrvSymbolLayerV2Utils::createExpressionElement( QDomDocument &doc, QDomElement &element, const QString &function )
{
  // Follows the same steps as createFunctionElement, including the comment on a parse error.
  // createOpacityElement calls this one for opacity that is not a plain number.
  OrvExpression expr( function );
  if ( expr.hasParserError() )
  {
    element.appendChild( doc.createComment( QStringLiteral( "Parser Error: %1 - Expression was: %2" ).arg( expr.parserErrorString(), function ) ) );
    return false;
  }
  const QDomElement e = OrvOgcUtils::expressionToOgcExpression( expr, doc );
  if ( e.isNull() )
    return false;
  element.appendChild( e );
  return true;
}

QDomElement OrvSymbolLayerV2Utils::createVendorOptionElement( QDomDocument &doc, const QString &name, const QString &value )
{
  // The name goes into an attribute and the value into the text, the layout getVendorOptionList
  // reads back. The caller has to append the result.
  QDomElement e = doc.createElement( QStringLiteral( "se:VendorOption" ) );
  e.setAttribute( QStringLiteral( "name" ), name );
  e.appendChild( doc.createTextNode( value ) );
  return e;
}

void OrvSymbolLayerV2Utils::applyScaleDependency( QDomDocument &doc, QDomElement &ruleElem, OrvStringMap &props )
{
  // A missing, unreadable, zero or negative limit counts as no limit and writes nothing. The
  // minimum is written before the maximum, the order the SE schema expects.
  const double minDenom = toNumber( props.value( QStringLiteral( "scaleMinDenom" ) ), 0 );
  if ( minDenom > 0 )
    ruleElem.appendChild( textElement( doc, QStringLiteral( "se:MinScaleDenominator" ), sldFiniteNumber( minDenom ) ) );
  const double maxDenom = toNumber( props.value( QStringLiteral( "scaleMaxDenom" ) ), 0 );
  if ( maxDenom > 0 )
    ruleElem.appendChild( textElement( doc, QStringLiteral( "se:MaxScaleDenominator" ), sldFiniteNumber( maxDenom ) ) );
}

void OrvSymbolLayerV2Utils::mergeScaleDependencies( int mScaleMinDenom, int mScaleMaxDenom, OrvStringMap &props )
{
  // The narrower of the range given and the range already in the map.
  if ( mScaleMinDenom != 0 )
  {
    bool ok = false;
    // toInt fails for a missing key as well as for text that is not an integer, and the given
    // limit is then stored alone. Otherwise the larger minimum wins: 1000 in the map and 5000
    // given leave 5000. A given 0 means no limit and leaves the map untouched.
    const int parent = props.value( QStringLiteral( "scaleMinDenom" ) ).toInt( &ok );
    props.insert( QStringLiteral( "scaleMinDenom" ), QString::number( ok ? qMax( parent, mScaleMinDenom ) : mScaleMinDenom ) );
  }
  if ( mScaleMaxDenom != 0 )
  {
    bool ok = false;
    // The upper end narrows the other way, to the smaller value: 50000 in the map and 20000 given
    // leave 20000. applyScaleDependency reads the same two keys when a rule is written.
    const int parent = props.value( QStringLiteral( "scaleMaxDenom" ) ).toInt( &ok );
    props.insert( QStringLiteral( "scaleMaxDenom" ), QString::number( ok ? qMin( parent, mScaleMaxDenom ) : mScaleMaxDenom ) );
  }
}
