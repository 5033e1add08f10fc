#ifndef ORVCOMPOSERTABLEV2_H
#define ORVCOMPOSERTABLEV2_H

#include <QColor>
#include <QFont>
#include <QMap>
#include <QPair>
#include <QVector>

#include "composer/orvcomposermultiframe.h"
#include "composer/orvcomposertablecolumn.h"

/**
 * A table laid out through a chain of frames: columns, rows of values (from
 * getTableContents(), which subclasses implement), a header repeated as the
 * header mode says, cell styles, a grid and text wrapping. Each frame shows
 * the whole rows that fit it; frames (and pages) are added as the rows need
 * them when the resize mode extends the table.
 */
class ORVO_CORE_EXPORT OrvComposerTableV2 : public OrvComposerMultiFrame
{
    Q_OBJECT

  public:
    enum HeaderHAlignment
    {
      FollowColumn = 0,
      HeaderLeft,
      HeaderCenter,
      HeaderRight,
    };

    enum HeaderMode
    {
      FirstFrame = 0,
      AllFrames,
      NoHeaders,
    };

    enum EmptyTableMode
    {
      HeadersOnly = 0,
      HideTable,
      ShowMessage,
    };

    enum WrapBehaviour
    {
      TruncateText = 0,
      WrapText,
    };

    enum CellStyleGroup
    {
      OddColumns = 0,
      EvenColumns,
      OddRows,
      EvenRows,
      FirstColumn,
      LastColumn,
      HeaderRow,
      FirstRow,
      LastRow,
    };

    OrvComposerTableV2( OrvComposition *composition, bool createUndoCommands );
    OrvComposerTableV2();
    ~OrvComposerTableV2() override;

    void setCellMargin( const double margin );
    double cellMargin() const { return mCellMargin; }
    void setEmptyTableBehaviour( const EmptyTableMode mode );
    EmptyTableMode emptyTableBehaviour() const { return mEmptyTableMode; }
    void setEmptyTableMessage( const QString &message );
    QString emptyTableMessage() const { return mEmptyTableMessage; }
    void setShowEmptyRows( const bool showEmpty );
    bool showEmptyRows() const { return mShowEmptyRows; }
    void setHeaderFont( const QFont &font );
    QFont headerFont() const { return mHeaderFont; }
    void setHeaderFontColor( const QColor &color );
    QColor headerFontColor() const { return mHeaderFontColor; }
    void setHeaderHAlignment( const HeaderHAlignment alignment );
    HeaderHAlignment headerHAlignment() const { return mHeaderHAlignment; }
    void setHeaderMode( const HeaderMode mode );
    HeaderMode headerMode() const { return mHeaderMode; }
    void setContentFont( const QFont &font );
    QFont contentFont() const { return mContentFont; }
    void setContentFontColor( const QColor &color );
    QColor contentFontColor() const { return mContentFontColor; }
    void setShowGrid( const bool showGrid );
    bool showGrid() const { return mShowGrid; }
    void setGridStrokeWidth( const double width );
    double gridStrokeWidth() const { return mGridStrokeWidth; }
    void setGridColor( const QColor &color );
    QColor gridColor() const { return mGridColor; }
    void setBackgroundColor( const QColor &color );
    QColor backgroundColor() const { return mBackgroundColor; }
    void setWrapBehaviour( WrapBehaviour behaviour );
    WrapBehaviour wrapBehaviour() const { return mWrapBehaviour; }

    //! The table's own columns.
    OrvComposerTableColumns *columns() { return &mColumns; }
    //! Replaces the columns; the table owns the new ones and deletes the old ones. Null columns are left out.
    void setColumns( const OrvComposerTableColumns &columns );
    //! A copy of \a style becomes the style of \a group.
    void setCellStyle( CellStyleGroup group, const OrvComposerTableStyle &style );
    //! The table's own style of \a group.
    const OrvComposerTableStyle *cellStyle( CellStyleGroup group ) const;
    OrvComposerTableStyle *cellStyle( CellStyleGroup group );

    //! The rows last read by refreshAttributes().
    OrvComposerTableContents *contents() { return &mTableContents; }
    //! Heading of each column by its index.
    virtual QMap<int, QString> headerLabels() const;
    //! Fills \a contents with the table's rows; false when the rows cannot be read.
    virtual bool getTableContents( OrvComposerTableContents &contents ) = 0;

    QSizeF totalSize() const override;
    QSizeF fixedFrameSize( const int frameIndex = -1 ) const override;
    QSizeF minFrameSize( const int frameIndex = -1 ) const override;
    void render( QPainter *p, const QRectF &renderExtent, const int frameIndex ) override;
    //! Draws the header and every row as one block from the painter's origin (tables that are a single item).
    void renderTable( QPainter *p );
    //! Draws the horizontal grid lines from the top of the table down to the end of row \a lastRow (excluded).
    void drawHorizontalGridLines( QPainter *painter, int firstRow, int lastRow, bool drawHeaderLines ) const;
    bool writeXML( QDomElement &elem, QDomDocument &doc, bool ignoreFrames = false ) const override;
    bool readXML( const QDomElement &itemElem, const QDomDocument &doc, bool ignoreFrames = false ) override;

  public slots:
    //! Reads the rows again and lays the table out anew.
    virtual void refreshAttributes();
    void recalculateFrameSizes() override;

  protected:
    //! Widths of the columns from their content (or their fixed width); false without columns.
    virtual bool calculateMaxColumnWidths();
    //! Heights of the header and every row from their content.
    virtual bool calculateMaxRowHeights();
    double totalWidth();
    double totalHeight();
    //! How many rows from \a firstRow fit \a frameHeight, with the header or not; rows past the contents are counted as empty rows with \a includeEmptyRows.
    int rowsVisible( double frameHeight, int firstRow, bool includeHeader, bool includeEmptyRows ) const;
    int rowsVisible( int frameIndex, int firstRow, bool includeEmptyRows ) const;
    //! Deprecated forms.
    int rowsVisible( const int frameIndex = 0 ) const;
    int rowsVisible( const double frameHeight, const bool includeHeader ) const;
    //! The rows (first, one past last) that frame \a frameIndex shows.
    QPair<int, int> rowRange( const int frameIndex ) const;
    QPair<int, int> rowRange( const QRectF &extent, const int frameIndex ) const;
    void drawHorizontalGridLines( QPainter *painter, const int rows, const bool drawHeaderLines ) const;
    void recalculateTableSize();
    bool contentsContainsRow( const OrvComposerTableContents &contents, const OrvComposerTableRow &row ) const;

    double mCellMargin = 1.0;
    EmptyTableMode mEmptyTableMode = HeadersOnly;
    QString mEmptyTableMessage;
    bool mShowEmptyRows = false;
    QFont mHeaderFont;
    QColor mHeaderFontColor = QColor( 0, 0, 0 );
    HeaderHAlignment mHeaderHAlignment = FollowColumn;
    HeaderMode mHeaderMode = FirstFrame;
    QFont mContentFont;
    QColor mContentFontColor = QColor( 0, 0, 0 );
    bool mShowGrid = true;
    double mGridStrokeWidth = 0.5;
    QColor mGridColor = QColor( 0, 0, 0 );
    QColor mBackgroundColor = QColor( 255, 255, 255, 0 );
    OrvComposerTableColumns mColumns;
    OrvComposerTableContents mTableContents;
    QMap<int, double> mMaxColumnWidthMap;
    QMap<int, double> mMaxRowHeightMap;
    QSizeF mTableSize;
    QMap<CellStyleGroup, OrvComposerTableStyle *> mCellStyles;
    WrapBehaviour mWrapBehaviour = TruncateText;

  private:
    // Layout: the header's height, each row's height and their running
    // sums (row i starts mRowTops[i] below the first row), the rows of each frame.
    double mHeaderHeight = 0;
    QVector<double> mRowHeights;
    QVector<double> mRowTops;
    QVector<QPair<int, int>> mFrameRows;

    void initStyles();
    bool showsHeader( int frameIndex ) const;
    double emptyRowHeight() const;
    QString cellText( const QVariant &value ) const;
    double textHeight( const QFont &font, const QString &text, double columnWidth ) const;
    const OrvComposerTableStyle *styleForCell( int row, int column ) const;
    void assignFrameRows();
    void drawRows( QPainter *p, QPair<int, int> rows, bool header, int emptyRows, bool message );
};

#endif
