/*
 * Turns drawing settings to and from property maps, data-defined expressions and SLD elements, and
 * does the geometry, alpha and ramp steps that go with them. The functions keep no state between
 * calls. Writers and readers come in pairs that must agree on names and units, such as lineToSld
 * with lineFromSld, fillToSld with fillFromSld and rampToProperties with rampFromProperties.
 * Unreadable values mostly give a default instead of an error, and a bool tells the caller where
 * the difference matters.
 */
#include "symbology/symbollayers/orvlinefillhelpers.h"

#include "symbology/symbols/orvcolorrampcommon.h"
#include "symbology/symbollayers/orvsymbollayerv2.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvcptcitycolorrampv2.h"
#include "symbology/symbols/orvvectorcolorbrewercolorrampv2.h"
#include "symbology/symbols/orvvectorgradientcolorrampv2.h"
#include "symbology/symbols/orvvectorrandomcolorrampv2.h"

#include <QLineF>
#include <QPainter>
#include <cmath>

namespace OrvLineFillHelpers
{

// Works in three passes: clean the points, take a normal per segment, move each vertex. A negative
// dist moves the line to the other side. Fewer than two points after cleaning, or a dist that is
// zero or not finite, gives the input back unchanged, repeated points included.
QPolygonF offsetLine( const QPolygonF &input, double dist )
{
  // Consecutive repeated points give no direction: drop them first.
  QPolygonF line;
  // A repeated point would make a segment of length 0, and the division by len below would give
  // NaN.
  for ( const QPointF &p : input )
    if ( line.isEmpty() || QLineF( line.last(), p ).length() > 1e-12 )
      line << p;
  const int n = line.size();
  if ( n < 2 || qFuzzyIsNull( dist ) || !std::isfinite( dist ) )
    return input;
  // A ring repeats its first point at the end; its corner there is joined like the others.
  const bool closed = n > 2 && QLineF( line.first(), line.last() ).length() < 1e-9;
  const int segs = n - 1;

  // The normal of each segment (to the right on screen, where y grows downwards).
  QVector<QPointF> normals( segs );
  for ( int i = 0; i < segs; ++i )
  {
    const QPointF d = line[i + 1] - line[i];
    const double len = std::hypot( d.x(), d.y() );
    // The direction turned by a quarter: a segment going right, (1, 0), has the normal (0, 1),
    // which points down on screen.
    normals[i] = QPointF( -d.y() / len, d.x() / len );
  }

  // A vertex moves along the bisector of its two segments, as far as keeps
  // both moved segments at dist; very sharp corners are limited to 4 * dist.
  auto joined = [&]( int a, int b, const QPointF &pt ) {
    // Both normals have length 1, so their sum lies on the bisector. Example: right, then down,
    // with normals (0, 1) and (-1, 0). m becomes (-0.71, 0.71), cosHalf 0.71 and f 1.41, so dist 2
    // moves the corner (10, 0) to (8, 2), which is 2 away from both old segments.
    QPointF m = normals[a] + normals[b];
    const double ml = std::hypot( m.x(), m.y() );
    // The line turns straight back on itself: the normals cancel, so the vertex goes straight out
    // from the next segment.
    if ( ml < 1e-9 )
      return pt + normals[b] * dist;
    m /= ml;
    const double cosHalf = m.x() * normals[b].x() + m.y() * normals[b].y();
    // The inner limit guards the division. The 4 takes effect once cosHalf is below 0.25, a turn
    // of more than about 151 degrees.
    const double f = std::min( 1.0 / std::max( cosHalf, 1e-9 ), 4.0 );
    return pt + m * ( dist * f );
  };

  QPolygonF out;
  out.reserve( n );
  for ( int i = 0; i < n; ++i )
  {
    // Open ends move along the normal of their one segment. In a ring the first point is joined
    // with the last segment and the last point copies the result, so that the ring stays exactly
    // closed.
    if ( i == 0 )
      out << ( closed ? joined( segs - 1, 0, line[0] ) : line[0] + normals[0] * dist );
    else if ( i == n - 1 )
      out << ( closed ? out.first() : line[i] + normals[segs - 1] * dist );
    else
      out << joined( i - 1, i, line[i] );
  }
  return out;
}

double toDouble( const OrvStringMap &props, const QString &key, double def )
{
  return OrvColorRampText::toDouble( props.value( key ), def );
}

// The first key found decides: if its text is no number the result is def, and later keys are not
// tried.
double toDouble( const OrvStringMap &props, const QStringList &keys, double def )
{
  for ( const QString &k : keys )
    if ( props.contains( k ) )
      return toDouble( props, k, def );
  return def;
}

// Case and surrounding blanks do not matter. A key that is present with any other text, even an
// empty one, reads as false and not as def.
bool toBool( const OrvStringMap &props, const QString &key, bool def )
{
  if ( !props.contains( key ) )
    return def;
  const QString v = props.value( key ).trimmed().toLower();
  return v == QLatin1String( "1" ) || v == QLatin1String( "true" ) || v == QLatin1String( "yes" );
}

// A key with an empty value still hides the keys after it.
QString value( const OrvStringMap &props, const QStringList &keys )
{
  for ( const QString &k : keys )
    if ( props.contains( k ) )
      return props.value( k );
  return QString();
}

QColor toColor( const OrvStringMap &props, const QStringList &keys, const QColor &def )
{
  for ( const QString &k : keys )
  {
    if ( !props.contains( k ) )
      continue;
    // parseColor gets only what decodeColor could not read. If both fail the search ends with def,
    // even when a later key holds a good colour.
    QColor c = OrvSymbolLayerV2Utils::decodeColor( props.value( k ) );
    if ( !c.isValid() )
      c = OrvSymbolLayerV2Utils::parseColor( props.value( k ) );
    return c.isValid() ? c : def;
  }
  return def;
}

// ok tells an expression's value from the fallback, which may be the same number. It is cleared
// first, so that each early return reports false; text that is no number, NaN and infinity count
// as failures.
double ddDouble( const OrvSymbolLayerV2 *layer, const QString &name, OrvSymbolV2RenderContext &context, double def, bool *ok )
{
  if ( ok )
    *ok = false;
  if ( !layer->hasDataDefinedProperty( name ) )
    return def;
  bool evalOk = false;
  const QVariant v = layer->evaluateDataDefinedProperty( name, context, QVariant(), &evalOk );
  if ( !evalOk )
    return def;
  bool numOk = false;
  const double d = v.toDouble( &numOk );
  if ( !numOk || !std::isfinite( d ) )
    return def;
  if ( ok )
    *ok = true;
  return d;
}

QColor ddColor( const OrvSymbolLayerV2 *layer, const QString &name, OrvSymbolV2RenderContext &context, const QColor &def, bool *ok )
{
  if ( ok )
    *ok = false;
  if ( !layer->hasDataDefinedProperty( name ) )
    return def;
  bool evalOk = false;
  const QVariant v = layer->evaluateDataDefinedProperty( name, context, QVariant(), &evalOk );
  if ( !evalOk )
    return def;
  // An expression may give a colour, which is used as it is, or text, which goes through the same
  // two readers as in toColor.
  QColor c = v.canConvert<QColor>() && v.type() == QVariant::Color ? v.value<QColor>() : OrvSymbolLayerV2Utils::decodeColor( v.toString() );
  if ( !c.isValid() )
    c = OrvSymbolLayerV2Utils::parseColor( v.toString() );
  if ( !c.isValid() )
    return def;
  if ( ok )
    *ok = true;
  return c;
}

// The text is not checked: an expression that works but gives an empty text still sets ok to true.
QString ddString( const OrvSymbolLayerV2 *layer, const QString &name, OrvSymbolV2RenderContext &context, const QString &def, bool *ok )
{
  if ( ok )
    *ok = false;
  if ( !layer->hasDataDefinedProperty( name ) )
    return def;
  bool evalOk = false;
  const QVariant v = layer->evaluateDataDefinedProperty( name, context, QVariant(), &evalOk );
  if ( !evalOk )
    return def;
  if ( ok )
    *ok = true;
  return v.toString();
}

// The alphas multiply: a colour at 0.5 with alpha 0.5 comes out at 0.25. An invalid colour is
// returned as it came.
QColor withAlpha( QColor color, double alpha )
{
  if ( color.isValid() )
    color.setAlphaF( qBound( 0.0, color.alphaF() * alpha, 1.0 ) );
  return color;
}

// Draws the image with the painter's opacity onto a transparent one, which scales each pixel's own
// alpha. A null image or full opacity returns the image itself, in its own format; otherwise the
// result is premultiplied ARGB.
QImage faded( const QImage &image, double opacity )
{
  opacity = qBound( 0.0, opacity, 1.0 );
  if ( image.isNull() || opacity >= 1.0 )
    return image;
  QImage out( image.size(), QImage::Format_ARGB32_Premultiplied );
  // A new QImage holds uninitialised memory, which would show through the faded image.
  out.fill( 0 );
  QPainter painter( &out );
  painter.setOpacity( opacity );
  painter.drawImage( 0, 0, image );
  // The painter has to let go of the image before it is returned.
  painter.end();
  return out;
}

// Ten significant digits drop rounding noise: 0.1 + 0.2 is written as 0.3. QString::number writes
// a decimal point whatever the locale.
QString sldNumber( double v )
{
  return QString::number( v, 'g', 10 );
}

// Keeps the texts nan and inf out of the XML.
QString sldFiniteNumber( double v )
{
  return sldNumber( std::isfinite( v ) ? v : 0.0 );
}

QString sldDashArray( const QVector<qreal> &dashes )
{
  QStringList parts;
  for ( qreal d : dashes )
    parts << sldNumber( d );
  return parts.join( QLatin1Char( ' ' ) );
}

// The numbers alternate between dash and gap, starting with a dash. Qt::CustomDashLine gives an
// empty list too, since the style alone does not tell its pattern.
QVector<qreal> dashPattern( Qt::PenStyle style )
{
  const qreal dash = 4.0, dot = 1.0, space = 2.0;
  switch ( style )
  {
    case Qt::DashLine:
      return { dash, space };
    case Qt::DotLine:
      return { dot, space };
    case Qt::DashDotLine:
      return { dash, space, dot, space };
    case Qt::DashDotDotLine:
      return { dash, space, dot, space, dot, space };
    default:
      return {};
  }
}

// Elements made without a namespace have no localName(), only the full tag, so the prefix is cut
// off here: se:Fill gives Fill.
QString localName( const QDomElement &element )
{
  const QString tag = element.localName().isEmpty() ? element.tagName() : element.localName();
  const int colon = tag.indexOf( QLatin1Char( ':' ) );
  return colon >= 0 ? tag.mid( colon + 1 ) : tag;
}

// Looks at direct children only and returns the first match. A null element has no children and
// gives null again, so calls can be nested without tests in between.
QDomElement child( const QDomElement &element, const QString &name )
{
  for ( QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
    if ( localName( e ) == name )
      return e;
  return QDomElement();
}

// A QDomElement is a handle to a shared node, so what the caller adds to the returned element
// lands in the document.
QDomElement graphicFillToSld( QDomDocument &doc, QDomElement &element, const OrvStringMap &props, bool withGraphic )
{
  QDomElement symbolizer = doc.createElement( QStringLiteral( "se:PolygonSymbolizer" ) );
  if ( !props.value( QStringLiteral( "uom" ) ).isEmpty() )
    symbolizer.setAttribute( QStringLiteral( "uom" ), props.value( QStringLiteral( "uom" ) ) );
  element.appendChild( symbolizer );
  QDomElement fill = doc.createElement( QStringLiteral( "se:Fill" ) );
  symbolizer.appendChild( fill );
  QDomElement graphicFill = doc.createElement( QStringLiteral( "se:GraphicFill" ) );
  fill.appendChild( graphicFill );
  if ( !withGraphic )
    return graphicFill;
  QDomElement graphic = doc.createElement( QStringLiteral( "se:Graphic" ) );
  graphicFill.appendChild( graphic );
  return graphic;
}

QDomElement graphicFillGraphic( const QDomElement &symbolizer )
{
  return child( child( child( symbolizer, QStringLiteral( "Fill" ) ), QStringLiteral( "GraphicFill" ) ), QStringLiteral( "Graphic" ) );
}

static void appendParam( QDomDocument &doc, QDomElement &parent, const QString &name, const QString &value )
{
  parent.appendChild( OrvSymbolLayerV2Utils::createSvgParameterElement( doc, name, value ) );
}

// Numbers are written as given, so width, custom dashes and offset must already be in the
// symbolizer's unit. A null join or cap pointer leaves that parameter out, as does a width of 0 or
// less. A custom pattern that is not empty wins over penStyle, even a solid one.
void lineToSld( QDomDocument &doc, QDomElement &element, Qt::PenStyle penStyle, const QColor &color, double width,
                const Qt::PenJoinStyle *penJoinStyle, const Qt::PenCapStyle *penCapStyle,
                const QVector<qreal> *customDashPattern, double dashOffset )
{
  QDomElement stroke = doc.createElement( QStringLiteral( "se:Stroke" ) );
  element.appendChild( stroke );
  if ( penStyle == Qt::NoPen )
    return;
  appendParam( doc, stroke, QStringLiteral( "stroke" ), color.name() );
  // color.name() carries no alpha, so a translucent colour needs its own parameter; full opacity
  // is the SLD default.
  if ( color.alpha() < 255 )
    appendParam( doc, stroke, QStringLiteral( "stroke-opacity" ), sldNumber( color.alphaF() ) );
  if ( width > 0 )
    appendParam( doc, stroke, QStringLiteral( "stroke-width" ), sldNumber( width ) );
  if ( penJoinStyle )
  {
    const QString j = *penJoinStyle == Qt::RoundJoin ? QStringLiteral( "round" ) : *penJoinStyle == Qt::BevelJoin ? QStringLiteral( "bevel" ) : QStringLiteral( "mitre" );
    appendParam( doc, stroke, QStringLiteral( "stroke-linejoin" ), j );
  }
  if ( penCapStyle )
  {
    const QString c = *penCapStyle == Qt::RoundCap ? QStringLiteral( "round" ) : *penCapStyle == Qt::SquareCap ? QStringLiteral( "square" ) : QStringLiteral( "butt" );
    appendParam( doc, stroke, QStringLiteral( "stroke-linecap" ), c );
  }
  QVector<qreal> dashes;
  if ( customDashPattern && !customDashPattern->isEmpty() )
    dashes = *customDashPattern;
  else
  {
    // The built-in dashes scale with the stroke width.
    dashes = dashPattern( penStyle );
    // Without a width the dashes are sized for a stroke of 1, the SLD default. Qt::DashLine at
    // width 0.5 turns 4 and 2 into 2 and 1.
    const double w = width > 0 ? width : 1.0;
    for ( qreal &d : dashes )
      d *= w;
  }
  if ( !dashes.isEmpty() )
  {
    appendParam( doc, stroke, QStringLiteral( "stroke-dasharray" ), sldDashArray( dashes ) );
    if ( !qFuzzyIsNull( dashOffset ) )
      appendParam( doc, stroke, QStringLiteral( "stroke-dashoffset" ), sldNumber( dashOffset ) );
  }
}

// Starts from the SLD defaults: solid, black, width 1. Join, cap and custom dashes stay untouched
// where the element does not give them, so the caller must set them beforehand. With a null
// element the width stays untouched as well.
bool lineFromSld( const QDomElement &element, Qt::PenStyle &penStyle, QColor &color, double &width,
                  Qt::PenJoinStyle *penJoinStyle, Qt::PenCapStyle *penCapStyle, QVector<qreal> *customDashPattern )
{
  if ( element.isNull() )
  {
    penStyle = Qt::NoPen;
    color = QColor();
    return false;
  }
  QDomElement e = element;
  const OrvStringMap p = OrvSymbolLayerV2Utils::getSvgParameterList( e );
  penStyle = Qt::SolidLine;
  color = QColor( 0, 0, 0 );
  if ( p.contains( QStringLiteral( "stroke" ) ) )
  {
    const QColor c = OrvSymbolLayerV2Utils::parseColor( p.value( QStringLiteral( "stroke" ) ) );
    if ( c.isValid() )
      color = c;
  }
  bool ok = false;
  const double opacity = p.value( QStringLiteral( "stroke-opacity" ) ).toDouble( &ok );
  // Comes after the colour, since assigning c would replace the alpha.
  if ( ok && std::isfinite( opacity ) )
    color.setAlphaF( qBound( 0.0, opacity, 1.0 ) );
  const double w = p.value( QStringLiteral( "stroke-width" ) ).toDouble( &ok );
  // A missing, malformed, negative or infinite width becomes 1.
  width = ok && std::isfinite( w ) && w >= 0 ? w : 1.0;
  if ( penJoinStyle && p.contains( QStringLiteral( "stroke-linejoin" ) ) )
  {
    const QString j = p.value( QStringLiteral( "stroke-linejoin" ) );
    *penJoinStyle = j == QLatin1String( "round" ) ? Qt::RoundJoin : j == QLatin1String( "bevel" ) ? Qt::BevelJoin : Qt::MiterJoin;
  }
  if ( penCapStyle && p.contains( QStringLiteral( "stroke-linecap" ) ) )
  {
    const QString c = p.value( QStringLiteral( "stroke-linecap" ) );
    *penCapStyle = c == QLatin1String( "round" ) ? Qt::RoundCap : c == QLatin1String( "square" ) ? Qt::SquareCap : Qt::FlatCap;
  }
  const QString dashText = p.value( QStringLiteral( "stroke-dasharray" ) ).trimmed();
  if ( !dashText.isEmpty() )
  {
    QVector<qreal> dashes;
    // Commas and blanks both separate, also together: "4, 2" gives two numbers.
    for ( const QString &part : dashText.split( QRegExp( QStringLiteral( "[\\s,]+" ) ), Qt::SkipEmptyParts ) )
    {
      const double d = part.toDouble( &ok );
      // One bad entry drops the whole list, as the rest would no longer alternate rightly between
      // dash and gap. The pen then stays solid.
      if ( !ok || !std::isfinite( d ) || d < 0 )
      {
        dashes.clear();
        break;
      }
      dashes << d;
    }
    // A list of one number also leaves the pen solid. The style becomes CustomDashLine even when
    // the caller gives no place for the pattern.
    if ( dashes.size() >= 2 )
    {
      penStyle = Qt::CustomDashLine;
      if ( customDashPattern )
        *customDashPattern = dashes;
    }
  }
  return true;
}

QString encodeSldBrushStyle( Qt::BrushStyle style )
{
  switch ( style )
  {
    case Qt::CrossPattern: return QStringLiteral( "cross" );
    case Qt::DiagCrossPattern: return QStringLiteral( "x" );
    case Qt::HorPattern: return QStringLiteral( "horline" );
    case Qt::VerPattern: return QStringLiteral( "line" );
    case Qt::BDiagPattern: return QStringLiteral( "slash" );
    case Qt::FDiagPattern: return QStringLiteral( "backslash" );
    case Qt::Dense1Pattern:
    case Qt::Dense2Pattern:
    case Qt::Dense3Pattern:
    case Qt::Dense4Pattern:
    case Qt::Dense5Pattern:
    case Qt::Dense6Pattern:
    case Qt::Dense7Pattern: return QStringLiteral( "brush://%1" ).arg( OrvSymbolLayerV2Utils::encodeBrushStyle( style ) );
    default: return QString();
  }
}

Qt::BrushStyle decodeSldBrushStyle( const QString &name )
{
  if ( name == QLatin1String( "cross" ) || name == QLatin1String( "shape://plus" ) ) return Qt::CrossPattern;
  if ( name == QLatin1String( "x" ) || name == QLatin1String( "shape://times" ) ) return Qt::DiagCrossPattern;
  if ( name == QLatin1String( "horline" ) ) return Qt::HorPattern;
  if ( name == QLatin1String( "line" ) || name == QLatin1String( "shape://vertline" ) ) return Qt::VerPattern;
  if ( name == QLatin1String( "slash" ) || name == QLatin1String( "shape://slash" ) ) return Qt::BDiagPattern;
  if ( name == QLatin1String( "backslash" ) || name == QLatin1String( "shape://backslash" ) ) return Qt::FDiagPattern;
  if ( name.startsWith( QLatin1String( "brush://" ) ) ) return OrvSymbolLayerV2Utils::decodeBrushStyle( name.mid( 8 ) );
  return Qt::SolidPattern;
}

// NoBrush writes nothing. A reader then finds no se:Fill, and fillFromSld turns that null element
// back into NoBrush.
void fillToSld( QDomDocument &doc, QDomElement &element, Qt::BrushStyle brushStyle, const QColor &color )
{
  if ( brushStyle == Qt::NoBrush )
    return;
  QDomElement fill = doc.createElement( QStringLiteral( "se:Fill" ) );
  element.appendChild( fill );
  const QString hatch = encodeSldBrushStyle( brushStyle );
  if ( hatch.isEmpty() )
  {
    appendParam( doc, fill, QStringLiteral( "fill" ), color.name() );
    if ( color.alpha() < 255 )
      appendParam( doc, fill, QStringLiteral( "fill-opacity" ), sldNumber( color.alphaF() ) );
    return;
  }
  // Hatches are a graphic fill of a mark drawn in the colour.
  QDomElement graphicFill = doc.createElement( QStringLiteral( "se:GraphicFill" ) );
  fill.appendChild( graphicFill );
  QDomElement graphic = doc.createElement( QStringLiteral( "se:Graphic" ) );
  graphicFill.appendChild( graphic );
  QDomElement mark = doc.createElement( QStringLiteral( "se:Mark" ) );
  graphic.appendChild( mark );
  QDomElement wkn = doc.createElement( QStringLiteral( "se:WellKnownName" ) );
  wkn.appendChild( doc.createTextNode( hatch ) );
  mark.appendChild( wkn );
  // The colour goes into the mark's stroke, where fillFromSld looks for it.
  QDomElement stroke = doc.createElement( QStringLiteral( "se:Stroke" ) );
  appendParam( doc, stroke, QStringLiteral( "stroke" ), color.name() );
  mark.appendChild( stroke );
}

// Sets brushStyle and color on every path; the grey is the SLD default for a fill that names no
// colour. A graphic fill is handled first and returns, so a plain fill colour beside it is not
// read.
bool fillFromSld( const QDomElement &element, Qt::BrushStyle &brushStyle, QColor &color )
{
  if ( element.isNull() )
  {
    brushStyle = Qt::NoBrush;
    color = QColor();
    return false;
  }
  brushStyle = Qt::SolidPattern;
  color = QColor( 128, 128, 128 );
  const QDomElement graphicFill = child( element, QStringLiteral( "GraphicFill" ) );
  if ( !graphicFill.isNull() )
  {
    const QDomElement mark = child( child( graphicFill, QStringLiteral( "Graphic" ) ), QStringLiteral( "Mark" ) );
    // A graphic fill without a mark gives an empty name here, and so a solid brush.
    brushStyle = decodeSldBrushStyle( child( mark, QStringLiteral( "WellKnownName" ) ).text().trimmed() );
    QDomElement stroke = child( mark, QStringLiteral( "Stroke" ) );
    const OrvStringMap sp = OrvSymbolLayerV2Utils::getSvgParameterList( stroke );
    const QColor c = OrvSymbolLayerV2Utils::parseColor( sp.value( QStringLiteral( "stroke" ) ) );
    if ( c.isValid() )
      color = c;
    return true;
  }
  QDomElement e = element;
  const OrvStringMap p = OrvSymbolLayerV2Utils::getSvgParameterList( e );
  if ( p.contains( QStringLiteral( "fill" ) ) )
  {
    const QColor c = OrvSymbolLayerV2Utils::parseColor( p.value( QStringLiteral( "fill" ) ) );
    if ( c.isValid() )
      color = c;
  }
  bool ok = false;
  const double opacity = p.value( QStringLiteral( "fill-opacity" ) ).toDouble( &ok );
  if ( ok && std::isfinite( opacity ) )
    color.setAlphaF( qBound( 0.0, opacity, 1.0 ) );
  return true;
}

// rampType goes in last, so that a ramp property of the same name cannot displace it. Equal keys
// in map are overwritten, and without a ramp the map stays as it was.
void rampToProperties( const OrvVectorColorRampV2 *ramp, OrvStringMap &map )
{
  if ( !ramp )
    return;
  const OrvStringMap props = ramp->properties();
  for ( auto it = props.constBegin(); it != props.constEnd(); ++it )
    map.insert( it.key(), it.value() );
  map.insert( QStringLiteral( "rampType" ), ramp->type() );
}

// Each create function gets the whole map. Nothing here keeps the new ramp, so it is the caller's
// to delete.
OrvVectorColorRampV2 *rampFromProperties( const OrvStringMap &map )
{
  const QString type = map.value( QStringLiteral( "rampType" ) );
  if ( type == QLatin1String( "gradient" ) )
    return OrvVectorGradientColorRampV2::create( map );
  if ( type == QLatin1String( "random" ) )
    return OrvVectorRandomColorRampV2::create( map );
  if ( type == QLatin1String( "colorbrewer" ) )
    return OrvVectorColorBrewerColorRampV2::create( map );
  if ( type == QLatin1String( "cpt-city" ) )
    return OrvCptCityColorRampV2::create( map );
  return nullptr;
}

// t is limited first, since outside 0 to 1 a channel could leave the range that fromRgbF accepts.
// With a ramp, c1 and c2 play no part. Example: red from 0.2 to 0.6 at t = 0.25 gives 0.2 + 0.4 *
// 0.25 = 0.3.
QColor interpolate( const QColor &c1, const QColor &c2, const OrvVectorColorRampV2 *ramp, double t )
{
  t = qBound( 0.0, t, 1.0 );
  if ( ramp )
    return ramp->color( t );
  return QColor::fromRgbF( c1.redF() + ( c2.redF() - c1.redF() ) * t, c1.greenF() + ( c2.greenF() - c1.greenF() ) * t,
                           c1.blueF() + ( c2.blueF() - c1.blueF() ) * t, c1.alphaF() + ( c2.alphaF() - c1.alphaF() ) * t );
}

}
