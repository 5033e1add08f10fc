#ifndef ORVCOMPOSERTABLESORTCOLUMNSPROXYMODEL_H
#define ORVCOMPOSERTABLESORTCOLUMNSPROXYMODEL_H

#include <QPointer>
#include <QSortFilterProxyModel>

#include "composer/orvcomposertablecolumn.h"

class OrvComposerAttributeTable;
class OrvComposerAttributeTableV2;

/**
 * A view of an attribute table's column model that shows either the sort
 * columns, in the order of their rank with their sort order in a second
 * column, or the columns that do not sort the rows, in table order.
 * The source model is the table's column model.
 */
class ORVO_CORE_EXPORT OrvComposerTableSortColumnsProxyModelBase : public QSortFilterProxyModel
{
    Q_OBJECT

  public:
    enum ColumnFilterType
    {
      ShowSortedColumns = 0,
      ShowUnsortedColumns,
    };

    ~OrvComposerTableSortColumnsProxyModelBase() override;

    bool lessThan( const QModelIndex &left, const QModelIndex &right ) const override;
    int columnCount( const QModelIndex &parent = QModelIndex() ) const override;
    QVariant data( const QModelIndex &index, int role ) const override;
    QVariant headerData( int section, Qt::Orientation orientation, int role = Qt::DisplayRole ) const override;
    Qt::ItemFlags flags( const QModelIndex &index ) const override;
    bool setData( const QModelIndex &index, const QVariant &value, int role = Qt::EditRole ) override;

    //! The column shown at \a index of this model.
    OrvComposerTableColumn *columnFromIndex( const QModelIndex &index ) const;
    //! The column shown in \a row of the source model.
    OrvComposerTableColumn *columnFromRow( int row );
    OrvComposerTableColumn *columnFromSourceIndex( const QModelIndex &sourceIndex ) const;
    //! Filters and sorts the rows again (after the columns' ranks changed outside the models).
    void resetFilter();

  protected:
    OrvComposerTableSortColumnsProxyModelBase( OrvComposerAttributeTableV2 *columnsTable, ColumnFilterType filterType, QObject *parent );

    bool filterAcceptsRow( int source_row, const QModelIndex &source_parent ) const override;
    bool filterAcceptsColumn( int source_column, const QModelIndex &source_parent ) const override;

  private:
    QPointer<OrvComposerAttributeTableV2> mColumnsTable;
    ColumnFilterType mFilterType;

    OrvComposerTableColumn *columnOfSourceRow( int row ) const;
};

//! The sort-columns proxy of a frame attribute table's column model.
class ORVO_CORE_EXPORT OrvComposerTableSortColumnsProxyModelV2 : public OrvComposerTableSortColumnsProxyModelBase
{
    Q_OBJECT

  public:
    OrvComposerTableSortColumnsProxyModelV2( OrvComposerAttributeTableV2 *composerTable, ColumnFilterType filterType, QObject *parent = nullptr );
    ~OrvComposerTableSortColumnsProxyModelV2() override;
};

//! The sort-columns proxy of an attribute table item's column model.
class ORVO_CORE_EXPORT OrvComposerTableSortColumnsProxyModel : public OrvComposerTableSortColumnsProxyModelBase
{
    Q_OBJECT

  public:
    OrvComposerTableSortColumnsProxyModel( OrvComposerAttributeTable *composerTable, ColumnFilterType filterType, QObject *parent = nullptr );
    ~OrvComposerTableSortColumnsProxyModel() override;
};

#endif
