// The data-defined properties of labels: one table of what each property
// changes and how its value is written into a label's settings.

#include <QFont>
#include <cmath>

#include "rendering/orvmaprenderer.h"
#include "labeling/orvpallabeling_p.h"

namespace OrvPalLabelingPrivate
{
  // Scales the alpha the colour already has instead of replacing it: an alpha of 0.5 with transp
  // 40 becomes 0.5 * 60 / 100 = 0.3. The colour comes in by value, so the caller's own copy keeps
  // its alpha.
  QColor withTransparency( QColor c, int transp )
  {
    // The clamp keeps the factor below between 0 and 1: a transp of 130 counts as 100 (invisible),
    // and -20 counts as 0 (alpha unchanged).
    const int t = std::clamp( transp, 0, 100 );
    c.setAlphaF( c.alphaF() * ( 100 - t ) / 100.0 );
    return c;
  }

  // Text is matched against four fixed words because QVariant's own conversion takes nearly any
  // non-empty string as true, so "no" would switch a property on. Here "no" returns false and out
  // is left alone.
  bool toBool( const QVariant &v, bool &out )
  {
    if ( !v.isValid() || v.isNull() )
      return false;
    if ( v.type() == QVariant::String )
    {
      // Trimming and lower-casing let " TRUE " pass as "true".
      const QString s = v.toString().trimmed().toLower();
      if ( s == QLatin1String( "true" ) || s == QLatin1String( "1" ) )
        out = true;
      else if ( s == QLatin1String( "false" ) || s == QLatin1String( "0" ) )
        out = false;
      else
        return false;
      return true;
    }
    // Values that are not text follow QVariant's conversion, where any non-zero number is true, so
    // 2 and -1 both count as on.
    out = v.toBool();
    return true;
  }

  // Numeric text such as "2.5" is accepted as well as numbers. NaN and infinity are refused here,
  // so the callers can compare, clamp and cast the result to int without checking for them again.
  bool toDouble( const QVariant &v, double &out )
  {
    if ( !v.isValid() || v.isNull() )
      return false;
    // QVariant gives 0 when the conversion fails, so ok is what tells the text "abc" from a real
    // 0.
    bool ok = false;
    const double d = v.toDouble( &ok );
    if ( !ok || !std::isfinite( d ) )
      return false;
    out = d;
    return true;
  }

  // Tries three forms in turn: a QColor held by the variant, a list "r,g,b" or "r,g,b,a", and last
  // whatever text QColor itself can read, such as "#ff0000" or "red".
  bool toColor( const QVariant &v, QColor &out )
  {
    if ( !v.isValid() || v.isNull() )
      return false;
    if ( v.canConvert<QColor>() && v.type() == QVariant::Color )
    {
      out = v.value<QColor>();
      return out.isValid();
    }
    const QString s = v.toString().trimmed();
    const QStringList p = s.split( ',' );
    // Components out of range are clamped, not refused: "300,-5,10" gives red 255, green 0, blue
    // 10 and, with no fourth part, alpha 255. Parts after the fourth are ignored.
    if ( p.size() >= 3 )
    {
      // The flags start as true so that an absent alpha, which is never parsed, does not make the
      // test below fail.
      bool ok[4] = { true, true, true, true };
      const int r = p.at( 0 ).trimmed().toInt( &ok[0] ), g = p.at( 1 ).trimmed().toInt( &ok[1] ), b = p.at( 2 ).trimmed().toInt( &ok[2] );
      const int a = p.size() > 3 ? p.at( 3 ).trimmed().toInt( &ok[3] ) : 255;
      if ( ok[0] && ok[1] && ok[2] && ok[3] )
      {
        out = QColor( std::clamp( r, 0, 255 ), std::clamp( g, 0, 255 ), std::clamp( b, 0, 255 ), std::clamp( a, 0, 255 ) );
        return true;
      }
    }
    // Lists with a part that is not a whole number also end up here and are refused, since QColor
    // does not read such text.
    QColor c( s );
    if ( !c.isValid() )
      return false;
    out = c;
    return true;
  }
}

using namespace OrvPalLabelingPrivate;

namespace
{
  typedef OrvPalLayerSettings S;

  //! The index of \a v's text among \a names (case-insensitive), or its number when it is one in range; -1 otherwise.
  int toChoice( const QVariant &v, std::initializer_list<const char *> names )
  {
    // Null is caught first so that it can't be mistaken for a choice; callers take -1 as "keep the
    // setting's own value".
    if ( !v.isValid() || v.isNull() )
      return -1;
    // Going through text lets a number and its written form share one path. With the names Bevel,
    // Miter and Round, both 1 and "miter" give 1, while 3 and "2.5" give -1.
    const QString s = v.toString().trimmed();
    bool isNumber = false;
    const int n = s.toInt( &isNumber );
    if ( isNumber )
      return n >= 0 && n < static_cast<int>( names.size() ) ? n : -1;
    // The position in the list is the result, so the order of the names is part of each caller's
    // contract: reordering a list changes what the same value selects.
    int i = 0;
    for ( const char *name : names )
    {
      if ( s.compare( QLatin1String( name ), Qt::CaseInsensitive ) == 0 )
        return i;
      ++i;
    }
    return -1;
  }

  // Needs no null test of its own: a null value turns into empty text, which matches none of the
  // names, and out stays as it was. Pixel and point names both lead to S::Points.
  bool toUnit( const QVariant &v, S::SizeUnit &out )
  {
    const QString s = v.toString().trimmed().toLower();
    if ( s == QLatin1String( "mm" ) || s == QLatin1String( "millimeter" ) || s == QLatin1String( "millimeters" ) )
      out = S::MM;
    else if ( s == QLatin1String( "mapunit" ) || s == QLatin1String( "mapunits" ) )
      out = S::MapUnits;
    else if ( s == QLatin1String( "pixel" ) || s == QLatin1String( "pixels" ) || s == QLatin1String( "points" ) || s == QLatin1String( "pt" ) )
      out = S::Points;
    else if ( s == QLatin1String( "percent" ) )
      out = S::Percent;
    else
      return false;
    return true;
  }

  //! A unit that is either map units or millimetres (the settings keep it as an "in map units" flag).
  bool toMapUnitsFlag( const QVariant &v, bool &inMapUnits )
  {
    // Percent and point units are refused here, not turned into millimetres, because a single flag
    // has no way to hold them.
    S::SizeUnit u = S::MM;
    if ( !toUnit( v, u ) || ( u != S::MM && u != S::MapUnits ) )
      return false;
    inMapUnits = u == S::MapUnits;
    return true;
  }

  // Reads text of the form "x,y" with exactly two parts. The comma separates the coordinates, so
  // decimals need a point: "1.5,2" is (1.5, 2), "1,5" is (1, 5) and "1,5,2" is refused.
  bool toPoint( const QVariant &v, QPointF &out )
  {
    const QStringList xy = v.toString().split( ',' );
    if ( xy.size() != 2 )
      return false;
    bool okx = false, oky = false;
    const double x = xy.at( 0 ).trimmed().toDouble( &okx ), y = xy.at( 1 ).trimmed().toDouble( &oky );
    // Both coordinates must be usable before out is written, so a bad y never leaves a point with
    // only its x changed.
    if ( !okx || !oky || !std::isfinite( x ) || !std::isfinite( y ) )
      return false;
    out = QPointF( x, y );
    return true;
  }

  bool toBlendMode( const QVariant &v, QPainter::CompositionMode &out )
  {
    // The index is cast straight to OrvMapRenderer::BlendMode, so this list has to stay in the
    // order of that enum. "Multiply", for example, is passed on as 6.
    const int i = toChoice( v, { "Normal", "Lighten", "Screen", "Dodge", "Addition", "Darken", "Multiply", "Burn", "Overlay", "SoftLight",
                                 "HardLight", "Difference", "Subtract" } );
    if ( i < 0 )
      return false;
    out = OrvMapRenderer::getCompositionMode( static_cast<OrvMapRenderer::BlendMode>( i ) );
    return true;
  }

  bool toJoinStyle( const QVariant &v, Qt::PenJoinStyle &out )
  {
    const int i = toChoice( v, { "Bevel", "Miter", "Round" } );
    if ( i < 0 )
      return false;
    // A lookup array is needed because Qt's join style constants are not numbered 0, 1, 2, so the
    // index can't simply be cast.
    static const Qt::PenJoinStyle styles[] = { Qt::BevelJoin, Qt::MiterJoin, Qt::RoundJoin };
    out = styles[i];
    return true;
  }

  // Clamps where toSize refuses: 150 becomes 100 and -5 becomes 0. Fractions are cut off, so 33.9
  // becomes 33.
  bool toPercent( const QVariant &v, int &out )
  {
    double d = 0;
    if ( !toDouble( v, d ) )
      return false;
    // The clamp comes before the cast, as converting a double beyond the range of int is
    // undefined.
    out = static_cast<int>( std::clamp( d, 0.0, 100.0 ) );
    return true;
  }

  // A negative size is refused, not raised to 0, so the setting keeps its own value. Zero itself
  // is a valid size.
  bool toSize( const QVariant &v, double &out )
  {
    double d = 0;
    if ( !toDouble( v, d ) || d < 0 )
      return false;
    out = d;
    return true;
  }

  // Runs a reader on a copy of the field and stores the copy only when the reader succeeds. This
  // is what keeps a setting intact on unusable input, even with a reader that writes its output
  // before it reports failure, as toColor can for an invalid QColor.
  template<class T, class Read>
  bool into( T &field, const QVariant &v, Read read )
  {
    T value = field;
    if ( !read( v, value ) )
      return false;
    field = value;
    return true;
  }

  // These wrappers tie each field type to its reader, so that a table row needs to name just the
  // field. The choice of wrapper also sets the policy for bad numbers: intoPercent clamps,
  // intoSize refuses negatives and intoDouble takes any finite value.
  bool intoBool( bool &field, const QVariant &v ) { return into( field, v, toBool ); }
  bool intoColor( QColor &field, const QVariant &v ) { return into( field, v, toColor ); }
  bool intoSize( double &field, const QVariant &v ) { return into( field, v, toSize ); }
  bool intoPercent( int &field, const QVariant &v ) { return into( field, v, toPercent ); }
  bool intoUnit( S::SizeUnit &field, const QVariant &v ) { return into( field, v, toUnit ); }
  bool intoMapUnitsFlag( bool &field, const QVariant &v ) { return into( field, v, toMapUnitsFlag ); }
  bool intoBlendMode( QPainter::CompositionMode &field, const QVariant &v ) { return into( field, v, toBlendMode ); }
  bool intoJoinStyle( Qt::PenJoinStyle &field, const QVariant &v ) { return into( field, v, toJoinStyle ); }
  bool intoPoint( QPointF &field, const QVariant &v ) { return into( field, v, toPoint ); }
  bool intoDouble( double &field, const QVariant &v ) { return into( field, v, toDouble ); }
  bool intoInt( int &field, const QVariant &v )
  {
    double d = 0;
    // The limit of 2e9 lies just inside the range of a 32-bit int (2147483647), so the cast below
    // can't overflow. Larger values are refused, not clamped.
    if ( !toDouble( v, d ) || std::fabs( d ) > 2e9 )
      return false;
    // The cast cuts towards zero: 7.9 is stored as 7 and -7.9 as -7.
    field = static_cast<int>( d );
    return true;
  }
  // For enums whose values run from 0 in the order of the names given, because the index is cast
  // to E as it is. A new enum value needs its name at the matching place in the list.
  template<class E>
  bool intoChoice( E &field, const QVariant &v, std::initializer_list<const char *> names )
  {
    const int i = toChoice( v, names );
    if ( i < 0 )
      return false;
    field = static_cast<E>( i );
    return true;
  }

  // QFont offers its flags through setters, not as fields that into() could refer to, so the
  // setter is passed as a member pointer and called once the value has been read.
  bool fontFlag( QFont &font, const QVariant &v, void ( QFont::*set )( bool ) )
  {
    bool b = false;
    if ( !toBool( v, b ) )
      return false;
    ( font.*set )( b );
    return true;
  }

  // Short names to keep the table rows readable. Placement is both a use and a group; the bare
  // name stands for the use, and the group is called PlacementGroup.
  const DataDefinedUse Style = DataDefinedUse::Style;
  const DataDefinedUse Placement = DataDefinedUse::Placement;
  const DataDefinedUse Feature = DataDefinedUse::Feature;
  const DataDefinedGroup TextStyle = DataDefinedGroup::TextStyle;
  const DataDefinedGroup TextFormatting = DataDefinedGroup::TextFormatting;
  const DataDefinedGroup Buffer = DataDefinedGroup::Buffer;
  const DataDefinedGroup Shape = DataDefinedGroup::Shape;
  const DataDefinedGroup Shadow = DataDefinedGroup::Shadow;
  const DataDefinedGroup PlacementGroup = DataDefinedGroup::Placement;
  const DataDefinedGroup Rendering = DataDefinedGroup::Rendering;

  // Each row pairs a property with its use, its group and its applier. The lambdas capture
  // nothing, which lets them convert to the plain function pointer in DataDefinedEntry; one with a
  // capture would not compile. Rows with the use Feature have a null applier, so whoever calls
  // apply must test it first.
  QVector<DataDefinedEntry> makeTable()
  {
    typedef const QVariant &V;
    return {
      // Text style.
      { S::Size, Style, TextStyle, []( S &s, V v ) {
         double d = 0;
         // QFont needs a point size above zero, so 0 and negative sizes are refused and the font
         // keeps its size. Sizes over 10000 are cut to 10000.
         if ( !toDouble( v, d ) || !( d > 0 ) )
           return false;
         s.textFont.setPointSizeF( std::min( d, 10000.0 ) );
         return true;
       } },
      { S::FontSizeUnit, Style, TextStyle, []( S &s, V v ) { return intoMapUnitsFlag( s.fontSizeInMapUnits, v ); } },
      { S::Family, Style, TextStyle, []( S &s, V v ) {
         const QString family = v.toString().trimmed();
         if ( family.isEmpty() )
           return false;
         s.textFont.setFamily( family );
         return true;
       } },
      { S::FontStyle, Style, TextStyle, []( S &s, V v ) {
         const QString style = v.toString().trimmed();
         if ( style.isEmpty() )
           return false;
         // The style name goes into the settings as well as the font, so that the two agree.
         s.textNamedStyle = style;
         s.textFont.setStyleName( style );
         return true;
       } },
      { S::Bold, Style, TextStyle, []( S &s, V v ) { return fontFlag( s.textFont, v, &QFont::setBold ); } },
      { S::Italic, Style, TextStyle, []( S &s, V v ) { return fontFlag( s.textFont, v, &QFont::setItalic ); } },
      { S::Underline, Style, TextStyle, []( S &s, V v ) { return fontFlag( s.textFont, v, &QFont::setUnderline ); } },
      { S::Strikeout, Style, TextStyle, []( S &s, V v ) { return fontFlag( s.textFont, v, &QFont::setStrikeOut ); } },
      { S::Color, Style, TextStyle, []( S &s, V v ) { return intoColor( s.textColor, v ); } },
      { S::FontTransp, Style, TextStyle, []( S &s, V v ) { return intoPercent( s.textTransp, v ); } },
      { S::FontCase, Style, TextStyle, []( S &s, V v ) {
         const int i = toChoice( v, { "NoChange", "Upper", "Lower", "SmallCaps", "Capitalize" } );
         if ( i < 0 )
           return false;
         // This array must run parallel to the names above: "Upper" has index 1 and picks
         // AllUppercase.
         static const QFont::Capitalization caps[] = { QFont::MixedCase, QFont::AllUppercase, QFont::AllLowercase, QFont::SmallCaps, QFont::Capitalize };
         s.textFont.setCapitalization( caps[i] );
         return true;
       } },
      { S::FontLetterSpacing, Style, TextStyle, []( S &s, V v ) {
         double d = 0;
         // Negative spacing is allowed and draws letters closer together. A value beyond 1000
         // either way is refused as a whole, so 1500 leaves the font's spacing alone and does not
         // become 1000.
         if ( !toDouble( v, d ) || std::fabs( d ) > 1000 )
           return false;
         s.textFont.setLetterSpacing( QFont::AbsoluteSpacing, d );
         return true;
       } },
      { S::FontWordSpacing, Style, TextStyle, []( S &s, V v ) {
         double d = 0;
         if ( !toDouble( v, d ) || std::fabs( d ) > 1000 )
           return false;
         s.textFont.setWordSpacing( d );
         return true;
       } },
      { S::FontBlendMode, Style, TextStyle, []( S &s, V v ) { return intoBlendMode( s.blendMode, v ); } },

      // Text formatting.
      { S::MultiLineWrapChar, Placement, TextFormatting, []( S &s, V v ) {
         // The text is not trimmed, as a space may be the wanted wrap character. Nothing is
         // refused here: a null value sets an empty string.
         s.wrapChar = v.toString();
         return true;
       } },
      { S::MultiLineHeight, Style, TextFormatting, []( S &s, V v ) {
         double d = 0;
         if ( !toDouble( v, d ) || !( d > 0 ) )
           return false;
         s.multilineHeight = std::min( d, 100.0 );
         return true;
       } },
      { S::MultiLineAlignment, Style, TextFormatting, []( S &s, V v ) { return intoChoice( s.multilineAlign, v, { "Left", "Center", "Right", "Follow" } ); } },
      { S::DirSymbDraw, Placement, TextFormatting, []( S &s, V v ) { return intoBool( s.addDirectionSymbol, v ); } },
      { S::DirSymbLeft, Placement, TextFormatting, []( S &s, V v ) {
         // Taken untrimmed like the wrap character, so spaces around a symbol are kept.
         s.leftDirectionSymbol = v.toString();
         return true;
       } },
      { S::DirSymbRight, Placement, TextFormatting, []( S &s, V v ) {
         s.rightDirectionSymbol = v.toString();
         return true;
       } },
      { S::DirSymbPlacement, Placement, TextFormatting, []( S &s, V v ) {
         return intoChoice( s.placeDirectionSymbol, v, { "LeftRight", "Above", "Below" } );
       } },
      { S::DirSymbReverse, Placement, TextFormatting, []( S &s, V v ) { return intoBool( s.reverseDirectionSymbol, v ); } },
      { S::NumFormat, Placement, TextFormatting, []( S &s, V v ) { return intoBool( s.formatNumbers, v ); } },
      { S::NumDecimals, Placement, TextFormatting, []( S &s, V v ) {
         double d = 0;
         if ( !toDouble( v, d ) )
           return false;
         // Clamped and then cut to a whole number: -3 gives 0, 2.9 gives 2 and 50 gives 20.
         s.decimals = static_cast<int>( std::clamp( d, 0.0, 20.0 ) );
         return true;
       } },
      { S::NumPlusSign, Placement, TextFormatting, []( S &s, V v ) { return intoBool( s.plusSign, v ); } },

      // Buffer.
      { S::BufferDraw, Style, Buffer, []( S &s, V v ) { return intoBool( s.bufferDraw, v ); } },
      { S::BufferSize, Style, Buffer, []( S &s, V v ) { return intoSize( s.bufferSize, v ); } },
      { S::BufferUnit, Style, Buffer, []( S &s, V v ) { return intoMapUnitsFlag( s.bufferSizeInMapUnits, v ); } },
      { S::BufferColor, Style, Buffer, []( S &s, V v ) { return intoColor( s.bufferColor, v ); } },
      { S::BufferTransp, Style, Buffer, []( S &s, V v ) { return intoPercent( s.bufferTransp, v ); } },
      { S::BufferJoinStyle, Style, Buffer, []( S &s, V v ) { return intoJoinStyle( s.bufferJoinStyle, v ); } },
      { S::BufferBlendMode, Style, Buffer, []( S &s, V v ) { return intoBlendMode( s.bufferBlendMode, v ); } },

      // Background shape.
      { S::ShapeDraw, Style, Shape, []( S &s, V v ) { return intoBool( s.shapeDraw, v ); } },
      { S::ShapeKind, Style, Shape, []( S &s, V v ) { return intoChoice( s.shapeType, v, { "Rectangle", "Square", "Ellipse", "Circle", "SVG" } ); } },
      { S::ShapeSVGFile, Style, Shape, []( S &s, V v ) {
         const QString file = v.toString().trimmed();
         // Blank text keeps the file from the layer's settings. Whether the file exists is not
         // checked at this point.
         if ( file.isEmpty() )
           return false;
         s.shapeSVGFile = file;
         return true;
       } },
      { S::ShapeSizeType, Style, Shape, []( S &s, V v ) { return intoChoice( s.shapeSizeType, v, { "Buffer", "Fixed" } ); } },
      { S::ShapeSizeX, Style, Shape, []( S &s, V v ) {
         double d = 0;
         if ( !toSize( v, d ) )
           return false;
         // Width and height are separate properties that each write one coordinate, so a value for
         // one leaves the other at the layer's setting.
         s.shapeSize.setX( d );
         return true;
       } },
      { S::ShapeSizeY, Style, Shape, []( S &s, V v ) {
         double d = 0;
         if ( !toSize( v, d ) )
           return false;
         s.shapeSize.setY( d );
         return true;
       } },
      { S::ShapeSizeUnits, Style, Shape, []( S &s, V v ) { return intoUnit( s.shapeSizeUnits, v ); } },
      { S::ShapeRotationType, Style, Shape, []( S &s, V v ) { return intoChoice( s.shapeRotationType, v, { "Sync", "Offset", "Fixed" } ); } },
      { S::ShapeRotation, Style, Shape, []( S &s, V v ) { return intoDouble( s.shapeRotation, v ); } },
      { S::ShapeOffset, Style, Shape, []( S &s, V v ) { return intoPoint( s.shapeOffset, v ); } },
      { S::ShapeOffsetUnits, Style, Shape, []( S &s, V v ) { return intoUnit( s.shapeOffsetUnits, v ); } },
      { S::ShapeRadii, Style, Shape, []( S &s, V v ) { return intoPoint( s.shapeRadii, v ); } },
      { S::ShapeRadiiUnits, Style, Shape, []( S &s, V v ) { return intoUnit( s.shapeRadiiUnits, v ); } },
      { S::ShapeFillColor, Style, Shape, []( S &s, V v ) { return intoColor( s.shapeFillColor, v ); } },
      { S::ShapeBorderColor, Style, Shape, []( S &s, V v ) { return intoColor( s.shapeBorderColor, v ); } },
      { S::ShapeBorderWidth, Style, Shape, []( S &s, V v ) { return intoSize( s.shapeBorderWidth, v ); } },
      { S::ShapeBorderWidthUnits, Style, Shape, []( S &s, V v ) { return intoUnit( s.shapeBorderWidthUnits, v ); } },
      { S::ShapeJoinStyle, Style, Shape, []( S &s, V v ) { return intoJoinStyle( s.shapeJoinStyle, v ); } },
      { S::ShapeTransparency, Style, Shape, []( S &s, V v ) { return intoPercent( s.shapeTransparency, v ); } },
      { S::ShapeBlendMode, Style, Shape, []( S &s, V v ) { return intoBlendMode( s.shapeBlendMode, v ); } },

      // Drop shadow.
      { S::ShadowDraw, Style, Shadow, []( S &s, V v ) { return intoBool( s.shadowDraw, v ); } },
      { S::ShadowUnder, Style, Shadow, []( S &s, V v ) { return intoChoice( s.shadowUnder, v, { "Lowest", "Text", "Buffer", "Background" } ); } },
      { S::ShadowOffsetAngle, Style, Shadow, []( S &s, V v ) { return intoInt( s.shadowOffsetAngle, v ); } },
      { S::ShadowOffsetDist, Style, Shadow, []( S &s, V v ) { return intoSize( s.shadowOffsetDist, v ); } },
      { S::ShadowOffsetUnits, Style, Shadow, []( S &s, V v ) { return intoUnit( s.shadowOffsetUnits, v ); } },
      { S::ShadowRadius, Style, Shadow, []( S &s, V v ) { return intoSize( s.shadowRadius, v ); } },
      { S::ShadowRadiusUnits, Style, Shadow, []( S &s, V v ) { return intoUnit( s.shadowRadiusUnits, v ); } },
      { S::ShadowTransparency, Style, Shadow, []( S &s, V v ) { return intoPercent( s.shadowTransparency, v ); } },
      { S::ShadowScale, Style, Shadow, []( S &s, V v ) {
         double d = 0;
         if ( !toDouble( v, d ) || d < 0 )
           return false;
         // The upper limit is applied before the cast, so a huge value becomes 2000 and can't
         // overflow the int.
         s.shadowScale = static_cast<int>( std::min( d, 2000.0 ) );
         return true;
       } },
      { S::ShadowColor, Style, Shadow, []( S &s, V v ) { return intoColor( s.shadowColor, v ); } },
      { S::ShadowBlendMode, Style, Shadow, []( S &s, V v ) { return intoBlendMode( s.shadowBlendMode, v ); } },

      // Placement.
      { S::CentroidWhole, Placement, PlacementGroup, []( S &s, V v ) { return intoBool( s.centroidWhole, v ); } },
      { S::OffsetQuad, Placement, PlacementGroup, []( S &s, V v ) {
         double d = 0;
         // The range is tested before the fraction is cut off, so 8.5 and -0.5 are refused while
         // 4.9 becomes 4. Unlike the properties read by toChoice, this one takes numbers and no
         // names.
         if ( !toDouble( v, d ) || d < 0 || d > 8 )
           return false;
         s.quadOffset = static_cast<S::QuadrantPosition>( static_cast<int>( d ) );
         return true;
       } },
      { S::OffsetXY, Placement, PlacementGroup, []( S &s, V v ) {
         // The pair is read into a local point first, so malformed text changes neither offset.
         QPointF p;
         if ( !toPoint( v, p ) )
           return false;
         s.xOffset = p.x();
         s.yOffset = p.y();
         return true;
       } },
      { S::OffsetUnits, Placement, PlacementGroup, []( S &s, V v ) { return intoMapUnitsFlag( s.labelOffsetInMapUnits, v ); } },
      { S::LabelDistance, Placement, PlacementGroup, []( S &s, V v ) { return intoDouble( s.dist, v ); } },
      { S::DistanceUnits, Placement, PlacementGroup, []( S &s, V v ) { return intoMapUnitsFlag( s.distInMapUnits, v ); } },
      { S::OffsetRotation, Placement, PlacementGroup, []( S &s, V v ) { return intoDouble( s.angleOffset, v ); } },
      { S::CurvedCharAngleInOut, Placement, PlacementGroup, []( S &s, V v ) {
         QPointF p;
         if ( !toPoint( v, p ) )
           return false;
         // The first number of the pair is the inside angle and the second the outside one. They
         // are stored as given, signs included.
         s.maxCurvedCharAngleIn = p.x();
         s.maxCurvedCharAngleOut = p.y();
         return true;
       } },
      { S::RepeatDistance, Placement, PlacementGroup, []( S &s, V v ) { return intoSize( s.repeatDistance, v ); } },
      { S::RepeatDistanceUnit, Placement, PlacementGroup, []( S &s, V v ) { return intoUnit( s.repeatDistanceUnit, v ); } },
      { S::Priority, Placement, PlacementGroup, []( S &s, V v ) {
         double d = 0;
         if ( !toDouble( v, d ) )
           return false;
         s.priority = static_cast<int>( std::clamp( d, 0.0, 10.0 ) );
         return true;
       } },
      { S::IsObstacle, Placement, PlacementGroup, []( S &s, V v ) { return intoBool( s.obstacle, v ); } },
      { S::ObstacleFactor, Placement, PlacementGroup, []( S &s, V v ) { return intoSize( s.obstacleFactor, v ); } },
      { S::ZIndex, Placement, PlacementGroup, []( S &s, V v ) { return intoDouble( s.zIndex, v ); } },
      { S::PositionX, Feature, PlacementGroup, nullptr },
      { S::PositionY, Feature, PlacementGroup, nullptr },
      { S::Hali, Feature, PlacementGroup, nullptr },
      { S::Vali, Feature, PlacementGroup, nullptr },
      { S::Rotation, Feature, PlacementGroup, nullptr },

      // Rendering.
      { S::Show, Feature, Rendering, nullptr },
      { S::AlwaysShow, Feature, Rendering, nullptr },
      { S::ScaleVisibility, Placement, Rendering, []( S &s, V v ) { return intoBool( s.scaleVisibility, v ); } },
      { S::MinScale, Placement, Rendering, []( S &s, V v ) { return intoInt( s.scaleMin, v ); } },
      { S::MaxScale, Placement, Rendering, []( S &s, V v ) { return intoInt( s.scaleMax, v ); } },
      { S::FontLimitPixel, Placement, Rendering, []( S &s, V v ) { return intoBool( s.fontLimitPixelSize, v ); } },
      { S::FontMinPixel, Placement, Rendering, []( S &s, V v ) { return intoInt( s.fontMinPixelSize, v ); } },
      { S::FontMaxPixel, Placement, Rendering, []( S &s, V v ) { return intoInt( s.fontMaxPixelSize, v ); } },
    };
  }
}

// The table is built on the first call and shared from then on; C++ makes the initialization of a
// local static thread-safe. It is const and lives until the program ends, so pointers to its
// entries can be kept.
const QVector<DataDefinedEntry> &OrvPalLabelingPrivate::dataDefinedTable()
{
  static const QVector<DataDefinedEntry> sTable = makeTable();
  return sTable;
}

const DataDefinedEntry *OrvPalLabelingPrivate::dataDefinedEntry( OrvPalLayerSettings::DataDefinedProperties p )
{
  // Maps each property to its row so that a lookup need not scan the table. A property should have
  // one row: with two, the later insert would replace the earlier and the first row would never be
  // found.
  static const QHash<int, int> sIndex = [] {
    QHash<int, int> index;
    const QVector<DataDefinedEntry> &table = dataDefinedTable();
    for ( int i = 0; i < table.size(); ++i )
      index.insert( table.at( i ).property, i );
    return index;
  }();
  // Row 0 is a real entry, so -1 marks a property without a row.
  const int i = sIndex.value( p, -1 );
  return i < 0 ? nullptr : &dataDefinedTable().at( i );
}

// Values are visited in the key order of the map, not in table order. That matters where several
// rows change the same object, as the text style rows do with textFont.
void OrvPalLabelingPrivate::applyDataDefinedGroup( OrvPalLayerSettings &s, const DataDefinedValues &values, DataDefinedGroup group )
{
  for ( auto it = values.constBegin(); it != values.constEnd(); ++it )
  {
    const DataDefinedEntry *e = dataDefinedEntry( it.key() );
    // Keys without a row, rows without an applier and rows of other groups are passed over, so
    // callers can hand in the whole map. The applier's result is ignored because a refused value
    // has already left its setting unchanged.
    if ( e && e->apply && e->group == group )
      e->apply( s, it.value() );
  }
}

// Writes straight into tmpLyr, and nothing restores it afterwards. Pass a fresh copy of the
// layer's settings for each label, or values from one feature stay in force for the next.
void OrvPalLabeling::dataDefinedTextStyle( OrvPalLayerSettings &tmpLyr, const QMap<OrvPalLayerSettings::DataDefinedProperties, QVariant> &ddValues )
{
  applyDataDefinedGroup( tmpLyr, ddValues, DataDefinedGroup::TextStyle );
}

// This group mixes uses: line height and alignment are Style rows, while the wrap character,
// direction symbols and number format are Placement rows that affect the text itself. Such values
// have to be applied before the label's text is built.
void OrvPalLabeling::dataDefinedTextFormatting( OrvPalLayerSettings &tmpLyr, const QMap<OrvPalLayerSettings::DataDefinedProperties, QVariant> &ddValues )
{
  applyDataDefinedGroup( tmpLyr, ddValues, DataDefinedGroup::TextFormatting );
}

// The buffer's size and its unit are separate values, so a feature that defines just the size has
// it read in the unit of the layer's settings.
void OrvPalLabeling::dataDefinedTextBuffer( OrvPalLayerSettings &tmpLyr, const QMap<OrvPalLayerSettings::DataDefinedProperties, QVariant> &ddValues )
{
  applyDataDefinedGroup( tmpLyr, ddValues, DataDefinedGroup::Buffer );
}

// Offset and radii arrive as "x,y" text, whereas the size arrives as two single numbers, each of
// which may be absent.
void OrvPalLabeling::dataDefinedShapeBackground( OrvPalLayerSettings &tmpLyr, const QMap<OrvPalLayerSettings::DataDefinedProperties, QVariant> &ddValues )
{
  applyDataDefinedGroup( tmpLyr, ddValues, DataDefinedGroup::Shape );
}

// Distance and radius refuse negative values, while the offset angle accepts either sign and is
// cut to a whole number.
void OrvPalLabeling::dataDefinedDropShadow( OrvPalLayerSettings &tmpLyr, const QMap<OrvPalLayerSettings::DataDefinedProperties, QVariant> &ddValues )
{
  applyDataDefinedGroup( tmpLyr, ddValues, DataDefinedGroup::Shadow );
}
