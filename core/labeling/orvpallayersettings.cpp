/*
 * Keeps the label settings of a layer and carries them between the record, the layer's custom
 * properties and an XML element. One macro list drives copying, naming, reading and writing, so a
 * setting has the same key in both stores. Reading starts from a default record and lays the
 * stored values over it, so what is absent keeps its default. Overrides are objects the record
 * owns, stored under the names of a table and evaluated for one feature at a time. The remaining
 * methods measure text and turn sizes in various units into pixels.
 */
#include "labeling/orvpallayersettings.h"

#include <QDomDocument>
#include <QDomElement>
#include <QStringList>
#include <cmath>

#include "app/orvfilepathcontext.h"
#include "layers/orvobjectcustomproperties.h"
#include "expressions/orvdatadefined.h"
#include "expressions/orvexpression.h"
#include "geometry/orvgeometry.h"
#include "rendering/orvmaptopixel.h"
#include "labeling/orvpallabeling.h"
#include "rendering/orvrendercontext.h"
#include "vector/orvvectorlayer.h"

namespace
{
  // How a stored setting is written as text.
  QString colorToText( const QColor &c ) { return QStringLiteral( "%1,%2,%3,%4" ).arg( c.red() ).arg( c.green() ).arg( c.blue() ).arg( c.alpha() ); }
  // Reads "r,g,b" or "r,g,b,a". One unreadable number rejects the whole text, while numbers out of
  // range are pulled in: "300,0,0" gives an opaque 255,0,0.
  QColor textToColor( const QString &s, const QColor &fallback )
  {
    const QStringList p = s.split( ',' );
    if ( p.size() < 3 )
      return fallback;
    // All start as true so that a missing alpha, which is never parsed, does not count as an
    // error.
    bool ok[4] = { true, true, true, true };
    const int r = p.at( 0 ).toInt( &ok[0] ), g = p.at( 1 ).toInt( &ok[1] ), b = p.at( 2 ).toInt( &ok[2] );
    const int a = p.size() > 3 ? p.at( 3 ).toInt( &ok[3] ) : 255;
    if ( !ok[0] || !ok[1] || !ok[2] || !ok[3] )
      return fallback;
    return QColor( std::clamp( r, 0, 255 ), std::clamp( g, 0, 255 ), std::clamp( b, 0, 255 ), std::clamp( a, 0, 255 ) );
  }
  QString scaleToText( const OrvMapUnitScale &s )
  {
    // Seventeen significant digits bring a double back exactly when it is read again. The two
    // switches are written as 1 or 0, in the order textToScale() expects.
    return QStringLiteral( "%1,%2,%3,%4,%5,%6" ).arg( s.minScale, 0, 'g', 17 ).arg( s.maxScale, 0, 'g', 17 ).arg( s.minSizeMMEnabled ? 1 : 0 )
           .arg( s.minSizeMM, 0, 'g', 17 ).arg( s.maxSizeMMEnabled ? 1 : 0 ).arg( s.maxSizeMM, 0, 'g', 17 );
  }
  OrvMapUnitScale textToScale( const QString &t, const OrvMapUnitScale &fallback )
  {
    const QStringList p = t.split( ',' );
    // The fallback covers a wrong number of parts. Within six parts, a number that cannot be read
    // becomes 0.
    if ( p.size() != 6 )
      return fallback;
    OrvMapUnitScale s;
    s.minScale = p.at( 0 ).toDouble();
    s.maxScale = p.at( 1 ).toDouble();
    s.minSizeMMEnabled = p.at( 2 ).toInt() != 0;
    s.minSizeMM = p.at( 3 ).toDouble();
    s.maxSizeMMEnabled = p.at( 4 ).toInt() != 0;
    s.maxSizeMM = p.at( 5 ).toDouble();
    return s;
  }
  // A font as QFont::toString() writes it, followed, when any is set, by
  // what that leaves out: "|capitalization,letter spacing type,letter spacing,word spacing".
  QString fontToText( const QFont &f )
  {
    QString t = f.toString();
    // A plain font is stored just as Qt writes it; the suffix appears when at least one of these
    // values differs from its default.
    if ( f.capitalization() != QFont::MixedCase || f.letterSpacing() != 0 || f.wordSpacing() != 0 )
      t += QStringLiteral( "|%1,%2,%3,%4" )
             .arg( static_cast<int>( f.capitalization() ) )
             .arg( static_cast<int>( f.letterSpacingType() ) )
             .arg( f.letterSpacing(), 0, 'g', 17 )
             .arg( f.wordSpacing(), 0, 'g', 17 );
    return t;
  }

  //! Reads what fontToText() writes into \a f; false when the font part cannot be read.
  bool textToFont( const QString &t, QFont &f )
  {
    // Without a bar the whole text is the font and there are no extras to read.
    const int bar = t.indexOf( '|' );
    // Read into a font of its own, so that f stays untouched when the text turns out to be
    // unreadable.
    QFont read;
    if ( !read.fromString( bar < 0 ? t : t.left( bar ) ) )
      return false;
    const QStringList extra = bar < 0 ? QStringList() : t.mid( bar + 1 ).split( ',' );
    // A suffix with any other number of values is ignored as a whole, and the font itself is still
    // accepted.
    if ( extra.size() == 4 )
    {
      bool ok[4] = { false, false, false, false };
      const int caps = extra.at( 0 ).toInt( &ok[0] ), type = extra.at( 1 ).toInt( &ok[1] );
      const double letter = extra.at( 2 ).toDouble( &ok[2] ), word = extra.at( 3 ).toDouble( &ok[3] );
      // The range is checked before the cast, so that a stored number outside the enumeration
      // leaves the default capitalization.
      if ( ok[0] && caps >= QFont::MixedCase && caps <= QFont::Capitalize )
        read.setCapitalization( static_cast<QFont::Capitalization>( caps ) );
      // A spacing means nothing without its type, so the two are applied together or not at all.
      if ( ok[1] && ok[2] && std::isfinite( letter ) && ( type == QFont::PercentageSpacing || type == QFont::AbsoluteSpacing ) )
        read.setLetterSpacing( static_cast<QFont::SpacingType>( type ), letter );
      if ( ok[3] && std::isfinite( word ) )
        read.setWordSpacing( word );
    }
    f = read;
    return true;
  }

  QString pointToText( const QPointF &p ) { return QStringLiteral( "%1,%2" ).arg( p.x(), 0, 'g', 17 ).arg( p.y(), 0, 'g', 17 ); }
  QPointF textToPoint( const QString &t, const QPointF &fallback )
  {
    const QStringList p = t.split( ',' );
    bool okx = false, oky = false;
    // Exactly two numbers are needed, and both must be readable; half a point is not taken over.
    if ( p.size() != 2 )
      return fallback;
    const double x = p.at( 0 ).toDouble( &okx ), y = p.at( 1 ).toDouble( &oky );
    return okx && oky ? QPointF( x, y ) : fallback;
  }
  bool textToBool( const QString &t, bool fallback )
  {
    // The words match in any letter case, the digits exactly. Anything else, such as "yes", leaves
    // the fallback, which for a stored setting is its present value.
    if ( t.compare( QLatin1String( "true" ), Qt::CaseInsensitive ) == 0 || t == QLatin1String( "1" ) )
      return true;
    if ( t.compare( QLatin1String( "false" ), Qt::CaseInsensitive ) == 0 || t == QLatin1String( "0" ) )
      return false;
    return fallback;
  }

  // The position in this table is the number of the property and the text is its stored name, so
  // "Size" is 0 and "PositionX" is 9. Moving an entry would attach stored overrides to another
  // property; changing a name would make existing ones unreadable.
  const char *const sDataDefinedNames[] = {
    "Size", "Bold", "Italic", "Underline", "Color", "Strikeout", "Family", "BufferSize", "BufferColor", "PositionX",
    "PositionY", "Hali", "Vali", "LabelDistance", "Rotation", "Show", "MinScale", "MaxScale", "FontTransp", "BufferTransp",
    "AlwaysShow", "FontStyle", "FontSizeUnit", "ScaleVisibility", "FontLimitPixel", "FontMinPixel", "FontMaxPixel", "FontCase", "FontLetterSpacing", "FontWordSpacing",
    "FontBlendMode", "MultiLineWrapChar", "MultiLineHeight", "MultiLineAlignment", "DirSymbDraw", "DirSymbLeft", "DirSymbRight", "DirSymbPlacement", "DirSymbReverse", "NumFormat",
    "NumDecimals", "NumPlusSign", "BufferDraw", "BufferUnit", "BufferJoinStyle", "BufferBlendMode", "ShapeDraw", "ShapeKind", "ShapeSVGFile", "ShapeSizeType",
    "ShapeSizeX", "ShapeSizeUnits", "ShapeRotationType", "ShapeRotation", "ShapeOffset", "ShapeOffsetUnits", "ShapeRadii", "ShapeRadiiUnits", "ShapeFillColor", "ShapeBorderColor",
    "ShapeBorderWidth", "ShapeBorderWidthUnits", "ShapeJoinStyle", "ShapeTransparency", "ShapeBlendMode", "ShadowDraw", "ShadowUnder", "ShadowOffsetAngle", "ShadowOffsetDist", "ShadowOffsetUnits",
    "ShadowRadius", "ShadowRadiusUnits", "ShadowTransparency", "ShadowScale", "ShadowColor", "ShadowBlendMode", "CentroidWhole", "OffsetQuad", "OffsetXY", "",
    "OffsetUnits", "DistanceUnits", "OffsetRotation", "CurvedCharAngleInOut", "RepeatDistance", "ShapeSizeY", "RepeatDistanceUnit", "Priority", "IsObstacle", "ObstacleFactor",
    "ZIndex", "PredefinedPositionOrder",
  };
  const int sDataDefinedCount = sizeof( sDataDefinedNames ) / sizeof( sDataDefinedNames[0] );

  // Refuses 79 and numbers outside the table. Code that indexes sDataDefinedNames checks this
  // first.
  bool validDataDefinedKey( int p ) { return p >= 0 && p < sDataDefinedCount && p != 79; }
}

// Every stored setting: its name, and how it is read from and written to text.
#define ORV_PAL_SETTINGS( X ) \
  X( enabled, Bool ) X( drawLabels, Bool ) X( fieldName, String ) X( isExpression, Bool ) X( textFont, Font ) \
  X( textNamedStyle, String ) X( fontSizeInMapUnits, Bool ) X( fontSizeMapUnitScale, Scale ) X( textColor, Color ) \
  X( textTransp, Int ) X( blendMode, Enum ) X( previewBkgrdColor, Color ) X( useSubstitutions, Bool ) \
  X( wrapChar, String ) X( multilineHeight, Double ) X( multilineAlign, Enum ) X( addDirectionSymbol, Bool ) \
  X( leftDirectionSymbol, String ) X( rightDirectionSymbol, String ) X( placeDirectionSymbol, Enum ) \
  X( reverseDirectionSymbol, Bool ) X( formatNumbers, Bool ) X( decimals, Int ) X( plusSign, Bool ) \
  X( bufferDraw, Bool ) X( bufferSize, Double ) X( bufferSizeInMapUnits, Bool ) X( bufferSizeMapUnitScale, Scale ) \
  X( bufferColor, Color ) X( bufferNoFill, Bool ) X( bufferTransp, Int ) X( bufferJoinStyle, Enum ) X( bufferBlendMode, Enum ) \
  X( shapeDraw, Bool ) X( shapeType, Enum ) X( shapeSVGFile, String ) X( shapeSizeType, Enum ) X( shapeSize, Point ) \
  X( shapeSizeUnits, Enum ) X( shapeSizeMapUnitScale, Scale ) X( shapeRotationType, Enum ) X( shapeRotation, Double ) \
  X( shapeOffset, Point ) X( shapeOffsetUnits, Enum ) X( shapeOffsetMapUnitScale, Scale ) X( shapeRadii, Point ) \
  X( shapeRadiiUnits, Enum ) X( shapeRadiiMapUnitScale, Scale ) X( shapeTransparency, Int ) X( shapeBlendMode, Enum ) \
  X( shapeFillColor, Color ) X( shapeBorderColor, Color ) X( shapeBorderWidth, Double ) X( shapeBorderWidthUnits, Enum ) \
  X( shapeBorderWidthMapUnitScale, Scale ) X( shapeJoinStyle, Enum ) \
  X( shadowDraw, Bool ) X( shadowUnder, Enum ) X( shadowOffsetAngle, Int ) X( shadowOffsetDist, Double ) \
  X( shadowOffsetUnits, Enum ) X( shadowOffsetMapUnitScale, Scale ) X( shadowOffsetGlobal, Bool ) X( shadowRadius, Double ) \
  X( shadowRadiusUnits, Enum ) X( shadowRadiusMapUnitScale, Scale ) X( shadowRadiusAlphaOnly, Bool ) \
  X( shadowTransparency, Int ) X( shadowScale, Int ) X( shadowColor, Color ) X( shadowBlendMode, Enum ) \
  X( placement, Enum ) X( placementFlags, UInt ) X( centroidWhole, Bool ) X( centroidInside, Bool ) X( fitInPolygonOnly, Bool ) \
  X( dist, Double ) X( distInMapUnits, Bool ) X( distMapUnitScale, Scale ) X( offsetType, Enum ) X( repeatDistance, Double ) \
  X( repeatDistanceUnit, Enum ) X( repeatDistanceMapUnitScale, Scale ) X( quadOffset, Enum ) X( xOffset, Double ) \
  X( yOffset, Double ) X( labelOffsetInMapUnits, Bool ) X( labelOffsetMapUnitScale, Scale ) X( angleOffset, Double ) \
  X( preserveRotation, Bool ) X( maxCurvedCharAngleIn, Double ) X( maxCurvedCharAngleOut, Double ) X( priority, Int ) \
  X( scaleVisibility, Bool ) X( scaleMin, Int ) X( scaleMax, Int ) X( fontLimitPixelSize, Bool ) X( fontMinPixelSize, Int ) \
  X( fontMaxPixelSize, Int ) X( displayAll, Bool ) X( upsidedownLabels, Enum ) X( labelPerPart, Bool ) X( mergeLines, Bool ) \
  X( limitNumLabels, Bool ) X( maxNumLabels, Int ) X( minFeatureSize, Double ) X( obstacle, Bool ) X( obstacleFactor, Double ) \
  X( obstacleType, Enum ) X( zIndex, Double ) X( vectorScaleFactor, Double ) X( rasterCompressFactor, Double )

// These values are more than a starting point: reading from a layer or from XML begins with them,
// so they are what a setting gets when it is not stored. Changing one changes how records that
// lack that setting look.
OrvPalLayerSettings::OrvPalLayerSettings()
  : enabled( false )
  , drawLabels( true )
  , isExpression( false )
  , fontSizeInMapUnits( false )
  , textColor( Qt::black )
  , textTransp( 0 )
  , blendMode( QPainter::CompositionMode_SourceOver )
  , previewBkgrdColor( Qt::white )
  , useSubstitutions( false )
  , multilineHeight( 1.0 )
  , multilineAlign( MultiLeft )
  , addDirectionSymbol( false )
  , leftDirectionSymbol( QStringLiteral( "<" ) )
  , rightDirectionSymbol( QStringLiteral( ">" ) )
  , placeDirectionSymbol( SymbolLeftRight )
  , reverseDirectionSymbol( false )
  , formatNumbers( false )
  , decimals( 3 )
  , plusSign( false )
  , bufferDraw( false )
  , bufferSize( 1.0 )
  , bufferSizeInMapUnits( false )
  , bufferColor( Qt::white )
  , bufferNoFill( false )
  , bufferTransp( 0 )
  , bufferJoinStyle( Qt::BevelJoin )
  , bufferBlendMode( QPainter::CompositionMode_SourceOver )
  , shapeDraw( false )
  , shapeType( ShapeRectangle )
  , shapeSizeType( SizeBuffer )
  , shapeSize( 0.0, 0.0 )
  , shapeSizeUnits( MM )
  , shapeRotationType( RotationSync )
  , shapeRotation( 0.0 )
  , shapeOffset( 0.0, 0.0 )
  , shapeOffsetUnits( MM )
  , shapeRadii( 0.0, 0.0 )
  , shapeRadiiUnits( MM )
  , shapeTransparency( 0 )
  , shapeBlendMode( QPainter::CompositionMode_SourceOver )
  , shapeFillColor( Qt::white )
  , shapeBorderColor( Qt::darkGray )
  , shapeBorderWidth( 0.0 )
  , shapeBorderWidthUnits( MM )
  , shapeJoinStyle( Qt::BevelJoin )
  , shadowDraw( false )
  , shadowUnder( ShadowLowest )
  , shadowOffsetAngle( 135 )
  , shadowOffsetDist( 1.0 )
  , shadowOffsetUnits( MM )
  , shadowOffsetGlobal( true )
  , shadowRadius( 1.5 )
  , shadowRadiusUnits( MM )
  , shadowRadiusAlphaOnly( false )
  , shadowTransparency( 30 )
  , shadowScale( 100 )
  , shadowColor( Qt::black )
  , shadowBlendMode( QPainter::CompositionMode_Multiply )
  , placement( AroundPoint )
  , placementFlags( AboveLine | MapOrientation )
  , centroidWhole( false )
  , centroidInside( false )
  , fitInPolygonOnly( false )
  , dist( 0.0 )
  , distInMapUnits( false )
  , offsetType( FromPoint )
  , repeatDistance( 0.0 )
  , repeatDistanceUnit( MM )
  , quadOffset( QuadrantOver )
  , xOffset( 0.0 )
  , yOffset( 0.0 )
  , labelOffsetInMapUnits( true )
  , angleOffset( 0.0 )
  , preserveRotation( true )
  , maxCurvedCharAngleIn( 20.0 )
  , maxCurvedCharAngleOut( -20.0 )
  , priority( 5 )
  , scaleVisibility( false )
  , scaleMin( 1 )
  , scaleMax( 10000000 )
  , fontLimitPixelSize( false )
  , fontMinPixelSize( 3 )
  , fontMaxPixelSize( 10000 )
  , displayAll( false )
  , upsidedownLabels( Upright )
  , labelPerPart( false )
  , mergeLines( false )
  , limitNumLabels( false )
  , maxNumLabels( 2000 )
  , minFeatureSize( 0.0 )
  , obstacle( true )
  , obstacleFactor( 1.0 )
  , obstacleType( PolygonInterior )
  , zIndex( 0.0 )
  , vectorScaleFactor( 1.0 )
  , rasterCompressFactor( 1.0 )
  , mCurFeat( nullptr )
  , fieldIndex( 0 )
  , xform( nullptr )
  , ct( nullptr )
  , extentGeom( nullptr )
  , mFeaturesToLabel( 0 )
  , mFeatsSendingToPal( 0 )
  , mFeatsRegPal( 0 )
  , mTextFontFound( true )
  , showingShadowRects( false )
{
  // Just the size is set here; the family stays that of the application's default font.
  textFont.setPointSizeF( 10.0 );
}

// The default constructor runs first, as copyFrom() clears the record's own overrides and needs
// the members to be set up by then.
OrvPalLayerSettings::OrvPalLayerSettings( const OrvPalLayerSettings &s )
  : OrvPalLayerSettings()
{
  copyFrom( s );
}

OrvPalLayerSettings &OrvPalLayerSettings::operator=( const OrvPalLayerSettings &s )
{
  // Assigning a record to itself has to be caught: copyFrom() deletes the target's overrides
  // before it reads those of the source.
  if ( this != &s )
    copyFrom( s );
  return *this;
}

// The record owns its overrides and its cached expression, so both end with it.
OrvPalLayerSettings::~OrvPalLayerSettings()
{
  removeAllDataDefinedProperties();
  delete mExpression;
}

// Copies the listed settings through the macro and the other members by hand. A new stored setting
// is covered by its entry in ORV_PAL_SETTINGS; a new working member needs a line of its own here.
void OrvPalLayerSettings::copyFrom( const OrvPalLayerSettings &s )
{
// The kind plays no part in copying; the parameter is there because the list passes two.
#define ORV_COPY( name, kind ) name = s.name;
  ORV_PAL_SETTINGS( ORV_COPY )
#undef ORV_COPY
  substitutions = s.substitutions;
  vectorScaleFactor = s.vectorScaleFactor;
  rasterCompressFactor = s.rasterCompressFactor;

  // The copy owns copies of the overrides: no object is shared or freed twice.
  removeAllDataDefinedProperties();
  // Entries without an object are not carried over, so the copy holds real overrides alone.
  for ( auto it = s.dataDefinedProperties.constBegin(); it != s.dataDefinedProperties.constEnd(); ++it )
    if ( it.value() )
      dataDefinedProperties.insert( it.key(), new OrvDataDefined( *it.value() ) );

  // Working state: plain references to objects the render owns.
  mCurFeat = s.mCurFeat;
  mCurFields = s.mCurFields;
  fieldIndex = s.fieldIndex;
  xform = s.xform;
  ct = s.ct;
  ptZero = s.ptZero;
  ptOne = s.ptOne;
  extentGeom = s.extentGeom;
  mFeaturesToLabel = s.mFeaturesToLabel;
  mFeatsSendingToPal = s.mFeatsSendingToPal;
  mFeatsRegPal = s.mFeatsRegPal;
  mTextFontFamily = s.mTextFontFamily;
  mTextFontFound = s.mTextFontFound;
  showingShadowRects = s.showingShadowRects;

  // The cached expression is dropped and not shared. getLabelExpression() builds a new one from
  // the copied fieldName when it is next asked for.
  delete mExpression;
  mExpression = nullptr;
}

// The keys of all stored settings, in the order of the list. Reading and writing, for layers and
// for XML, loop over this.
QStringList OrvPalLayerSettings::propertyNames()
{
  QStringList names;
// The key is the name of the member itself, so renaming a member also renames the stored key, and
// values saved under the former name are no longer found.
#define ORV_NAME( name, kind ) names << QStringLiteral( #name );
  ORV_PAL_SETTINGS( ORV_NAME )
#undef ORV_NAME
  return names;
}

// Returns a setting in its text form, or an invalid value for an unknown key. The list expands to
// a chain of comparisons, one for each setting, and the first match returns.
QVariant OrvPalLayerSettings::propertyValue( const QString &key ) const
{
#define ORV_GET_Bool( name ) return name ? QStringLiteral( "true" ) : QStringLiteral( "false" );
#define ORV_GET_String( name ) return name;
#define ORV_GET_Int( name ) return QString::number( name );
#define ORV_GET_UInt( name ) return QString::number( name );
// Enumerations are stored as their numbers, so changing the order of an enumeration would change
// the meaning of stored settings.
#define ORV_GET_Enum( name ) return QString::number( static_cast<int>( name ) );
// Enough digits for the double to come back unchanged from setPropertyValue().
#define ORV_GET_Double( name ) return QString::number( name, 'g', 17 );
#define ORV_GET_Color( name ) return colorToText( name );
#define ORV_GET_Font( name ) return fontToText( name );
#define ORV_GET_Scale( name ) return scaleToText( name );
#define ORV_GET_Point( name ) return pointToText( name );
// The kind in the list picks the macro that writes the value, so a new kind needs both an ORV_GET_
// and an ORV_SET_ macro.
#define ORV_GET( name, kind ) if ( key == QLatin1String( #name ) ) { ORV_GET_##kind( this->name ) }
  ORV_PAL_SETTINGS( ORV_GET )
#undef ORV_GET
  return QVariant();
}

// The reverse of propertyValue(). An unknown key does nothing, and for most kinds unreadable text
// leaves the setting as it is: "abc" for decimals keeps 3 in a fresh record.
void OrvPalLayerSettings::setPropertyValue( const QString &key, const QVariant &value )
{
  // An invalid value stands for a setting that was not stored; without this test it would turn
  // strings into empty ones.
  if ( !value.isValid() )
    return;
  const QString t = value.toString();
  bool ok = false;
#define ORV_SET_Bool( name ) name = textToBool( t, name );
// Any text is accepted, the empty one too, so a cleared string stays cleared and does not return
// to its default.
#define ORV_SET_String( name ) name = t;
#define ORV_SET_Int( name ) { const int v = t.toInt( &ok ); if ( ok ) name = v; }
#define ORV_SET_UInt( name ) { const uint v = t.toUInt( &ok ); if ( ok ) name = v; }
// The number is cast without a range check. Where a range matters the reader applies it, as
// placementOf() does when it holds quadOffset between 0 and 8.
#define ORV_SET_Enum( name ) { const int v = t.toInt( &ok ); if ( ok ) name = static_cast<decltype( name )>( v ); }
// Text that reads as infinity or as not a number is refused, so that it does not reach the size
// calculations.
#define ORV_SET_Double( name ) { const double v = t.toDouble( &ok ); if ( ok && std::isfinite( v ) ) name = v; }
#define ORV_SET_Color( name ) name = textToColor( t, name );
// When the font cannot be read as a whole, its second field is still taken as the point size if it
// is above zero, and the rest of the present font stays.
#define ORV_SET_Font( name ) \
  { \
    if ( !textToFont( t, name ) && t.section( ',', 1, 1 ).toDouble() > 0 ) \
      name.setPointSizeF( t.section( ',', 1, 1 ).toDouble() ); \
  }
#define ORV_SET_Scale( name ) name = textToScale( t, name );
#define ORV_SET_Point( name ) name = textToPoint( t, name );
#define ORV_SET( name, kind ) if ( key == QLatin1String( #name ) ) { ORV_SET_##kind( this->name ) return; }
  ORV_PAL_SETTINGS( ORV_SET )
#undef ORV_SET
  Q_UNUSED( ok );
}

// With a null layer the result is a default record.
OrvPalLayerSettings OrvPalLayerSettings::fromLayer( OrvVectorLayer *layer )
{
  OrvPalLayerSettings s;
  s.readFromLayer( layer );
  return s;
}

// Replaces the whole record with what the layer stores, in four steps: settings, substitutions,
// overrides and the font family. A null layer leaves the record unchanged.
void OrvPalLayerSettings::readFromLayer( OrvVectorLayer *layer )
{
  if ( !layer )
    return;
  // The marker writeToLayer() sets. Without it, single labeling/ properties on the layer are not
  // looked at.
  if ( layer->customProperty( QStringLiteral( "labeling" ) ).toString() != QLatin1String( "pal" ) )
  {
    // Never labelled: the record keeps its defaults, switched off.
    *this = OrvPalLayerSettings();
    return;
  }
  *this = OrvPalLayerSettings();
  // A property the layer lacks arrives as an invalid value, which setPropertyValue() passes over,
  // so the default stays.
  for ( const QString &name : propertyNames() )
    setPropertyValue( name, layer->customProperty( QStringLiteral( "labeling/" ) + name ) );

  QList<OrvStringReplacement> replacements;
  const int n = layer->customProperty( QStringLiteral( "labeling/substitutions/count" ), 0 ).toInt();
  // The upper bound keeps a damaged count from running the loop for a very long time. A count that
  // is not a number reads as 0.
  for ( int i = 0; i < n && i < 10000; ++i )
  {
    const QString base = QStringLiteral( "labeling/substitutions/%1/" ).arg( i );
    replacements << OrvStringReplacement( layer->customProperty( base + "match" ).toString(),
                                          layer->customProperty( base + "replace" ).toString(),
                                          layer->customProperty( base + "caseSensitive" ).toBool(),
                                          layer->customProperty( base + "wholeWord" ).toBool() );
  }
  substitutions.setReplacements( replacements );

  for ( int p = 0; p < sDataDefinedCount; ++p )
  {
    // Comes before the name is looked up, as 79 is within the loop's range but is not a stored
    // property.
    if ( !validDataDefinedKey( p ) )
      continue;
    const QVariant v = layer->customProperty( QStringLiteral( "labeling/dataDefined/" ) + QLatin1String( sDataDefinedNames[p] ) );
    if ( !v.isValid() )
      continue;
    // Active flag, expression flag, expression and field. "1~~0~~~~NAME" is an active override
    // that takes its value from the field NAME, with an empty expression between the separators.
    const QStringList parts = v.toString().split( QStringLiteral( "~~" ) );
    // An entry in another form is skipped, and the property then has no override.
    if ( parts.size() != 4 )
      continue;
    setDataDefinedProperty( static_cast<DataDefinedProperties>( p ), parts.at( 0 ) == QLatin1String( "1" ),
                            parts.at( 1 ) == QLatin1String( "1" ), parts.at( 2 ), parts.at( 3 ) );
  }
  // Follows the font just read, so it is set after the settings and not before.
  mTextFontFamily = textFont.family();
}

// Stores the whole record in the layer's custom properties, in the form readFromLayer() takes
// back. Old entries are removed first, because a shorter list of substitutions or a deleted
// override would otherwise leave remains that are read again.
void OrvPalLayerSettings::writeToLayer( OrvVectorLayer *layer )
{
  if ( !layer )
    return;
  // Drop what an earlier write left (substitutions and overrides that are gone).
  for ( const QString &key : layer->customPropertyKeys() )
    if ( key.startsWith( QLatin1String( "labeling/" ) ) )
      layer->removeCustomProperty( key );
  // This key has no slash, so the loop above does not remove it; it is simply written over.
  layer->setCustomProperty( QStringLiteral( "labeling" ), QStringLiteral( "pal" ) );
  for ( const QString &name : propertyNames() )
    layer->setCustomProperty( QStringLiteral( "labeling/" ) + name, propertyValue( name ) );
  const QList<OrvStringReplacement> replacements = substitutions.replacements();
  // The count tells the reader how many numbered groups follow, from 0 to one below it.
  layer->setCustomProperty( QStringLiteral( "labeling/substitutions/count" ), replacements.size() );
  for ( int i = 0; i < replacements.size(); ++i )
  {
    const QString base = QStringLiteral( "labeling/substitutions/%1/" ).arg( i );
    layer->setCustomProperty( base + "match", replacements.at( i ).match() );
    layer->setCustomProperty( base + "replace", replacements.at( i ).replacement() );
    layer->setCustomProperty( base + "caseSensitive", replacements.at( i ).caseSensitive() );
    layer->setCustomProperty( base + "wholeWord", replacements.at( i ).wholeWordOnly() );
  }
  for ( auto it = dataDefinedProperties.constBegin(); it != dataDefinedProperties.constEnd(); ++it )
  {
    // The check also protects the lookup in the name table below, which the key indexes directly.
    if ( !it.value() || !validDataDefinedKey( it.key() ) )
      continue;
    const OrvDataDefined *dd = it.value();
    // Inactive overrides are stored too, with 0 in front, so that switching one off does not lose
    // its expression or field.
    layer->setCustomProperty( QStringLiteral( "labeling/dataDefined/" ) + QLatin1String( sDataDefinedNames[it.key()] ),
                              QStringLiteral( "%1~~%2~~%3~~%4" ).arg( dd->isActive() ? 1 : 0 ).arg( dd->useExpression() ? 1 : 0 )
                              .arg( dd->expressionString(), dd->field() ) );
  }
}

namespace
{
  //! Whether the setting \a name names a picture file, which goes relative to the document as in the layer's properties.
  bool namesPictureFile( const QString &name )
  {
    // The list of such keys holds full property names, hence the prefix in front of the bare
    // setting name.
    return OrvObjectCustomProperties::pictureFileKeys().contains( QStringLiteral( "labeling/" ) + name );
  }
}

// Rebuilds the record from an element made by writeXml(). The reset comes first, so a null element
// leaves a default record and not the previous settings.
void OrvPalLayerSettings::readXml( QDomElement &elem )
{
  *this = OrvPalLayerSettings();
  if ( elem.isNull() )
    return;
  // Tested by presence and not by content: an empty attribute is a stored empty value, a missing
  // one keeps the default.
  for ( const QString &name : propertyNames() )
    if ( elem.hasAttribute( name ) )
      setPropertyValue( name, namesPictureFile( name ) ? OrvFilePathContext::readPath( elem.attribute( name ) ) : elem.attribute( name ) );
  const QDomElement subs = elem.firstChildElement( QStringLiteral( "substitutions" ) );
  if ( !subs.isNull() )
    substitutions.readXml( subs );
  // Without this child the element is null and so is its first child, so the loop does not run.
  const QDomElement dds = elem.firstChildElement( QStringLiteral( "data-defined" ) );
  for ( QDomElement e = dds.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
  {
    // The tag name decides which property an override belongs to; a tag that is not in the table
    // is passed over.
    for ( int p = 0; p < sDataDefinedCount; ++p )
    {
      if ( validDataDefinedKey( p ) && e.tagName() == QLatin1String( sDataDefinedNames[p] ) )
      {
        OrvDataDefined *dd = new OrvDataDefined();
        // The new object is handed to the map only when it could be read; otherwise it is deleted
        // in the branch below.
        if ( dd->setFromXmlElement( e ) )
        {
          // When a tag occurs twice the later one wins, and the object from the earlier one has to
          // be freed before its pointer is overwritten.
          delete dataDefinedProperties.value( static_cast<DataDefinedProperties>( p ), nullptr );
          dataDefinedProperties.insert( static_cast<DataDefinedProperties>( p ), dd );
        }
        else
          delete dd;
        break;
      }
    }
  }
  mTextFontFamily = textFont.family();
}

// Returns a detached element that the caller has to add to the document. Plain settings become
// attributes, while substitutions and overrides become children, which readXml() finds by their
// tag names.
QDomElement OrvPalLayerSettings::writeXml( QDomDocument &doc )
{
  QDomElement elem = doc.createElement( QStringLiteral( "settings" ) );
  for ( const QString &name : propertyNames() )
  {
    const QString value = propertyValue( name ).toString();
    // Picture files pass through the path conversion that readXml() undoes on reading; other
    // values are written as they are.
    elem.setAttribute( name, namesPictureFile( name ) ? OrvFilePathContext::writeSymbolPath( value ) : value );
  }
  QDomElement subs = doc.createElement( QStringLiteral( "substitutions" ) );
  substitutions.writeXml( subs, doc );
  // The two child elements are added even when they hold nothing.
  elem.appendChild( subs );
  QDomElement dds = doc.createElement( QStringLiteral( "data-defined" ) );
  for ( auto it = dataDefinedProperties.constBegin(); it != dataDefinedProperties.constEnd(); ++it )
    if ( it.value() && validDataDefinedKey( it.key() ) )
      dds.appendChild( it.value()->toXmlElement( doc, QLatin1String( sDataDefinedNames[it.key()] ) ) );
  elem.appendChild( dds );
  return elem;
}

// Sets an override or changes the existing one in place. An invalid key is ignored.
void OrvPalLayerSettings::setDataDefinedProperty( DataDefinedProperties p, bool active, bool useExpr, const QString &expr, const QString &field )
{
  if ( !validDataDefinedKey( p ) )
    return;
  // The object is kept and updated, so a pointer obtained earlier from dataDefinedProperty() still
  // refers to it.
  if ( OrvDataDefined *dd = dataDefinedProperties.value( p, nullptr ) )
  {
    dd->setActive( active );
    dd->setUseExpression( useExpr );
    dd->setExpressionString( expr );
    dd->setField( field );
    return;
  }
  // From here on the map owns the new object; the remove methods, the destructor and copyFrom()
  // free it.
  dataDefinedProperties.insert( p, new OrvDataDefined( active, useExpr, expr, field ) );
}

void OrvPalLayerSettings::removeDataDefinedProperty( DataDefinedProperties p )
{
  // take() gives a null pointer when there is no such override, and deleting that does nothing.
  delete dataDefinedProperties.take( p );
}

void OrvPalLayerSettings::removeAllDataDefinedProperties()
{
  // This frees the objects but leaves their pointers in the map, so the clear() has to follow.
  qDeleteAll( dataDefinedProperties );
  dataDefinedProperties.clear();
}

QString OrvPalLayerSettings::updateDataDefinedString( const QString &value )
{
  // The stored form of an override: "active~~useExpression~~expression~~field";
  // an older "expression" or "field" alone is brought to that form.
  const QStringList parts = value.split( QStringLiteral( "~~" ) );
  // Text that already has four parts comes back as it is.
  if ( parts.size() == 4 )
    return value;
  // No stored text means no override, and it stays that way instead of becoming four empty parts.
  if ( value.isEmpty() )
    return QString();
  const OrvDataDefined dd( value );
  return QStringLiteral( "%1~~%2~~%3~~%4" ).arg( dd.isActive() ? 1 : 0 ).arg( dd.useExpression() ? 1 : 0 ).arg( dd.expressionString(), dd.field() );
}

// Returns the record's own object, or null when there is none. The caller must not delete it, and
// it ends when the override is removed or the record is assigned to.
OrvDataDefined *OrvPalLayerSettings::dataDefinedProperty( DataDefinedProperties p )
{
  return dataDefinedProperties.value( p, nullptr );
}

QMap<QString, QString> OrvPalLayerSettings::dataDefinedMap( DataDefinedProperties p ) const
{
  QMap<QString, QString> map;
  // Without an override the map stays empty.
  if ( const OrvDataDefined *dd = dataDefinedProperties.value( p, nullptr ) )
    map = dd->toMap();
  return map;
}

bool OrvPalLayerSettings::dataDefinedIsActive( DataDefinedProperties p ) const
{
  const OrvDataDefined *dd = dataDefinedProperties.value( p, nullptr );
  // A missing override counts as inactive, so callers need no test of their own.
  return dd && dd->isActive();
}

// Tells how the value would be obtained and does not look at whether the override is active.
bool OrvPalLayerSettings::dataDefinedUseExpression( DataDefinedProperties p ) const
{
  const OrvDataDefined *dd = dataDefinedProperties.value( p, nullptr );
  return dd && dd->useExpression();
}

// Evaluates an override for one feature, through its expression or its field. An invalid result
// stands for no value; registerFeature() then keeps the layer's own setting.
QVariant OrvPalLayerSettings::dataDefinedValue( DataDefinedProperties p, const OrvFeature &f, const OrvFields &fields ) const
{
  const OrvDataDefined *dd = dataDefinedProperties.value( p, nullptr );
  if ( !dd || !dd->isActive() )
    return QVariant();
  if ( dd->useExpression() )
  {
    OrvExpression *e = dd->expression();
    // The expression kept by the override is used when it is parsed and prepared, which saves
    // parsing it again for each feature.
    if ( e && !e->hasParserError() && dd->expressionIsPrepared() )
      return e->evaluate( &f, fields );
    // Otherwise a temporary expression is parsed and prepared for this one call. That gives a
    // value without preparation, at a cost for each feature.
    OrvExpression expr( dd->expressionString() );
    if ( expr.hasParserError() )
      return QVariant();
    // Has to come before the evaluation, as it ties the field names in the expression to these
    // fields.
    expr.prepare( fields );
    const QVariant v = expr.evaluate( &f, fields );
    return expr.hasEvalError() ? QVariant() : v;
  }
  const int idx = fields.indexFromName( dd->field() );
  // An unknown field name gives a negative index and so no value.
  return idx >= 0 ? f.attribute( idx ) : QVariant();
}

// Builds the expression on first use and again when fieldName has changed since. The record owns
// the result, so a pointer from an earlier call can be gone after such a change or after an
// assignment to the record.
OrvExpression *OrvPalLayerSettings::getLabelExpression()
{
  if ( !mExpression || mExpression->expression() != fieldName )
  {
    delete mExpression;
    mExpression = new OrvExpression( fieldName );
  }
  return mExpression;
}

// Measures text as wrapped lines and returns the size of its box: in map units with a context or a
// transform, in pixels with neither. Without metrics both results are 0.
void OrvPalLayerSettings::calculateLabelSize( const QFontMetricsF *fm, QString text, double &labelX, double &labelY, OrvFeature *f,
                                              const OrvRenderContext *context )
{
  labelX = 0.0;
  labelY = 0.0;
  if ( !fm )
    return;
  Q_UNUSED( f );
  if ( !wrapChar.isEmpty() )
    text.replace( wrapChar, QStringLiteral( "\n" ) );
  // Splitting gives at least one line even for empty text, so first() and last() below have
  // something to return.
  const QStringList lines = text.split( '\n' );
  double w = 0.0;
  for ( const QString &line : lines )
    w = std::max( w, fm->horizontalAdvance( line ) );
  // The ink of the first line down to the ink of the last, the lines
  // spaced as the font asks: the box the engine places.
  const double h = fm->ascent() + fm->descent();
  // An ink height of 9 above the first baseline and 2 below the last, with a font height of 14 and
  // two lines at a multiplier of 1, gives 9 + 2 + 14 = 25.
  const double height = OrvPalLabeling::inkExtent( *fm, lines.first() ).first + OrvPalLabeling::inkExtent( *fm, lines.last() ).second
                        + ( lines.size() - 1 ) * h * multilineHeight;
  // Without a transform the size stays in the metrics' pixels; with one it
  // is given in map units, as the engine places labels in.
  double factor = 1.0;
  // The context takes precedence over the stored transform. When its map units per pixel are
  // unusable the factor stays 1; the transform is not tried instead.
  if ( context )
  {
    const double mupp = context->mapToPixel().mapUnitsPerPixel();
    if ( mupp > 0 && std::isfinite( mupp ) )
      factor = mupp;
  }
  else if ( xform )
  {
    const double mupp = xform->mapUnitsPerPixel();
    if ( mupp > 0 && std::isfinite( mupp ) )
      factor = mupp;
  }
  // At 0.5 map units per pixel, a width of 80 pixels becomes 40 map units. The raster factor, 1 by
  // default, is divided out again.
  labelX = std::fabs( w * factor / rasterCompressFactor );
  labelY = std::fabs( height * factor / rasterCompressFactor );
  // One unusable side clears both, so the caller never gets a box with half a size.
  if ( !std::isfinite( labelX ) || !std::isfinite( labelY ) )
    labelX = labelY = 0.0;
}

void OrvPalLayerSettings::registerFeature( OrvFeature &f, OrvRenderContext &context, OrvLabelFeature **labelFeature, OrvGeometry *obstacleGeometry )
{
  // The engine registers features itself; the record keeps count of those
  // handed to it directly.
  Q_UNUSED( context );
  Q_UNUSED( obstacleGeometry );
  // Tells the caller that no label object was made, instead of leaving its pointer as it was.
  if ( labelFeature )
    *labelFeature = nullptr;
  // The pointer is reset before the method returns, so the record does not hold on to a feature
  // owned by the caller.
  mCurFeat = &f;
  ++mFeaturesToLabel;
  mCurFeat = nullptr;
}

// Turns a size in the given unit into output pixels. Negative sizes are allowed, as offsets need
// them, and a size or result that is not finite becomes 0.
double OrvPalLayerSettings::scaleToPixelContext( double size, const OrvRenderContext &c, SizeUnit unit, bool rasterfactor,
                                                 const OrvMapUnitScale &mapUnitScale ) const
{
  if ( !std::isfinite( size ) || size == 0.0 )
    return 0.0;
  double px = 0.0;
  switch ( unit )
  {
    case MapUnits:
    {
      const double mupp = c.mapToPixel().mapUnitsPerPixel();
      // A scale of zero or less cannot be divided by, so such a size counts as 0.
      if ( mupp <= 0 || !std::isfinite( mupp ) )
        return 0.0;
      // At 0.5 map units per pixel, 50 map units are 100 pixels.
      px = size / mupp;
      // Limits in millimetres, where the scale asks for them.
      if ( mapUnitScale.minSizeMMEnabled )
        px = std::max( px, mapUnitScale.minSizeMM * c.scaleFactor() );
      // Applied after the minimum, so the maximum decides when the two contradict each other. At 4
      // pixels per millimetre, limits of 1 and 5 keep the size between 4 and 20 pixels.
      if ( mapUnitScale.maxSizeMMEnabled )
        px = std::min( px, mapUnitScale.maxSizeMM * c.scaleFactor() );
      break;
    }
    case Points:
      // A point is 1/72 of an inch, or about 0.3528 millimetres: 10 points at 4 pixels per
      // millimetre are about 14.1 pixels.
      px = size * 0.352777778 * c.scaleFactor();
      break;
    case Percent:
      px = size / 100.0 * c.scaleFactor();
      break;
    case MM:
    // A unit not listed above, such as an unknown number from a stored setting, is treated as
    // millimetres.
    default:
      px = size * c.scaleFactor();
      break;
  }
  // Applied last, so the millimetre limits above hold for the size before this factor.
  if ( rasterfactor )
    px *= c.rasterScaleFactor();
  return std::isfinite( px ) ? px : 0.0;
}

// The same conversion, rounded to a whole pixel with halves going away from zero: 2.5 becomes 3
// and -2.5 becomes -3.
int OrvPalLayerSettings::sizeToPixel( double size, const OrvRenderContext &c, SizeUnit unit, bool rasterfactor, const OrvMapUnitScale &mapUnitScale ) const
{
  const double px = scaleToPixelContext( size, c, unit, rasterfactor, mapUnitScale );
  // Cut off before the conversion, as a value beyond the range of int has no defined result there;
  // 2000000000 still fits in 32 bits.
  if ( px > 2e9 || px < -2e9 )
    return px > 0 ? 2000000000 : -2000000000;
  return static_cast<int>( std::lround( px ) );
}
