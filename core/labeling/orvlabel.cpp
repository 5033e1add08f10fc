/*
 * Draws a text label for a feature, stores its settings as XML, and plugs both into the vector
 * layer through a factory. Each label property can be bound to a field; the bindings are kept as
 * field positions, and the XML names the fields instead, so reading needs the field list to be set
 * first. For drawing, a usable field value wins over the class attributes, and these over the
 * label's own attributes. The layer's drawing pass asks the label which fields it needs, fetches
 * just those, and hands over the features one at a time.
 */
#include "labeling/orvlabel.h"

#include <QDomElement>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <memory>

#include "crs/orvcoordinatetransform.h"
#include "feature/orvfeature.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "geometry/orvgeometry.h"
#include "labeling/orvlabelattributes.h"
#include "rendering/orvfeaturefilterprovider.h"
#include "rendering/orvmaptopixel.h"
#include "rendering/orvrendercontext.h"
#include "vector/orvvectorlayer.h"
#include "vector/orvvectorlayerfactories.h"

namespace
{
  // Labels larger than this many pixels are not drawn: nobody could read them,
  // and laying them out would cost more than the whole map.
  const double MAX_TEXT_PIXELS = 10000.0;

  // The text is compared without regard to case or outer blanks, so the integer 1 counts as true,
  // while 2 is not recognised. On failure out keeps its value, which lets renderLabel pass in the
  // attribute's value as the default.
  bool readBool( const QVariant &v, bool &out )
  {
    if ( !v.isValid() || v.isNull() )
      return false;
    if ( v.type() == QVariant::Bool )
    {
      out = v.toBool();
      return true;
    }
    const QString s = v.toString().trimmed().toLower();
    if ( s == QLatin1String( "1" ) || s == QLatin1String( "true" ) || s == QLatin1String( "yes" ) || s == QLatin1String( "on" ) )
      out = true;
    else if ( s == QLatin1String( "0" ) || s == QLatin1String( "false" ) || s == QLatin1String( "no" ) || s == QLatin1String( "off" ) )
      out = false;
    else
      return false;
    return true;
  }

  // Goes by way of text, so a number stored in a string field works as well. The decimal sign is a
  // point: "12.5" is read, "12,5" is refused. Infinity and NaN are refused too, and out then keeps
  // its value.
  bool readDouble( const QVariant &v, double &out )
  {
    if ( !v.isValid() || v.isNull() )
      return false;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble( &ok );
    if ( !ok || !std::isfinite( d ) )
      return false;
    out = d;
    return true;
  }

  // The limit keeps the rounded number within a 32-bit int. Halves round away from zero: 2.5 gives
  // 3 and -2.5 gives -3.
  bool readInt( const QVariant &v, int &out )
  {
    double d = 0;
    if ( !readDouble( v, d ) || std::fabs( d ) > 1e9 )
      return false;
    out = static_cast<int>( std::lround( d ) );
    return true;
  }

  bool readColor( const QVariant &v, QColor &out )
  {
    if ( !v.isValid() || v.isNull() )
      return false;
    if ( v.type() == QVariant::Color )
    {
      out = v.value<QColor>();
      return out.isValid();
    }
    const QString s = v.toString().trimmed();
    // "r,g,b" or "r,g,b,a" as well as the names and #hex forms of QColor.
    const QStringList parts = s.split( QLatin1Char( ',' ) );
    if ( parts.size() == 3 || parts.size() == 4 )
    {
      // Alpha starts at 255, so "255,0,0" is opaque red. One part that is no number or lies
      // outside 0 to 255 refuses the whole text.
      int c[4] = { 0, 0, 0, 255 };
      for ( int i = 0; i < parts.size(); ++i )
      {
        bool ok = false;
        c[i] = parts.at( i ).trimmed().toInt( &ok );
        if ( !ok || c[i] < 0 || c[i] > 255 )
          return false;
      }
      out = QColor( c[0], c[1], c[2], c[3] );
      return true;
    }
    const QColor color( s );
    if ( !color.isValid() )
      return false;
    out = color;
    return true;
  }

  // Writes four parts even for an opaque colour, a form readColor accepts, so the alpha survives
  // saving and loading. Opaque red becomes "255,0,0,255".
  QString colorText( const QColor &c )
  {
    return QStringLiteral( "%1,%2,%3,%4" ).arg( c.red() ).arg( c.green() ).arg( c.blue() ).arg( c.alpha() );
  }

  // How each label property is bound in the XML: element and attribute.
  struct Binding
  {
    const char *element;
    const char *attribute;
  };
  // Indexed by the label property, so the rows must stay in the order of the enumeration.
  // Properties can share an element under different attributes, as the size and its units do.
  // readXML and writeXML both go through this table.
  const Binding BINDINGS[OrvLabel::LabelFieldCount] = {
    { "label", "field" },             // Text
    { "family", "field" },            // Family
    { "size", "field" },              // Size
    { "size", "unitsfield" },         // SizeType
    { "bold", "field" },              // Bold
    { "italic", "field" },            // Italic
    { "underline", "field" },         // Underline
    { "color", "field" },             // Color
    { "x", "field" },                 // XCoordinate
    { "y", "field" },                 // YCoordinate
    { "offset", "xfield" },           // XOffset
    { "offset", "yfield" },           // YOffset
    { "angle", "field" },             // Angle
    { "alignment", "field" },         // Alignment
    { "bufferenabled", "field" },     // BufferEnabled
    { "buffersize", "field" },        // BufferSize
    { "buffercolor", "field" },       // BufferColor
    { "bufferstyle", "field" },       // BufferBrush
    { "borderwidth", "field" },       // BorderWidth
    { "bordercolor", "field" },       // BorderColor
    { "borderstyle", "field" },       // BorderStyle
    { "multilineenabled", "field" },  // MultilineEnabled
    { "strikeout", "field" },         // StrikeOut
  };
  // writeXML creates one element for each name here. An element used in BINDINGS but missing from
  // this list would come back as a null element, and what is set on it would be lost.
  const char *const ELEMENTS[] = { "label", "family", "size", "bold", "italic", "underline", "strikeout", "color", "x", "y",
                                   "offset", "angle", "alignment", "bufferenabled", "buffersize", "buffercolor", "bufferstyle",
                                   "borderwidth", "bordercolor", "borderstyle", "multilineenabled", "selectedonly" };

  // Any unit code other than MapUnits counts as points. At 2 map units per pixel, 10 map units are
  // 5 pixels; at 4 pixels per millimetre, 12 points are about 4.23 mm or 16.9 pixels. Without a
  // positive map scale, map units give 0.
  double unitsToPixels( double value, int units, const OrvRenderContext &context )
  {
    if ( units == OrvLabelAttributes::MapUnits )
    {
      const double mupp = context.mapToPixel().mapUnitsPerPixel();
      return mupp > 0 ? value / mupp : 0.0;
    }
    // Points: 1/72 inch; the context's scale factor is in pixels per millimetre.
    return value * 25.4 / 72.0 * context.scaleFactor();
  }

  // The line of \a parts that is longest, in layer coordinates.
  OrvPolyline longestLine( const OrvGeometry &g )
  {
    OrvPolyline best;
    // Below zero, so that a line of a single point or of no length can still be chosen. Of equally
    // long lines the first is kept, and with nothing but empty lines the result is empty.
    double bestLength = -1;
    const QVector<OrvPolyline> lines = g.isMultipart() ? g.asMultiPolyline() : QVector<OrvPolyline>() << g.asPolyline();
    for ( const OrvPolyline &l : lines )
    {
      double len = 0;
      for ( int i = 1; i < l.size(); ++i )
        len += std::hypot( l[i].x() - l[i - 1].x(), l[i].y() - l[i - 1].y() );
      if ( l.size() >= 1 && len > bestLength )
      {
        bestLength = len;
        best = l;
      }
    }
    return best;
  }
}

// The label owns its attributes object and deletes it in the destructor. A binding of -1 means
// that the property has no field.
OrvLabel::OrvLabel( const OrvFields &fields )
  : mFields( fields )
  , mLabelAttributes( new OrvLabelAttributes( true ) )
  , mLabelFieldIdx( LabelFieldCount, -1 )
{
}

OrvLabel::~OrvLabel()
{
  delete mLabelAttributes;
}

// The bindings stay as they are: numbers that from now on count in the new list. Names are looked
// up in it by labelField and readXML.
void OrvLabel::setFields( const OrvFields &fields )
{
  mFields = fields;
}

void OrvLabel::setLabelField( int attr, int fieldIndex )
{
  if ( attr < 0 || attr >= LabelFieldCount )
    return;
  // Any negative index is stored as -1, the mark for unbound. An index past the end of the fields
  // is kept, and labelField answers it with an empty name.
  mLabelFieldIdx[attr] = fieldIndex < 0 ? -1 : fieldIndex;
}

QString OrvLabel::labelField( int attr ) const
{
  if ( attr < 0 || attr >= LabelFieldCount )
    return QString();
  const int idx = mLabelFieldIdx.at( attr );
  if ( idx < 0 || idx >= mFields.count() )
    return QString();
  return mFields.field( idx ).name();
}

// Turns an unbound property and a NULL attribute into the same invalid variant, so that callers
// need one test before they fall back to the attributes' value.
QVariant OrvLabel::boundValue( int attr, const OrvFeature &feature ) const
{
  if ( attr < 0 || attr >= LabelFieldCount )
    return QVariant();
  const int idx = mLabelFieldIdx.at( attr );
  if ( idx < 0 )
    return QVariant();
  const QVariant v = feature.attribute( idx );
  return v.isNull() ? QVariant() : v;
}

// NULL and unbound both give an empty string here; boundValue is the one to ask where an empty
// text must be told apart from no value.
QString OrvLabel::fieldValue( int attr, OrvFeature &feature )
{
  const QVariant v = boundValue( attr, feature );
  return v.isValid() ? v.toString() : QString();
}

// Adds to what the list already holds, and a field bound to several properties goes in once.
// drawLabels requests no other attributes, so a binding left out here could not be relied on in
// renderLabel.
void OrvLabel::addRequiredFields( OrvAttributeList &fields ) const
{
  for ( int idx : mLabelFieldIdx )
    if ( idx >= 0 && !fields.contains( idx ) )
      fields.append( idx );
}

bool OrvLabel::isInScaleRange( double scale ) const
{
  // The lower limit belongs to the range and the upper one does not: with 1000 and 5000, a scale
  // of 1000 is shown and 5000 is not.
  return !mScaleBasedVisibility || ( mMinScale <= scale && scale < mMaxScale );
}

// Drawing.

void OrvLabel::renderLabel( OrvRenderContext &renderContext, OrvFeature &feature, bool selected, OrvLabelAttributes *classAttributes )
{
  // Most properties below follow one pattern: the variable starts with the attributes' value, then
  // a read function overwrites it if the bound field holds something usable.
  QPainter *painter = renderContext.painter();
  if ( !painter || !painter->isActive() )
    return;
  const OrvLabelAttributes &own = *mLabelAttributes;
  // The class attributes stand in where they hold a value.
  auto from = [&]( bool ( OrvLabelAttributes::*isSet )() const ) -> const OrvLabelAttributes & {
    // Asked anew for each property, so a class that sets just the colour leaves the font to the
    // label's own attributes. Those are returned without asking whether they are set.
    return classAttributes && ( classAttributes->*isSet )() ? *classAttributes : own;
  };

  // This switch, like those for several lines, the automatic angle and the buffer, is taken from
  // the label's own attributes and not from the class.
  if ( own.selectedOnly() && !selected )
    return;

  QString text;
  {
    // A NULL falls back to the fixed text, but an empty string in the field counts as a value and
    // leads to no label at all.
    const QVariant v = boundValue( Text, feature );
    text = v.isValid() ? v.toString() : from( &OrvLabelAttributes::textIsSet ).text();
  }
  bool multiline = own.multilineEnabled();
  readBool( boundValue( MultilineEnabled, feature ), multiline );
  // Has to come before the line breaks are replaced or split, or a carriage return would stay at
  // the end of each line.
  text.replace( QLatin1String( "\r\n" ), QLatin1String( "\n" ) );
  if ( !multiline )
    text.replace( QLatin1Char( '\n' ), QLatin1Char( ' ' ) );
  if ( text.trimmed().isEmpty() )
    return;

  // The font.
  QString family = from( &OrvLabelAttributes::familyIsSet ).family();
  {
    const QVariant v = boundValue( Family, feature );
    // A blank family name in the field is passed over, so the attributes' family stays.
    if ( v.isValid() && !v.toString().trimmed().isEmpty() )
      family = v.toString();
  }
  double size = from( &OrvLabelAttributes::sizeIsSet ).size();
  readDouble( boundValue( Size, feature ), size );
  int sizeType = from( &OrvLabelAttributes::sizeIsSet ).sizeType();
  {
    const QVariant v = boundValue( SizeType, feature );
    int t = 0;
    // A number is tried first, with anything but the code for map units meaning points; other text
    // is looked up as a unit name. A NULL leaves the attributes' unit.
    if ( readInt( v, t ) )
      sizeType = t == OrvLabelAttributes::MapUnits ? OrvLabelAttributes::MapUnits : OrvLabelAttributes::PointUnits;
    else if ( v.isValid() )
      sizeType = OrvLabelAttributes::unitsCode( v.toString().trimmed() );
  }
  const double px = unitsToPixels( size, sizeType, renderContext );
  // Sizes under one pixel are dropped as well. The finite test comes first because NaN would pass
  // both comparisons.
  if ( !std::isfinite( px ) || px < 1.0 || px > MAX_TEXT_PIXELS )
    return;

  bool bold = from( &OrvLabelAttributes::boldIsSet ).bold();
  readBool( boundValue( Bold, feature ), bold );
  bool italic = from( &OrvLabelAttributes::italicIsSet ).italic();
  readBool( boundValue( Italic, feature ), italic );
  bool underline = from( &OrvLabelAttributes::underlineIsSet ).underline();
  readBool( boundValue( Underline, feature ), underline );
  bool strikeOut = from( &OrvLabelAttributes::strikeOutIsSet ).strikeOut();
  readBool( boundValue( StrikeOut, feature ), strikeOut );

  QFont font( family );
  // QFont takes whole pixels, so 16.9 becomes 17.
  font.setPixelSize( std::max( 1, static_cast<int>( std::lround( px ) ) ) );
  font.setBold( bold );
  font.setItalic( italic );
  font.setUnderline( underline );
  font.setStrikeOut( strikeOut );

  QColor color = from( &OrvLabelAttributes::colorIsSet ).color();
  readColor( boundValue( Color, feature ), color );

  // Where the label goes, in layer coordinates, and the line's direction there.
  OrvPoint anchor;
  OrvPoint along;  // a second point along a line, for the automatic angle
  bool haveAlong = false;
  double x = 0, y = 0;
  // Both coordinates must be readable; with one missing, the geometry decides. They are layer
  // coordinates and pass through the same transforms as a point from the geometry. No direction is
  // known for them, so the automatic angle does not apply.
  if ( readDouble( boundValue( XCoordinate, feature ), x ) && readDouble( boundValue( YCoordinate, feature ), y ) )
  {
    anchor = OrvPoint( x, y );
  }
  else
  {
    const OrvGeometry *g = feature.constGeometry();
    if ( !g || g->isEmpty() )
      return;
    switch ( g->type() )
    {
      case Orvo::Point:
      {
        if ( g->isMultipart() )
        {
          const OrvMultiPoint points = g->asMultiPoint();
          if ( points.isEmpty() )
            return;
          // A multipoint gets one label, at its first point.
          anchor = points.first();
        }
        else
          anchor = g->asPoint();
        break;
      }
      case Orvo::Line:
      {
        const OrvPolyline line = longestLine( *g );
        if ( line.isEmpty() )
          return;
        double total = 0;
        for ( int i = 1; i < line.size(); ++i )
          total += std::hypot( line[i].x() - line[i - 1].x(), line[i].y() - line[i - 1].y() );
        // These stand when the line has no length: the loop below then finds no segment, and the
        // label sits on the first point. The second point lies on the same spot, which leaves the
        // angle untouched.
        anchor = line.first();
        if ( line.size() >= 2 )
        {
          along = line.at( 1 );
          haveAlong = true;
        }
        double walked = 0;
        for ( int i = 1; i < line.size(); ++i )
        {
          const double seg = std::hypot( line[i].x() - line[i - 1].x(), line[i].y() - line[i - 1].y() );
          // Looks for the segment that holds the middle of the line. For (0,0), (4,0), (4,6) the
          // total is 10 and the middle at 5. The first segment ends at 4, so the second is taken
          // with t = (5 - 4) / 6, which puts the anchor at (4,1) and along at (4,7). Segments
          // without length are passed over, as t would divide by zero.
          if ( seg > 0 && walked + seg >= total / 2 )
          {
            const double t = ( total / 2 - walked ) / seg;
            anchor = OrvPoint( line[i - 1].x() + t * ( line[i].x() - line[i - 1].x() ), line[i - 1].y() + t * ( line[i].y() - line[i - 1].y() ) );
            // The direction of the segment, from the anchor.
            along = OrvPoint( anchor.x() + line[i].x() - line[i - 1].x(), anchor.y() + line[i].y() - line[i - 1].y() );
            break;
          }
          walked += seg;
        }
        break;
      }
      case Orvo::Polygon:
      {
        // (the point of an empty polygon is the empty point: no anchor)
        std::unique_ptr<OrvGeometry> inside( g->pointOnSurface() );
        // The centroid can lie outside a bent polygon, so it is used just when no point on the
        // surface was found. The pointer owns either result, and reset frees the first one.
        if ( !inside || inside->isEmpty() )
          inside.reset( g->centroid() );
        if ( !inside || inside->isEmpty() )
          return;
        anchor = inside->asPoint();
        if ( std::isnan( anchor.x() ) )
          return;
        break;
      }
      default:
        return;
    }
  }

  // To the map's coordinates, then to pixels.
  QPointF anchorPx, alongPx;
  // A coordinate transform can throw for a point it cannot project. Caught here, this costs the
  // one label and not the rest of the layer.
  try
  {
    OrvPoint a = anchor, b = along;
    if ( const OrvCoordinateTransform *ct = renderContext.coordinateTransform() )
    {
      a = ct->transform( a );
      // Without a line, b is a default point that has nothing to do with the feature; projecting
      // it could throw and lose a good label.
      if ( haveAlong )
        b = ct->transform( b );
    }
    a = renderContext.mapToPixel().transform( a );
    b = renderContext.mapToPixel().transform( b );
    anchorPx = QPointF( a.x(), a.y() );
    alongPx = QPointF( b.x(), b.y() );
  }
  catch ( const std::exception & )
  {
    return;
  }
  // The second point is not tested, since it affects nothing but the angle, and an angle that is
  // not finite is ignored when the painter is turned.
  if ( !std::isfinite( anchorPx.x() ) || !std::isfinite( anchorPx.y() ) )
    return;

  // Offset, angle and alignment.
  double dx = from( &OrvLabelAttributes::offsetIsSet ).xOffset();
  double dy = from( &OrvLabelAttributes::offsetIsSet ).yOffset();
  readDouble( boundValue( XOffset, feature ), dx );
  readDouble( boundValue( YOffset, feature ), dy );
  const int offsetType = from( &OrvLabelAttributes::offsetIsSet ).offsetType();
  // Pixel y grows downwards, so the sign is turned: a positive y offset moves the label up.
  const QPointF offsetPx( unitsToPixels( dx, offsetType, renderContext ), -unitsToPixels( dy, offsetType, renderContext ) );
  if ( !std::isfinite( offsetPx.x() ) || !std::isfinite( offsetPx.y() ) )
    return;

  double angle = from( &OrvLabelAttributes::angleIsSet ).angle();
  // An angle from the field wins over the automatic one.
  const bool angleBound = readDouble( boundValue( Angle, feature ), angle );
  if ( !angleBound && own.angleIsAuto() && haveAlong )
  {
    // Measured in pixels and not in layer coordinates, so that projection and map rotation are
    // already part of the direction.
    const QPointF d = alongPx - anchorPx;
    if ( d.x() != 0 || d.y() != 0 )
    {
      // Degrees counterclockwise, with the pixel y turned upwards. A step of (10, -10) gives 45. A
      // step of (-10, -10) gives 135, which would stand the text on its head, and becomes -45.
      // Exactly 90 and -90 stay.
      angle = std::atan2( -d.y(), d.x() ) * 180.0 / M_PI;
      // Keep the text upright.
      if ( angle > 90 )
        angle -= 180;
      else if ( angle < -90 )
        angle += 180;
    }
  }

  int alignment = from( &OrvLabelAttributes::alignmentIsSet ).alignment();
  {
    const QVariant v = boundValue( Alignment, feature );
    int a = 0;
    // A number is used directly as Qt alignment flags, anything else as an alignment name.
    if ( readInt( v, a ) )
      alignment = a;
    else if ( v.isValid() )
      alignment = OrvLabelAttributes::alignmentCode( v.toString().trimmed() );
  }

  // The lines and their box, the anchor at (0, 0).
  const QStringList lines = text.split( QLatin1Char( '\n' ) );
  const QFontMetricsF fm( font );
  double width = 0;
  for ( const QString &l : lines )
    width = std::max( width, fm.horizontalAdvance( l ) );
  // The first line takes the full font height, each further one the line spacing: three lines with
  // height 14 and spacing 16 need 14 + 2 * 16 = 46.
  const double height = fm.height() + ( lines.size() - 1 ) * fm.lineSpacing();
  // Centred on the anchor unless a flag says otherwise. The flags name the edge of the box that
  // lies on the anchor: AlignLeft lets the text run to the right of it, AlignBottom puts the text
  // above it. A box 80 wide starts at -40 centred and at -80 with AlignRight.
  double left = -width / 2, top = -height / 2;
  if ( alignment & Qt::AlignLeft )
    left = 0;
  else if ( alignment & Qt::AlignRight )
    left = -width;
  if ( alignment & Qt::AlignTop )
    top = 0;
  else if ( alignment & Qt::AlignBottom )
    top = -height;
  const QRectF box( left, top, width, height );

  // The early returns all lie above this line, so the restore at the end is reached each time.
  painter->save();
  painter->setRenderHint( QPainter::Antialiasing, true );
  painter->setRenderHint( QPainter::TextAntialiasing, true );
  // Moved first and turned afterwards, so the offset follows the axes of the screen and the text
  // turns about the shifted anchor. QPainter turns clockwise for positive angles, hence the minus
  // below.
  painter->translate( anchorPx + offsetPx );
  if ( std::isfinite( angle ) && angle != 0 )
    painter->rotate( -angle );

  QPainterPath path;
  QVector<QPointF> origins;
  for ( int i = 0; i < lines.size(); ++i )
  {
    // Shorter lines are aligned within the box too. In a box 80 wide, a line of 60 starts 10 from
    // the left edge when centred and 20 from it with AlignRight.
    const double lw = fm.horizontalAdvance( lines.at( i ) );
    double lx = left + ( width - lw ) / 2;
    if ( alignment & Qt::AlignLeft )
      lx = left;
    else if ( alignment & Qt::AlignRight )
      lx = left + width - lw;
    // Text is placed by its baseline and not by its top, so the ascent is added.
    const QPointF origin( lx, top + fm.ascent() + i * fm.lineSpacing() );
    origins << origin;
    // The path serves the buffer; the letters are drawn later from the same origins and font, so
    // that the two cover each other.
    path.addText( origin, font, lines.at( i ) );
  }

  // Border: a frame around the text.
  Qt::PenStyle borderStyle = from( &OrvLabelAttributes::borderStyleIsSet ).borderStyle();
  {
    int s = 0;
    // The range is tested before the cast, and a number that is no pen style from NoPen to
    // DashDotDotLine leaves the attributes' style.
    if ( readInt( boundValue( BorderStyle, feature ), s ) && s >= Qt::NoPen && s <= Qt::DashDotDotLine )
      borderStyle = static_cast<Qt::PenStyle>( s );
  }
  if ( borderStyle != Qt::NoPen )
  {
    QColor borderColor = from( &OrvLabelAttributes::borderColorIsSet ).borderColor();
    readColor( boundValue( BorderColor, feature ), borderColor );
    int borderWidth = from( &OrvLabelAttributes::borderWidthIsSet ).borderWidth();
    readInt( boundValue( BorderWidth, feature ), borderWidth );
    // QPen does not take negative widths. A width of 0 still draws, as a line one pixel wide.
    borderWidth = std::clamp( borderWidth, 0, 1000 );
    QPen pen( borderColor, borderWidth, borderStyle );
    painter->setPen( pen );
    painter->setBrush( Qt::NoBrush );
    painter->drawRect( box.adjusted( -1, -1, 1, 1 ) );
  }

  // Buffer: a halo around the letters.
  bool buffer = own.bufferEnabled();
  readBool( boundValue( BufferEnabled, feature ), buffer );
  if ( buffer )
  {
    double bufferSize = from( &OrvLabelAttributes::bufferSizeIsSet ).bufferSize();
    readDouble( boundValue( BufferSize, feature ), bufferSize );
    // The field replaces the number alone; its unit comes from the attributes.
    const double bufferPx = unitsToPixels( bufferSize, from( &OrvLabelAttributes::bufferSizeIsSet ).bufferSizeType(), renderContext );
    if ( std::isfinite( bufferPx ) && bufferPx > 0 && bufferPx < MAX_TEXT_PIXELS )
    {
      QColor bufferColor = from( &OrvLabelAttributes::bufferColorIsSet ).bufferColor();
      readColor( boundValue( BufferColor, feature ), bufferColor );
      Qt::BrushStyle style = from( &OrvLabelAttributes::bufferStyleIsSet ).bufferStyle();
      {
        int s = 0;
        if ( readInt( boundValue( BufferBrush, feature ), s ) && s >= Qt::NoBrush && s <= Qt::DiagCrossPattern )
          style = static_cast<Qt::BrushStyle>( s );
      }
      // No brush means a plain halo of the colour; a pattern fills it with the pattern.
      if ( style == Qt::NoBrush || style > Qt::DiagCrossPattern )
        style = Qt::SolidPattern;
      // The stroke is centred on the outline, so half of it falls inside the letters. A buffer of
      // 3 pixels therefore needs a pen 6 wide, and the inner half is covered by the text drawn
      // afterwards.
      QPen pen( QBrush( bufferColor, style ), 2 * bufferPx, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin );
      painter->strokePath( path, pen );
    }
  }

  // Drawn last, on top of border and buffer.
  painter->setPen( color );
  painter->setFont( font );
  for ( int i = 0; i < lines.size(); ++i )
    painter->drawText( origins.at( i ), lines.at( i ) );
  painter->restore();
}

// XML.

void OrvLabel::readXML( const QDomNode &node )
{
  QDomElement root = node.toElement();
  if ( root.isNull() )
    return;
  // The node may be the element itself or its parent. If neither fits, the label stays as it was.
  if ( root.tagName() != QLatin1String( "labelattributes" ) )
    root = root.firstChildElement( QStringLiteral( "labelattributes" ) );
  if ( root.isNull() )
    return;

  // Read into a fresh object, so that nothing of the earlier attributes remains where the XML is
  // silent.
  OrvLabelAttributes a( false );
  // A missing child gives a null element, which has no attributes; the reads below then fail
  // quietly and need no test of their own.
  auto el = [&root]( const char *name ) { return root.firstChildElement( QLatin1String( name ) ); };
  auto number = []( const QDomElement &e, const char *attr, double &out ) {
    return e.hasAttribute( QLatin1String( attr ) ) && readDouble( e.attribute( QLatin1String( attr ) ), out );
  };
  auto flag = []( const QDomElement &e, bool &out ) {
    return e.hasAttribute( QStringLiteral( "on" ) ) && readBool( e.attribute( QStringLiteral( "on" ) ), out );
  };
  auto color = []( const QDomElement &e, QColor &out ) {
    return e.hasAttribute( QStringLiteral( "color" ) ) && readColor( e.attribute( QStringLiteral( "color" ) ), out );
  };

  QDomElement e = el( "label" );
  if ( e.hasAttribute( QStringLiteral( "text" ) ) )
    a.setText( e.attribute( QStringLiteral( "text" ) ) );
  e = el( "family" );
  if ( e.hasAttribute( QStringLiteral( "name" ) ) )
    a.setFamily( e.attribute( QStringLiteral( "name" ) ) );
  // Shared by the reads below. A failed read can leave the value of an earlier element in them, so
  // they are used only after a read returned true.
  double d = 0, d2 = 0;
  bool b = false;
  QColor c;
  e = el( "size" );
  if ( number( e, "value", d ) )
    a.setSize( d, OrvLabelAttributes::unitsCode( e.attribute( QStringLiteral( "units" ) ) ) );
  if ( flag( el( "bold" ), b ) )
    a.setBold( b );
  if ( flag( el( "italic" ), b ) )
    a.setItalic( b );
  if ( flag( el( "underline" ), b ) )
    a.setUnderline( b );
  if ( flag( el( "strikeout" ), b ) )
    a.setStrikeOut( b );
  if ( color( el( "color" ), c ) )
    a.setColor( c );
  e = el( "offset" );
  // Half an offset is not taken over: both x and y have to be readable.
  if ( number( e, "x", d ) && number( e, "y", d2 ) )
    a.setOffset( d, d2, OrvLabelAttributes::unitsCode( e.attribute( QStringLiteral( "units" ) ) ) );
  e = el( "angle" );
  if ( number( e, "value", d ) )
    a.setAngle( d );
  if ( e.hasAttribute( QStringLiteral( "auto" ) ) && readBool( e.attribute( QStringLiteral( "auto" ) ), b ) )
    a.setAutoAngle( b );
  e = el( "alignment" );
  if ( e.hasAttribute( QStringLiteral( "value" ) ) )
    a.setAlignment( OrvLabelAttributes::alignmentCode( e.attribute( QStringLiteral( "value" ) ) ) );
  if ( flag( el( "bufferenabled" ), b ) )
    a.setBufferEnabled( b );
  e = el( "buffersize" );
  if ( number( e, "value", d ) )
    a.setBufferSize( d, OrvLabelAttributes::unitsCode( e.attribute( QStringLiteral( "units" ) ) ) );
  if ( color( el( "buffercolor" ), c ) )
    a.setBufferColor( c );
  e = el( "bufferstyle" );
  // Not rounded as readInt would do: 2.5 or a number outside the brush styles is ignored, so the
  // cast gets a whole number in range.
  if ( number( e, "value", d ) && d >= Qt::NoBrush && d <= Qt::DiagCrossPattern && d == std::floor( d ) )
    a.setBufferStyle( static_cast<Qt::BrushStyle>( static_cast<int>( d ) ) );
  e = el( "borderwidth" );
  // The fraction is cut off, 2.9 giving 2; the limit keeps the cast within an int.
  if ( number( e, "value", d ) && std::fabs( d ) < 1e9 )
    a.setBorderWidth( static_cast<int>( d ) );
  if ( color( el( "bordercolor" ), c ) )
    a.setBorderColor( c );
  e = el( "borderstyle" );
  if ( number( e, "value", d ) && d >= Qt::NoPen && d <= Qt::DashDotDotLine && d == std::floor( d ) )
    a.setBorderStyle( static_cast<Qt::PenStyle>( static_cast<int>( d ) ) );
  if ( flag( el( "multilineenabled" ), b ) )
    a.setMultilineEnabled( b );
  if ( flag( el( "selectedonly" ), b ) )
    a.setSelectedOnly( b );

  *mLabelAttributes = a;

  // Each binding is replaced, and one without a name in the XML becomes unbound. Names are looked
  // up in the current fields, so setFields has to come first.
  for ( int i = 0; i < LabelFieldCount; ++i )
  {
    const QString name = el( BINDINGS[i].element ).attribute( QLatin1String( BINDINGS[i].attribute ) );
    mLabelFieldIdx[i] = name.isEmpty() ? -1 : mFields.indexFromName( name );
  }

  // Unlike the attributes, the scale settings keep their present values when the XML lacks them or
  // they cannot be read.
  if ( root.hasAttribute( QStringLiteral( "scaleBasedVisibility" ) ) && readBool( root.attribute( QStringLiteral( "scaleBasedVisibility" ) ), b ) )
    mScaleBasedVisibility = b;
  if ( number( root, "minScale", d ) )
    mMinScale = static_cast<float>( d );
  if ( number( root, "maxScale", d ) )
    mMaxScale = static_cast<float>( d );
}

void OrvLabel::writeXML( QDomNode &node, QDomDocument &document ) const
{
  if ( node.isNull() )
    return;
  // One label per node: a label written before is replaced.
  QDomElement old = node.firstChildElement( QStringLiteral( "labelattributes" ) );
  QDomElement root = document.createElement( QStringLiteral( "labelattributes" ) );
  root.setAttribute( QStringLiteral( "scaleBasedVisibility" ), mScaleBasedVisibility ? 1 : 0 );
  // Nine significant digits bring a float back unchanged; the doubles below need 17.
  root.setAttribute( QStringLiteral( "minScale" ), QString::number( static_cast<double>( mMinScale ), 'g', 9 ) );
  root.setAttribute( QStringLiteral( "maxScale" ), QString::number( static_cast<double>( mMaxScale ), 'g', 9 ) );

  // QDomElement is a handle to a shared node, so an attribute set through a copy from this map
  // ends up in the tree under root.
  QMap<QString, QDomElement> elements;
  for ( const char *name : ELEMENTS )
  {
    QDomElement e = document.createElement( QLatin1String( name ) );
    root.appendChild( e );
    elements.insert( QLatin1String( name ), e );
  }
  auto el = [&elements]( const char *name ) { return elements.value( QLatin1String( name ) ); };
  auto num = []( double v ) { return QString::number( v, 'g', 17 ); };
  const OrvLabelAttributes &a = *mLabelAttributes;

  // Properties that are not set are left out, so that they are not taken for chosen values when
  // read back.
  if ( a.textIsSet() )
    el( "label" ).setAttribute( QStringLiteral( "text" ), a.text() );
  if ( a.familyIsSet() )
    el( "family" ).setAttribute( QStringLiteral( "name" ), a.family() );
  if ( a.sizeIsSet() )
  {
    el( "size" ).setAttribute( QStringLiteral( "value" ), num( a.size() ) );
    el( "size" ).setAttribute( QStringLiteral( "units" ), OrvLabelAttributes::unitsName( a.sizeType() ) );
  }
  if ( a.boldIsSet() )
    el( "bold" ).setAttribute( QStringLiteral( "on" ), a.bold() ? 1 : 0 );
  if ( a.italicIsSet() )
    el( "italic" ).setAttribute( QStringLiteral( "on" ), a.italic() ? 1 : 0 );
  if ( a.underlineIsSet() )
    el( "underline" ).setAttribute( QStringLiteral( "on" ), a.underline() ? 1 : 0 );
  if ( a.strikeOutIsSet() )
    el( "strikeout" ).setAttribute( QStringLiteral( "on" ), a.strikeOut() ? 1 : 0 );
  if ( a.colorIsSet() )
    el( "color" ).setAttribute( QStringLiteral( "color" ), colorText( a.color() ) );
  if ( a.offsetIsSet() )
  {
    el( "offset" ).setAttribute( QStringLiteral( "x" ), num( a.xOffset() ) );
    el( "offset" ).setAttribute( QStringLiteral( "y" ), num( a.yOffset() ) );
    el( "offset" ).setAttribute( QStringLiteral( "units" ), OrvLabelAttributes::unitsName( a.offsetType() ) );
  }
  if ( a.angleIsSet() )
    el( "angle" ).setAttribute( QStringLiteral( "value" ), num( a.angle() ) );
  // Plain switches have no unset state to ask for and are written each time, as are those for
  // buffer, several lines and selection.
  el( "angle" ).setAttribute( QStringLiteral( "auto" ), a.angleIsAuto() ? 1 : 0 );
  if ( a.alignmentIsSet() )
    el( "alignment" ).setAttribute( QStringLiteral( "value" ), OrvLabelAttributes::alignmentName( a.alignment() ) );
  el( "bufferenabled" ).setAttribute( QStringLiteral( "on" ), a.bufferEnabled() ? 1 : 0 );
  if ( a.bufferSizeIsSet() )
  {
    el( "buffersize" ).setAttribute( QStringLiteral( "value" ), num( a.bufferSize() ) );
    el( "buffersize" ).setAttribute( QStringLiteral( "units" ), OrvLabelAttributes::unitsName( a.bufferSizeType() ) );
  }
  if ( a.bufferColorIsSet() )
    el( "buffercolor" ).setAttribute( QStringLiteral( "color" ), colorText( a.bufferColor() ) );
  if ( a.bufferStyleIsSet() )
    el( "bufferstyle" ).setAttribute( QStringLiteral( "value" ), static_cast<int>( a.bufferStyle() ) );
  if ( a.borderWidthIsSet() )
    el( "borderwidth" ).setAttribute( QStringLiteral( "value" ), a.borderWidth() );
  if ( a.borderColorIsSet() )
    el( "bordercolor" ).setAttribute( QStringLiteral( "color" ), colorText( a.borderColor() ) );
  if ( a.borderStyleIsSet() )
    el( "borderstyle" ).setAttribute( QStringLiteral( "value" ), static_cast<int>( a.borderStyle() ) );
  el( "multilineenabled" ).setAttribute( QStringLiteral( "on" ), a.multilineEnabled() ? 1 : 0 );
  el( "selectedonly" ).setAttribute( QStringLiteral( "on" ), a.selectedOnly() ? 1 : 0 );

  // A field name goes beside the fixed value in the same element, so the fallback for NULL
  // attributes is saved too. Unbound properties and positions past the end of the fields have an
  // empty name and are skipped.
  for ( int i = 0; i < LabelFieldCount; ++i )
  {
    const QString name = labelField( i );
    if ( !name.isEmpty() )
      el( BINDINGS[i].element ).setAttribute( QLatin1String( BINDINGS[i].attribute ), name );
  }

  // Replacing keeps the element's place among its siblings, and saving repeatedly does not pile up
  // labels.
  if ( old.isNull() )
    node.appendChild( root );
  else
    node.replaceChild( root, old );
}

// The vector layer's side: its label made, read, written and drawn here.

namespace
{
  // Lets the vector layer work with labels through an interface. Apart from drawLabels, the
  // methods pass straight on to the label and expect a valid pointer.
  class LayerLabelFactory : public OrvVectorLayerLabelFactory
  {
    public:
      // The caller owns the new label and gives it back through deleteLabel.
      OrvLabel *createLabel( const OrvFields &fields ) override
      {
        return new OrvLabel( fields );
      }

      void deleteLabel( OrvLabel *label ) override
      {
        delete label;
      }

      void setFields( OrvLabel *label, const OrvFields &fields ) override
      {
        label->setFields( fields );
      }

      void readXml( OrvLabel *label, const QDomNode &node ) override
      {
        label->readXML( node );
      }

      void writeXml( const OrvLabel *label, QDomNode &node, QDomDocument &doc ) override
      {
        label->writeXML( node, doc );
      }

      void drawLabels( OrvVectorLayer *layer, OrvLabel *label, OrvRenderContext &context ) override
      {
        // Tested before the request is made, so a label outside its scale range costs no reading
        // of features.
        if ( !layer || !label || !context.painter() || !label->isInScaleRange( context.rendererScale() ) )
          return;
        OrvAttributeList attrs;
        label->addRequiredFields( attrs );
        OrvFeatureRequest request;
        const OrvRectangle extent = context.extent();
        // An empty or infinite extent is no use as a filter; the request then covers the layer
        // without a limit by area.
        if ( !extent.isEmpty() && extent.isFinite() )
          request.setFilterRect( extent );
        request.setSubsetOfAttributes( attrs );
        // The context's filter narrows the features labelled, and the
        // attributes it withholds read as NULL, as for the other labels.
        QList<QPair<int, QVariant>> withheld;
        if ( const OrvFeatureFilterProvider *filter = context.featureFilterProvider() )
        {
          filter->filterFeatures( layer, request );
          withheld = filter->withheldFields( layer );
        }
        const OrvFeatureIds selected = layer->selectedFeaturesIds();
        OrvFeatureIterator it = layer->getFeatures( request );
        OrvFeature f;
        int n = 0;
        while ( it.nextFeature( f ) )
        {
          // Asks once in 256 features, when the low eight bits of the count are zero: at 256, 512
          // and so on.
          if ( ( ++n & 255 ) == 0 && context.renderingStopped() )
            break;
          // Has to come before renderLabel, which takes its bound values from the feature's
          // attributes.
          for ( const QPair<int, QVariant> &w : qAsConst( withheld ) )
            f.setAttribute( w.first, w.second );
          label->renderLabel( context, f, selected.contains( f.id() ) );
        }
      }
  };
}

void OrvLabel::registerLayerFactory()
{
  // Static, because the registry is given its address: the object outlives this call, and calling
  // again registers the same one.
  static LayerLabelFactory factory;
  OrvVectorLayerLabelFactory::registerFactory( &factory );
}
