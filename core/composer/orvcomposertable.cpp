/*
 * Shows a whole table as a single layout item by handing most of the work to the
 * OrvComposerTableV2 it owns in mTable. That object holds the look, the columns and the rows and
 * draws them, while the item adds its rectangle, background and frame. Rows start in
 * getFeatureAttributes(), which table kinds override, and itemRows() turns them from maps into
 * lists with one value per column.
 */
#include "composer/orvcomposertable.h"

#include <QDomDocument>
#include <QDomElement>
#include <QPainter>

#include <algorithm>

#include "composer/orvcomposeritemtablelayout.h"
#include "composer/orvcomposertablev2.h"

OrvComposerTable::OrvComposerTable( OrvComposition *composition )
  : OrvComposerTable( composition, nullptr )
{
}

// Without a table, a layout object tied to this item is made; a table passed in is taken over and
// deleted with the item.
OrvComposerTable::OrvComposerTable( OrvComposition *composition, OrvComposerTableV2 *table )
  : OrvComposerItem( composition )
  , mTable( table ? table : new OrvComposerItemTableLayout<OrvComposerTableV2>( composition, this ) )
{
  // The item shows the whole table on one page: the header once, above every row.
  mTable->setHeaderMode( OrvComposerTableV2::FirstFrame );
  mTable->setEmptyTableBehaviour( OrvComposerTableV2::HeadersOnly );
}

OrvComposerTable::~OrvComposerTable() = default;

void OrvComposerTable::paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget )
{
  Q_UNUSED( itemStyle )
  Q_UNUSED( pWidget )
  if ( !painter || !shouldDrawItem() )
    return;
  drawBackground( painter );
  painter->save();
  // Rows reaching past the item are cut off at its edge. The clip ends with restore(), before the
  // frame and selection boxes, which may extend beyond the rectangle.
  painter->setClipRect( rect() );
  mTable->renderTable( painter );
  painter->restore();
  drawFrame( painter );
  if ( isSelected() )
    drawSelectionBoxes( painter );
}

// Settings of the table's look: the table lays itself out anew, the item
// takes its size and is drawn again.
#define ORV_ITEM_TABLE_SETTING( setter, getter, tableSetter, tableGetter, type, result ) \
  void OrvComposerTable::setter( type value ) \
  { \
    mTable->tableSetter( value ); \
    update(); \
  } \
  result OrvComposerTable::getter() const { return mTable->tableGetter(); }

// The item's distance between line and text is the table's cell margin; the other settings have
// the same name on both sides.
ORV_ITEM_TABLE_SETTING( setLineTextDistance, lineTextDistance, setCellMargin, cellMargin, double, double )
ORV_ITEM_TABLE_SETTING( setHeaderFont, headerFont, setHeaderFont, headerFont, const QFont &, QFont )
ORV_ITEM_TABLE_SETTING( setHeaderFontColor, headerFontColor, setHeaderFontColor, headerFontColor, const QColor &, QColor )
ORV_ITEM_TABLE_SETTING( setContentFont, contentFont, setContentFont, contentFont, const QFont &, QFont )
ORV_ITEM_TABLE_SETTING( setContentFontColor, contentFontColor, setContentFontColor, contentFontColor, const QColor &, QColor )
ORV_ITEM_TABLE_SETTING( setShowGrid, showGrid, setShowGrid, showGrid, bool, bool )
ORV_ITEM_TABLE_SETTING( setGridStrokeWidth, gridStrokeWidth, setGridStrokeWidth, gridStrokeWidth, double, double )
ORV_ITEM_TABLE_SETTING( setGridColor, gridColor, setGridColor, gridColor, const QColor &, QColor )
#undef ORV_ITEM_TABLE_SETTING

void OrvComposerTable::setHeaderHAlignment( HeaderHAlignment alignment )
{
  // The value crosses over by number, HeaderCenter as 2 for example, so the two enums must stay
  // numbered alike.
  mTable->setHeaderHAlignment( OrvComposerTableV2::HeaderHAlignment( alignment ) );
  update();
}

OrvComposerTable::HeaderHAlignment OrvComposerTable::headerHAlignment() const
{
  return HeaderHAlignment( mTable->headerHAlignment() );
}

OrvComposerTableColumns *OrvComposerTable::columns()
{
  return mTable->columns();
}

void OrvComposerTable::setColumns( const OrvComposerTableColumns &columns )
{
  mTable->setColumns( columns );
  update();
}

QMap<int, QString> OrvComposerTable::headerLabels() const
{
  return mTable->headerLabels();
}

const OrvComposerTableContents &OrvComposerTable::contents() const
{
  return *mTable->contents();
}

bool OrvComposerTable::itemRows( OrvComposerTableContents &contents )
{
  // Cleared first, so that a false return leaves an empty list and not the rows of an earlier
  // call.
  contents.clear();
  QList<OrvAttributeMap> maps;
  if ( !getFeatureAttributes( maps ) )
    return false;
  const int columnCount = mTable->columns()->size();
  contents.reserve( maps.size() );
  for ( const OrvAttributeMap &map : qAsConst( maps ) )
  {
    OrvComposerTableRow row;
    row.reserve( columnCount );
    // With 3 columns, a map holding only keys 0 and 2 gives its first value, an invalid QVariant
    // and its second value. Rows thus all have the same length, and keys of 3 or more are dropped.
    for ( int c = 0; c < columnCount; ++c )
      row << map.value( c );
    contents << row;
  }
  return true;
}

void OrvComposerTable::refreshAttributes()
{
  mTable->refreshAttributes();
  update();
}

void OrvComposerTable::adjustFrameToSize()
{
  const QSizeF size = mTable->totalSize();
  if ( size.width() <= 0 || size.height() <= 0 )
    return;
  // Both table sizes are above 0 here, so the relative comparison holds, and an item still 0 wide
  // counts as different. The position is kept: only the right and bottom edges move.
  if ( qFuzzyCompare( rect().width(), size.width() ) && qFuzzyCompare( rect().height(), size.height() ) )
    return;
  setSceneRect( QRectF( pos().x(), pos().y(), size.width(), size.height() ) );
}

bool OrvComposerTable::getFeatureAttributes( QList<OrvAttributeMap> &attributeMaps )
{
  Q_UNUSED( attributeMaps )
  return false;
}

bool OrvComposerTable::calculateMaxColumnWidths( QMap<int, double> &maxWidthMap, const QList<OrvAttributeMap> &attributeMaps ) const
{
  Q_UNUSED( attributeMaps )
  // The widths the table was laid out with, for the rows it read.
  maxWidthMap.clear();
  const OrvComposerTableColumns &columns = *mTable->columns();
  const QMap<int, QString> labels = headerLabels();
  const OrvComposerTableContents &rows = contents();
  for ( int c = 0; c < columns.size(); ++c )
  {
    double width = textWidthMillimeters( headerFont(), labels.value( c ) );
    for ( const OrvComposerTableRow &row : rows )
      width = std::max( width, textWidthMillimeters( contentFont(), row.value( c ).toString() ) );
    // A column width above 0 wins over the text. With a heading of 12 and cells of 9 and 20, a
    // column width of 0 gives 20, while a width of 15 gives 15.
    maxWidthMap.insert( c, columns.at( c )->width() > 0 ? columns.at( c )->width() : width );
  }
  return !columns.isEmpty();
}

void OrvComposerTable::drawHorizontalGridLines( QPainter *p, int nAttributes )
{
  if ( !p )
    return;
  // The table's own horizontal lines, in its grid pen.
  QPen pen( gridColor() );
  pen.setWidthF( gridStrokeWidth() );
  p->save();
  p->setPen( pen );
  mTable->drawHorizontalGridLines( p, 0, nAttributes, true );
  p->restore();
}

bool OrvComposerTable::tableWriteXML( QDomElement &itemElem, QDomDocument &doc ) const
{
  const bool ok = mTable->writeXML( itemElem, doc, true );
  // _writeXML() stands before ok in the condition, so the item's state is written even when the
  // table reported a failure.
  return _writeXML( itemElem, doc ) && ok;
}

bool OrvComposerTable::tableReadXML( const QDomElement &itemElem, const QDomDocument &doc )
{
  if ( itemElem.isNull() )
    return false;
  const bool ok = mTable->readXML( itemElem, doc, true );
  // The table keeps its own header mode; the item always shows the header.
  mTable->setHeaderMode( OrvComposerTableV2::FirstFrame );
  mTable->setEmptyTableBehaviour( OrvComposerTableV2::HeadersOnly );
  _readXML( itemElem.firstChildElement( QStringLiteral( "ComposerItem" ) ), doc );
  // Comes last so that the rows are read with the columns and settings just restored.
  refreshAttributes();
  return ok;
}
