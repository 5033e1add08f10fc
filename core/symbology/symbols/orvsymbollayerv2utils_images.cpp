// Colours as MIME data, previews of symbols, layers and ramps, image
// opacity and blur, screen polygon geometry and a few numeric helpers.
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include "rendering/orvrendercontext.h"
#include "runtime/orvxmlutils.h"
#include "symbology/symbollayers/orvsymbollayerv2.h"
#include "symbology/symbols/orvsymbolv2.h"
#include "symbology/symbols/orvvectorcolorrampv2.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace
{
  // Writer and reader share these two names. As text/xml is a general type, the root tag is what
  // tells a colour list from other XML.
  const char *const COLOR_LIST_MIME = "text/xml";
  const char *const COLOR_LIST_ROOT = "orvo-colors";
}

// MIME data

QMimeData *OrvSymbolLayerV2Utils::colorToMimeData( const QColor &color )
{
  // The object has no parent, so whoever receives it must delete it or pass it on to something
  // that takes ownership.
  QMimeData *data = new QMimeData;
  data->setColorData( QVariant( color ) );
  // The name has the form #rrggbb, so the text variant drops the alpha that the colour variant
  // keeps.
  data->setText( color.name() );
  return data;
}

// Tries the colour list first and takes it only when it holds exactly one colour. With none or
// several it falls back to the single colour entry, then to the text as one colour. The result is
// an invalid QColor when data is null or holds none of these formats.
QColor OrvSymbolLayerV2Utils::colorFromMimeData( const QMimeData *data, bool &hasAlpha )
{
  hasAlpha = false;
  if ( !data )
    return QColor();
  const OrvNamedColorList list = colorListFromMimeData( data );
  if ( list.size() == 1 )
  {
    hasAlpha = list.at( 0 ).first.alpha() < 255;
    return list.at( 0 ).first;
  }
  if ( data->hasColor() )
  {
    const QColor c = data->colorData().value<QColor>();
    if ( c.isValid() )
    {
      hasAlpha = c.alpha() < 255;
      return c;
    }
  }
  if ( data->hasText() )
    return parseColorWithAlpha( data->text(), hasAlpha );
  return QColor();
}

// The XML entry holds each colour with its label. With allFormats the data also serves plain
// receivers, which get the first colour alone and all names as text, one a line, without labels or
// alpha. The caller owns the returned object.
QMimeData *OrvSymbolLayerV2Utils::colorListToMimeData( const OrvNamedColorList &colorList, bool allFormats )
{
  QMimeData *data = new QMimeData;
  QDomDocument doc;
  QDomElement root = doc.createElement( QString::fromLatin1( COLOR_LIST_ROOT ) );
  doc.appendChild( root );
  QStringList names;
  for ( const auto &c : colorList )
  {
    QDomElement e = doc.createElement( QStringLiteral( "color" ) );
    e.setAttribute( QStringLiteral( "value" ), encodeColor( c.first ) );
    e.setAttribute( QStringLiteral( "label" ), c.second );
    root.appendChild( e );
    names << c.first.name();
  }
  data->setData( QString::fromLatin1( COLOR_LIST_MIME ), OrvXmlUtils::toByteArray( doc ) );
  if ( allFormats )
  {
    // An empty list has no first colour, so the colour entry is left out, while the text is still
    // set.
    if ( !colorList.isEmpty() )
      data->setColorData( QVariant( colorList.at( 0 ).first ) );
    data->setText( names.join( QLatin1Char( '\n' ) ) );
  }
  return data;
}

// Reads the richest format first and stops at the first one that gives a colour: own XML, then a
// single colour, then text. Only the XML carries real labels; in the other two cases the colour's
// name stands in for the label.
OrvNamedColorList OrvSymbolLayerV2Utils::colorListFromMimeData( const QMimeData *data )
{
  OrvNamedColorList list;
  if ( !data )
    return list;
  if ( data->hasFormat( QString::fromLatin1( COLOR_LIST_MIME ) ) )
  {
    QDomDocument doc;
    if ( doc.setContent( data->data( QString::fromLatin1( COLOR_LIST_MIME ) ) ) && doc.documentElement().tagName() == QLatin1String( COLOR_LIST_ROOT ) )
    {
      for ( QDomElement e = doc.documentElement().firstChildElement( QStringLiteral( "color" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "color" ) ) )
      {
        const QColor c = decodeColor( e.attribute( QStringLiteral( "value" ) ) );
        if ( c.isValid() )
          list << qMakePair( c, e.attribute( QStringLiteral( "label" ) ) );
      }
      // XML with the right root but no valid colour does not end the search; the other formats
      // still get their turn.
      if ( !list.isEmpty() )
        return list;
    }
  }
  if ( data->hasColor() )
  {
    const QColor c = data->colorData().value<QColor>();
    if ( c.isValid() )
    {
      list << qMakePair( c, c.name() );
      return list;
    }
  }
  if ( data->hasText() )
  {
    for ( const QColor &c : parseColorList( data->text() ) )
      list << qMakePair( c, c.name() );
  }
  return list;
}

// Previews

QIcon OrvSymbolLayerV2Utils::colorRampPreviewIcon( OrvVectorColorRampV2 *ramp, QSize size )
{
  return QIcon( colorRampPreviewPixmap( ramp, size ) );
}

QPixmap OrvSymbolLayerV2Utils::colorRampPreviewPixmap( OrvVectorColorRampV2 *ramp, QSize size )
{
  // An invalid size gives a single transparent pixel instead of a null pixmap. A size with a zero
  // side counts as valid in Qt, so the check below must stop it before a painter is opened.
  QPixmap pixmap( size.isValid() ? size : QSize( 1, 1 ) );
  pixmap.fill( Qt::transparent );
  if ( !ramp || size.width() <= 0 || size.height() <= 0 )
    return pixmap;
  QPainter painter( &pixmap );
  // The checks are drawn first so that translucent ramp colours let them show through.
  drawStippledBackground( &painter, QRect( 0, 0, size.width(), size.height() ) );
  for ( int i = 0; i < size.width(); ++i )
  {
    // Dividing by width - 1 puts the first column at 0 and the last at exactly 1: with width 5,
    // column 2 gets 2 / 4 = 0.5. A width of 1 would divide by zero, so it takes the start of the
    // ramp.
    const double t = size.width() > 1 ? static_cast<double>( i ) / ( size.width() - 1 ) : 0.0;
    painter.setPen( QPen( ramp->color( t ) ) );
    painter.drawLine( i, 0, i, size.height() - 1 );
  }
  // Painting has to end before the pixmap is handed out.
  painter.end();
  return pixmap;
}

QIcon OrvSymbolLayerV2Utils::symbolPreviewIcon( OrvSymbolV2 *symbol, QSize size )
{
  return QIcon( symbolPreviewPixmap( symbol, size ) );
}

// Draws the symbol on a transparent pixmap, through the caller's render context if one is given.
// That context is borrowed: its painter is swapped for the call and put back afterwards.
QPixmap OrvSymbolLayerV2Utils::symbolPreviewPixmap( OrvSymbolV2 *symbol, QSize size, OrvRenderContext *customContext )
{
  QPixmap pixmap( size.isValid() ? size : QSize( 1, 1 ) );
  pixmap.fill( Qt::transparent );
  if ( !symbol || size.width() <= 0 || size.height() <= 0 )
    return pixmap;
  QPainter painter( &pixmap );
  painter.setRenderHint( QPainter::Antialiasing );
  if ( customContext )
  {
    // The caller's context draws, on this pixmap.
    QPainter *previous = customContext->painter();
    customContext->setPainter( &painter );
    symbol->drawPreviewIcon( &painter, size, customContext );
    // The local painter dies with this method, so a context still pointing to it would be left
    // with a dangling pointer.
    customContext->setPainter( previous );
  }
  else
  {
    symbol->drawPreviewIcon( &painter, size, nullptr );
  }
  painter.end();
  return pixmap;
}

// Works like the symbol preview, but for a single layer, which needs a symbol render context built
// around the painter. A null layer or empty size gives a transparent icon.
QIcon OrvSymbolLayerV2Utils::symbolLayerPreviewIcon( OrvSymbolLayerV2 *layer, OrvSymbolV2Unit::OutputUnit u, QSize size, const OrvMapUnitScale &scale )
{
  QPixmap pixmap( size.isValid() ? size : QSize( 1, 1 ) );
  pixmap.fill( Qt::transparent );
  if ( layer && size.width() > 0 && size.height() > 0 )
  {
    QPainter painter( &pixmap );
    painter.setRenderHint( QPainter::Antialiasing );
    OrvRenderContext renderContext = createRenderContext( &painter );
    OrvSymbolV2RenderContext symbolContext( renderContext, u, 1.0, false, 0, nullptr, nullptr, scale );
    layer->drawPreviewIcon( symbolContext, size );
    // The painter must let go of the pixmap before the icon is made from it.
    painter.end();
  }
  return QIcon( pixmap );
}

// Records the drawing commands instead of pixels, so the result can be replayed at another scale.
// A null layer or an empty size returns an empty picture.
QPicture OrvSymbolLayerV2Utils::symbolLayerPreviewPicture( OrvSymbolLayerV2 *layer, OrvSymbolV2Unit::OutputUnit units, QSize size, const OrvMapUnitScale &scale )
{
  QPicture picture;
  if ( !layer || size.width() <= 0 || size.height() <= 0 )
    return picture;
  QPainter painter;
  painter.begin( &picture );
  painter.setRenderHint( QPainter::Antialiasing );
  OrvRenderContext renderContext = createRenderContext( &painter );
  OrvSymbolV2RenderContext symbolContext( renderContext, units, 1.0, false, 0, nullptr, nullptr, scale );
  layer->drawPreviewIcon( symbolContext, size );
  // Ending the painter completes the recording; the picture must not be returned before that.
  painter.end();
  return picture;
}

void OrvSymbolLayerV2Utils::drawStippledBackground( QPainter *painter, QRect rect )
{
  if ( !painter || rect.isEmpty() )
    return;
  // Checks of 8 pixels, light and mid grey.
  // An image, not a pixmap: it needs no GUI application.
  QImage pattern( 16, 16, QImage::Format_ARGB32_Premultiplied );
  // Two grey squares on the diagonal of a white 16 by 16 tile give the check pattern when the tile
  // repeats. The brush tiles from the painter's brush origin, not from the corner of the
  // rectangle, so neighbouring fills line up.
  pattern.fill( QColor( 255, 255, 255 ) );
  QPainter p( &pattern );
  p.fillRect( 0, 0, 8, 8, QColor( 150, 150, 150 ) );
  p.fillRect( 8, 8, 8, 8, QColor( 150, 150, 150 ) );
  p.end();
  painter->save();
  painter->fillRect( rect, QBrush( pattern ) );
  painter->restore();
}

// Scales the opacity in place, converting the image first if its format is not one of the two
// 32-bit ARGB layouts handled here. The caller's image may therefore have a different format
// afterwards.
void OrvSymbolLayerV2Utils::multiplyImageOpacity( QImage *image, qreal alpha )
{
  if ( !image || image->isNull() )
    return;
  // Factors outside 0 to 1 are clamped, and one that is not finite counts as 1, which leaves the
  // opacity as it was.
  alpha = std::isfinite( alpha ) ? qBound<qreal>( 0.0, alpha, 1.0 ) : 1.0;
  if ( image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_ARGB32 )
    *image = image->convertToFormat( QImage::Format_ARGB32_Premultiplied );
  // Premultiplied colours already contain the alpha, so all four channels must shrink together: at
  // 0.5 a pixel of 200, 100, 0 with alpha 200 becomes 100, 50, 0 with alpha 100. In the plain
  // format only alpha changes, or the colour would darken.
  const bool premultiplied = image->format() == QImage::Format_ARGB32_Premultiplied;
  for ( int y = 0; y < image->height(); ++y )
  {
    QRgb *line = reinterpret_cast<QRgb *>( image->scanLine( y ) );
    for ( int x = 0; x < image->width(); ++x )
    {
      const QRgb c = line[x];
      if ( premultiplied )
        line[x] = qRgba( qRound( qRed( c ) * alpha ), qRound( qGreen( c ) * alpha ), qRound( qBlue( c ) * alpha ), qRound( qAlpha( c ) * alpha ) );
      else
        line[x] = qRgba( qRed( c ), qGreen( c ), qBlue( c ), qRound( qAlpha( c ) * alpha ) );
    }
  }
}

// Blurs the part of the image inside rect, converting the format first if needed. Pixels outside
// the rectangle are neither read nor changed; at its border the edge pixel is repeated instead. A
// null image, a radius below 1 or a rectangle off the image does nothing.
void OrvSymbolLayerV2Utils::blurImageInPlace( QImage &image, QRect rect, int radius, bool alphaOnly )
{
  if ( image.isNull() || radius < 1 )
    return;
  if ( image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_ARGB32 )
    image = image.convertToFormat( QImage::Format_ARGB32_Premultiplied );
  rect = rect.intersected( image.rect() );
  if ( rect.isEmpty() )
    return;
  // Larger radii are quietly treated as 64.
  radius = qMin( radius, 64 );
  // A box blur run twice each way: close to a gaussian, in linear time.
  const int channels[4] = { 24, 16, 8, 0 };
  const int first = alphaOnly ? 0 : 0;
  // Alpha stands first in the shift table, so stopping after one channel blurs alpha alone.
  const int last = alphaOnly ? 1 : 4;
  QVector<int> buffer;
  for ( int pass = 0; pass < 2; ++pass )
  {
    for ( int horizontal = 1; horizontal >= 0; --horizontal )
    {
      // A run is a row in the horizontal step and a column in the vertical one: outer counts the
      // runs and inner is the length of each.
      const int outer = horizontal ? rect.height() : rect.width();
      const int inner = horizontal ? rect.width() : rect.height();
      buffer.resize( inner );
      for ( int o = 0; o < outer; ++o )
      {
        for ( int ch = first; ch < last; ++ch )
        {
          const int shift = channels[ch];
          auto pixel = [&]( int i ) -> QRgb & {
            const int x = horizontal ? rect.left() + i : rect.left() + o;
            const int y = horizontal ? rect.top() + o : rect.top() + i;
            return reinterpret_cast<QRgb *>( image.scanLine( y ) )[x];
          };
          // The run is copied first because the pixels are overwritten below; reading them back
          // would feed blurred values into the sum.
          for ( int i = 0; i < inner; ++i )
            buffer[i] = ( pixel( i ) >> shift ) & 0xff;
          int sum = 0;
          // Fills the window around the first pixel, with positions before the start clamped to
          // it. With radius 1 and values 10, 40, 70 the sum is 10 + 10 + 40 = 60, so the first
          // result is 20.
          for ( int i = -radius; i <= radius; ++i )
            sum += buffer[qBound( 0, i, inner - 1 )];
          const int window = 2 * radius + 1;
          for ( int i = 0; i < inner; ++i )
          {
            // The mean of 8-bit values stays within 0 to 255, so it can't spill into the
            // neighbouring channel when shifted back.
            const int v = sum / window;
            QRgb &p = pixel( i );
            p = ( p & ~( 0xffu << shift ) ) | ( static_cast<QRgb>( v ) << shift );
            // Moves the window by one: the value entering on the right is added and the one
            // leaving on the left taken away, both clamped. In the example 60 + 70 - 10 = 120
            // gives 40, then 120 + 70 - 10 = 180 gives 60.
            sum += buffer[qBound( 0, i + radius + 1, inner - 1 )] - buffer[qBound( 0, i - radius, inner - 1 )];
          }
        }
      }
    }
  }
  // An alpha-only blur can lower alpha while the colours stay, so an opaque white pixel whose
  // alpha drops to 100 must have its colours cut to 100 as well.
  if ( image.format() == QImage::Format_ARGB32_Premultiplied )
  {
    // Colour channels never exceed alpha in a premultiplied image.
    for ( int y = rect.top(); y <= rect.bottom(); ++y )
    {
      QRgb *line = reinterpret_cast<QRgb *>( image.scanLine( y ) );
      for ( int x = rect.left(); x <= rect.right(); ++x )
      {
        const int a = qAlpha( line[x] );
        line[x] = qRgba( qMin( qRed( line[x] ), a ), qMin( qGreen( line[x] ), a ), qMin( qBlue( line[x] ), a ), a );
      }
    }
  }
}

// Geometry

bool OrvSymbolLayerV2Utils::pointInPolygon( const QPolygonF &points, QPointF point )
{
  // Even-odd ray casting.
  bool inside = false;
  // Index j trails i and starts at the last point, so the ring is closed without repeating its
  // first point. An empty polygon skips the loop and contains nothing.
  const int n = points.size();
  for ( int i = 0, j = n - 1; i < n; j = i++ )
  {
    const QPointF &a = points.at( i );
    const QPointF &b = points.at( j );
    // An edge counts only if its ends lie on different sides of the point's height. This skips
    // horizontal edges, so the division is never by zero, and counts a shared corner consistently.
    // For a square from 0 to 10 and the point 5, 5 only the right edge is crossed, which flips the
    // result once.
    if ( ( ( a.y() > point.y() ) != ( b.y() > point.y() ) ) &&
         ( point.x() < ( b.x() - a.x() ) * ( point.y() - a.y() ) / ( b.y() - a.y() ) + a.x() ) )
      inside = !inside;
  }
  return inside;
}

// The distance is not limited to the segment: a larger one goes past directionPoint and a negative
// one goes backwards. From 0, 0 towards 3, 4 with distance 10 the length is 5, the scale 2 and the
// result 6, 8.
QPointF OrvSymbolLayerV2Utils::pointOnLineWithDistance( QPointF startPoint, QPointF directionPoint, double distance )
{
  const double dx = directionPoint.x() - startPoint.x();
  const double dy = directionPoint.y() - startPoint.y();
  const double length = std::sqrt( dx * dx + dy * dy );
  // Two equal points give no direction, and dividing by their length would fail.
  if ( length <= 0 || !std::isfinite( length ) )
    return startPoint;
  const double scale = distance / length;
  return QPointF( startPoint.x() + dx * scale, startPoint.y() + dy * scale );
}

// Sums the cross product of each edge, weighted by its end points. The sign depends on the
// winding, but it is in both the sums and the area and cancels out, so either direction works.
QPointF OrvSymbolLayerV2Utils::polygonCentroid( const QPolygonF &points )
{
  const int n = points.size();
  if ( n == 0 )
    return QPointF();
  double area = 0, cx = 0, cy = 0;
  for ( int i = 0, j = n - 1; i < n; j = i++ )
  {
    const QPointF &a = points.at( j );
    const QPointF &b = points.at( i );
    const double cross = a.x() * b.y() - b.x() * a.y();
    area += cross;
    cx += ( a.x() + b.x() ) * cross;
    cy += ( a.y() + b.y() ) * cross;
  }
  // Single points, lines and rings whose parts cancel have no area to divide by.
  if ( qFuzzyIsNull( area ) )
  {
    // Degenerate: the mean of the points.
    double sx = 0, sy = 0;
    for ( const QPointF &p : points )
    {
      sx += p.x();
      sy += p.y();
    }
    return QPointF( sx / n, sy / n );
  }
  // The loop added up twice the area. For a square of side 2 at the origin the sum is 8, the area
  // 4 and cx 24, giving 24 / 24 = 1.
  area *= 0.5;
  return QPointF( cx / ( 6 * area ), cy / ( 6 * area ) );
}

// Prefers the centroid, and looks for another point only when the centroid falls outside, as in a
// U shape. With fewer than three points there is no inside, so the centroid is returned as it is.
QPointF OrvSymbolLayerV2Utils::polygonPointOnSurface( const QPolygonF &points )
{
  const QPointF centroid = polygonCentroid( points );
  if ( points.size() < 3 || pointInPolygon( points, centroid ) )
    return centroid;
  // The middle of the widest inside span of the horizontal line through the centroid.
  const double y = centroid.y();
  QVector<double> xs;
  const int n = points.size();
  for ( int i = 0, j = n - 1; i < n; j = i++ )
  {
    const QPointF &a = points.at( i );
    const QPointF &b = points.at( j );
    // The same side test as in pointInPolygon, so a closed ring gives an even number of crossings.
    if ( ( a.y() > y ) != ( b.y() > y ) )
      xs << a.x() + ( y - a.y() ) * ( b.x() - a.x() ) / ( b.y() - a.y() );
  }
  // Once sorted, crossings 0 and 1, 2 and 3 and so on bound the inside spans, which is why the
  // loop below steps by two.
  std::sort( xs.begin(), xs.end() );
  double best = -1;
  QPointF result = centroid;
  for ( int i = 0; i + 1 < xs.size(); i += 2 )
  {
    // With crossings at 0, 2, 8 and 10 both spans are 2 wide; the strict comparison keeps the
    // first, giving x = 1.
    if ( xs.at( i + 1 ) - xs.at( i ) > best )
    {
      best = xs.at( i + 1 ) - xs.at( i );
      result = QPointF( ( xs.at( i ) + xs.at( i + 1 ) ) / 2, y );
    }
  }
  return result;
}

QString OrvSymbolLayerV2Utils::ogrFeatureStyleBrush( const QColor &fillColor )
{
  return QStringLiteral( "BRUSH(fc:%1)" ).arg( fillColor.name() );
}

QString OrvSymbolLayerV2Utils::ogrFeatureStylePen( double width, double mmScaleFactor, double mapUnitScaleFactor, const QColor &c,
                                                   Qt::PenJoinStyle joinStyle, Qt::PenCapStyle capStyle, double offset,
                                                   const QVector<qreal> *dashPattern )
{
  // Widths in millimetres become map units with the two factors.
  const double factor = mapUnitScaleFactor > 0 ? mmScaleFactor / mapUnitScaleFactor : mmScaleFactor;
  // A value that is not finite is written as 0, so the style string always holds readable numbers.
  auto num = []( double v ) { return QString::number( std::isfinite( v ) ? v : 0.0, 'g', 10 ); };
  // With width 0.5, mmScaleFactor 2 and mapUnitScaleFactor 4 the factor is 0.5 and the pen gets
  // w:0.25. Dashes and offset use the same factor.
  QString pen = QStringLiteral( "PEN(c:%1,w:%2" ).arg( c.name(), num( width * factor ) );
  if ( dashPattern && !dashPattern->isEmpty() )
  {
    QStringList parts;
    for ( qreal d : *dashPattern )
      parts << num( d * factor ) + QStringLiteral( "g" );
    pen += QStringLiteral( ",p:\"%1\"" ).arg( parts.join( QLatin1Char( ' ' ) ) );
  }
  switch ( capStyle )
  {
    case Qt::RoundCap: pen += QStringLiteral( ",cap:r" ); break;
    case Qt::SquareCap: pen += QStringLiteral( ",cap:p" ); break;
    default: pen += QStringLiteral( ",cap:b" ); break;
  }
  switch ( joinStyle )
  {
    case Qt::RoundJoin: pen += QStringLiteral( ",j:r" ); break;
    case Qt::BevelJoin: pen += QStringLiteral( ",j:b" ); break;
    default: pen += QStringLiteral( ",j:m" ); break;
  }
  if ( !qFuzzyIsNull( offset ) )
    pen += QStringLiteral( ",dp:%1" ).arg( num( offset * factor ) );
  pen += QLatin1Char( ')' );
  return pen;
}

// Returns rising, round upper limits of classes; the last one reaches or passes the maximum. The
// count can differ from classes because the step is rounded up. For 3 to 47 in 5 classes the rough
// step 8.8 becomes 10 and the breaks are 10, 20, 30, 40, 50.
QList<double> OrvSymbolLayerV2Utils::prettyBreaks( double minimum, double maximum, int classes )
{
  QList<double> breaks;
  if ( classes < 1 || !std::isfinite( minimum ) || !std::isfinite( maximum ) )
  {
    if ( std::isfinite( maximum ) )
      breaks << maximum;
    return breaks;
  }
  if ( minimum > maximum )
    std::swap( minimum, maximum );
  // Steps of 1, 2, 5 or 10 times a power of ten, about (max - min) / classes each.
  const double range = maximum - minimum;
  double rough = range / classes;
  // Equal limits give a rough step of zero, whose logarithm is not finite, so the step is taken
  // from the size of the value itself, or 1 for zero.
  if ( rough <= 0 )
    rough = std::fabs( maximum ) > 0 ? std::fabs( maximum ) / classes : 1.0;
  const double magnitude = std::pow( 10.0, std::floor( std::log10( rough ) ) );
  double step = magnitude;
  for ( double m : { 1.0, 2.0, 5.0, 10.0 } )
  {
    step = m * magnitude;
    if ( step >= rough )
      break;
  }
  const double start = std::floor( minimum / step ) * step;
  // Starts at 1 because the multiple at or below the minimum is no upper limit. The bound ends the
  // loop even if rounding keeps v from reaching the maximum.
  for ( int i = 1; i <= classes * 3 + 2; ++i )
  {
    double v = start + i * step;
    // Adding steps to a negative start can leave a tiny remainder where zero is meant.
    if ( std::fabs( v ) < step * 1e-10 )
      v = 0.0;
    breaks << v;
    // The tolerance stops a break that rounding put just below the maximum from being followed by
    // a needless extra one.
    if ( v >= maximum - step * 1e-10 )
      break;
  }
  return breaks;
}

void OrvSymbolLayerV2Utils::sortVariantList( QList<QVariant> &list, Qt::SortOrder order )
{
  std::stable_sort( list.begin(), list.end(), [order]( const QVariant &a, const QVariant &b ) {
    // Strings can be converted to double too, so they are excluded by type. Text such as "10" and
    // "9" is therefore ordered as text.
    const bool numeric = a.canConvert<double>() && b.canConvert<double>() && a.type() != QVariant::String && b.type() != QVariant::String;
    bool less;
    if ( numeric )
      less = a.toDouble() < b.toDouble();
    else
      less = QString::localeAwareCompare( a.toString(), b.toString() ) < 0;
    // Descending order needs its own test: negating less would call equal values greater, which
    // breaks the strict ordering std::stable_sort relies on.
    if ( order == Qt::DescendingOrder )
    {
      bool greater;
      if ( numeric )
        greater = a.toDouble() > b.toDouble();
      else
        greater = QString::localeAwareCompare( a.toString(), b.toString() ) > 0;
      return greater;
    }
    return less;
  } );
}
