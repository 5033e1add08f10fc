#ifndef ORVATTRIBUTETABLECONFIG_H
#define ORVATTRIBUTETABLECONFIG_H

#include <QDomNode>
#include <QString>
#include <QVector>
#include <Qt>

#include "feature/orvfields.h"
#include "runtime/orvo_core_export.h"

/**
 * The columns of a layer's attribute table (field columns and the action
 * column) in their order, each hidden or shown with its width, the style of
 * the action widget, and the sort expression and order.
 */
class ORVO_CORE_EXPORT OrvAttributeTableConfig
{
  public:
    enum Type
    {
      Field,
      Action,
    };

    enum ActionWidgetStyle
    {
      ButtonList,
      DropDown,
    };

    struct ColumnConfig
    {
      ColumnConfig() {}
      bool operator==( const ColumnConfig &other ) const;

      Type type = Field;
      QString name;
      bool hidden = false;
      int width = -1;
    };

    OrvAttributeTableConfig() {}

    QVector<ColumnConfig> columns() const { return mColumns; }
    bool isEmpty() const { return mColumns.isEmpty(); }
    //! The index among all columns of the \a visibleColumn-th shown column; -1 when there are fewer.
    int mapVisibleColumnToIndex( int visibleColumn ) const;
    void setColumns( const QVector<ColumnConfig> &columns ) { mColumns = columns; }
    //! Drops the columns of fields that are gone, appends the new fields, and adds a hidden action column when there is none.
    void update( const OrvFields &fields );
    bool actionWidgetVisible() const;
    void setActionWidgetVisible( bool visible );
    ActionWidgetStyle actionWidgetStyle() const { return mActionWidgetStyle; }
    void setActionWidgetStyle( ActionWidgetStyle actionWidgetStyle ) { mActionWidgetStyle = actionWidgetStyle; }
    //! Reads the configuration from a layer's XML node.
    void readXml( const QDomNode &node );
    //! Writes the configuration into a layer's XML node.
    void writeXml( QDomNode &node ) const;
    QString sortExpression() const { return mSortExpression; }
    void setSortExpression( const QString &sortExpression ) { mSortExpression = sortExpression; }
    Qt::SortOrder sortOrder() const { return mSortOrder; }
    void setSortOrder( Qt::SortOrder sortOrder ) { mSortOrder = sortOrder; }
    //! Width of column \a column (-1: default); -1 outside the columns.
    int columnWidth( int column ) const;
    void setColumnWidth( int column, int width );
    bool columnHidden( int column ) const;
    void setColumnHidden( int column, bool hidden );

    bool operator==( const OrvAttributeTableConfig &other ) const;

  private:
    QVector<ColumnConfig> mColumns;
    ActionWidgetStyle mActionWidgetStyle = DropDown;
    QString mSortExpression;
    Qt::SortOrder mSortOrder = Qt::AscendingOrder;
};

#endif
