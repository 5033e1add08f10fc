/*
 * Fills an attribute set with the look of a plain label and translates its unit and alignment
 * codes to and from short names. The two pairs of static functions mirror each other, and input
 * they do not know falls back to points or to the centre instead of failing. An alignment name
 * tells where the label lies from its point, while the Qt flags tell which side of the label
 * touches that point, so the two read as opposites.
 */
#include "labeling/orvlabelattributes.h"

OrvLabelAttributes::OrvLabelAttributes( bool def )
{
  // With def false the "is set" flags keep their false defaults, so the set can stand for values
  // that are still open.
  if ( def )
  {
    // Every value set, to what a plain label shows.
    setText( QObject::tr( "Label" ) );
    // The size goes into the font here and again through setSize() below, because setSize() leaves
    // the font alone.
    mFont.setPointSizeF( 12.0 );
    // The flags are raised directly so that the font keeps its default family and style.
    mFamilyIsSet = mBoldIsSet = mItalicIsSet = mUnderlineIsSet = mStrikeOutIsSet = true;
    setSize( 12.0, PointUnits );
    setOffset( 0, 0, PointUnits );
    setAngle( 0 );
    setAutoAngle( false );
    setAlignment( Qt::AlignCenter );
    setColor( QColor( 0, 0, 0 ) );
    setBufferSize( 1, PointUnits );
    setBufferColor( QColor( 255, 255, 255 ) );
    setBufferStyle( Qt::NoBrush );
    setBorderWidth( 0 );
    setBorderColor( QColor( 0, 0, 0 ) );
    setBorderStyle( Qt::NoPen );
  }
}

QString OrvLabelAttributes::unitsName( int units )
{
  if ( units == MapUnits )
    return QStringLiteral( "mu" );
  return QStringLiteral( "pt" );
}

int OrvLabelAttributes::unitsCode( const QString &name )
{
  if ( name.compare( QLatin1String( "mu" ), Qt::CaseInsensitive ) == 0 )
    return MapUnits;
  return PointUnits;
}

QString OrvLabelAttributes::alignmentName( int alignment )
{
  // Zero holds no flag at all; it is what alignment() returns before an alignment is set.
  if ( !alignment )
    return QStringLiteral( "center" );
  if ( alignment == ( Qt::AlignRight | Qt::AlignBottom ) )
    return QStringLiteral( "aboveleft" );
  if ( alignment == ( Qt::AlignRight | Qt::AlignTop ) )
    return QStringLiteral( "belowleft" );
  if ( alignment == ( Qt::AlignLeft | Qt::AlignBottom ) )
    return QStringLiteral( "aboveright" );
  if ( alignment == ( Qt::AlignLeft | Qt::AlignTop ) )
    return QStringLiteral( "belowright" );
  // A label to the left of its point touches it with its right edge, hence AlignRight.
  if ( alignment == ( Qt::AlignRight | Qt::AlignVCenter ) )
    return QStringLiteral( "left" );
  if ( alignment == ( Qt::AlignLeft | Qt::AlignVCenter ) )
    return QStringLiteral( "right" );
  if ( alignment == ( Qt::AlignBottom | Qt::AlignHCenter ) )
    return QStringLiteral( "above" );
  if ( alignment == ( Qt::AlignTop | Qt::AlignHCenter ) )
    return QStringLiteral( "below" );
  if ( alignment == Qt::AlignCenter )
    return QStringLiteral( "center" );
  return QStringLiteral( "center" );
}

int OrvLabelAttributes::alignmentCode( const QString &name )
{
  const QString n = name.toLower();
  if ( n == QLatin1String( "aboveleft" ) )
    return Qt::AlignRight | Qt::AlignBottom;
  if ( n == QLatin1String( "belowleft" ) )
    return Qt::AlignRight | Qt::AlignTop;
  if ( n == QLatin1String( "aboveright" ) )
    return Qt::AlignLeft | Qt::AlignBottom;
  if ( n == QLatin1String( "belowright" ) )
    return Qt::AlignLeft | Qt::AlignTop;
  if ( n == QLatin1String( "left" ) )
    return Qt::AlignRight | Qt::AlignVCenter;
  if ( n == QLatin1String( "right" ) )
    return Qt::AlignLeft | Qt::AlignVCenter;
  if ( n == QLatin1String( "above" ) )
    return Qt::AlignBottom | Qt::AlignHCenter;
  if ( n == QLatin1String( "below" ) )
    return Qt::AlignTop | Qt::AlignHCenter;
  return Qt::AlignCenter;
}
