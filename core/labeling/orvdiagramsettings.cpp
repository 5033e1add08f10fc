/*
 * Holds how diagrams are drawn and converts that record to and from a DiagramCategory element. The
 * helpers at the top turn missing or malformed attribute text into usable values, and readXML
 * builds nearly every field through them. writeXML emits the same attribute names, so a change to
 * one side needs the same change on the other. Three parallel lists carry the categories, matched
 * by index. Legend entries come from a function pointer shared by all settings objects, which has
 * to be registered before legendItems can return anything.
 */
#include "labeling/orvdiagramsettings.h"

#include <QAtomicPointer>
#include <algorithm>
#include <cmath>

#include "symbology/symbols/orvsymbollayerv2utils.h"

namespace
{
  // Holds a LegendFactory as a plain pointer, since QAtomicPointer takes an object type; both ends
  // cast. It is null until setLegendFactory runs.
  QAtomicPointer<void> sLegendFactory;

  double readDoubleAttribute( const QDomElement &e, const QString &name, double fallback )
  {
    bool ok = false;
    const double v = e.attribute( name ).toDouble( &ok );
    return ok && std::isfinite( v ) ? v : fallback;
  }

  // Text such as "12.5" is not an integer to toInt, so it gives the fallback rather than 12.
  int readIntAttribute( const QDomElement &e, const QString &name, int fallback )
  {
    bool ok = false;
    const int v = e.attribute( name ).toInt( &ok );
    return ok ? v : fallback;
  }

  // The fallback covers only a missing or empty attribute. Other text than "1" or "true" (in any
  // case) counts as false, even where the fallback is true.
  bool readBoolAttribute( const QDomElement &e, const QString &name, bool fallback )
  {
    const QString v = e.attribute( name );
    if ( v.isEmpty() )
      return fallback;
    return v == QLatin1String( "1" ) || v.compare( QLatin1String( "true" ), Qt::CaseInsensitive ) == 0;
  }

  OrvSymbolV2Unit::OutputUnit readUnit( const QDomElement &e, const QString &name, OrvSymbolV2Unit::OutputUnit fallback )
  {
    const QString v = e.attribute( name );
    if ( v.isEmpty() )
      return fallback;
    // Older files wrote MM or MapUnits.
    if ( v == QLatin1String( "MapUnits" ) )
      return OrvSymbolV2Unit::MapUnit;
    return OrvSymbolLayerV2Utils::decodeOutputUnit( v );
  }

  // An invalid colour stands for "not set" and is what a missing attribute gives. Alpha has its
  // own attribute because QColor::name() writes only red, green and blue; a stored alpha of 300 is
  // clamped to 255.
  QColor readColorAttribute( const QDomElement &e, const QString &name, const QString &alphaName )
  {
    const QString v = e.attribute( name );
    if ( v.isEmpty() )
      return QColor();
    QColor c( v );
    if ( !c.isValid() )
      c = OrvSymbolLayerV2Utils::decodeColor( v );
    if ( c.isValid() && e.hasAttribute( alphaName ) )
      c.setAlpha( std::clamp( readIntAttribute( e, alphaName, 255 ), 0, 255 ) );
    return c;
  }
}

// readXML repeats these values as its fallbacks, so a changed default has to be changed there too.
OrvDiagramSettings::OrvDiagramSettings()
  : enabled( true )
  , size( -1.0, -1.0 )
  , sizeType( OrvSymbolV2Unit::MM )
  , lineSizeUnit( OrvSymbolV2Unit::MM )
  , penWidth( 0.0 )
  , labelPlacementMethod( Height )
  , diagramOrientation( Up )
  , barWidth( 5.0 )
  , transparency( 0 )
  , scaleByArea( true )
  , angleOffset( 1440 )
  , scaleBasedVisibility( false )
  , minScaleDenominator( -1.0 )
  , maxScaleDenominator( -1.0 )
  , minimumSize( 0.0 )
{
}

bool OrvDiagramSettings::isVisibleAtScale( double scale ) const
{
  if ( !scaleBasedVisibility )
    return true;
  // A bound of zero or less is open, which is why -1 serves as the default. Both bounds are
  // inclusive: with 1000 and 5000, the scales 1000 and 5000 show while 999 and 5001 do not.
  if ( minScaleDenominator > 0 && scale < minScaleDenominator )
    return false;
  if ( maxScaleDenominator > 0 && scale > maxScaleDenominator )
    return false;
  return true;
}

double OrvDiagramSettings::opacity() const
{
  // Clamped here as well as in readXML because the field is public. A transparency of 51 gives 204
  // / 255 = 0.8.
  return ( 255 - std::clamp( transparency, 0, 255 ) ) / 255.0;
}

OrvDiagramSettings::DiagramOrientation OrvDiagramSettings::orientation() const
{
  // The public field can hold a number outside the enum. Falling back to Up keeps the result
  // within 0 to 3, which writeXML relies on when it indexes its name table.
  switch ( diagramOrientation )
  {
    case Up:
    case Down:
    case Left:
    case Right:
      return diagramOrientation;
  }
  return Up;
}

void OrvDiagramSettings::readXML( const QDomElement &element, const OrvVectorLayer *layer )
{
  Q_UNUSED( layer );
  QDomElement elem = element;
  // Only direct children are searched. When there is no such child, the attributes are read from
  // the given element itself.
  if ( elem.tagName() != QLatin1String( "DiagramCategory" ) )
  {
    const QDomElement child = element.firstChildElement( QStringLiteral( "DiagramCategory" ) );
    if ( !child.isNull() )
      elem = child;
  }
  // A null element leaves the whole object as it was.
  if ( elem.isNull() )
    return;

  enabled = readBoolAttribute( elem, QStringLiteral( "enabled" ), true );
  const QString fontText = elem.attribute( QStringLiteral( "font" ) );
  if ( !fontText.isEmpty() )
  {
    // Parsed into a temporary so that a failed parse cannot disturb the font. Unlike the other
    // fields, the font keeps its current value when the attribute is missing or unreadable.
    QFont f;
    if ( f.fromString( fontText ) )
      font = f;
  }
  backgroundColor = readColorAttribute( elem, QStringLiteral( "backgroundColor" ), QStringLiteral( "backgroundAlpha" ) );
  penColor = readColorAttribute( elem, QStringLiteral( "penColor" ), QStringLiteral( "penAlpha" ) );
  penWidth = std::max( 0.0, readDoubleAttribute( elem, QStringLiteral( "penWidth" ), 0.0 ) );
  size = QSizeF( readDoubleAttribute( elem, QStringLiteral( "width" ), -1.0 ), readDoubleAttribute( elem, QStringLiteral( "height" ), -1.0 ) );
  sizeType = readUnit( elem, QStringLiteral( "sizeType" ), OrvSymbolV2Unit::MM );
  sizeScale = OrvSymbolLayerV2Utils::decodeMapUnitScale( elem.attribute( QStringLiteral( "sizeScale" ) ) );
  lineSizeUnit = readUnit( elem, QStringLiteral( "lineSizeType" ), OrvSymbolV2Unit::MM );
  lineSizeScale = OrvSymbolLayerV2Utils::decodeMapUnitScale( elem.attribute( QStringLiteral( "lineSizeScale" ) ) );
  const int placement = readIntAttribute( elem, QStringLiteral( "labelPlacementMethod" ), Height );
  // Comparing instead of casting keeps unknown numbers out of the enum: 7 becomes Height.
  labelPlacementMethod = placement == XHeight ? XHeight : Height;
  const QString orientationText = elem.attribute( QStringLiteral( "diagramOrientation" ) );
  if ( orientationText == QLatin1String( "Down" ) )
    diagramOrientation = Down;
  else if ( orientationText == QLatin1String( "Left" ) )
    diagramOrientation = Left;
  else if ( orientationText == QLatin1String( "Right" ) )
    diagramOrientation = Right;
  else
    diagramOrientation = Up;
  barWidth = std::max( 0.0, readDoubleAttribute( elem, QStringLiteral( "barWidth" ), 5.0 ) );
  transparency = std::clamp( readIntAttribute( elem, QStringLiteral( "transparency" ), 0 ), 0, 255 );
  // Only the exact text "Diameter" turns area scaling off.
  scaleByArea = elem.attribute( QStringLiteral( "scaleDependency" ), QStringLiteral( "Area" ) ) != QLatin1String( "Diameter" );
  angleOffset = readIntAttribute( elem, QStringLiteral( "angleOffset" ), 1440 );
  scaleBasedVisibility = readBoolAttribute( elem, QStringLiteral( "scaleBasedVisibility" ), false );
  minScaleDenominator = readDoubleAttribute( elem, QStringLiteral( "minScaleDenominator" ), -1.0 );
  maxScaleDenominator = readDoubleAttribute( elem, QStringLiteral( "maxScaleDenominator" ), -1.0 );
  minimumSize = std::max( 0.0, readDoubleAttribute( elem, QStringLiteral( "minimumSize" ), 0.0 ) );

  // Emptied first so that reading into a used object replaces its categories instead of adding to
  // them.
  categoryColors.clear();
  categoryAttributes.clear();
  categoryLabels.clear();
  for ( QDomElement a = elem.firstChildElement( QStringLiteral( "attribute" ) ); !a.isNull(); a = a.nextSiblingElement( QStringLiteral( "attribute" ) ) )
  {
    QColor c( a.attribute( QStringLiteral( "color" ) ) );
    if ( c.isValid() && a.hasAttribute( QStringLiteral( "alpha" ) ) )
      c.setAlpha( std::clamp( readIntAttribute( a, QStringLiteral( "alpha" ), 255 ), 0, 255 ) );
    // Appended even when invalid, so that the three lists stay aligned by index.
    categoryColors.append( c );
    categoryAttributes.append( a.attribute( QStringLiteral( "field" ) ) );
    // The field name stands in only when the label attribute is absent; a label stored as empty
    // stays empty.
    categoryLabels.append( a.attribute( QStringLiteral( "label" ), a.attribute( QStringLiteral( "field" ) ) ) );
  }
}

void OrvDiagramSettings::writeXML( QDomElement &rendererElem, QDomDocument &doc, const OrvVectorLayer *layer ) const
{
  Q_UNUSED( layer );
  QDomElement e = doc.createElement( QStringLiteral( "DiagramCategory" ) );
  e.setAttribute( QStringLiteral( "enabled" ), enabled ? 1 : 0 );
  e.setAttribute( QStringLiteral( "font" ), font.toString() );
  // An invalid colour is left out, because its name() would be "#000000" and would come back as
  // black.
  if ( backgroundColor.isValid() )
  {
    e.setAttribute( QStringLiteral( "backgroundColor" ), backgroundColor.name() );
    e.setAttribute( QStringLiteral( "backgroundAlpha" ), backgroundColor.alpha() );
  }
  if ( penColor.isValid() )
  {
    e.setAttribute( QStringLiteral( "penColor" ), penColor.name() );
    e.setAttribute( QStringLiteral( "penAlpha" ), penColor.alpha() );
  }
  // Seventeen significant digits bring a double back unchanged; the default six would turn
  // 1234567.5 into 1.23457e+06.
  e.setAttribute( QStringLiteral( "penWidth" ), QString::number( penWidth, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "width" ), QString::number( size.width(), 'g', 17 ) );
  e.setAttribute( QStringLiteral( "height" ), QString::number( size.height(), 'g', 17 ) );
  e.setAttribute( QStringLiteral( "sizeType" ), OrvSymbolLayerV2Utils::encodeOutputUnit( sizeType ) );
  e.setAttribute( QStringLiteral( "sizeScale" ), OrvSymbolLayerV2Utils::encodeMapUnitScale( sizeScale ) );
  e.setAttribute( QStringLiteral( "lineSizeType" ), OrvSymbolLayerV2Utils::encodeOutputUnit( lineSizeUnit ) );
  e.setAttribute( QStringLiteral( "lineSizeScale" ), OrvSymbolLayerV2Utils::encodeMapUnitScale( lineSizeScale ) );
  e.setAttribute( QStringLiteral( "labelPlacementMethod" ), labelPlacementMethod == XHeight ? 1 : 0 );
  // The order must follow the DiagramOrientation enum, whose value is the index.
  static const char *const orientations[] = { "Up", "Down", "Left", "Right" };
  e.setAttribute( QStringLiteral( "diagramOrientation" ), QLatin1String( orientations[orientation()] ) );
  e.setAttribute( QStringLiteral( "barWidth" ), QString::number( barWidth, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "transparency" ), transparency );
  e.setAttribute( QStringLiteral( "scaleDependency" ), scaleByArea ? QStringLiteral( "Area" ) : QStringLiteral( "Diameter" ) );
  e.setAttribute( QStringLiteral( "angleOffset" ), angleOffset );
  e.setAttribute( QStringLiteral( "scaleBasedVisibility" ), scaleBasedVisibility ? 1 : 0 );
  e.setAttribute( QStringLiteral( "minScaleDenominator" ), QString::number( minScaleDenominator, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "maxScaleDenominator" ), QString::number( maxScaleDenominator, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "minimumSize" ), QString::number( minimumSize, 'g', 17 ) );
  // The attribute list sets the count. value( i ) tolerates shorter colour or label lists: with
  // three attributes and two colours, the third is written without a colour.
  for ( int i = 0; i < categoryAttributes.size(); ++i )
  {
    QDomElement a = doc.createElement( QStringLiteral( "attribute" ) );
    a.setAttribute( QStringLiteral( "field" ), categoryAttributes.at( i ) );
    const QColor c = categoryColors.value( i );
    if ( c.isValid() )
    {
      a.setAttribute( QStringLiteral( "color" ), c.name() );
      a.setAttribute( QStringLiteral( "alpha" ), c.alpha() );
    }
    a.setAttribute( QStringLiteral( "label" ), categoryLabels.value( i ) );
    e.appendChild( a );
  }
  // Appends without removing an earlier element; if two are present, readXML takes the first.
  rendererElem.appendChild( e );
}

void OrvDiagramSettings::setLegendFactory( LegendFactory factory )
{
  // The release store pairs with the acquire load in legendItems, so a thread that sees the
  // pointer also sees what was written before it was set.
  sLegendFactory.storeRelease( reinterpret_cast<void *>( factory ) );
}

QList<OrvLayerTreeModelLegendNode *> OrvDiagramSettings::legendItems( OrvLayerTreeLayer *nodeLayer ) const
{
  // Loaded once, so the null test and the call use the same pointer even if another thread
  // replaces it in between. Without a factory the list is empty.
  LegendFactory f = reinterpret_cast<LegendFactory>( sLegendFactory.loadAcquire() );
  return f ? f( *this, nodeLayer ) : QList<OrvLayerTreeModelLegendNode *>();
}
