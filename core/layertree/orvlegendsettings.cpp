/*
 * Holds the legend's appearance and measures and draws its text in millimetres. Both go through
 * scaledFontPixelSize(): metrics are divided by FONT_WORKAROUND_SCALE and the painter is scaled by
 * its inverse, so measured and drawn text agree. Without a running GUI application the measures
 * are 0 and drawText() draws nothing.
 */
#include "layertree/orvlegendsettings.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>

#include "runtime/orvguiapplication.h"

namespace
{
  // Fonts are measured and drawn at this many times their size and the
  // painter scaled down to match: the font engine works in whole pixels,
  // which would make millimetre measures of small fonts coarse.
  const double FONT_WORKAROUND_SCALE = 10;
  // A point is 1/72 inch and an inch 25.4 mm, so 12 pt is about 4.23 mm.
  const double MM_PER_POINT = 25.4 / 72.0;

}

OrvLegendSettings::OrvLegendSettings()
  : mTitle( QObject::tr( "Legend" ) )
  , mFontColor( Qt::black )
  , mSymbolSize( 7, 4 )
  , mWmsLegendSize( 50, 25 )
  , mRasterBorderColor( Qt::black )
{
  // In OrvLegendRenderer the title's bottom margin separates it from the columns, and the left
  // margin of SymbolLabel is the gap between symbol and label.
  rstyle( OrvComposerLegendStyle::Title ).setMargin( OrvComposerLegendStyle::Bottom, 3.5 );
  rstyle( OrvComposerLegendStyle::Group ).setMargin( OrvComposerLegendStyle::Top, 3 );
  rstyle( OrvComposerLegendStyle::Subgroup ).setMargin( OrvComposerLegendStyle::Top, 3 );
  rstyle( OrvComposerLegendStyle::Symbol ).setMargin( OrvComposerLegendStyle::Top, 2.5 );
  rstyle( OrvComposerLegendStyle::SymbolLabel ).setMargin( OrvComposerLegendStyle::Top, 2 );
  rstyle( OrvComposerLegendStyle::SymbolLabel ).setMargin( OrvComposerLegendStyle::Left, 2 );

  QFont title;
  title.setPointSizeF( 16.0 );
  title.setBold( true );
  rstyle( OrvComposerLegendStyle::Title ).setFont( title );
  QFont group;
  group.setPointSizeF( 14.0 );
  rstyle( OrvComposerLegendStyle::Group ).setFont( group );
  QFont subgroup;
  subgroup.setPointSizeF( 12.0 );
  rstyle( OrvComposerLegendStyle::Subgroup ).setFont( subgroup );
  QFont label;
  label.setPointSizeF( 12.0 );
  rstyle( OrvComposerLegendStyle::SymbolLabel ).setFont( label );
}

OrvLegendSettings::OrvLegendSettings( const OrvLegendSettings &other )
{
  *this = other;
}

// Copies member by member, also for the copy constructor; a new member must be added here or
// copies, such as the one a renderer keeps, will lack it.
OrvLegendSettings &OrvLegendSettings::operator=( const OrvLegendSettings &other )
{
  if ( this == &other )
    return *this;
  mTitle = other.mTitle;
  mTitleAlignment = other.mTitleAlignment;
  mWrapChar = other.mWrapChar;
  mFontColor = other.mFontColor;
  mBoxSpace = other.mBoxSpace;
  mSymbolSize = other.mSymbolSize;
  mWmsLegendSize = other.mWmsLegendSize;
  mLineSpacing = other.mLineSpacing;
  mColumnSpace = other.mColumnSpace;
  mColumnCount = other.mColumnCount;
  mSplitLayer = other.mSplitLayer;
  mEqualColumnWidth = other.mEqualColumnWidth;
  mRasterSymbolBorder = other.mRasterSymbolBorder;
  mRasterBorderColor = other.mRasterBorderColor;
  mRasterBorderWidth = other.mRasterBorderWidth;
  // Styles are assigned in place, never by sharing or replacing the map:
  // a style that rstyle() handed out lives in this object's own map for as
  // long as the object does. A kind the other settings lack reads as a
  // default style, as it would there.
  for ( auto it = mStyleMap.begin(); it != mStyleMap.end(); ++it )
    it.value() = other.mStyleMap.value( it.key() );
  // Adds the kinds only the other settings have; for the rest it repeats the same value.
  for ( auto it = other.mStyleMap.constBegin(); it != other.mStyleMap.constEnd(); ++it )
    mStyleMap[it.key()] = it.value();
  mMmPerMapUnit = other.mMmPerMapUnit;
  mUseAdvancedEffects = other.mUseAdvancedEffects;
  mMapScale = other.mMapScale;
  mDpi = other.mDpi;
  return *this;
}

// Writes into the stored style instead of replacing it; a kind not in the map yet is created by
// operator[].
void OrvLegendSettings::setStyle( OrvComposerLegendStyle::Style s, const OrvComposerLegendStyle &style )
{
  OrvComposerLegendStyle &stored = mStyleMap[s];
  stored.setFont( style.font() );
  stored.setMarginMap( style.marginMap() );
}

// Gives at least one line, even for an empty string, and keeps empty parts: with "|" as wrap text,
// "a||b" becomes a, an empty line and b. The early return is needed because an empty separator
// would split the text into single characters.
QStringList OrvLegendSettings::splitStringForWrapping( const QString &stringToSplit ) const
{
  if ( mWrapChar.isEmpty() )
    return QStringList() << stringToSplit;
  return stringToSplit.split( mWrapChar );
}

QFont OrvLegendSettings::scaledFontPixelSize( const QFont &font ) const
{
  QFont scaledFont = font;
  // pointSizeF() is -1 for a font sized in pixels; such a font is treated as 10 pt. Adding 0.5
  // makes the cast round to nearest: 12 pt gives 42.33 + 0.5, cut to 42.
  const double pixelSize = pixelFontSize( font.pointSizeF() > 0 ? font.pointSizeF() : 10.0 ) * FONT_WORKAROUND_SCALE + 0.5;
  // QFont does not accept a pixel size of 0, which a tiny font could end up with.
  scaledFont.setPixelSize( qMax( 1, static_cast<int>( pixelSize ) ) );
  return scaledFont;
}

// The result is in millimetres and serves as pixel size because one painter unit is one
// millimetre.
double OrvLegendSettings::pixelFontSize( double pointSize ) const
{
  return pointSize * MM_PER_POINT;
}

double OrvLegendSettings::textWidthMillimeters( const QFont &font, const QString &text ) const
{
  // QFontMetricsF needs a GUI application, hence this check in each measure.
  if ( !OrvGuiApplication::isRunning() )
    return 0;
  const QFontMetricsF fm( scaledFontPixelSize( font ) );
  return fm.horizontalAdvance( text ) / FONT_WORKAROUND_SCALE;
}

// Height of the glyph's own box, not of a text line; the renderer passes a '0' and adds the
// descent separately.
double OrvLegendSettings::fontHeightCharacterMM( const QFont &font, QChar c ) const
{
  if ( !OrvGuiApplication::isRunning() )
    return 0;
  const QFontMetricsF fm( scaledFontPixelSize( font ) );
  return fm.boundingRect( c ).height() / FONT_WORKAROUND_SCALE;
}

double OrvLegendSettings::fontAscentMillimeters( const QFont &font ) const
{
  if ( !OrvGuiApplication::isRunning() )
    return 0;
  const QFontMetricsF fm( scaledFontPixelSize( font ) );
  return fm.ascent() / FONT_WORKAROUND_SCALE;
}

double OrvLegendSettings::fontDescentMillimeters( const QFont &font ) const
{
  if ( !OrvGuiApplication::isRunning() )
    return 0;
  const QFontMetricsF fm( scaledFontPixelSize( font ) );
  return fm.descent() / FONT_WORKAROUND_SCALE;
}

// y is the baseline. translate() comes before scale() so that x and y stay in millimetres; the
// other way round they would shrink tenfold.
void OrvLegendSettings::drawText( QPainter *p, double x, double y, const QString &text, const QFont &font ) const
{
  if ( !p || !OrvGuiApplication::isRunning() )
    return;
  const QFont textFont = scaledFontPixelSize( font );
  p->save();
  p->setFont( textFont );
  p->setPen( mFontColor );
  p->translate( x, y );
  p->scale( 1.0 / FONT_WORKAROUND_SCALE, 1.0 / FONT_WORKAROUND_SCALE );
  p->drawText( QPointF( 0, 0 ), text );
  p->restore();
}

void OrvLegendSettings::drawText( QPainter *p, const QRectF &rect, const QString &text, const QFont &font,
                                  Qt::AlignmentFlag halignment, Qt::AlignmentFlag valignment, int flags ) const
{
  if ( !p || !OrvGuiApplication::isRunning() )
    return;
  const QFont textFont = scaledFontPixelSize( font );
  // The painter is scaled without being moved, so the whole rectangle is enlarged to match: a
  // width of 50 becomes 500 and covers 50 mm again.
  const QRectF scaledRect( rect.x() * FONT_WORKAROUND_SCALE, rect.y() * FONT_WORKAROUND_SCALE,
                           rect.width() * FONT_WORKAROUND_SCALE, rect.height() * FONT_WORKAROUND_SCALE );
  p->save();
  p->setFont( textFont );
  p->setPen( mFontColor );
  p->scale( 1.0 / FONT_WORKAROUND_SCALE, 1.0 / FONT_WORKAROUND_SCALE );
  p->drawText( scaledRect, halignment | valignment | flags, text );
  p->restore();
}
