/*
 * Stores table columns and cell styles as XML and reads them back. Simple values become
 * attributes, while a colour becomes a child element with one attribute per channel, through
 * helpers shared by both classes. Reading replaces missing values with defaults, so an incomplete
 * element still gives a usable column or style.
 */
#include "composer/orvcomposertablecolumn.h"

#include <QDomDocument>
#include <QDomElement>

namespace
{
  void writeColor( QDomElement &elem, QDomDocument &doc, const QString &name, const QColor &color )
  {
    QDomElement colorElem = doc.createElement( name );
    colorElem.setAttribute( QStringLiteral( "red" ), color.red() );
    colorElem.setAttribute( QStringLiteral( "green" ), color.green() );
    colorElem.setAttribute( QStringLiteral( "blue" ), color.blue() );
    colorElem.setAttribute( QStringLiteral( "alpha" ), color.alpha() );
    elem.appendChild( colorElem );
  }

  QColor readColor( const QDomElement &elem, const QString &name, const QColor &fallback )
  {
    const QDomElement colorElem = elem.firstChildElement( name );
    if ( colorElem.isNull() )
      return fallback;
    // A missing colour channel counts as 0 but a missing alpha as 255, so an element with only red
    // at 200 gives an opaque 200, 0, 0.
    return QColor( colorElem.attribute( QStringLiteral( "red" ), QStringLiteral( "0" ) ).toInt(),
                   colorElem.attribute( QStringLiteral( "green" ), QStringLiteral( "0" ) ).toInt(),
                   colorElem.attribute( QStringLiteral( "blue" ), QStringLiteral( "0" ) ).toInt(),
                   colorElem.attribute( QStringLiteral( "alpha" ), QStringLiteral( "255" ) ).toInt() );
  }

  Qt::AlignmentFlag readAlignment( const QDomElement &elem, const QString &name, Qt::AlignmentFlag fallback, Qt::Alignment allowed )
  {
    bool ok = false;
    // The test value & ( value - 1 ) is 0 only for a single bit: 4 (centred) gives 4 & 3 = 0 and
    // passes, while 5 (left and centred) gives 5 & 4 = 4 and falls back. A missing attribute fails
    // the conversion and falls back as well.
    const int value = elem.attribute( name ).toInt( &ok );
    // One flag of the allowed ones, or the fallback for anything else a file holds.
    if ( !ok || !( value & allowed ) || ( value & ( value - 1 ) ) )
      return fallback;
    return Qt::AlignmentFlag( value );
  }
}

OrvComposerTableColumn::OrvComposerTableColumn( const QString &heading )
  : mBackgroundColor( Qt::transparent )
  , mHeading( heading )
{
}

OrvComposerTableColumn::~OrvComposerTableColumn() = default;

// A field added to the column has to be handled here, in readXML() and in clone(), as each lists
// the fields one by one.
bool OrvComposerTableColumn::writeXML( QDomElement &columnElem, QDomDocument &doc ) const
{
  writeColor( columnElem, doc, QStringLiteral( "backgroundColor" ), mBackgroundColor );
  columnElem.setAttribute( QStringLiteral( "hAlignment" ), int( mHAlignment ) );
  columnElem.setAttribute( QStringLiteral( "vAlignment" ), int( mVAlignment ) );
  columnElem.setAttribute( QStringLiteral( "heading" ), mHeading );
  columnElem.setAttribute( QStringLiteral( "attribute" ), mAttribute );
  columnElem.setAttribute( QStringLiteral( "sortByRank" ), mSortByRank );
  columnElem.setAttribute( QStringLiteral( "sortOrder" ), int( mSortOrder ) );
  columnElem.setAttribute( QStringLiteral( "width" ), QString::number( mWidth, 'g', 17 ) );
  return true;
}

bool OrvComposerTableColumn::readXML( const QDomElement &columnElem )
{
  if ( columnElem.isNull() )
    return false;
  mHAlignment = readAlignment( columnElem, QStringLiteral( "hAlignment" ), Qt::AlignLeft, Qt::AlignHorizontal_Mask );
  mVAlignment = readAlignment( columnElem, QStringLiteral( "vAlignment" ), Qt::AlignVCenter, Qt::AlignVertical_Mask );
  mHeading = columnElem.attribute( QStringLiteral( "heading" ) );
  mAttribute = columnElem.attribute( QStringLiteral( "attribute" ) );
  mSortByRank = columnElem.attribute( QStringLiteral( "sortByRank" ), QStringLiteral( "0" ) ).toInt();
  // Only the number of Qt::DescendingOrder, 1, sorts downwards; anything else reads as ascending.
  mSortOrder = columnElem.attribute( QStringLiteral( "sortOrder" ), QStringLiteral( "0" ) ).toInt() == Qt::DescendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  // Negative widths become 0, the value for which OrvComposerTable::calculateMaxColumnWidths()
  // measures the text instead.
  mWidth = std::max( 0.0, columnElem.attribute( QStringLiteral( "width" ), QStringLiteral( "0" ) ).toDouble() );
  mBackgroundColor = readColor( columnElem, QStringLiteral( "backgroundColor" ), Qt::transparent );
  return true;
}

// The copy is independent of this column, and the caller has to take ownership of it.
OrvComposerTableColumn *OrvComposerTableColumn::clone()
{
  OrvComposerTableColumn *copy = new OrvComposerTableColumn( mHeading );
  copy->mBackgroundColor = mBackgroundColor;
  copy->mHAlignment = mHAlignment;
  copy->mVAlignment = mVAlignment;
  copy->mAttribute = mAttribute;
  copy->mSortByRank = mSortByRank;
  copy->mSortOrder = mSortOrder;
  copy->mWidth = mWidth;
  return copy;
}

bool OrvComposerTableStyle::writeXML( QDomElement &styleElem, QDomDocument &doc ) const
{
  styleElem.setAttribute( QStringLiteral( "enabled" ), enabled );
  writeColor( styleElem, doc, QStringLiteral( "cellBackgroundColor" ), cellBackgroundColor );
  return true;
}

bool OrvComposerTableStyle::readXML( const QDomElement &styleElem )
{
  if ( styleElem.isNull() )
    return false;
  // The flag is read as a number, so 1 switches the style on, while a word such as true converts
  // to 0 and leaves it off.
  enabled = styleElem.attribute( QStringLiteral( "enabled" ), QStringLiteral( "0" ) ).toInt() != 0;
  cellBackgroundColor = readColor( styleElem, QStringLiteral( "cellBackgroundColor" ), QColor( 255, 255, 255, 255 ) );
  return true;
}
