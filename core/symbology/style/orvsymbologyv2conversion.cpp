/*
 * Turns old layer symbology, held as XML below a layer node, into a current renderer. Control runs
 * in one direction: readOldRenderer finds which kind of old element is present, readOldSymbol
 * loads each old symbol into a plain OldSymbol, symbolFor builds the current symbol for the
 * layer's geometry, and the results are collected into a renderer. Values that are missing or
 * unreadable mostly fall back to the OldSymbol defaults instead of stopping the conversion. The
 * pen and brush style tables serve both directions of the name conversion, and no state changes
 * between calls.
 */
#include "symbology/style/orvsymbologyv2conversion.h"

#include <QDomElement>
#include <QDomNode>

#include <cmath>

#include "symbology/renderers/orvcategorizedsymbolrendererv2.h"
#include "symbology/renderers/orvgraduatedsymbolrendererv2.h"
#include "symbology/renderers/orvrenderercategoryv2.h"
#include "symbology/renderers/orvrendererrangev2.h"
#include "symbology/symbollayers/orvsimplefillsymbollayerv2.h"
#include "symbology/symbollayers/orvsimplelinesymbollayerv2.h"
#include "symbology/symbollayers/orvsimplemarkersymbollayerv2.h"
#include "symbology/renderers/orvsinglesymbolrendererv2.h"
#include "symbology/symbols/orvsymbolv2.h"

namespace
{
  // One table backs both penStyle2QString and qString2PenStyle, so a style added here is known in
  // both directions. The lookups take the first match, so each style and each name must appear
  // only once.
  const QList<QPair<Qt::PenStyle, QString>> &penStyles()
  {
    static const QList<QPair<Qt::PenStyle, QString>> styles {
      { Qt::NoPen, QStringLiteral( "NoPen" ) },
      { Qt::SolidLine, QStringLiteral( "SolidLine" ) },
      { Qt::DashLine, QStringLiteral( "DashLine" ) },
      { Qt::DotLine, QStringLiteral( "DotLine" ) },
      { Qt::DashDotLine, QStringLiteral( "DashDotLine" ) },
      { Qt::DashDotDotLine, QStringLiteral( "DashDotDotLine" ) },
      { Qt::CustomDashLine, QStringLiteral( "CustomDashLine" ) },
    };
    return styles;
  }

  // Works as penStyles does, for the two brush conversions. It is built on the first call and then
  // shared, so the returned reference stays valid between calls.
  const QList<QPair<Qt::BrushStyle, QString>> &brushStyles()
  {
    static const QList<QPair<Qt::BrushStyle, QString>> styles {
      { Qt::NoBrush, QStringLiteral( "NoBrush" ) },
      { Qt::SolidPattern, QStringLiteral( "SolidPattern" ) },
      { Qt::Dense1Pattern, QStringLiteral( "Dense1Pattern" ) },
      { Qt::Dense2Pattern, QStringLiteral( "Dense2Pattern" ) },
      { Qt::Dense3Pattern, QStringLiteral( "Dense3Pattern" ) },
      { Qt::Dense4Pattern, QStringLiteral( "Dense4Pattern" ) },
      { Qt::Dense5Pattern, QStringLiteral( "Dense5Pattern" ) },
      { Qt::Dense6Pattern, QStringLiteral( "Dense6Pattern" ) },
      { Qt::Dense7Pattern, QStringLiteral( "Dense7Pattern" ) },
      { Qt::HorPattern, QStringLiteral( "HorPattern" ) },
      { Qt::VerPattern, QStringLiteral( "VerPattern" ) },
      { Qt::CrossPattern, QStringLiteral( "CrossPattern" ) },
      { Qt::BDiagPattern, QStringLiteral( "BDiagPattern" ) },
      { Qt::FDiagPattern, QStringLiteral( "FDiagPattern" ) },
      { Qt::DiagCrossPattern, QStringLiteral( "DiagCrossPattern" ) },
      { Qt::TexturePattern, QStringLiteral( "TexturePattern" ) },
    };
    return styles;
  }

  // One symbol of the old format.
  struct OldSymbol
  {
    // The bounds stay as text because their use differs: graduated and continuous symbologies
    // parse them as numbers, while a unique value symbology takes lowerValue as the category value
    // itself.
    QString lowerValue;
    QString upperValue;
    QString label;
    // From here on the initial values double as the fallbacks that readOldSymbol keeps when an
    // element is absent.
    QString pointSymbol = QStringLiteral( "hard:circle" );
    double pointSize = 3.0;
    bool sizeInMapUnits = false;
    QColor outlineColor = QColor( 0, 0, 0 );
    Qt::PenStyle outlineStyle = Qt::SolidLine;
    double outlineWidth = 0.26;
    QColor fillColor = QColor( 128, 128, 128 );
    Qt::BrushStyle fillStyle = Qt::SolidPattern;
  };

  // Returns def as a whole when the element is missing or when red, green or blue is not an
  // integer, so a half-read colour never mixes with the default.
  QColor readColor( const QDomElement &e, const QColor &def )
  {
    if ( e.isNull() )
      return def;
    bool okr = false, okg = false, okb = false;
    const int r = e.attribute( QStringLiteral( "red" ) ).toInt( &okr );
    const int g = e.attribute( QStringLiteral( "green" ) ).toInt( &okg );
    const int b = e.attribute( QStringLiteral( "blue" ) ).toInt( &okb );
    if ( !okr || !okg || !okb )
      return def;
    // Out-of-range channels are clamped, as QColor would otherwise be invalid: red 300 becomes 255
    // and -5 becomes 0.
    QColor c( qBound( 0, r, 255 ), qBound( 0, g, 255 ), qBound( 0, b, 255 ) );
    // Alpha is optional. Without a readable value the colour stays opaque, whatever alpha def has.
    bool oka = false;
    const int a = e.attribute( QStringLiteral( "alpha" ) ).toInt( &oka );
    if ( oka )
      c.setAlpha( qBound( 0, a, 255 ) );
    return c;
  }

  // A null element has empty text, which fails to parse, so a missing element and a malformed
  // number both give def.
  double readNumber( const QDomElement &e, double def )
  {
    bool ok = false;
    const double v = e.text().trimmed().toDouble( &ok );
    return ok && std::isfinite( v ) ? v : def;
  }

  // Accepts a null element too: every child lookup then comes back null, and the result holds the
  // defaults with empty bounds and label. The continuous branch of readOldRenderer relies on this
  // and detects the case by the bounds failing to parse.
  OldSymbol readOldSymbol( const QDomElement &symbolElem )
  {
    OldSymbol s;
    s.lowerValue = symbolElem.firstChildElement( QStringLiteral( "lowervalue" ) ).text();
    s.upperValue = symbolElem.firstChildElement( QStringLiteral( "uppervalue" ) ).text();
    s.label = symbolElem.firstChildElement( QStringLiteral( "label" ) ).text();
    const QString ps = symbolElem.firstChildElement( QStringLiteral( "pointsymbol" ) ).text().trimmed();
    if ( !ps.isEmpty() )
      s.pointSymbol = ps;
    // The current default is passed as the fallback, and a negative size is raised to 0.
    s.pointSize = std::max( 0.0, readNumber( symbolElem.firstChildElement( QStringLiteral( "pointsize" ) ), s.pointSize ) );
    // Any text other than exactly "mapunits", or no element at all, means pixels.
    s.sizeInMapUnits = symbolElem.firstChildElement( QStringLiteral( "pointsizeunits" ) ).text().trimmed() == QLatin1String( "mapunits" );
    s.outlineColor = readColor( symbolElem.firstChildElement( QStringLiteral( "outlinecolor" ) ), s.outlineColor );
    const QDomElement os = symbolElem.firstChildElement( QStringLiteral( "outlinestyle" ) );
    // The null test separates an absent element, which keeps the default, from an unknown name,
    // which the conversion turns into its own fallback style.
    if ( !os.isNull() )
      s.outlineStyle = OrvSymbologyV2Conversion::qString2PenStyle( os.text().trimmed() );
    s.outlineWidth = std::max( 0.0, readNumber( symbolElem.firstChildElement( QStringLiteral( "outlinewidth" ) ), s.outlineWidth ) );
    s.fillColor = readColor( symbolElem.firstChildElement( QStringLiteral( "fillcolor" ) ), s.fillColor );
    const QDomElement fp = symbolElem.firstChildElement( QStringLiteral( "fillpattern" ) );
    if ( !fp.isNull() )
      s.fillStyle = OrvSymbologyV2Conversion::qString2BrushStyle( fp.text().trimmed() );
    return s;
  }

  // The current symbol that draws the old one for the geometry type.
  OrvSymbolV2 *symbolFor( const OldSymbol &s, Orvo::GeometryType geomType )
  {
    // Each call allocates a new symbol that the caller must hand on, so no two classes share one.
    switch ( geomType )
    {
      case Orvo::Point:
      {
        // "hard:circle" and the like name the shape; other kinds become circles.
        QString shape = s.pointSymbol;
        // The prefix is five characters long, so "hard:circle" becomes "circle".
        if ( shape.startsWith( QLatin1String( "hard:" ) ) )
          shape = shape.mid( 5 );
        else
          shape = QStringLiteral( "circle" );
        // Old sizes are in pixels (at 0.28 mm) or in map units.
        const double size = s.sizeInMapUnits ? s.pointSize : s.pointSize * 0.28;
        // A default pixel size of 3.0 arrives here as 3.0 * 0.28 = 0.84, while a size in map units
        // arrives unchanged.
        auto *layer = new OrvSimpleMarkerSymbolLayerV2( shape, s.fillColor, s.outlineColor, size );
        // Only map units need to be set; a converted pixel size keeps the unit the layer was
        // created with.
        if ( s.sizeInMapUnits )
          layer->setOutputUnit( OrvSymbolV2::MapUnit );
        OrvSymbolLayerV2List layers;
        layers << layer;
        return new OrvMarkerSymbolV2( layers );
      }
      case Orvo::Line:
      {
        OrvSymbolLayerV2List layers;
        layers << new OrvSimpleLineSymbolLayerV2( s.outlineColor, s.outlineWidth, s.outlineStyle );
        return new OrvLineSymbolV2( layers );
      }
      case Orvo::Polygon:
      {
        OrvSymbolLayerV2List layers;
        layers << new OrvSimpleFillSymbolLayerV2( s.fillColor, s.fillStyle, s.outlineColor, s.outlineStyle, s.outlineWidth );
        return new OrvFillSymbolV2( layers );
      }
      // Callers must test for this null. readOldRenderer turns other geometry types away before it
      // gets here.
      default:
        return nullptr;
    }
  }

  // The text may be a field name or an index. Text that is not an integer is taken as the name,
  // including empty text from a missing tag.
  QString fieldName( const QDomElement &rendererElem, const QString &tag, const QDomNode &layerNode )
  {
    // Old files name the classification field by its index into the provider's fields.
    const QString text = rendererElem.firstChildElement( tag ).text().trimmed();
    bool ok = false;
    const int index = text.toInt( &ok );
    if ( !ok )
      return text;
    // The children are counted from 0 in document order, so index 2 selects the third one. Its
    // "name" attribute is preferred and its tag name is the substitute.
    const QDomElement fields = layerNode.firstChildElement( QStringLiteral( "provider_fields" ) );
    int i = 0;
    for ( QDomElement f = fields.firstChildElement(); !f.isNull(); f = f.nextSiblingElement(), ++i )
      if ( i == index )
        return f.attribute( QStringLiteral( "name" ), f.tagName() );
    // An index without a matching child, such as -1 or one past the end, is returned as the text
    // that was read.
    return text;
  }
}

// A pen style outside the table is written as "SolidLine", the same style that qString2PenStyle
// falls back to.
QString OrvSymbologyV2Conversion::penStyle2QString( Qt::PenStyle penstyle )
{
  for ( const auto &p : penStyles() )
    if ( p.first == penstyle )
      return p.second;
  return QStringLiteral( "SolidLine" );
}

// The comparison is exact and case-sensitive, so callers trim the text first.
Qt::PenStyle OrvSymbologyV2Conversion::qString2PenStyle( const QString &string )
{
  for ( const auto &p : penStyles() )
    if ( p.second == string )
      return p.first;
  return Qt::SolidLine;
}

// A brush style outside the table is written as "SolidPattern".
QString OrvSymbologyV2Conversion::brushStyle2QString( Qt::BrushStyle brushstyle )
{
  for ( const auto &p : brushStyles() )
    if ( p.first == brushstyle )
      return p.second;
  return QStringLiteral( "SolidPattern" );
}

// Matches exactly, like qString2PenStyle; "solidpattern" in lower case is unknown and gives the
// fallback.
Qt::BrushStyle OrvSymbologyV2Conversion::qString2BrushStyle( const QString &string )
{
  for ( const auto &p : brushStyles() )
    if ( p.second == string )
      return p.first;
  return Qt::SolidPattern;
}

// The caller owns the returned renderer. The four old elements are tried in a fixed order and the
// first one present decides the result, even if it then yields null.
OrvFeatureRendererV2 *OrvSymbologyV2Conversion::readOldRenderer( const QDomNode &layerNode, Orvo::GeometryType geomType )
{
  if ( geomType != Orvo::Point && geomType != Orvo::Line && geomType != Orvo::Polygon )
    return nullptr;

  const QDomElement single = layerNode.firstChildElement( QStringLiteral( "singlesymbol" ) );
  if ( !single.isNull() )
  {
    const QDomElement symbolElem = single.firstChildElement( QStringLiteral( "symbol" ) );
    if ( symbolElem.isNull() )
      return nullptr;
    OrvSymbolV2 *symbol = symbolFor( readOldSymbol( symbolElem ), geomType );
    return symbol ? new OrvSingleSymbolRendererV2( symbol ) : nullptr;
  }

  const QDomElement graduated = layerNode.firstChildElement( QStringLiteral( "graduatedsymbol" ) );
  if ( !graduated.isNull() )
  {
    // Unreadable classes are left out one by one, so the renderer may end up with fewer ranges
    // than there were symbols, or with none.
    OrvRangeList ranges;
    for ( QDomElement e = graduated.firstChildElement( QStringLiteral( "symbol" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "symbol" ) ) )
    {
      const OldSymbol s = readOldSymbol( e );
      bool okl = false, oku = false;
      const double lower = s.lowerValue.toDouble( &okl );
      const double upper = s.upperValue.toDouble( &oku );
      // Testing the bounds before symbolFor means that a skipped class has allocated nothing.
      if ( !okl || !oku )
        continue;
      OrvSymbolV2 *symbol = symbolFor( s, geomType );
      if ( !symbol )
        continue;
      // The generated label uses the bounds as written in the file, so their original digits are
      // kept.
      const QString label = s.label.isEmpty() ? QStringLiteral( "%1 - %2" ).arg( s.lowerValue, s.upperValue ) : s.label;
      ranges << OrvRendererRangeV2( lower, upper, symbol, label );
    }
    auto *r = new OrvGraduatedSymbolRendererV2( fieldName( graduated, QStringLiteral( "classificationfield" ), layerNode ), ranges );
    const QString mode = graduated.firstChildElement( QStringLiteral( "mode" ) ).text().trimmed();
    // Any mode other than the two named, including a missing one, becomes EqualInterval.
    r->setMode( mode == QLatin1String( "Quantile" ) ? OrvGraduatedSymbolRendererV2::Quantile
                : mode == QLatin1String( "Empty" ) ? OrvGraduatedSymbolRendererV2::Custom
                : OrvGraduatedSymbolRendererV2::EqualInterval );
    return r;
  }

  const QDomElement unique = layerNode.firstChildElement( QStringLiteral( "uniquevalue" ) );
  if ( !unique.isNull() )
  {
    OrvCategoryList categories;
    for ( QDomElement e = unique.firstChildElement( QStringLiteral( "symbol" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "symbol" ) ) )
    {
      const OldSymbol s = readOldSymbol( e );
      OrvSymbolV2 *symbol = symbolFor( s, geomType );
      if ( !symbol )
        continue;
      // The value stays a string, and it also serves as the label when the old symbol has none.
      categories << OrvRendererCategoryV2( s.lowerValue, symbol, s.label.isEmpty() ? s.lowerValue : s.label );
    }
    return new OrvCategorizedSymbolRendererV2( fieldName( unique, QStringLiteral( "classificationattribute" ), layerNode ), categories );
  }

  const QDomElement continuous = layerNode.firstChildElement( QStringLiteral( "continuoussymbol" ) );
  if ( !continuous.isNull() )
  {
    // A gradient between the lowest and the highest symbol: five equal classes between them.
    const OldSymbol low = readOldSymbol( continuous.firstChildElement( QStringLiteral( "lowestsymbol" ) ).firstChildElement( QStringLiteral( "symbol" ) ) );
    // Both ends of the gradient are given by a lowervalue: the one of the lowest symbol starts the
    // range and the one of the highest symbol ends it.
    const OldSymbol high = readOldSymbol( continuous.firstChildElement( QStringLiteral( "highestsymbol" ) ).firstChildElement( QStringLiteral( "symbol" ) ) );
    bool okl = false, oku = false;
    const double lower = low.lowerValue.toDouble( &okl );
    const double upper = high.lowerValue.toDouble( &oku );
    if ( !okl || !oku )
      return nullptr;
    const int classes = 5;
    OrvRangeList ranges;
    for ( int i = 0; i < classes; ++i )
    {
      // Colours are spread over classes - 1 steps and bounds over classes steps. That gives the
      // first class exactly the low colour and the last exactly the high one. With bounds 0 and
      // 100, class i = 1 has t = 0.25 and covers 20 to 40.
      const double t = classes > 1 ? static_cast<double>( i ) / ( classes - 1 ) : 0.0;
      // Only the two colours are blended; size, shape, styles and outline width are those of the
      // lowest symbol.
      OldSymbol s = low;
      auto mix = []( const QColor &a, const QColor &b, double t ) {
        return QColor::fromRgbF( a.redF() + ( b.redF() - a.redF() ) * t, a.greenF() + ( b.greenF() - a.greenF() ) * t,
                                 a.blueF() + ( b.blueF() - a.blueF() ) * t, a.alphaF() + ( b.alphaF() - a.alphaF() ) * t );
      };
      s.fillColor = mix( low.fillColor, high.fillColor, t );
      s.outlineColor = mix( low.outlineColor, high.outlineColor, t );
      // The end of one class and the start of the next come from the same expression, so
      // neighbouring classes meet without a gap from rounding.
      const double from = lower + ( upper - lower ) * i / classes;
      const double to = lower + ( upper - lower ) * ( i + 1 ) / classes;
      OrvSymbolV2 *symbol = symbolFor( s, geomType );
      if ( symbol )
        ranges << OrvRendererRangeV2( from, to, symbol, QStringLiteral( "%1 - %2" ).arg( from ).arg( to ) );
    }
    return new OrvGraduatedSymbolRendererV2( fieldName( continuous, QStringLiteral( "classificationattribute" ), layerNode ), ranges );
  }

  // None of the four old elements is present.
  return nullptr;
}
