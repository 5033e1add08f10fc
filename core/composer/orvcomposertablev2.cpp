/*
 * Lays out a table's columns and rows in millimetres, shares the rows among one or more frames and
 * draws them. refreshAttributes() fetches the rows, and recalculateTableSize() measures column
 * widths before row heights, because wrapped text depends on the width. The row positions are kept
 * as running sums, from which assignFrameRows() finds the rows that fit each frame and, in the
 * extending modes, adds or removes frames. render() and renderTable() both end in drawRows(),
 * which reads these cached measures, so they must match the current rows and columns.
 */
#include "composer/orvcomposertablev2.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "composer/orvcomposerframe.h"
#include "composer/orvcomposerutils.h"
#include "composer/orvcomposition.h"
#include "providers/orvreadfailures.h"

namespace
{
  // A font measured and drawn at the scaled pixel size the layout uses for
  // text, with the millimetres of one unit of it.
  class CellFont
  {
    public:
      // The initialisers build on each other, so mFont, mMetrics and mMM must stay declared in
      // this order. A font 4 mm high that measures 40 units gives 0.1 mm per unit; a font without
      // height falls back to 1.0 to avoid dividing by zero.
      explicit CellFont( const QFont &font )
        : mFont( OrvComposerUtils::scaledFontPixelSize( font ) )
        , mMetrics( mFont )
        , mMM( mMetrics.height() > 0 ? OrvComposerUtils::fontHeightMM( font ) / mMetrics.height() : 1.0 )
      {}

      double width( const QString &text ) const
      {
        if ( !text.contains( '\n' ) )
          return mMetrics.horizontalAdvance( text ) * mMM;
        // The widest line decides: lines of 12, 30 and 18 units give 30.
        double w = 0;
        for ( const QString &line : text.split( '\n' ) )
          w = std::max( w, mMetrics.horizontalAdvance( line ) );
        return w * mMM;
      }

      double height( const QString &text, double widthMM, bool wrap ) const
      {
        // The width goes in as font units, and the huge height lets the wrapped text grow freely.
        if ( wrap && widthMM > 0 )
          return mMetrics.boundingRect( QRectF( 0, 0, widthMM / mMM, 1e9 ), Qt::TextWordWrap, text ).height() * mMM;
        // An empty text counts as one line, which callers use to get the height of a plain row.
        // With a height of 10 and a line spacing of 12, three lines take 10 + 2 * 12 = 34 units.
        const int lines = text.count( '\n' ) + 1;
        return ( mMetrics.height() + ( lines - 1 ) * mMetrics.lineSpacing() ) * mMM;
      }

      void draw( QPainter *painter, const QRectF &rect, const QString &text, const QColor &color, int flags ) const
      {
        // Scaling makes one font unit mMM millimetres, so the rectangle is divided by the same
        // factor to stay in place. The restore keeps the scale from building up from cell to cell.
        painter->save();
        painter->setFont( mFont );
        painter->setPen( color );
        painter->scale( mMM, mMM );
        painter->drawText( QRectF( rect.x() / mMM, rect.y() / mMM, rect.width() / mMM, rect.height() / mMM ), flags, text );
        painter->restore();
      }

    private:
      QFont mFont;
      QFontMetricsF mMetrics;
      double mMM;
  };

  QString colorText( const QColor &color )
  {
    // The form with alpha is needed to keep transparent colours through a save and load.
    return color.name( QColor::HexArgb );
  }

  QColor colorFrom( const QDomElement &elem, const QString &name, const QColor &fallback )
  {
    // A missing attribute reads as an empty string, which gives an invalid colour and so the
    // fallback.
    const QColor color( elem.attribute( name ) );
    return color.isValid() ? color : fallback;
  }

  double finiteAtLeast( const QString &text, double minimum, double fallback )
  {
    bool ok = false;
    const double value = text.toDouble( &ok );
    // Text that is no number, NaN or infinity gives the fallback, while a finite value that is too
    // low is raised: "-3" with a minimum of 0 becomes 0.
    return ok && std::isfinite( value ) ? std::max( minimum, value ) : fallback;
  }

  // Accepts 0 up to last, so last must be the highest value of the enum. A number outside that
  // range gives the fallback instead of an enum value that no switch handles.
  template<typename E> E enumFrom( const QDomElement &elem, const QString &name, E last, E fallback )
  {
    bool ok = false;
    const int value = elem.attribute( name ).toInt( &ok );
    return ok && value >= 0 && value <= int( last ) ? E( value ) : fallback;
  }

  // Indexed by the CellStyleGroup value when writing and reading, so the order must follow that
  // enum, and a new group needs a name here. These names are also the element names in saved
  // documents.
  const char *const STYLE_NAMES[] = { "oddColumns", "evenColumns", "oddRows", "evenRows", "firstColumn", "lastColumn", "headerRow", "firstRow", "lastRow" };
}

OrvComposerTableV2::OrvComposerTableV2( OrvComposition *composition, bool createUndoCommands )
  : OrvComposerMultiFrame( composition, createUndoCommands )
{
  initStyles();
}

OrvComposerTableV2::OrvComposerTableV2()
  : OrvComposerMultiFrame( nullptr, false )
{
  initStyles();
}

OrvComposerTableV2::~OrvComposerTableV2()
{
  // The table owns its columns and styles, including columns handed over through setColumns().
  qDeleteAll( mColumns );
  qDeleteAll( mCellStyles );
}

// Each group gets a style object, disabled at first. readXML() relies on this when it uses the
// looked-up style without a null check.
void OrvComposerTableV2::initStyles()
{
  mHeaderFont.setPointSizeF( 10 );
  mHeaderFont.setBold( true );
  mContentFont.setPointSizeF( 10 );
  for ( int group = OddColumns; group <= LastRow; ++group )
    mCellStyles.insert( CellStyleGroup( group ), new OrvComposerTableStyle() );
}

// An unchanged value returns early, without measuring or signalling. Otherwise the rows already
// held are measured again; they are not fetched anew.
#define ORV_TABLE_SETTER( setter, member, type ) \
  void OrvComposerTableV2::setter( type value ) \
  { \
    if ( member == value ) \
      return; \
    member = value; \
    recalculateTableSize(); \
    emit changed(); \
  }

ORV_TABLE_SETTER( setEmptyTableBehaviour, mEmptyTableMode, const EmptyTableMode )
ORV_TABLE_SETTER( setEmptyTableMessage, mEmptyTableMessage, const QString & )
ORV_TABLE_SETTER( setShowEmptyRows, mShowEmptyRows, const bool )
ORV_TABLE_SETTER( setHeaderFont, mHeaderFont, const QFont & )
ORV_TABLE_SETTER( setHeaderMode, mHeaderMode, const HeaderMode )
ORV_TABLE_SETTER( setContentFont, mContentFont, const QFont & )
ORV_TABLE_SETTER( setShowGrid, mShowGrid, const bool )
ORV_TABLE_SETTER( setWrapBehaviour, mWrapBehaviour, WrapBehaviour )
#undef ORV_TABLE_SETTER

void OrvComposerTableV2::setCellMargin( const double margin )
{
  // NaN, infinite and negative values leave the current margin as it is, since the margin enters
  // each row and column position.
  if ( !std::isfinite( margin ) || margin < 0 || margin == mCellMargin )
    return;
  mCellMargin = margin;
  recalculateTableSize();
  emit changed();
}

void OrvComposerTableV2::setGridStrokeWidth( const double width )
{
  // The stroke takes up room between rows and columns, so a new width moves everything and needs a
  // full measuring.
  if ( !std::isfinite( width ) || width < 0 || width == mGridStrokeWidth )
    return;
  mGridStrokeWidth = width;
  recalculateTableSize();
  emit changed();
}

// Settings that change how the table looks, not its size.
#define ORV_TABLE_LOOK_SETTER( setter, member, type ) \
  void OrvComposerTableV2::setter( type value ) \
  { \
    member = value; \
    update(); \
    emit changed(); \
  }

ORV_TABLE_LOOK_SETTER( setHeaderFontColor, mHeaderFontColor, const QColor & )
ORV_TABLE_LOOK_SETTER( setHeaderHAlignment, mHeaderHAlignment, const HeaderHAlignment )
ORV_TABLE_LOOK_SETTER( setContentFontColor, mContentFontColor, const QColor & )
ORV_TABLE_LOOK_SETTER( setGridColor, mGridColor, const QColor & )
ORV_TABLE_LOOK_SETTER( setBackgroundColor, mBackgroundColor, const QColor & )
#undef ORV_TABLE_LOOK_SETTER

void OrvComposerTableV2::setColumns( const OrvComposerTableColumns &columns )
{
  // Takes ownership of the given columns. Nulls and duplicates are dropped, as a column listed
  // twice would be deleted twice later. With A and B held, setting B, C, B keeps B, adds C and
  // deletes A.
  const OrvComposerTableColumns old = mColumns;
  mColumns.clear();
  for ( OrvComposerTableColumn *column : columns )
  {
    if ( column && !mColumns.contains( column ) )
      mColumns.append( column );
  }
  // Columns given again stay; the others go.
  for ( OrvComposerTableColumn *column : old )
  {
    if ( !mColumns.contains( column ) )
      delete column;
  }
  // Rows carry one value per column, so the old contents no longer fit the new list.
  refreshAttributes();
}

void OrvComposerTableV2::setCellStyle( CellStyleGroup group, const OrvComposerTableStyle &style )
{
  // The values are copied into the table's own object, so pointers handed out by cellStyle() stay
  // valid.
  if ( OrvComposerTableStyle *own = mCellStyles.value( group ) )
    *own = style;
  update();
  emit changed();
}

const OrvComposerTableStyle *OrvComposerTableV2::cellStyle( CellStyleGroup group ) const
{
  return mCellStyles.value( group );
}

// Changes made through this pointer neither repaint the table nor emit changed(); setCellStyle()
// does both.
OrvComposerTableStyle *OrvComposerTableV2::cellStyle( CellStyleGroup group )
{
  return mCellStyles.value( group );
}

QMap<int, QString> OrvComposerTableV2::headerLabels() const
{
  QMap<int, QString> labels;
  for ( int i = 0; i < mColumns.size(); ++i )
    labels.insert( i, mColumns.at( i )->heading() );
  return labels;
}

void OrvComposerTableV2::refreshAttributes()
{
  OrvComposerTableContents contents;
  const OrvReadFailures reads;
  // Rows gathered before a failure are dropped, so a failed read gives an empty table, not a
  // partial one.
  if ( !getTableContents( contents ) )
    contents.clear();
  mContentError = reads.first();
  mTableContents.swap( contents );
  // The cached heights and tops still belong to the former rows until this call, so it must follow
  // the swap directly.
  recalculateTableSize();
}

QString OrvComposerTableV2::cellText( const QVariant &value ) const
{
  if ( value.isNull() )
    return QString();
  // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3. Very large numbers
  // take exponent form.
  if ( value.type() == QVariant::Double )
    return QString::number( value.toDouble(), 'g', 15 );
  return value.toString();
}

double OrvComposerTableV2::textHeight( const QFont &font, const QString &text, double columnWidth ) const
{
  return CellFont( font ).height( text, columnWidth, mWrapBehaviour == WrapText );
}

// Finds the text width of each column, without margins; users of the map add 2 * mCellMargin. A
// set width wins even over longer content. Otherwise the widest of heading and cells counts: a
// heading of 18 mm and cells of 12 and 25 mm give 25.
bool OrvComposerTableV2::calculateMaxColumnWidths()
{
  mMaxColumnWidthMap.clear();
  const CellFont header( mHeaderFont );
  const CellFont content( mContentFont );
  QVector<double> widths( mColumns.size(), 0.0 );
  for ( int c = 0; c < mColumns.size(); ++c )
  {
    // The heading counts only when headers are drawn at all, so a long one cannot widen a table
    // that never shows it.
    if ( mColumns.at( c )->width() > 0 )
      widths[c] = mColumns.at( c )->width();
    else if ( mHeaderMode != NoHeaders )
      widths[c] = header.width( mColumns.at( c )->heading() );
  }
  for ( const OrvComposerTableRow &row : qAsConst( mTableContents ) )
  {
    // A row may hold more or fewer values than there are columns; the surplus on either side is
    // left out.
    for ( int c = 0; c < std::min( row.size(), mColumns.size() ); ++c )
    {
      if ( mColumns.at( c )->width() <= 0 )
        widths[c] = std::max( widths[c], content.width( cellText( row.at( c ) ) ) );
    }
  }
  for ( int c = 0; c < widths.size(); ++c )
    mMaxColumnWidthMap.insert( c, widths.at( c ) );
  return !mColumns.isEmpty();
}

// Must run after calculateMaxColumnWidths(), whose widths decide where text wraps.
bool OrvComposerTableV2::calculateMaxRowHeights()
{
  mMaxRowHeightMap.clear();
  const bool wrap = mWrapBehaviour == WrapText;
  const CellFont header( mHeaderFont );
  const CellFont content( mContentFont );
  const double singleLine = content.height( QString(), 0, false );
  const double stroke = mShowGrid ? mGridStrokeWidth : 0;

  double headerText = 0;
  if ( mHeaderMode != NoHeaders )
  {
    headerText = header.height( QString(), 0, false );
    for ( int c = 0; c < mColumns.size(); ++c )
      headerText = std::max( headerText, header.height( mColumns.at( c )->heading(), mMaxColumnWidthMap.value( c ), wrap ) );
  }
  // The header is as high as its tallest heading plus both margins, or 0 without headers, so other
  // sums can add it freely.
  mHeaderHeight = mHeaderMode != NoHeaders ? headerText + 2 * mCellMargin : 0;
  // Key 0 is the header, which shifts table row r to key r + 1.
  mMaxRowHeightMap.insert( 0, mHeaderHeight );

  const int rowCount = mTableContents.size();
  mRowHeights.resize( rowCount );
  // There is one more top than there are rows, and the last one is where the rows end. Tops start
  // at 0 below the header and include the grid stroke after each row: heights 6 and 8 with a
  // stroke of 0.5 give 0, 6.5 and 15.
  mRowTops.resize( rowCount + 1 );
  mRowTops[0] = 0;
  for ( int r = 0; r < rowCount; ++r )
  {
    const OrvComposerTableRow &row = mTableContents.at( r );
    // Starting from one line keeps rows with empty or missing values at normal height.
    double h = singleLine;
    for ( int c = 0; c < std::min( row.size(), mColumns.size() ); ++c )
    {
      const QString text = cellText( row.at( c ) );
      // One line needs no measuring unless it may wrap.
      if ( text.contains( '\n' ) || ( wrap && mColumns.at( c )->width() > 0 ) )
        h = std::max( h, content.height( text, mMaxColumnWidthMap.value( c ), wrap ) );
    }
    mRowHeights[r] = h + 2 * mCellMargin;
    mRowTops[r + 1] = mRowTops[r] + mRowHeights[r] + stroke;
    mMaxRowHeightMap.insert( r + 1, mRowHeights[r] );
  }
  return true;
}

// Equals the height of a data row with single-line cells, so filler rows and the message row match
// the others.
double OrvComposerTableV2::emptyRowHeight() const
{
  return CellFont( mContentFont ).height( QString(), 0, false ) + 2 * mCellMargin;
}

double OrvComposerTableV2::totalWidth()
{
  const double stroke = mShowGrid ? mGridStrokeWidth : 0;
  // There is one stroke more than there are columns. Columns of 20 and 30 with a margin of 1 and a
  // stroke of 0.5 give 0.5 + 22.5 + 32.5 = 55.5.
  double width = stroke;
  for ( int c = 0; c < mColumns.size(); ++c )
    width += mMaxColumnWidthMap.value( c ) + 2 * mCellMargin + stroke;
  return mColumns.isEmpty() ? 0 : width;
}

double OrvComposerTableV2::totalHeight()
{
  const double stroke = mShowGrid ? mGridStrokeWidth : 0;
  if ( mTableContents.isEmpty() && mEmptyTableMode == HideTable )
    return 0;
  // The last row top already holds a stroke for each row, so just the top line and the header
  // block are added. Filler rows do not count towards the table's height.
  double height = stroke + ( mHeaderMode != NoHeaders ? mHeaderHeight + stroke : 0 );
  if ( !mRowTops.isEmpty() )
    height += mRowTops.last();
  if ( mTableContents.isEmpty() && mEmptyTableMode == ShowMessage )
    height += emptyRowHeight() + stroke;
  return height;
}

void OrvComposerTableV2::recalculateTableSize()
{
  calculateMaxColumnWidths();
  calculateMaxRowHeights();
  // The size must be stored before the frames are handled, since they take their width from it.
  mTableSize = QSizeF( totalWidth(), totalHeight() );
  recalculateFrameSizes();
}

QSizeF OrvComposerTableV2::totalSize() const
{
  return mTableSize;
}

QSizeF OrvComposerTableV2::fixedFrameSize( const int frameIndex ) const
{
  Q_UNUSED( frameIndex )
  // Frames are as wide as the table.
  return QSizeF( mTableSize.width(), 0 );
}

QSizeF OrvComposerTableV2::minFrameSize( const int frameIndex ) const
{
  // The first row stands for all rows here. A higher row further down may still not fit, which
  // assignFrameRows() detects when a new frame takes no row.
  const double stroke = mShowGrid ? mGridStrokeWidth : 0;
  double height = stroke;
  if ( showsHeader( frameIndex < 0 ? 0 : frameIndex ) )
    height += mHeaderHeight + stroke;
  // Room for at least one row, so that frames always make progress.
  height += ( mRowHeights.isEmpty() ? emptyRowHeight() : mRowHeights.first() ) + stroke;
  return QSizeF( 0, height );
}

bool OrvComposerTableV2::showsHeader( int frameIndex ) const
{
  switch ( mHeaderMode )
  {
    case FirstFrame:
      return frameIndex <= 0;
    case AllFrames:
      return true;
    case NoHeaders:
      return false;
  }
  return false;
}

// Counts the whole rows from firstRow on that fit into frameHeight, using a binary search over the
// row tops. A row that fits only in part does not count.
int OrvComposerTableV2::rowsVisible( double frameHeight, int firstRow, bool includeHeader, bool includeEmptyRows ) const
{
  const double stroke = mShowGrid ? mGridStrokeWidth : 0;
  const double available = frameHeight - stroke - ( includeHeader ? mHeaderHeight + stroke : 0 );
  // Written as a negated test so that a NaN height also ends here.
  if ( !( available > 0 ) || mRowTops.isEmpty() )
    return 0;
  const int rowCount = mRowTops.size() - 1;
  const int first = std::max( 0, std::min( firstRow, rowCount ) );
  // The small allowance keeps rounding errors from pushing out the last row of a frame that is
  // exactly high enough.
  const double limit = mRowTops.at( first ) + available + 1e-9;
  // The search finds the first top beyond the limit, and the top before it ends the last row that
  // fits. With tops 0, 6.5 and 15 and 10 available from row 0, it stops at 15, so last is 1 and
  // one row fits.
  const int last = static_cast<int>( std::upper_bound( mRowTops.constBegin() + first, mRowTops.constEnd(), limit ) - mRowTops.constBegin() ) - 1;
  int count = std::max( 0, last - first );
  // Filler rows come only after the last data row. With 10 left and 3 per filler row, stroke
  // included, three are added.
  if ( includeEmptyRows && last >= rowCount )
  {
    const double remaining = limit - mRowTops.at( rowCount );
    count += std::max( 0, static_cast<int>( std::floor( remaining / ( emptyRowHeight() + stroke ) ) ) );
  }
  return count;
}

int OrvComposerTableV2::rowsVisible( int frameIndex, int firstRow, bool includeEmptyRows ) const
{
  OrvComposerFrame *f = frame( frameIndex );
  if ( !f )
    return 0;
  return rowsVisible( f->rect().height(), firstRow, showsHeader( frameIndex ), includeEmptyRows );
}

int OrvComposerTableV2::rowsVisible( const int frameIndex ) const
{
  // Counts from the row the frame starts with now, so the answer depends on the last
  // assignFrameRows().
  return rowsVisible( frameIndex, rowRange( frameIndex ).first, false );
}

int OrvComposerTableV2::rowsVisible( const double frameHeight, const bool includeHeader ) const
{
  return rowsVisible( frameHeight, 0, includeHeader, false );
}

// The range is half open: (3, 7) means rows 3 to 6. An unknown frame gets the empty range (0, 0).
QPair<int, int> OrvComposerTableV2::rowRange( const int frameIndex ) const
{
  if ( frameIndex < 0 || frameIndex >= mFrameRows.size() )
    return qMakePair( 0, 0 );
  return mFrameRows.at( frameIndex );
}

QPair<int, int> OrvComposerTableV2::rowRange( const QRectF &extent, const int frameIndex ) const
{
  Q_UNUSED( extent )
  return rowRange( frameIndex );
}

bool OrvComposerTableV2::contentsContainsRow( const OrvComposerTableContents &contents, const OrvComposerTableRow &row ) const
{
  return contents.contains( row );
}

// Gives each frame its run of rows, then adds frames for rows left over or removes those without
// rows, if the resize mode allows it. mFrameRows must stay parallel to mFrameItems throughout,
// because render() looks up a frame's rows by its index.
void OrvComposerTableV2::assignFrameRows()
{
  // The pages added or taken away are told of once, at the end.
  OrvComposition::PageBatch batch( mComposition );
  mFrameRows.clear();
  const int rowCount = mTableContents.size();
  const double stroke = mShowGrid ? mGridStrokeWidth : 0;
  // The height above the first row: a header of 8 with a stroke of 0.5 gives 0.5 + 8.5 = 9.
  const double headerBlock = stroke + ( mHeaderMode != NoHeaders ? mHeaderHeight + stroke : 0 );
  int row = 0;
  auto assign = [&]( int index ) -> int
  {
    OrvComposerFrame *f = mFrameItems.at( index );
    // In RepeatOnEveryPage each frame shows the same rows from the start; in the other modes it
    // goes on where the previous frame stopped.
    const int first = mResizeMode == RepeatOnEveryPage ? 0 : row;
    const int count = std::min( rowsVisible( f->rect().height(), first, showsHeader( index ), false ), rowCount - first );
    mFrameRows.append( qMakePair( first, first + count ) );
    // The section's top is where its rows start in the whole table, so a
    // frame past the last row is empty.
    const double top = mRowTops.isEmpty() ? 0 : headerBlock + mRowTops.at( first );
    // A frame that starts with row 0 begins at 0 so that its section includes the header. With a
    // header block of 9, a frame whose first row has top 6.5 begins at 15.5.
    f->setContentSection( QRectF( 0, first == 0 ? 0 : top, f->rect().width(), f->rect().height() ) );
    row = first + count;
    return count;
  };
  for ( int i = 0; i < mFrameItems.size(); ++i )
    assign( i );

  // Cleared before frames are added, so that a limit met in an earlier pass is not reported for
  // this one.
  mPageLimitReached = false;
  bool cut = false;
  bool tooSmall = false;
  // The other modes make do with the frames that exist.
  if ( ( mResizeMode == ExtendToNextPage || mResizeMode == RepeatUntilFinished ) && mComposition )
  {
    // guard passes MAX_PAGES only when the guard itself ends the loop; the test after the loop
    // relies on this to tell that case from the other exits.
    int guard = 0;
    while ( row < rowCount && guard++ < OrvComposition::MAX_PAGES )
    {
      OrvComposerFrame *last = mFrameItems.last();
      const double frameHeight = last->rect().height();
      // A frame without height holds no row, and its copies would not move down either.
      if ( frameHeight <= 0 )
      {
        tooSmall = true;
        break;
      }
      // ExtendToNextPage puts the new frame at the same place one page on: with paper 297 high and
      // a gap of 10, y 20 becomes 327. RepeatUntilFinished puts it directly below the last frame.
      QPointF newPos = last->pos();
      if ( mResizeMode == ExtendToNextPage )
        newPos.setY( newPos.y() + mComposition->paperHeight() + mComposition->spaceBetweenPages() );
      else
        newPos.setY( newPos.y() + frameHeight );
      // The new frame copies the last one's size. assign() is then given the last index, so the
      // new frame must stand at the end of mFrameItems.
      if ( !createNewFrame( last, newPos, last->rect().size() ) )
        break;
      // A frame too small for one row would make frames for ever.
      if ( assign( mFrameItems.size() - 1 ) == 0 )
      {
        tooSmall = true;
        break;
      }
    }
    // row < rowCount keeps a limit that was met just as the last row was placed from being
    // reported.
    cut = row < rowCount && ( mPageLimitReached || guard > OrvComposition::MAX_PAGES );
    tooSmall = tooSmall && row < rowCount;
    // Frames past the last row go, newest first, with the pages they leave empty.
    for ( bool prepared = false; mFrameItems.size() > 1 && mFrameRows.size() == mFrameItems.size() && mFrameRows.last().first >= rowCount;
          prepared = true )
    {
      // Runs once, before the first removal, and not at all when no frame is surplus. The loop
      // keeps one frame even for an empty table.
      if ( !prepared )
        mComposition->prepareRemovals();
      // The row entry goes together with its frame; the loop stops if the two lists ever differ in
      // length.
      mFrameRows.removeLast();
      removeFrame( mFrameItems.size() - 1, true );
    }
  }
  // row is the zero-based index of the first row without a place, while the message counts from 1:
  // row 12 of 40 reads "rows 13 to 40".
  const QString leftOut = tr( "rows %1 to %2 are left out" ).arg( row + 1 ).arg( rowCount );
  if ( tooSmall )
    setFrameTooSmallCut( tr( "a frame %1 mm high holds no row from row %2 on (%3 mm high): %4" )
                         .arg( mFrameItems.last()->rect().height() ).arg( row + 1 ).arg( row < mRowHeights.size() ? mRowHeights.at( row ) : 0 ).arg( leftOut ) );
  else
    setPageLimitCut( cut, leftOut );
}

void OrvComposerTableV2::recalculateFrameSizes()
{
  // The flag stops calls that arrive while frames are being resized, added or removed from
  // starting a second pass over the same lists.
  if ( mFrameItems.isEmpty() || mIsRecalculatingSize )
    return;
  mIsRecalculatingSize = true;
  // Frames take the table's width.
  for ( OrvComposerFrame *f : qAsConst( mFrameItems ) )
  {
    // A table without width leaves the frames as they are, and the fuzzy comparison avoids
    // resizing over rounding differences.
    if ( mTableSize.width() > 0 && !qFuzzyCompare( f->rect().width(), mTableSize.width() ) )
      f->setSceneRect( QRectF( f->pos().x(), f->pos().y(), mTableSize.width(), f->rect().height() ) );
  }
  assignFrameRows();
  mIsRecalculatingSize = false;
  update();
  emit changed();
}

// Returns the first enabled style that applies to the cell, or null if the plain background should
// show. Row -1 stands for the header, which has a style of its own and ignores the column styles.
const OrvComposerTableStyle *OrvComposerTableV2::styleForCell( int row, int column ) const
{
  auto enabled = [this]( CellStyleGroup group ) -> const OrvComposerTableStyle *
  {
    const OrvComposerTableStyle *style = mCellStyles.value( group );
    return style && style->enabled ? style : nullptr;
  };
  if ( row < 0 )
    return enabled( HeaderRow );
  // Runs from strongest to weakest: first and last row, first and last column, row bands, column
  // bands. HeaderRow marks an entry that does not apply and is skipped below. Bands count from 1,
  // so row index 0 is odd and index 1 even.
  const QList<CellStyleGroup> order = QList<CellStyleGroup>()
                                      << ( row == 0 ? FirstRow : HeaderRow )
                                      << ( row == mTableContents.size() - 1 ? LastRow : HeaderRow )
                                      << ( column == 0 ? FirstColumn : HeaderRow )
                                      << ( column == mColumns.size() - 1 ? LastColumn : HeaderRow )
                                      << ( row % 2 == 0 ? OddRows : EvenRows )
                                      << ( column % 2 == 0 ? OddColumns : EvenColumns );
  for ( CellStyleGroup group : order )
  {
    if ( group == HeaderRow )
      continue;
    if ( const OrvComposerTableStyle *style = enabled( group ) )
      return style;
  }
  return nullptr;
}

void OrvComposerTableV2::drawHorizontalGridLines( QPainter *painter, int firstRow, int lastRow, bool drawHeaderLines ) const
{
  if ( !painter || !mShowGrid )
    return;
  const double stroke = mGridStrokeWidth;
  // Without measured rows this is -1; the clamping then brings both bounds to 0 and no row lines
  // are drawn.
  const int rowCount = mRowTops.size() - 1;
  firstRow = std::max( 0, std::min( firstRow, rowCount ) );
  lastRow = std::max( firstRow, std::min( lastRow, rowCount ) );
  double width = stroke;
  for ( int c = 0; c < mColumns.size(); ++c )
    width += mMaxColumnWidthMap.value( c ) + 2 * mCellMargin + stroke;
  // A line is drawn along its middle, so it sits half a stroke inside. With a stroke of 0.5 and a
  // header of 8 the lines lie at 0.25 and 8.75. The pen is whatever the caller has set.
  double y = stroke / 2.0;
  painter->drawLine( QPointF( 0, y ), QPointF( width, y ) );
  if ( drawHeaderLines )
  {
    y += mHeaderHeight + stroke;
    painter->drawLine( QPointF( 0, y ), QPointF( width, y ) );
  }
  for ( int r = firstRow; r < lastRow; ++r )
  {
    y += mRowHeights.at( r ) + stroke;
    painter->drawLine( QPointF( 0, y ), QPointF( width, y ) );
  }
}

void OrvComposerTableV2::drawHorizontalGridLines( QPainter *painter, const int rows, const bool drawHeaderLines ) const
{
  drawHorizontalGridLines( painter, 0, rows, drawHeaderLines );
}

void OrvComposerTableV2::render( QPainter *p, const QRectF &renderExtent, const int frameIndex )
{
  Q_UNUSED( renderExtent )
  if ( !p || mColumns.isEmpty() || frameIndex < 0 || frameIndex >= mFrameRows.size() )
    return;
  const bool empty = mTableContents.isEmpty();
  if ( empty && mEmptyTableMode == HideTable )
    return;
  const bool header = showsHeader( frameIndex );
  const QPair<int, int> rows = mFrameRows.at( frameIndex );
  // The message appears in the first frame alone, even if the table has more.
  const bool message = empty && mEmptyTableMode == ShowMessage && frameIndex == 0;
  int emptyRows = 0;
  // The count with filler rows less the data rows leaves the fillers: 12 that fit and 9 with data
  // give 3. The message row takes their place in an empty table.
  if ( mShowEmptyRows && !message )
  {
    if ( OrvComposerFrame *f = frame( frameIndex ) )
      emptyRows = std::max( 0, rowsVisible( f->rect().height(), rows.first, header, true ) - ( rows.second - rows.first ) );
  }
  drawRows( p, rows, header, emptyRows, message );
}

void OrvComposerTableV2::renderTable( QPainter *p )
{
  // Draws the whole table in one piece, whatever its frames hold. The size check ensures that the
  // tops were measured for the current number of rows, as drawRows() indexes them directly.
  if ( !p || mColumns.isEmpty() || mRowTops.size() != mTableContents.size() + 1 )
    return;
  const bool empty = mTableContents.isEmpty();
  if ( empty && mEmptyTableMode == HideTable )
    return;
  drawRows( p, qMakePair( 0, int( mTableContents.size() ) ), mHeaderMode != NoHeaders, 0, empty && mEmptyTableMode == ShowMessage );
}

// Paints in layers: background, cell fills with their texts, then the grid on top. The rows start
// at the painter's origin, whichever row comes first, so a later frame needs no offset.
void OrvComposerTableV2::drawRows( QPainter *p, QPair<int, int> rows, bool header, int emptyRows, bool message )
{
  const double stroke = mShowGrid ? mGridStrokeWidth : 0;
  const double emptyHeight = emptyRowHeight();

  // Column edges.
  QVector<double> lefts;
  // lefts holds where each cell begins, after its grid line, and x ends at the table's right edge.
  // Columns of 20 and 30, a margin of 1 and a stroke of 0.5 give 0.5 and 23, and a width of 55.5.
  double x = stroke;
  for ( int c = 0; c < mColumns.size(); ++c )
  {
    lefts << x;
    x += mMaxColumnWidthMap.value( c ) + 2 * mCellMargin + stroke;
  }
  const double width = x;
  double height = stroke + ( header ? mHeaderHeight + stroke : 0 ) + ( rows.second > rows.first ? mRowTops.at( rows.second ) - mRowTops.at( rows.first ) : 0 )
                  + emptyRows * ( emptyHeight + stroke ) + ( message ? emptyHeight + stroke : 0 );

  p->save();
  // A fully transparent background is not painted, so what lies beneath shows through.
  if ( mBackgroundColor.alpha() > 0 )
    p->fillRect( QRectF( 0, 0, width, height ), mBackgroundColor );

  const CellFont headerFont( mHeaderFont );
  const CellFont contentFont( mContentFont );
  const int wrapFlag = mWrapBehaviour == WrapText ? int( Qt::TextWordWrap ) : 0;
  auto cellRect = [&]( int c, double top, double h )
  {
    return QRectF( lefts.at( c ), top, mMaxColumnWidthMap.value( c ) + 2 * mCellMargin, h );
  };
  // Without an applicable style nothing is filled and the table background stays visible.
  auto fill = [&]( int row, int c, const QRectF &r )
  {
    if ( const OrvComposerTableStyle *style = styleForCell( row, c ) )
      p->fillRect( r, style->cellBackgroundColor );
  };

  double y = stroke;
  if ( header )
  {
    for ( int c = 0; c < mColumns.size(); ++c )
    {
      const QRectF r = cellRect( c, y, mHeaderHeight );
      fill( -1, c, r );
      // The column's own alignment applies unless the header setting names a fixed one.
      // Vertically, headings are always centred.
      Qt::AlignmentFlag align = mColumns.at( c )->hAlignment();
      if ( mHeaderHAlignment == HeaderLeft )
        align = Qt::AlignLeft;
      else if ( mHeaderHAlignment == HeaderCenter )
        align = Qt::AlignHCenter;
      else if ( mHeaderHAlignment == HeaderRight )
        align = Qt::AlignRight;
      headerFont.draw( p, r.adjusted( mCellMargin, mCellMargin, -mCellMargin, -mCellMargin ), mColumns.at( c )->heading(), mHeaderFontColor,
                       align | Qt::AlignVCenter | wrapFlag );
    }
    y += mHeaderHeight + stroke;
  }
  for ( int row = rows.first; row < rows.second; ++row )
  {
    const OrvComposerTableRow &values = mTableContents.at( row );
    const double h = mRowHeights.at( row );
    for ( int c = 0; c < mColumns.size(); ++c )
    {
      const QRectF r = cellRect( c, y, h );
      fill( row, c, r );
      // A row with too few values still gets its fills, just no text in the missing cells.
      if ( c < values.size() )
      {
        const OrvComposerTableColumn *column = mColumns.at( c );
        contentFont.draw( p, r.adjusted( mCellMargin, mCellMargin, -mCellMargin, -mCellMargin ), cellText( values.at( c ) ), mContentFontColor,
                          column->hAlignment() | column->vAlignment() | wrapFlag );
      }
    }
    y += h + stroke;
  }
  for ( int e = 0; e < emptyRows; ++e )
  {
    // Numbering goes on after the last data row, so the odd and even bands continue without a
    // break.
    for ( int c = 0; c < mColumns.size(); ++c )
      fill( rows.second + e, c, cellRect( c, y, emptyHeight ) );
    y += emptyHeight + stroke;
  }
  if ( message )
  {
    // The message spans all columns, inset by the outer stroke and the margin on both sides.
    contentFont.draw( p, QRectF( stroke + mCellMargin, y + mCellMargin, width - 2 * ( stroke + mCellMargin ), emptyHeight - 2 * mCellMargin ),
                      mEmptyTableMessage, mContentFontColor, Qt::AlignCenter | wrapFlag );
    y += emptyHeight + stroke;
  }

  if ( mShowGrid && stroke > 0 )
  {
    QPen pen( mGridColor );
    pen.setWidthF( stroke );
    pen.setJoinStyle( Qt::MiterJoin );
    p->setPen( pen );
    // Horizontal lines at every row edge, vertical ones at every column edge.
    double lineY = stroke / 2.0;
    p->drawLine( QPointF( 0, lineY ), QPointF( width, lineY ) );
    if ( header )
    {
      lineY += mHeaderHeight + stroke;
      p->drawLine( QPointF( 0, lineY ), QPointF( width, lineY ) );
    }
    for ( int row = rows.first; row < rows.second; ++row )
    {
      lineY += mRowHeights.at( row ) + stroke;
      p->drawLine( QPointF( 0, lineY ), QPointF( width, lineY ) );
    }
    // The message row counts as one more row here, so it gets its bottom line.
    for ( int e = 0; e < emptyRows + ( message ? 1 : 0 ); ++e )
    {
      lineY += emptyHeight + stroke;
      p->drawLine( QPointF( 0, lineY ), QPointF( width, lineY ) );
    }
    for ( int c = 0; c < mColumns.size() + 1; ++c )
    {
      // There is one line more than there are columns, and the last uses the right edge. Half a
      // stroke is taken off because lefts and width lie just after a line: 0.5 becomes 0.25 and
      // 55.5 becomes 55.25.
      const double lineX = ( c < lefts.size() ? lefts.at( c ) : width ) - stroke / 2.0;
      if ( message && c > 0 && c < mColumns.size() )
      {
        // The message row spans the table: inner lines stop above it.
        p->drawLine( QPointF( lineX, 0 ), QPointF( lineX, y - emptyHeight - stroke ) );
        continue;
      }
      // By now y is past the last row of whatever kind, so the lines reach the bottom edge.
      p->drawLine( QPointF( lineX, 0 ), QPointF( lineX, y ) );
    }
  }
  p->restore();
}

bool OrvComposerTableV2::writeXML( QDomElement &elem, QDomDocument &doc, bool ignoreFrames ) const
{
  // Seventeen significant digits bring a double back exactly when it is read again.
  elem.setAttribute( QStringLiteral( "cellMargin" ), QString::number( mCellMargin, 'g', 17 ) );
  elem.setAttribute( QStringLiteral( "emptyTableMode" ), int( mEmptyTableMode ) );
  elem.setAttribute( QStringLiteral( "emptyTableMessage" ), mEmptyTableMessage );
  // Stored as 1 or 0, which readXML() reads as a number.
  elem.setAttribute( QStringLiteral( "showEmptyRows" ), mShowEmptyRows );
  elem.setAttribute( QStringLiteral( "headerFont" ), mHeaderFont.toString() );
  elem.setAttribute( QStringLiteral( "headerFontColor" ), colorText( mHeaderFontColor ) );
  elem.setAttribute( QStringLiteral( "headerHAlignment" ), int( mHeaderHAlignment ) );
  elem.setAttribute( QStringLiteral( "headerMode" ), int( mHeaderMode ) );
  elem.setAttribute( QStringLiteral( "contentFont" ), mContentFont.toString() );
  elem.setAttribute( QStringLiteral( "contentFontColor" ), colorText( mContentFontColor ) );
  elem.setAttribute( QStringLiteral( "showGrid" ), mShowGrid );
  elem.setAttribute( QStringLiteral( "gridStrokeWidth" ), QString::number( mGridStrokeWidth, 'g', 17 ) );
  elem.setAttribute( QStringLiteral( "gridColor" ), colorText( mGridColor ) );
  elem.setAttribute( QStringLiteral( "backgroundColor" ), colorText( mBackgroundColor ) );
  elem.setAttribute( QStringLiteral( "wrapBehaviour" ), int( mWrapBehaviour ) );

  QDomElement columnsElem = doc.createElement( QStringLiteral( "displayColumns" ) );
  for ( const OrvComposerTableColumn *column : mColumns )
  {
    QDomElement columnElem = doc.createElement( QStringLiteral( "column" ) );
    column->writeXML( columnElem, doc );
    columnsElem.appendChild( columnElem );
  }
  elem.appendChild( columnsElem );

  QDomElement stylesElem = doc.createElement( QStringLiteral( "cellStyles" ) );
  for ( auto it = mCellStyles.constBegin(); it != mCellStyles.constEnd(); ++it )
  {
    // Disabled styles are written too, so their colours survive until they are enabled again.
    QDomElement styleElem = doc.createElement( QLatin1String( STYLE_NAMES[it.key()] ) );
    it.value()->writeXML( styleElem, doc );
    stylesElem.appendChild( styleElem );
  }
  elem.appendChild( stylesElem );
  return _writeXML( elem, doc, ignoreFrames );
}

bool OrvComposerTableV2::readXML( const QDomElement &itemElem, const QDomDocument &doc, bool ignoreFrames )
{
  if ( itemElem.isNull() )
    return false;
  // The members are set directly, not through the setters, so that the table is measured once at
  // the end and not after each setting.
  mCellMargin = finiteAtLeast( itemElem.attribute( QStringLiteral( "cellMargin" ) ), 0, 1.0 );
  mEmptyTableMode = enumFrom( itemElem, QStringLiteral( "emptyTableMode" ), ShowMessage, HeadersOnly );
  mEmptyTableMessage = itemElem.attribute( QStringLiteral( "emptyTableMessage" ) );
  mShowEmptyRows = itemElem.attribute( QStringLiteral( "showEmptyRows" ), QStringLiteral( "0" ) ).toInt() != 0;
  // Without the attribute the current font stays, unlike the other settings here, which return to
  // a default.
  if ( itemElem.hasAttribute( QStringLiteral( "headerFont" ) ) )
    mHeaderFont.fromString( itemElem.attribute( QStringLiteral( "headerFont" ) ) );
  mHeaderFontColor = colorFrom( itemElem, QStringLiteral( "headerFontColor" ), QColor( 0, 0, 0 ) );
  mHeaderHAlignment = enumFrom( itemElem, QStringLiteral( "headerHAlignment" ), HeaderRight, FollowColumn );
  mHeaderMode = enumFrom( itemElem, QStringLiteral( "headerMode" ), NoHeaders, FirstFrame );
  if ( itemElem.hasAttribute( QStringLiteral( "contentFont" ) ) )
    mContentFont.fromString( itemElem.attribute( QStringLiteral( "contentFont" ) ) );
  mContentFontColor = colorFrom( itemElem, QStringLiteral( "contentFontColor" ), QColor( 0, 0, 0 ) );
  // The grid is on when the attribute is missing, while empty rows above are off.
  mShowGrid = itemElem.attribute( QStringLiteral( "showGrid" ), QStringLiteral( "1" ) ).toInt() != 0;
  mGridStrokeWidth = finiteAtLeast( itemElem.attribute( QStringLiteral( "gridStrokeWidth" ) ), 0, 0.5 );
  mGridColor = colorFrom( itemElem, QStringLiteral( "gridColor" ), QColor( 0, 0, 0 ) );
  mBackgroundColor = colorFrom( itemElem, QStringLiteral( "backgroundColor" ), QColor( 255, 255, 255, 0 ) );
  mWrapBehaviour = enumFrom( itemElem, QStringLiteral( "wrapBehaviour" ), WrapText, TruncateText );

  // The saved columns replace the current ones entirely, so column pointers obtained earlier are
  // no longer valid.
  qDeleteAll( mColumns );
  mColumns.clear();
  const QDomElement columnsElem = itemElem.firstChildElement( QStringLiteral( "displayColumns" ) );
  for ( QDomElement columnElem = columnsElem.firstChildElement( QStringLiteral( "column" ) ); !columnElem.isNull();
        columnElem = columnElem.nextSiblingElement( QStringLiteral( "column" ) ) )
  {
    OrvComposerTableColumn *column = new OrvComposerTableColumn();
    // The column is kept whatever readXML() returns, so the number and order of columns follow the
    // document.
    column->readXML( columnElem );
    mColumns.append( column );
  }

  const QDomElement stylesElem = itemElem.firstChildElement( QStringLiteral( "cellStyles" ) );
  for ( int group = OddColumns; group <= LastRow; ++group )
  {
    const QDomElement styleElem = stylesElem.firstChildElement( QLatin1String( STYLE_NAMES[group] ) );
    // A group without an element keeps the style it has.
    if ( !styleElem.isNull() )
      mCellStyles.value( CellStyleGroup( group ) )->readXML( styleElem );
  }

  _readXML( itemElem, doc, ignoreFrames );
  // Comes after _readXML(), so that the rows are shared among the frames just read and not the
  // earlier ones.
  refreshAttributes();
  return true;
}
