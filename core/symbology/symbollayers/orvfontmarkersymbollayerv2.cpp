/*
 * Draws one character of a font as a marker, by turning its glyph into a painter path and filling
 * and outlining that path. glyphPath() traces the character to a path of unit scale centred on 0,
 * 0, and glyphTransform() then sizes, turns and moves it for a point and feature. renderPoint()
 * and bounds() both go through these two, so the drawn glyph and its box follow the same placement
 * rules. startRender() keeps the layer's own glyph in mGlyph, so that it need not be traced again
 * for each point. The rest converts the layer to and from string properties and SLD, where the
 * character travels inside the mark's name.
 */
#include "symbology/symbollayers/orvfontmarkersymbollayerv2.h"

#include "runtime/orvguiapplication.h"
#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFont>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>

using namespace OrvLineFillHelpers;

namespace
{
  // Glyphs are traced at this pixel size, then scaled to the marker's size.
  const int TRACE_SIZE = 1000;

  // A character that may not stand in an XML attribute is written as its code.
  QString encodeCharacter( QChar ch )
  {
    // The code has at least two hex digits: U+0007 becomes "0x07", while the letter A stays "A".
    // Surrogates are covered because one QChar holds just half of such a pair, which is no valid
    // text by itself.
    const ushort u = ch.unicode();
    if ( u < 0x20 || ch.isSurrogate() || u == 0xFFFE || u == 0xFFFF || u == 0x7F )
      return QStringLiteral( "0x%1" ).arg( u, 2, 16, QLatin1Char( '0' ) );
    return QString( ch );
  }

  // Reads what encodeCharacter() writes. "0x41" gives A, and empty text gives def. Text that is no
  // valid code, such as "0xzz" or a value above 0xFFFF, falls through to its first character, here
  // the digit 0. A plain "0x" is too short to be a code and also gives 0.
  QChar decodeCharacter( const QString &text, QChar def )
  {
    if ( text.isEmpty() )
      return def;
    if ( text.size() > 2 && text.startsWith( QLatin1String( "0x" ), Qt::CaseInsensitive ) )
    {
      bool ok = false;
      const uint code = text.mid( 2 ).toUInt( &ok, 16 );
      if ( ok && code <= 0xFFFF )
        return QChar( ushort( code ) );
    }
    return text.at( 0 );
  }

  // "ttf://<family>#0x<code>": the SLD name of a font character.
  bool parseFontMarkName( const QString &name, QString &family, QChar &ch )
  {
    static const QRegularExpression re( QStringLiteral( "^ttf://(.+)#0x([0-9a-fA-F]{1,4})$" ) );
    const QRegularExpressionMatch m = re.match( name.trimmed() );
    if ( !m.hasMatch() )
      return false;
    family = m.captured( 1 );
    ch = QChar( ushort( m.captured( 2 ).toUInt( nullptr, 16 ) ) );
    return true;
  }
}

OrvFontMarkerSymbolLayerV2::OrvFontMarkerSymbolLayerV2( const QString &fontFamily, QChar chr, double pointSize, const QColor &color, double angle )
  : mFontFamily( fontFamily )
  , mChr( chr )
{
  mSize = pointSize;
  mColor = color;
  mAngle = angle;
}

OrvSymbolLayerV2 *OrvFontMarkerSymbolLayerV2::create( const OrvStringMap &props )
{
  using U = OrvSymbolLayerV2Utils;
  const QString family = props.value( QStringLiteral( "font" ), QStringLiteral( DEFAULT_FONTMARKER_FONT ) );
  const QChar chr = decodeCharacter( props.value( QStringLiteral( "chr" ) ), DEFAULT_FONTMARKER_CHR );
  const double size = std::max( 0.0, toDouble( props, QStringLiteral( "size" ), DEFAULT_FONTMARKER_SIZE ) );
  const QColor color = toColor( props, { QStringLiteral( "color" ) }, DEFAULT_FONTMARKER_COLOR );
  const double angle = toDouble( props, QStringLiteral( "angle" ), DEFAULT_FONTMARKER_ANGLE );

  // Sizes and outline widths below 0 have been or are raised to 0 here, and a missing "chr" has
  // become the default character.
  OrvFontMarkerSymbolLayerV2 *m = new OrvFontMarkerSymbolLayerV2( family, chr, size, color, angle );
  m->setOutlineColor( toColor( props, { QStringLiteral( "outline_color" ) }, DEFAULT_FONTMARKER_BORDERCOLOR ) );
  m->setOutlineWidth( std::max( 0.0, toDouble( props, QStringLiteral( "outline_width" ), 0.0 ) ) );
  m->readOutlineWidthUnit( props );
  if ( props.contains( QStringLiteral( "joinstyle" ) ) )
    m->setPenJoinStyle( U::decodePenJoinStyle( props.value( QStringLiteral( "joinstyle" ) ) ) );
  if ( props.contains( QStringLiteral( "scale_method" ) ) )
    m->setScaleMethod( U::decodeScaleMethod( props.value( QStringLiteral( "scale_method" ) ) ) );
  m->restoreMarkerPlacement( props );
  m->restoreDataDefinedProperties( props );
  return m;
}

// The font, chr, color, outline_color and joinstyle keys are the ones create() reads, so a key
// must be changed in both places.
OrvStringMap OrvFontMarkerSymbolLayerV2::properties() const
{
  using U = OrvSymbolLayerV2Utils;
  OrvStringMap map;
  map[ QStringLiteral( "font" ) ] = mFontFamily;
  map[ QStringLiteral( "chr" ) ] = encodeCharacter( mChr );
  map[ QStringLiteral( "color" ) ] = U::encodeColor( mColor );
  map[ QStringLiteral( "outline_color" ) ] = U::encodeColor( mOutlineColor );
  writeOutlineWidth( map );
  map[ QStringLiteral( "joinstyle" ) ] = U::encodePenJoinStyle( mPenJoinStyle );
  saveMarkerPlacement( map );
  saveDataDefinedProperties( map );
  return map;
}

OrvFontMarkerSymbolLayerV2 *OrvFontMarkerSymbolLayerV2::clone() const
{
  return new OrvFontMarkerSymbolLayerV2( *this );
}

// Returns an empty path when there is nothing to trace, which callers take as nothing to draw. The
// result is scaled so that the font's pixel size is 1.
QPainterPath OrvFontMarkerSymbolLayerV2::glyphPath( const QString &text ) const
{
  QPainterPath path;
  if ( text.isEmpty() || text.at( 0 ).isNull() )
    return path;
  // Fonts are only there once a GUI application is: without one, nothing is drawn.
  if ( !OrvGuiApplication::isRunning() )
    return path;
  // No family is the application's font: Qt would take the first family
  // it knows, which may be a font of symbols or of oversized glyphs.
  QFont font;
  if ( !mFontFamily.isEmpty() )
    font.setFamily( mFontFamily );
  font.setPixelSize( TRACE_SIZE );
  font.setStyleStrategy( QFont::ForceOutline );
  font.setHintingPreference( QFont::PreferNoHinting );
  path.addText( 0, 0, font, text );
  if ( path.isEmpty() )
    return path;
  const QRectF box = path.boundingRect();
  // The calls apply to a point in reverse order: it is first moved by the box's centre, then
  // scaled. For a box from (100, -700) to (500, 0) the centre is (300, -350), so the corner (500,
  // 0) goes to (200, 350) and then to (0.2, 0.35). Centring on the box rather than the baseline
  // puts the middle of the visible glyph on the marker's point.
  QTransform t;
  t.scale( 1.0 / TRACE_SIZE, 1.0 / TRACE_SIZE );
  t.translate( -box.center().x(), -box.center().y() );
  return t.map( path );
}

QTransform OrvFontMarkerSymbolLayerV2::glyphTransform( QPointF point, OrvSymbolV2RenderContext &context ) const
{
  double size = mSize;
  bool ok = false;
  const double ddSize = ddDouble( this, QStringLiteral( "size" ), context, mSize, &ok );
  // With area scaling a data-defined size is taken as an area, so 16 gives a size of 4, and a
  // negative value gives 0 instead of a NaN from the root. The layer's own mSize is used as it is.
  if ( ok )
    size = mScaleMethod == OrvSymbolV2::ScaleArea ? std::sqrt( std::max( 0.0, ddSize ) ) : ddSize;
  double px = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), size, mSizeUnit, mSizeMapUnitScale );
  if ( !std::isfinite( px ) || px < 0 )
    px = 0;

  double offsetX = 0, offsetY = 0;
  // The size is already in painter units, hence the pixel units and the empty map unit scales:
  // converting it again would scale it twice.
  markerOffset( context, px, px, OrvSymbolV2::Pixel, OrvSymbolV2::Pixel, offsetX, offsetY, OrvMapUnitScale(), OrvMapUnitScale() );
  QPointF offset( offsetX, offsetY );
  double angle = mAngle;
  const double ddAngle = ddDouble( this, QStringLiteral( "angle" ), context, mAngle, &ok );
  if ( ok )
    angle = ddAngle;
  // The line's angle is added to the data-defined angle as well as to the layer's own.
  angle += mLineAngle;
  if ( !std::isfinite( angle ) )
    angle = 0;
  // The offset is turned here because the translation below is applied after the rotation and
  // would otherwise ignore the angle.
  if ( angle != 0 )
    offset = _rotatedOffset( offset, angle );

  // A glyph point is scaled, then rotated, then moved. At 20 painter units, with no angle or
  // offset, (0.2, 0.35) becomes (4, 7) and lands at (104, 57) for a marker at (100, 50).
  QTransform t;
  t.translate( point.x() + offset.x(), point.y() + offset.y() );
  if ( angle != 0 )
    t.rotate( angle );
  t.scale( px, px );
  return t;
}

// Negative and non-finite widths come back as 0, which renderPoint() and bounds() treat as no
// outline.
double OrvFontMarkerSymbolLayerV2::outlineWidthPainter( OrvSymbolV2RenderContext &context ) const
{
  const double width = ddDouble( this, QStringLiteral( "outline_width" ), context, mOutlineWidth );
  const double px = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), width, mOutlineWidthUnit, mOutlineWidthMapUnitScale );
  return std::isfinite( px ) && px > 0 ? px : 0.0;
}

void OrvFontMarkerSymbolLayerV2::startRender( OrvSymbolV2RenderContext &context )
{
  OrvMarkerSymbolLayerV2::startRender( context );
  mGlyph = glyphPath( QString( mChr ) );
  mBrush = QBrush( withAlpha( mColor, context.alpha() ) );
  mPen = QPen( withAlpha( mOutlineColor, context.alpha() ) );
  mPen.setJoinStyle( mPenJoinStyle );
}

void OrvFontMarkerSymbolLayerV2::stopRender( OrvSymbolV2RenderContext & )
{
}

void OrvFontMarkerSymbolLayerV2::renderPoint( QPointF point, OrvSymbolV2RenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  if ( !p )
    return;
  QPainterPath glyph = mGlyph;
  bool ok = false;
  const QString ddChar = ddString( this, QStringLiteral( "char" ), context, QString(), &ok );
  // Just the first QChar of the data-defined text is drawn, and it is traced anew for each point.
  // Empty text falls back to the layer's own character.
  if ( ok && !ddChar.isEmpty() )
    glyph = glyphPath( ddChar.left( 1 ) );
  else if ( glyph.isEmpty() && !mChr.isNull() )
    glyph = glyphPath( QString( mChr ) );
  if ( glyph.isEmpty() )
    return;
  // The path is transformed rather than the painter, so the pen width, already in painter units,
  // is not scaled along with the glyph.
  const QPainterPath drawn = glyphTransform( point, context ).map( glyph );

  QColor fill = ddColor( this, QStringLiteral( "color" ), context, mColor );
  // A valid selection colour wins over the data-defined fill colour; the outline keeps its own
  // colour.
  if ( context.selected() && context.renderContext().selectionColor().isValid() )
    fill = context.renderContext().selectionColor();
  const QColor outline = ddColor( this, QStringLiteral( "color_border" ), context, mOutlineColor );
  const double width = outlineWidthPainter( context );
  // A zero width needs NoPen, because Qt draws a pen of width 0 as a one pixel line.
  QPen pen( Qt::NoPen );
  if ( width > 0 )
  {
    pen = QPen( withAlpha( outline, context.alpha() ) );
    pen.setWidthF( width );
    pen.setJoinStyle( mPenJoinStyle );
  }
  p->setPen( pen );
  p->setBrush( QBrush( withAlpha( fill, context.alpha() ) ) );
  p->drawPath( drawn );
}

QRectF OrvFontMarkerSymbolLayerV2::bounds( QPointF point, OrvSymbolV2RenderContext &context )
{
  const QPainterPath glyph = glyphPath( QString( mChr ) );
  if ( glyph.isEmpty() )
    return QRectF();
  QRectF r = glyphTransform( point, context ).map( glyph ).boundingRect();
  const double width = outlineWidthPainter( context );
  // The pen is centred on the glyph's edge, so half its width lies outside: a width of 2 widens
  // the box by 1 on each side.
  if ( width > 0 )
    r.adjust( -width / 2, -width / 2, width / 2, width / 2 );
  return r;
}

void OrvFontMarkerSymbolLayerV2::writeSldMarker( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const
{
  using U = OrvSymbolLayerV2Utils;
  QDomElement graphic = doc.createElement( QStringLiteral( "se:Graphic" ) );
  element.appendChild( graphic );
  const QString name = QStringLiteral( "ttf://%1#0x%2" ).arg( mFontFamily ).arg( mChr.unicode(), 0, 16 );
  U::wellKnownMarkerToSld( doc, graphic, name, mColor, mOutlineColor, mOutlineWidth > 0 ? Qt::SolidLine : Qt::NoPen,
                           U::rescaleUom( mOutlineWidth, mOutlineWidthUnit, props ), U::rescaleUom( mSize, mSizeUnit, props ) );
  QString angle = props.value( QStringLiteral( "angle" ) );
  // The angle in props may be an expression and not a number, so the layer's angle is appended as
  // text to form a sum. An angle of 0 leaves the text from props unchanged.
  if ( !qFuzzyIsNull( mAngle ) )
    angle = angle.isEmpty() ? sldNumber( mAngle ) : QStringLiteral( "%1 + %2" ).arg( angle, sldNumber( mAngle ) );
  U::createRotationElement( doc, graphic, angle );
  U::createDisplacementElement( doc, graphic, U::rescalePointUom( mOffset, mOffsetUnit, props ) );
}

// Returns null when the element has no Graphic, when its mark can't be read, or when the mark's
// name is not a font character. Otherwise the caller gets a new layer.
OrvSymbolLayerV2 *OrvFontMarkerSymbolLayerV2::createFromSld( QDomElement &element )
{
  using U = OrvSymbolLayerV2Utils;
  QDomElement graphic = child( element, QStringLiteral( "Graphic" ) );
  if ( graphic.isNull() )
    return nullptr;
  QString name;
  QColor color, borderColor;
  double borderWidth = 0, size = DEFAULT_FONTMARKER_SIZE;
  Qt::PenStyle borderStyle = Qt::NoPen;
  if ( !U::wellKnownMarkerFromSld( graphic, name, color, borderColor, borderStyle, borderWidth, size ) )
    return nullptr;
  QString family;
  QChar chr;
  if ( !parseFontMarkName( name, family, chr ) )
    return nullptr;
  double angle = 0;
  QPointF offset;
  placementFromSld( graphic, angle, offset );
  // A size that is not finite or not above 0, or an invalid colour, takes the default instead of
  // failing the whole symbol.
  OrvFontMarkerSymbolLayerV2 *m = new OrvFontMarkerSymbolLayerV2( family, chr, std::isfinite( size ) && size > 0 ? size : DEFAULT_FONTMARKER_SIZE,
                                                                  color.isValid() ? color : DEFAULT_FONTMARKER_COLOR, angle );
  if ( borderStyle != Qt::NoPen && borderColor.isValid() )
  {
    m->setOutlineColor( borderColor );
    m->setOutlineWidth( std::isfinite( borderWidth ) ? std::max( 0.0, borderWidth ) : 0.0 );
  }
  m->setOffset( offset );
  // Without a unit of measure, SLD sizes are pixels.
  m->setOutputUnit( U::decodeSldUom( element.attribute( QStringLiteral( "uom" ) ), nullptr ) );
  return m;
}
