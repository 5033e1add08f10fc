#ifndef ORVCOMPOSERATTRIBUTETABLECOLUMNMODEL_H
#define ORVCOMPOSERATTRIBUTETABLECOLUMNMODEL_H

#include <QAbstractTableModel>
#include <QPointer>

#include "composer/orvcomposertablecolumn.h"

class OrvComposerAttributeTable;
class OrvComposerAttributeTableV2;

/**
 * The columns of an attribute table as rows of an item model: each row is
 * one column of the table, with its attribute, heading and alignment in
 * the model's three columns. Rows are added, removed and moved, and the
 * columns' places among the sort columns are changed through the model.
 * The model follows the table's column list; a deleted table leaves it empty.
 */
class ORVO_CORE_EXPORT OrvComposerTableColumnModelBase : public QAbstractTableModel
{
    Q_OBJECT

  public:
    enum ShiftDirection
    {
      ShiftUp = 0,
      ShiftDown,
    };

    ~OrvComposerTableColumnModelBase() override;

    QModelIndex index( int row, int column, const QModelIndex &parent ) const override;
    QModelIndex parent( const QModelIndex &child ) const override;
    int rowCount( const QModelIndex &parent = QModelIndex() ) const override;
    int columnCount( const QModelIndex &parent = QModelIndex() ) const override;
    QVariant data( const QModelIndex &index, int role ) const override;
    QVariant headerData( int section, Qt::Orientation orientation, int role = Qt::DisplayRole ) const override;
    bool setData( const QModelIndex &index, const QVariant &value, int role = Qt::EditRole ) override;
    Qt::ItemFlags flags( const QModelIndex &index ) const override;
    bool removeRows( int row, int count, const QModelIndex &parent = QModelIndex() ) override;
    bool insertRows( int row, int count, const QModelIndex &parent = QModelIndex() ) override;

    //! Moves the column of \a row one place up or down; false at the ends.
    bool moveRow( int row, ShiftDirection direction );
    //! Columns from the table's layer again.
    void resetToLayer();
    OrvComposerTableColumn *columnFromIndex( const QModelIndex &index ) const;
    QModelIndex indexFromColumn( OrvComposerTableColumn *column );
    //! Makes \a column the last of the sort columns (unless it sorts already), in \a order.
    void setColumnAsSorted( OrvComposerTableColumn *column, Qt::SortOrder order );
    //! Takes \a column out of the sort columns; those after it move up.
    void setColumnAsUnsorted( OrvComposerTableColumn *column );
    //! Swaps \a column's sort rank with the one before or after it; false when there is none.
    bool moveColumnInSortRank( OrvComposerTableColumn *column, ShiftDirection direction );

  protected:
    //! The columns of \a columnsTable (the table itself, or the one an item table keeps them in).
    OrvComposerTableColumnModelBase( OrvComposerAttributeTableV2 *columnsTable, QObject *parent );

    //! Reads the table's rows again after its columns changed.
    virtual void refreshTable() = 0;
    //! Gives the table one column per field of its layer.
    virtual void resetTableColumns() = 0;

    OrvComposerTableColumns *tableColumns() const;
    void columnChanged( OrvComposerTableColumn *column );

  private:
    QPointer<OrvComposerAttributeTableV2> mColumnsTable;
};

//! The column model of a frame attribute table.
class ORVO_CORE_EXPORT OrvComposerAttributeTableColumnModelV2 : public OrvComposerTableColumnModelBase
{
    Q_OBJECT

  public:
    explicit OrvComposerAttributeTableColumnModelV2( OrvComposerAttributeTableV2 *composerTable, QObject *parent = nullptr );
    ~OrvComposerAttributeTableColumnModelV2() override;

  protected:
    void refreshTable() override;
    void resetTableColumns() override;

  private:
    QPointer<OrvComposerAttributeTableV2> mComposerTable;
};

//! The column model of an attribute table item.
class ORVO_CORE_EXPORT OrvComposerAttributeTableColumnModel : public OrvComposerTableColumnModelBase
{
    Q_OBJECT

  public:
    explicit OrvComposerAttributeTableColumnModel( OrvComposerAttributeTable *composerTable, QObject *parent = nullptr );
    ~OrvComposerAttributeTableColumnModel() override;

  protected:
    void refreshTable() override;
    void resetTableColumns() override;

  private:
    QPointer<OrvComposerAttributeTable> mComposerTable;
};

#endif
