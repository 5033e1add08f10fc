// Value encodings, colours and the XML storage of colour ramps and property
// maps. The symbol, SLD and drawing helpers live in the other
// orvsymbollayerv2utils_*.cpp files.
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "types/orvstringmapxml.h"

#include "app/orvapplication.h"
#include "app/orvfilepathcontext.h"
#include "symbology/symbols/orvcolorrampcommon.h"
#include "symbology/symbols/orvcptcitycolorrampv2.h"
#include "expressions/orvexpression.h"
#include "symbology/symbols/orvrandomcolorsv2.h"
#include "symbology/symbols/orvvectorcolorbrewercolorrampv2.h"
#include "symbology/symbols/orvvectorgradientcolorrampv2.h"
#include "symbology/symbols/orvvectorrandomcolorrampv2.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

// Converts pen, brush, unit, scale, point and colour values to text and back, finds SVG files on
// the search paths, and stores colour ramps as XML. Nothing here keeps state between calls. Pen
// and brush names come from tables searched by both the encoder and the decoder, so one row serves
// both directions. Decoders answer bad text with a default, while colour parsing reports it as an
// invalid QColor. A ramp is saved as a type attribute plus a property map, and loading picks the
// class from that attribute.
QString OrvSymbolLayerV2Utils::encodeColor( const QColor &color )
{
  return OrvColorRampText::encodeColor( color );
}

QColor OrvSymbolLayerV2Utils::decodeColor( const QString &str )
{
  return OrvColorRampText::decodeColor( str );
}

namespace
{
  template<typename T>
  struct Name
  {
    T value;
    const char *text;
  };

  // The first row of each table is special: encodeName() writes its text for a value that has no
  // row. Texts must be lower case, because decodeName() lowers its input before comparing.
  const Name<Qt::PenStyle> PEN_STYLES[] = {
    { Qt::NoPen, "no" }, { Qt::SolidLine, "solid" }, { Qt::DashLine, "dash" }, { Qt::DotLine, "dot" },
    { Qt::DashDotLine, "dash dot" }, { Qt::DashDotDotLine, "dash dot dot" }, { Qt::CustomDashLine, "custom dash" } };
  const Name<Qt::PenJoinStyle> JOIN_STYLES[] = { { Qt::BevelJoin, "bevel" }, { Qt::MiterJoin, "miter" }, { Qt::RoundJoin, "round" } };
  const Name<Qt::PenCapStyle> CAP_STYLES[] = { { Qt::SquareCap, "square" }, { Qt::FlatCap, "flat" }, { Qt::RoundCap, "round" } };
  // Gradient and texture brushes have no row, so they are written as "solid", the first row.
  const Name<Qt::BrushStyle> BRUSH_STYLES[] = {
    { Qt::SolidPattern, "solid" }, { Qt::NoBrush, "no" }, { Qt::HorPattern, "horizontal" }, { Qt::VerPattern, "vertical" },
    { Qt::CrossPattern, "cross" }, { Qt::BDiagPattern, "b_diagonal" }, { Qt::FDiagPattern, "f_diagonal" },
    { Qt::DiagCrossPattern, "diagonal_x" }, { Qt::Dense1Pattern, "dense1" }, { Qt::Dense2Pattern, "dense2" },
    { Qt::Dense3Pattern, "dense3" }, { Qt::Dense4Pattern, "dense4" }, { Qt::Dense5Pattern, "dense5" },
    { Qt::Dense6Pattern, "dense6" }, { Qt::Dense7Pattern, "dense7" } };
  // The texts are not Qt's names: "addition" selects Plus and "subtract" selects Exclusion.
  const Name<QPainter::CompositionMode> BLEND_MODES[] = {
    { QPainter::CompositionMode_SourceOver, "normal" }, { QPainter::CompositionMode_Lighten, "lighten" },
    { QPainter::CompositionMode_Screen, "screen" }, { QPainter::CompositionMode_ColorDodge, "dodge" },
    { QPainter::CompositionMode_Plus, "addition" }, { QPainter::CompositionMode_Darken, "darken" },
    { QPainter::CompositionMode_Multiply, "multiply" }, { QPainter::CompositionMode_ColorBurn, "burn" },
    { QPainter::CompositionMode_Overlay, "overlay" }, { QPainter::CompositionMode_SoftLight, "soft_light" },
    { QPainter::CompositionMode_HardLight, "hard_light" }, { QPainter::CompositionMode_Difference, "difference" },
    { QPainter::CompositionMode_Exclusion, "subtract" } };

  // Taking the table as an array reference lets N be deduced, so the loop covers every row and
  // table[0] exists.
  template<typename T, size_t N>
  QString encodeName( const Name<T> ( &table )[N], T value )
  {
    for ( const Name<T> &n : table )
      if ( n.value == value )
        return QString::fromLatin1( n.text );
    return QString::fromLatin1( table[0].text );
  }

  // The fallback is passed in rather than taken from the first row, as the two can differ: unknown
  // pen text gives a solid line although the first pen row is "no".
  template<typename T, size_t N>
  T decodeName( const Name<T> ( &table )[N], const QString &text, T def )
  {
    const QString t = text.trimmed().toLower();
    for ( const Name<T> &n : table )
      if ( t == QLatin1String( n.text ) )
        return n.value;
    return def;
  }
}

QString OrvSymbolLayerV2Utils::encodePenStyle( Qt::PenStyle style ) { return encodeName( PEN_STYLES, style ); }
Qt::PenStyle OrvSymbolLayerV2Utils::decodePenStyle( const QString &str ) { return decodeName( PEN_STYLES, str, Qt::SolidLine ); }
QString OrvSymbolLayerV2Utils::encodePenJoinStyle( Qt::PenJoinStyle style ) { return encodeName( JOIN_STYLES, style ); }
Qt::PenJoinStyle OrvSymbolLayerV2Utils::decodePenJoinStyle( const QString &str ) { return decodeName( JOIN_STYLES, str, Qt::BevelJoin ); }
QString OrvSymbolLayerV2Utils::encodePenCapStyle( Qt::PenCapStyle style ) { return encodeName( CAP_STYLES, style ); }
Qt::PenCapStyle OrvSymbolLayerV2Utils::decodePenCapStyle( const QString &str ) { return decodeName( CAP_STYLES, str, Qt::SquareCap ); }
QString OrvSymbolLayerV2Utils::encodeBrushStyle( Qt::BrushStyle style ) { return encodeName( BRUSH_STYLES, style ); }
Qt::BrushStyle OrvSymbolLayerV2Utils::decodeBrushStyle( const QString &str ) { return decodeName( BRUSH_STYLES, str, Qt::SolidPattern ); }
QPainter::CompositionMode OrvSymbolLayerV2Utils::decodeBlendMode( const QString &str )
{
  return decodeName( BLEND_MODES, str, QPainter::CompositionMode_SourceOver );
}

// 17 significant digits are enough to read back exactly the same double. The point (0.1, 2)
// becomes "0.10000000000000001,2"; arg() writes a decimal point whatever the locale, so the comma
// can only be the separator.
QString OrvSymbolLayerV2Utils::encodePoint( QPointF point )
{
  return QStringLiteral( "%1,%2" ).arg( point.x(), 0, 'g', 17 ).arg( point.y(), 0, 'g', 17 );
}

QPointF OrvSymbolLayerV2Utils::decodePoint( const QString &str )
{
  const QStringList parts = str.split( ',' );
  // Any count other than two gives (0, 0), so "1,2,3" is not cut down to its first two numbers.
  if ( parts.size() != 2 )
    return QPointF();
  return QPointF( OrvColorRampText::toDouble( parts.at( 0 ), 0 ), OrvColorRampText::toDouble( parts.at( 1 ), 0 ) );
}

// The order is minimum scale, maximum scale, then a flag and a size in millimetres for the minimum
// and again for the maximum. Sizes are written even when their flag is 0, so a limit that is
// switched off keeps its value. decodeMapUnitScale() reads by position, so both must change
// together.
QString OrvSymbolLayerV2Utils::encodeMapUnitScale( const OrvMapUnitScale &s )
{
  return QStringLiteral( "%1,%2,%3,%4,%5,%6" )
         .arg( s.minScale, 0, 'g', 17 ).arg( s.maxScale, 0, 'g', 17 )
         .arg( s.minSizeMMEnabled ? 1 : 0 ).arg( s.minSizeMM, 0, 'g', 17 )
         .arg( s.maxSizeMMEnabled ? 1 : 0 ).arg( s.maxSizeMM, 0, 'g', 17 );
}

OrvMapUnitScale OrvSymbolLayerV2Utils::decodeMapUnitScale( const QString &str )
{
  const QStringList parts = str.split( ',' );
  OrvMapUnitScale s;
  // A text of two parts carries only the scales and leaves the size limits at their defaults; any
  // other count than two or six gives a default scale.
  if ( parts.size() != 2 && parts.size() != 6 )
    return s;
  using OrvColorRampText::toDouble;
  s.minScale = toDouble( parts.at( 0 ), 0 );
  s.maxScale = toDouble( parts.at( 1 ), 0 );
  if ( parts.size() == 6 )
  {
    // Only "1" switches a limit on; a word such as "true" leaves it off.
    s.minSizeMMEnabled = parts.at( 2 ).trimmed() == QLatin1String( "1" );
    s.minSizeMM = toDouble( parts.at( 3 ), 0 );
    s.maxSizeMMEnabled = parts.at( 4 ).trimmed() == QLatin1String( "1" );
    s.maxSizeMM = toDouble( parts.at( 5 ), 0 );
  }
  return s;
}

// An empty vector becomes an empty string, which decodeRealVector() turns back into an empty
// vector.
QString OrvSymbolLayerV2Utils::encodeRealVector( const QVector<qreal> &v )
{
  QStringList parts;
  for ( qreal x : v )
    parts << QString::number( x, 'g', 17 );
  return parts.join( ';' );
}

QVector<qreal> OrvSymbolLayerV2Utils::decodeRealVector( const QString &s )
{
  QVector<qreal> v;
  for ( const QString &part : s.split( ';', Qt::SkipEmptyParts ) )
  {
    bool ok = false;
    const double x = part.trimmed().toDouble( &ok );
    if ( ok && std::isfinite( x ) )
      v << x;
  }
  return v;
}

QString OrvSymbolLayerV2Utils::encodeOutputUnit( OrvSymbolV2Unit::OutputUnit unit )
{
  switch ( unit )
  {
    case OrvSymbolV2Unit::MM: return QStringLiteral( "MM" );
    case OrvSymbolV2Unit::MapUnit: return QStringLiteral( "MapUnit" );
    case OrvSymbolV2Unit::Pixel: return QStringLiteral( "Pixel" );
    case OrvSymbolV2Unit::Percentage: return QStringLiteral( "Percentage" );
    // Mixed has no text of its own. It is written as an empty string, which decodeOutputUnit()
    // reads as millimetres, so it does not survive a round trip.
    case OrvSymbolV2Unit::Mixed: break;
  }
  return QString();
}

OrvSymbolV2Unit::OutputUnit OrvSymbolLayerV2Utils::decodeOutputUnit( const QString &str )
{
  const QString t = str.trimmed();
  if ( t.compare( QLatin1String( "MapUnit" ), Qt::CaseInsensitive ) == 0 )
    return OrvSymbolV2Unit::MapUnit;
  if ( t.compare( QLatin1String( "Pixel" ), Qt::CaseInsensitive ) == 0 )
    return OrvSymbolV2Unit::Pixel;
  if ( t.compare( QLatin1String( "Percentage" ), Qt::CaseInsensitive ) == 0 )
    return OrvSymbolV2Unit::Percentage;
  return OrvSymbolV2Unit::MM;
}

QString OrvSymbolLayerV2Utils::encodeScaleMethod( OrvSymbolV2Unit::ScaleMethod scaleMethod )
{
  return scaleMethod == OrvSymbolV2Unit::ScaleArea ? QStringLiteral( "area" ) : QStringLiteral( "diameter" );
}

OrvSymbolV2Unit::ScaleMethod OrvSymbolLayerV2Utils::decodeScaleMethod( const QString &str )
{
  return str.trimmed().compare( QLatin1String( "area" ), Qt::CaseInsensitive ) == 0 ? OrvSymbolV2Unit::ScaleArea : OrvSymbolV2Unit::ScaleDiameter;
}

QString OrvSymbolLayerV2Utils::fieldOrExpressionFromExpression( OrvExpression *expression )
{
  if ( !expression )
    return QString();
  const OrvExpression::Node *root = expression->rootNode();
  // The node type must be checked before the cast, since static_cast checks nothing at run time. A
  // null root falls through to the full expression text.
  if ( root && root->nodeType() == OrvExpression::ntColumnRef )
    return static_cast<const OrvExpression::NodeColumnRef *>( root )->name();
  return expression->expression();
}

OrvExpression *OrvSymbolLayerV2Utils::fieldOrExpressionToExpression( const QString &fieldOrExpression )
{
  // The text is tried as an expression first, so a field name that happens to parse is taken as an
  // expression. Both results come from new and belong to the caller.
  OrvExpression *e = new OrvExpression( fieldOrExpression );
  if ( !e->hasParserError() )
    return e;
  // Not an expression: a field name, perhaps with characters an expression
  // cannot hold unquoted.
  delete e;
  return new OrvExpression( OrvExpression::quotedColumnRef( fieldOrExpression ) );
}

// Files keep the order of the search paths, sorted within each path. When one path lies inside
// another, such as /svg and /svg/arrows, a file found through both is listed once.
QStringList OrvSymbolLayerV2Utils::listSvgFiles()
{
  QStringList files;
  for ( const QString &dir : OrvApplication::svgPaths() )
    for ( const QString &f : listSvgFilesAt( dir ) )
      if ( !files.contains( f ) )
        files << f;
  return files;
}

QStringList OrvSymbolLayerV2Utils::listSvgFilesAt( const QString &directory )
{
  QStringList files;
  if ( directory.isEmpty() || !QFileInfo( directory ).isDir() )
    return files;
  QDirIterator it( directory, { QStringLiteral( "*.svg" ) }, QDir::Files, QDirIterator::Subdirectories );
  while ( it.hasNext() )
    files << QDir::cleanPath( it.next() );
  // QDirIterator promises no order, so sorting keeps the list the same from call to call.
  files.sort();
  return files;
}

// Tries an existing absolute path first, then each search path in turn, where the first match
// wins. A name found nowhere comes back unchanged, so a non-empty result does not prove that the
// file exists.
QString OrvSymbolLayerV2Utils::symbolNameToPath( QString name )
{
  if ( name.isEmpty() )
    return QString();
  // Remote and inline pictures pass through unchanged.
  if ( name.startsWith( QLatin1String( "http://" ) ) || name.startsWith( QLatin1String( "https://" ) ) || name.startsWith( QLatin1String( "base64:" ) ) )
    return name;
  if ( QFileInfo( name ).isAbsolute() && QFileInfo::exists( name ) )
    return QDir::cleanPath( name );
  // Leading slashes are removed so that "/arrows/a.svg" can also be found below a search path.
  QString relative = name;
  while ( relative.startsWith( '/' ) )
    relative.remove( 0, 1 );
  // Without this test cleanPath() could climb out of the search directory: "/svg" with "../x.svg"
  // would become "/x.svg".
  if ( relative.contains( QLatin1String( ".." ) ) )
    return name;
  for ( const QString &dir : OrvApplication::svgPaths() )
  {
    const QString candidate = QDir::cleanPath( dir + '/' + relative );
    if ( QFileInfo( candidate ).isFile() )
      return candidate;
  }
  return name;
}

QString OrvSymbolLayerV2Utils::symbolPathToName( QString path )
{
  return OrvFilePathContext::writeSymbolPath( path );
}

// Opaque colours become "#rrggbb" and others "rgba(r,g,b,a)" with a two-decimal fraction, the form
// parseColorWithAlpha() reads. Two decimals cannot hold every alpha: 127 is written as 0.50 and
// reads back as 128.
QString OrvSymbolLayerV2Utils::colorToName( const QColor &color )
{
  if ( !color.isValid() )
    return QString();
  if ( color.alpha() < 255 )
    return QStringLiteral( "rgba(%1,%2,%3,%4)" ).arg( color.red() ).arg( color.green() ).arg( color.blue() ).arg( QString::number( color.alphaF(), 'f', 2 ) );
  return color.name();
}

// Only the flag is dropped here; an alpha given in the text is still in the returned colour.
QColor OrvSymbolLayerV2Utils::parseColor( const QString &colorStr, bool strictEval )
{
  bool hasAlpha = false;
  return parseColorWithAlpha( colorStr, hasAlpha, strictEval );
}

namespace
{
  // A component: 0..255, or a percentage.
  bool component( const QString &text, int &out )
  {
    QString t = text.trimmed();
    bool ok = false;
    if ( t.endsWith( '%' ) )
    {
      const double p = t.chopped( 1 ).toDouble( &ok );
      if ( !ok || !std::isfinite( p ) )
        return false;
      // Out-of-range percentages are clamped, not refused: "20%" gives 51 and "120%" gives 306,
      // cut to 255.
      out = qBound( 0, static_cast<int>( std::lround( p * 2.55 ) ), 255 );
      return true;
    }
    // Without a percent sign only whole numbers pass, so "12.5" fails while "300" is clamped to
    // 255.
    const int v = t.toInt( &ok );
    if ( !ok )
      return false;
    out = qBound( 0, v, 255 );
    return true;
  }

  // Alpha of rgba(): a fraction from 0 to 1.
  bool alphaComponent( const QString &text, int &out )
  {
    bool ok = false;
    const double a = text.trimmed().toDouble( &ok );
    if ( !ok || !std::isfinite( a ) )
      return false;
    // 0.5 gives 127.5, which lround() takes up to 128. A value written on the 0..255 scale, such
    // as 128, ends up as 255, fully opaque.
    out = qBound( 0, static_cast<int>( std::lround( a * 255 ) ), 255 );
    return true;
  }
}

QColor OrvSymbolLayerV2Utils::parseColorWithAlpha( const QString &colorStr, bool &containsAlpha, bool strictEval )
{
  // Reset before the first return, so the caller's flag is defined even when parsing fails.
  containsAlpha = false;
  const QString s = colorStr.trimmed();
  if ( s.isEmpty() || s.size() > 200 )
    return QColor();

  // #rrggbb, #rgb, #aarrggbb and the SVG colour names.
  static const QRegularExpression hexRx( QStringLiteral( "^#?([0-9a-fA-F]{3}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$" ) );
  const QRegularExpressionMatch hex = hexRx.match( s );
  // In strict mode hex digits need their "#", so a word such as "abc" is not taken for a colour.
  if ( hex.hasMatch() && ( s.startsWith( '#' ) || !strictEval ) )
  {
    QColor c( '#' + hex.captured( 1 ) );
    // Eight digits have alpha first: "#80ff0000" is red with alpha 128. The flag tells that alpha
    // was written, so it is set for "#ffff0000" too.
    containsAlpha = hex.captured( 1 ).size() == 8;
    return c;
  }
  // Names only: Qt also accepts longer "#" forms, such as nine digits, and the second test keeps
  // those out.
  if ( QColor::isValidColor( s ) && !s.startsWith( '#' ) )
    return QColor( s );

  // rgb(r,g,b), rgba(r,g,b,a) and, not strictly, a bare "r,g,b[,a]".
  static const QRegularExpression funcRx( QStringLiteral( "^(rgba?)\\s*\\(([^()]*)\\)$" ), QRegularExpression::CaseInsensitiveOption );
  QString list;
  bool isFunction = false;
  bool rgba = false;
  const QRegularExpressionMatch f = funcRx.match( s );
  if ( f.hasMatch() )
  {
    list = f.captured( 2 );
    isFunction = true;
    rgba = f.captured( 1 ).compare( QLatin1String( "rgba" ), Qt::CaseInsensitive ) == 0;
  }
  else if ( !strictEval )
    list = s;
  else
    return QColor();

  const QStringList parts = list.split( ',' );
  // rgb() must have three parts and rgba() four, so "rgb(1,2,3,4)" is refused; a bare list may
  // have either.
  if ( parts.size() < 3 || parts.size() > 4 || ( isFunction && rgba != ( parts.size() == 4 ) ) )
    return QColor();
  // r, g and b start without a value, and component() leaves its output alone on failure. The
  // return below must therefore stay ahead of their first use.
  int r, g, b, a = 255;
  if ( !component( parts.at( 0 ), r ) || !component( parts.at( 1 ), g ) || !component( parts.at( 2 ), b ) )
    return QColor();
  if ( parts.size() == 4 )
  {
    // rgba() takes alpha as a fraction; a bare list takes 0..255 as encodeColor writes.
    if ( !( isFunction ? alphaComponent( parts.at( 3 ), a ) : component( parts.at( 3 ), a ) ) )
      return QColor();
    // Set only once the alpha has been read, so a bad fourth part leaves the flag false.
    containsAlpha = true;
  }
  return QColor( r, g, b, a );
}

QList<QColor> OrvSymbolLayerV2Utils::parseColorList( const QString &colorStr )
{
  QList<QColor> colors;
  // Colours separated by new lines, or by blanks, commas or semicolons when
  // the whole text is a list of hex codes or names.
  const QStringList lines = colorStr.split( QRegularExpression( QStringLiteral( "[\\r\\n]+" ) ), Qt::SkipEmptyParts );
  for ( const QString &line : lines )
  {
    // The line is tried whole first because splitting at commas would break up "rgb(1,2,3)".
    // Strict mode keeps a bare "100,200,250" from becoming one colour; the split below reads it as
    // three hex codes.
    const QColor c = parseColor( line, true );
    if ( c.isValid() )
    {
      colors << c;
      continue;
    }
    for ( const QString &piece : line.split( QRegularExpression( QStringLiteral( "[\\s,;]+" ) ), Qt::SkipEmptyParts ) )
    {
      const QColor pc = parseColor( piece, false );
      // Pieces that are not colours are skipped silently, so the list can be shorter than the text
      // or empty.
      if ( pc.isValid() )
        colors << pc;
    }
  }
  return colors;
}

// Scales red, green and blue by alpha and stores alpha in the colour. Integer division rounds
// down: 200 at alpha 128 gives 25600 / 255 = 100. Calling it twice darkens the colour twice.
void OrvSymbolLayerV2Utils::premultiplyColor( QColor &rgb, int alpha )
{
  // Here the colour is left wholly as it was, including an alpha of its own below 255.
  if ( alpha == 255 )
    return;
  alpha = qBound( 0, alpha, 255 );
  rgb.setRgb( rgb.red() * alpha / 255, rgb.green() * alpha / 255, rgb.blue() * alpha / 255, alpha );
}

OrvVectorColorRampV2 *OrvSymbolLayerV2Utils::loadColorRamp( const QDomElement &element )
{
  if ( element.isNull() )
    return nullptr;
  const QString type = element.attribute( QStringLiteral( "type" ) );
  // QDomElement is a handle, so this copy refers to the same node; it is needed because
  // parseProperties() takes a non-const reference.
  QDomElement e = element;
  const OrvStringMap props = parseProperties( e );
  // These texts must equal what type() returns for each ramp class, since saveColorRamp() writes
  // that value. An unknown or absent type gives null, which callers must expect.
  if ( type == QLatin1String( "gradient" ) )
    return OrvVectorGradientColorRampV2::create( props );
  if ( type == QLatin1String( "random" ) )
    return OrvVectorRandomColorRampV2::create( props );
  // This ramp takes no settings, so the properties read above are not used.
  if ( type == QLatin1String( "randomcolors" ) )
    return new OrvRandomColorsV2();
  if ( type == QLatin1String( "colorbrewer" ) )
    return OrvVectorColorBrewerColorRampV2::create( props );
  if ( type == QLatin1String( "cpt-city" ) )
    return OrvCptCityColorRampV2::create( props );
  return nullptr;
}

// The element is created by doc but not inserted into it; the caller must append it. A null ramp
// gives an element with only a name, which loadColorRamp() reads back as null.
QDomElement OrvSymbolLayerV2Utils::saveColorRamp( const QString &name, OrvVectorColorRampV2 *ramp, QDomDocument &doc )
{
  QDomElement element = doc.createElement( QStringLiteral( "colorramp" ) );
  element.setAttribute( QStringLiteral( "name" ), name );
  if ( !ramp )
    return element;
  element.setAttribute( QStringLiteral( "type" ), ramp->type() );
  saveProperties( ramp->properties(), doc, element );
  return element;
}

// Reading and writing go through the same OrvStringMapXml helper as saveProperties(), which keeps
// the XML form in one place.
OrvStringMap OrvSymbolLayerV2Utils::parseProperties( QDomElement &element )
{
  return OrvStringMapXml::read( element );
}

void OrvSymbolLayerV2Utils::saveProperties( OrvStringMap props, QDomDocument &doc, QDomElement &element )
{
  OrvStringMapXml::write( props, doc, element );
}
