#ifndef ORVCOMPOSERTABLE_H
#define ORVCOMPOSERTABLE_H

#include <QColor>
#include <QFont>
#include <QList>
#include <QMap>
#include <QVariant>
#include <memory>

#include "composer/orvcomposeritem.h"
#include "composer/orvcomposertablecolumn.h"

class OrvComposerTableV2;

//! Cell values of one row by column index.
typedef QMap<int, QVariant> OrvAttributeMap;

/**
 * A table that is one layout item: header and content fonts and colours, a
 * grid, the space between cell lines and text, and its columns. The rows
 * come from getFeatureAttributes() of the table kinds; the table is laid
 * out and drawn by the same code as the tables that flow through frames,
 * and the item takes the size of the whole table.
 */
class ORVO_CORE_EXPORT OrvComposerTable : public OrvComposerItem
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

    explicit OrvComposerTable( OrvComposition *composition );
    ~OrvComposerTable() override;

    int type() const override { return ComposerTable; }
    void paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget ) override;

    void setLineTextDistance( double distance );
    double lineTextDistance() const;
    void setHeaderFont( const QFont &font );
    QFont headerFont() const;
    void setHeaderFontColor( const QColor &color );
    QColor headerFontColor() const;
    void setContentFont( const QFont &font );
    QFont contentFont() const;
    void setContentFontColor( const QColor &color );
    QColor contentFontColor() const;
    void setHeaderHAlignment( HeaderHAlignment alignment );
    HeaderHAlignment headerHAlignment() const;
    void setShowGrid( bool show );
    bool showGrid() const;
    void setGridStrokeWidth( double width );
    double gridStrokeWidth() const;
    void setGridColor( const QColor &color );
    QColor gridColor() const;

    //! The table's own columns.
    OrvComposerTableColumns *columns();
    //! Replaces the columns; the table owns the new ones and deletes the old ones.
    void setColumns( const OrvComposerTableColumns &columns );

    //! Heading of each column by its index.
    virtual QMap<int, QString> headerLabels() const;
    //! The rows last read, one value per column.
    const OrvComposerTableContents &contents() const;

    //! The table that lays out and draws this item's rows (and, for attribute tables, reads them).
    OrvComposerTableV2 *contentsTable() const { return mTable.get(); }
    //! The rows of getFeatureAttributes(), one value per column (what contentsTable() shows).
    bool itemRows( OrvComposerTableContents &contents );

  public slots:
    //! Reads the rows again and resizes the item to the table.
    virtual void refreshAttributes();
    //! Sets the item's size to the size of the whole table.
    virtual void adjustFrameToSize();

  protected:
    //! For the table kinds that read their rows through \a table (which the item then owns).
    OrvComposerTable( OrvComposition *composition, OrvComposerTableV2 *table );

    //! Fills \a attributeMaps with one map (column index to value) per row; false when there are no rows to show.
    virtual bool getFeatureAttributes( QList<OrvAttributeMap> &attributeMaps );
    //! Widths of the columns for these rows (the widths the table is drawn with).
    virtual bool calculateMaxColumnWidths( QMap<int, double> &maxWidthMap, const QList<OrvAttributeMap> &attributeMaps ) const;
    //! Draws the grid's horizontal lines for \a nAttributes rows below the header.
    void drawHorizontalGridLines( QPainter *p, int nAttributes );
    //! The table's look and columns, and the item's own state, in \a itemElem.
    bool tableWriteXML( QDomElement &itemElem, QDomDocument &doc ) const;
    bool tableReadXML( const QDomElement &itemElem, const QDomDocument &doc );

  private:
    std::unique_ptr<OrvComposerTableV2> mTable;
};

#endif
