/*
 * Shows the columns of an attribute table as a small list, holding either those that sort the rows
 * or those that do not. Filtering, ordering and cell texts read the table's column objects
 * directly instead of the source model's data, so a source row number must equal a position in the
 * table's column list. Lookups map a proxy index to its source row and then to the column. Editing
 * a sort order writes to the column object and makes the table fetch its rows again.
 */
#include "composer/orvcomposertablesortcolumnsproxymodel.h"

#include "composer/orvcomposerattributetable.h"
#include "composer/orvcomposerattributetablev2.h"

OrvComposerTableSortColumnsProxyModelBase::OrvComposerTableSortColumnsProxyModelBase( OrvComposerAttributeTableV2 *columnsTable, ColumnFilterType filterType, QObject *parent )
  : QSortFilterProxyModel( parent )
  , mColumnsTable( columnsTable )
  , mFilterType( filterType )
{
  // lessThan() takes part only once sort() has chosen a column; dynamic sorting then keeps rows in
  // place as the source changes.
  setDynamicSortFilter( true );
  sort( 0, Qt::AscendingOrder );
}

OrvComposerTableSortColumnsProxyModelBase::~OrvComposerTableSortColumnsProxyModelBase() = default;

// mColumnsTable is a QPointer and turns null when the table is destroyed. Lookups then give
// nullptr and filterAcceptsRow() rejects the rows.
OrvComposerTableColumn *OrvComposerTableSortColumnsProxyModelBase::columnOfSourceRow( int row ) const
{
  const OrvComposerTableColumns *columns = mColumnsTable ? mColumnsTable->columns() : nullptr;
  if ( !columns || row < 0 || row >= columns->size() )
    return nullptr;
  return columns->at( row );
}

bool OrvComposerTableSortColumnsProxyModelBase::filterAcceptsRow( int source_row, const QModelIndex &source_parent ) const
{
  if ( source_parent.isValid() )
    return false;
  const OrvComposerTableColumn *column = columnOfSourceRow( source_row );
  if ( !column )
    return false;
  // A rank of 0 or below means unsorted, so a column passes exactly one of the two filter types:
  // rank 2 shows among the sorted, rank 0 among the unsorted.
  return mFilterType == ShowSortedColumns ? column->sortByRank() > 0 : column->sortByRank() <= 0;
}

bool OrvComposerTableSortColumnsProxyModelBase::lessThan( const QModelIndex &left, const QModelIndex &right ) const
{
  if ( mFilterType == ShowUnsortedColumns )
    return left.row() < right.row();
  const OrvComposerTableColumn *a = columnOfSourceRow( left.row() );
  const OrvComposerTableColumn *b = columnOfSourceRow( right.row() );
  if ( !a || !b )
    return left.row() < right.row();
  // Ranks need not be consecutive: columns ranked 5 and 2 show as 2, then 5.
  return a->sortByRank() < b->sortByRank();
}

int OrvComposerTableSortColumnsProxyModelBase::columnCount( const QModelIndex &parent ) const
{
  // The columns that filterAcceptsColumn() keeps: the attribute, and the sort order for the sort columns.
  return QSortFilterProxyModel::columnCount( parent );
}

bool OrvComposerTableSortColumnsProxyModelBase::filterAcceptsColumn( int source_column, const QModelIndex &source_parent ) const
{
  Q_UNUSED( source_parent )
  return source_column == 0 || ( source_column == 1 && mFilterType == ShowSortedColumns );
}

OrvComposerTableColumn *OrvComposerTableSortColumnsProxyModelBase::columnFromIndex( const QModelIndex &index ) const
{
  // mapToSource() needs an index of this model; the same row number in another model would name a
  // different column.
  if ( !index.isValid() || index.model() != this )
    return nullptr;
  return columnFromSourceIndex( mapToSource( index ) );
}

OrvComposerTableColumn *OrvComposerTableSortColumnsProxyModelBase::columnFromRow( int row )
{
  // A row of this model, as it filters and sorts the source's rows.
  return columnFromIndex( index( row, 0 ) );
}

OrvComposerTableColumn *OrvComposerTableSortColumnsProxyModelBase::columnFromSourceIndex( const QModelIndex &sourceIndex ) const
{
  if ( !sourceIndex.isValid() || sourceIndex.model() != sourceModel() )
    return nullptr;
  return columnOfSourceRow( sourceIndex.row() );
}

QVariant OrvComposerTableSortColumnsProxyModelBase::data( const QModelIndex &index, int role ) const
{
  const OrvComposerTableColumn *column = columnFromIndex( index );
  if ( !column || ( role != Qt::DisplayRole && role != Qt::EditRole ) )
    return QVariant();
  // A column without a heading still needs a readable name, so its attribute stands in.
  if ( index.column() == 0 )
    return column->heading().isEmpty() ? column->attribute() : column->heading();
  if ( index.column() == 1 && mFilterType == ShowSortedColumns )
  {
    // The edit role gives the number of the Qt::SortOrder, the same form that setData() accepts.
    if ( role == Qt::EditRole )
      return int( column->sortOrder() );
    return column->sortOrder() == Qt::AscendingOrder ? tr( "Ascending" ) : tr( "Descending" );
  }
  return QVariant();
}

QVariant OrvComposerTableSortColumnsProxyModelBase::headerData( int section, Qt::Orientation orientation, int role ) const
{
  if ( orientation != Qt::Horizontal || ( role != Qt::DisplayRole && role != Qt::EditRole ) )
    return QVariant();
  if ( section == 0 )
    return tr( "Attribute" );
  if ( section == 1 && mFilterType == ShowSortedColumns )
    return tr( "Sort Order" );
  return QVariant();
}

Qt::ItemFlags OrvComposerTableSortColumnsProxyModelBase::flags( const QModelIndex &index ) const
{
  Qt::ItemFlags flags = QSortFilterProxyModel::flags( index );
  // The flag is also cleared on the other cells, because the source model may allow edits that
  // setData() here refuses.
  if ( index.isValid() && index.column() == 1 && mFilterType == ShowSortedColumns )
    flags |= Qt::ItemIsEditable;
  else
    flags &= ~Qt::ItemFlags( Qt::ItemIsEditable );
  return flags;
}

bool OrvComposerTableSortColumnsProxyModelBase::setData( const QModelIndex &index, const QVariant &value, int role )
{
  OrvComposerTableColumn *column = columnFromIndex( index );
  if ( !column || role != Qt::EditRole || index.column() != 1 || mFilterType != ShowSortedColumns )
    return false;
  bool ok = false;
  const int order = value.toInt( &ok );
  // Only 0 (ascending) and 1 (descending) pass, so the cast below cannot make an undefined order.
  if ( !ok || ( order != Qt::AscendingOrder && order != Qt::DescendingOrder ) )
    return false;
  column->setSortOrder( Qt::SortOrder( order ) );
  // The edit bypasses the source model, so no signal arrives from there and views must be told
  // here.
  emit dataChanged( index, index );
  if ( mColumnsTable )
    mColumnsTable->refreshAttributes();
  return true;
}

void OrvComposerTableSortColumnsProxyModelBase::resetFilter()
{
  // Ranks live in the column objects, and setting one emits nothing. The proxy's cached row
  // mapping stays as it was until it is dropped here.
  invalidate();
}

OrvComposerTableSortColumnsProxyModelV2::OrvComposerTableSortColumnsProxyModelV2( OrvComposerAttributeTableV2 *composerTable, ColumnFilterType filterType, QObject *parent )
  : OrvComposerTableSortColumnsProxyModelBase( composerTable, filterType, parent )
{
}

OrvComposerTableSortColumnsProxyModelV2::~OrvComposerTableSortColumnsProxyModelV2() = default;

// A null item gives a proxy without a table, which shows no rows.
OrvComposerTableSortColumnsProxyModel::OrvComposerTableSortColumnsProxyModel( OrvComposerAttributeTable *composerTable, ColumnFilterType filterType, QObject *parent )
  : OrvComposerTableSortColumnsProxyModelBase( composerTable ? composerTable->attributeTable() : nullptr, filterType, parent )
{
}

OrvComposerTableSortColumnsProxyModel::~OrvComposerTableSortColumnsProxyModel() = default;
