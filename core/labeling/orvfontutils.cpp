#include "labeling/orvfontutils.h"

#include "runtime/orvguiapplication.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMutex>
#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
  // The family the system knows under \a family (case aside); empty when none.
  QString systemFamily( const QFontDatabase &db, const QString &family )
  {
    if ( family.isEmpty() )
      return QString();
    for ( const QString &f : db.families() )
      if ( f.compare( family, Qt::CaseInsensitive ) == 0 )
        return f;
    return QString();
  }

  // Whether a style name asks for bold and for italic/oblique letters.
  void styleWants( const QString &style, bool &bold, bool &italic )
  {
    const QString s = OrvFontUtils::untranslateNamedStyle( style ).toLower();
    bold = s.contains( QLatin1String( "bold" ) ) || s.contains( QLatin1String( "black" ) ) || s.contains( QLatin1String( "heavy" ) );
    italic = s.contains( QLatin1String( "italic" ) ) || s.contains( QLatin1String( "oblique" ) );
  }

  bool isPlainStyleName( const QString &style )
  {
    const QString s = OrvFontUtils::untranslateNamedStyle( style ).toLower();
    return s == QLatin1String( "roman" ) || s == QLatin1String( "regular" ) || s == QLatin1String( "normal" ) || s == QLatin1String( "book" )
           || s == QLatin1String( "plain" );
  }

  /**
   * The style of \a family (as the font database names it) that \a style
   * asks for: the style of that name, else - for the plain names (Roman,
   * Regular, Book...) and the bold/italic/oblique combinations - the style of
   * normal width whose weight and slant fit (unless \a byName). Empty when
   * the family has none.
   */
  QString resolveStyle( const QFontDatabase &db, const QString &family, const QString &style, bool byName = false )
  {
    const QStringList styles = db.styles( family );
    const QString untranslated = OrvFontUtils::untranslateNamedStyle( style );
    for ( const QString &s : styles )
      if ( s.compare( style, Qt::CaseInsensitive ) == 0 || s.compare( untranslated, Qt::CaseInsensitive ) == 0 )
        return s;
    if ( byName )
      return QString();

    bool bold = false, italic = false;
    styleWants( style, bold, italic );
    if ( !bold && !italic && !isPlainStyleName( style ) )
      return QString();
    QString best;
    int bestScore = INT_MAX;
    for ( const QString &s : styles )
    {
      // Italic or oblique: the database's italic() answers for italic alone.
      if ( db.font( family, s, 12 ).italic() != italic )
        continue;
      const int weight = db.weight( family, s );
      if ( ( weight >= QFont::DemiBold ) != bold )
        continue;
      // Prefer the plain weight of its kind (Normal or Bold), then the shortest name.
      const int score = std::abs( weight - ( bold ? QFont::Bold : QFont::Normal ) ) * 100 + s.size();
      if ( score < bestScore )
      {
        bestScore = score;
        best = s;
      }
    }
    return best;
  }

  const char *const NAMED_STYLES[] = { "Normal", "Regular", "Roman", "Book", "Light", "Medium", "Bold", "Black", "Demi", "Italic", "Oblique" };
}

bool OrvFontUtils::fontMatchOnSystem( const QFont &f )
{
  if ( !OrvGuiApplication::isRunning() || f.family().isEmpty() )
    return false;
  const QFontInfo fi( f );
  return fi.family().compare( f.family(), Qt::CaseInsensitive ) == 0;
}

bool OrvFontUtils::fontFamilyOnSystem( const QString &family )
{
  if ( !OrvGuiApplication::isRunning() )
    return false;
  return !systemFamily( QFontDatabase(), family ).isEmpty();
}

bool OrvFontUtils::fontFamilyHasStyle( const QString &family, const QString &style )
{
  if ( !OrvGuiApplication::isRunning() || style.isEmpty() )
    return false;
  const QFontDatabase db;
  const QString sysFamily = systemFamily( db, family );
  if ( sysFamily.isEmpty() )
    return false;
  const QString untranslated = untranslateNamedStyle( style );
  for ( const QString &s : db.styles( sysFamily ) )
    if ( s.compare( style, Qt::CaseInsensitive ) == 0 || s.compare( untranslated, Qt::CaseInsensitive ) == 0 )
      return true;
  return false;
}

bool OrvFontUtils::fontFamilyMatchOnSystem( const QString &family, QString *chosen, bool *match )
{
  if ( match )
    *match = false;
  if ( !OrvGuiApplication::isRunning() || family.trimmed().isEmpty() )
    return false;
  const QFontDatabase db;
  const QStringList families = db.families();

  // The very family (case aside).
  const QString exact = systemFamily( db, family );
  if ( !exact.isEmpty() )
  {
    if ( chosen )
      *chosen = exact;
    if ( match )
      *match = true;
    return true;
  }
  // The family from another foundry: the system names it "Family [Foundry]".
  const QString withFoundry = family + QStringLiteral( " [" );
  for ( const QString &f : families )
  {
    if ( f.startsWith( withFoundry, Qt::CaseInsensitive ) )
    {
      if ( chosen )
        *chosen = f;
      return true;
    }
  }
  // A "Family [Foundry]" that the system has from some foundry.
  const int bracket = family.indexOf( QStringLiteral( " [" ) );
  if ( bracket > 0 )
  {
    const QString plain = systemFamily( db, family.left( bracket ) );
    if ( !plain.isEmpty() )
    {
      if ( chosen )
        *chosen = plain;
      return true;
    }
  }
  return false;
}

bool OrvFontUtils::updateFontViaStyle( QFont &f, const QString &fontstyle, bool fallback )
{
  if ( fontstyle.isEmpty() )
    return false;

  if ( OrvGuiApplication::isRunning() )
  {
    const QFontDatabase db;
    const QString family = systemFamily( db, f.family() );
    // The style of that name; with a fallback, else the style of that weight and slant.
    QString style = family.isEmpty() ? QString() : resolveStyle( db, family, fontstyle, true );
    if ( style.isEmpty() && fallback && !family.isEmpty() )
      style = resolveStyle( db, family, fontstyle );
    if ( !style.isEmpty() )
    {
      const QFont styled = db.font( family, style, 12 );
      // Keep everything of the font but its weight and slant.
      f.setWeight( styled.weight() );
      f.setItalic( styled.italic() );
      f.setStyleName( style );
      return true;
    }
  }
  if ( !fallback )
    return false;

  // A style the family does not have: bold and italic by the style's words.
  bool bold = false, italic = false;
  styleWants( fontstyle, bold, italic );
  if ( !bold && !italic && !isPlainStyleName( fontstyle ) )
    return false;
  f.setStyleName( QString() );
  f.setBold( bold );
  f.setItalic( italic );
  return true;
}

QString OrvFontUtils::standardTestFontFamily()
{
  // The system's sans-serif family as fontconfig resolves it, preferring
  // DejaVu Sans (its styles are the four the tests use). Worked out once a
  // GUI application exists; before that the preferred name is all we know.
  static QMutex mutex;
  static QString family;
  const QString preferred = QStringLiteral( "DejaVu Sans" );
  if ( !OrvGuiApplication::isRunning() )
    return preferred;
  QMutexLocker locker( &mutex );
  if ( family.isEmpty() )
  {
    const QFontDatabase db;
    family = systemFamily( db, preferred );
    if ( family.isEmpty() )
    {
      QFont sans( QStringLiteral( "sans-serif" ) );
      sans.setStyleHint( QFont::SansSerif );
      family = QFontInfo( sans ).family();
    }
    if ( family.isEmpty() )
      family = preferred;
  }
  return family;
}

bool OrvFontUtils::loadStandardTestFonts( const QStringList &loadstyles )
{
  if ( !OrvGuiApplication::isRunning() )
    return false;
  // The test family is one of the system's: "loading" a style means finding it.
  const QFontDatabase db;
  const QString family = systemFamily( db, standardTestFontFamily() );
  if ( family.isEmpty() )
    return false;
  for ( const QString &s : loadstyles )
    if ( resolveStyle( db, family, s ).isEmpty() )
      return false;
  return true;
}

QFont OrvFontUtils::getStandardTestFont( const QString &style, int pointsize )
{
  const QString family = standardTestFontFamily();
  const int size = pointsize > 0 ? pointsize : 12;
  QFont f( family, size );
  bool bold = false, italic = false;
  styleWants( style, bold, italic );
  if ( OrvGuiApplication::isRunning() )
  {
    const QFontDatabase db;
    const QString named = resolveStyle( db, family, style );
    if ( !named.isEmpty() )
    {
      f = db.font( family, named, size );
      f.setStyleName( named );
      f.setPointSize( size );
      return f;
    }
  }
  f.setBold( bold );
  f.setItalic( italic );
  return f;
}

QDomElement OrvFontUtils::toXmlElement( const QFont &font, QDomDocument &document, const QString &elementName )
{
  QDomElement e = document.createElement( elementName );
  e.setAttribute( QStringLiteral( "description" ), font.toString() );
  e.setAttribute( QStringLiteral( "style" ), untranslateNamedStyle( font.styleName() ) );
  // What the description leaves out.
  e.setAttribute( QStringLiteral( "letterSpacing" ), QString::number( font.letterSpacing(), 'g', 17 ) );
  e.setAttribute( QStringLiteral( "letterSpacingType" ), static_cast<int>( font.letterSpacingType() ) );
  e.setAttribute( QStringLiteral( "wordSpacing" ), QString::number( font.wordSpacing(), 'g', 17 ) );
  e.setAttribute( QStringLiteral( "capitalization" ), static_cast<int>( font.capitalization() ) );
  return e;
}

bool OrvFontUtils::setFromXmlElement( QFont &font, const QDomElement &element )
{
  if ( element.isNull() || !element.hasAttribute( QStringLiteral( "description" ) ) )
    return false;
  QFont f;
  if ( !f.fromString( element.attribute( QStringLiteral( "description" ) ) ) )
    return false;
  const QString style = element.attribute( QStringLiteral( "style" ) );
  if ( !style.isEmpty() )
    updateFontViaStyle( f, style );
  bool ok = false;
  const double letterSpacing = element.attribute( QStringLiteral( "letterSpacing" ) ).toDouble( &ok );
  const int spacingType = element.attribute( QStringLiteral( "letterSpacingType" ), QStringLiteral( "0" ) ).toInt();
  if ( ok && std::isfinite( letterSpacing ) && ( spacingType == QFont::PercentageSpacing || spacingType == QFont::AbsoluteSpacing ) )
    f.setLetterSpacing( static_cast<QFont::SpacingType>( spacingType ), letterSpacing );
  const double wordSpacing = element.attribute( QStringLiteral( "wordSpacing" ) ).toDouble( &ok );
  if ( ok && std::isfinite( wordSpacing ) )
    f.setWordSpacing( wordSpacing );
  const int caps = element.attribute( QStringLiteral( "capitalization" ) ).toInt( &ok );
  if ( ok && caps >= QFont::MixedCase && caps <= QFont::Capitalize )
    f.setCapitalization( static_cast<QFont::Capitalization>( caps ) );
  font = f;
  return true;
}

bool OrvFontUtils::setFromXmlChildNode( QFont &font, const QDomElement &element, const QString &childNode )
{
  if ( element.isNull() )
    return false;
  const QDomElement child = element.firstChildElement( childNode );
  return !child.isNull() && setFromXmlElement( font, child );
}

QString OrvFontUtils::translateNamedStyle( const QString &namedStyle )
{
  // Word by word, so "Bold" inside "SemiBold" is left to its own word.
  QStringList words = namedStyle.split( QLatin1Char( ' ' ) );
  for ( QString &w : words )
    for ( const char *n : NAMED_STYLES )
      if ( w == QLatin1String( n ) )
      {
        w = QCoreApplication::translate( "QFontDatabase", n );
        break;
      }
  return words.join( QLatin1Char( ' ' ) );
}

QString OrvFontUtils::untranslateNamedStyle( const QString &namedStyle )
{
  QStringList words = namedStyle.split( QLatin1Char( ' ' ) );
  for ( QString &w : words )
    for ( const char *n : NAMED_STYLES )
      if ( w == QCoreApplication::translate( "QFontDatabase", n ) )
      {
        w = QLatin1String( n );
        break;
      }
  return words.join( QLatin1Char( ' ' ) );
}

QString OrvFontUtils::asCSS( const QFont &font, double pointToPixelMultiplier )
{
  QString css = QStringLiteral( "font-family: " ) + font.family() + QLatin1Char( ';' );
  css += QStringLiteral( "font-style: " );
  switch ( font.style() )
  {
    case QFont::StyleItalic:
      css += QStringLiteral( "italic" );
      break;
    case QFont::StyleOblique:
      css += QStringLiteral( "oblique" );
      break;
    default:
      css += QStringLiteral( "normal" );
      break;
  }
  css += QLatin1Char( ';' );

  // Qt's weights (0-99) to CSS's (100-900): the named weights map one to
  // one, weights between them to the nearer named one.
  static const int qtWeights[] = { QFont::Thin, QFont::ExtraLight, QFont::Light, QFont::Normal, QFont::Medium,
                                   QFont::DemiBold, QFont::Bold, QFont::ExtraBold, QFont::Black };
  int cssWeight = 400;
  int bestDistance = INT_MAX;
  for ( int i = 0; i < 9; ++i )
  {
    const int d = std::abs( font.weight() - qtWeights[i] );
    if ( d < bestDistance )
    {
      bestDistance = d;
      cssWeight = ( i + 1 ) * 100;
    }
  }
  css += QStringLiteral( "font-weight: %1;" ).arg( cssWeight );

  // A point size is scaled to pixels; a pixel size is one already.
  double px = 0;
  if ( font.pointSizeF() > 0 )
    px = font.pointSizeF() * pointToPixelMultiplier;
  else if ( font.pixelSize() > 0 )
    px = font.pixelSize();
  css += QStringLiteral( "font-size: %1px;" ).arg( px );
  return css;
}
