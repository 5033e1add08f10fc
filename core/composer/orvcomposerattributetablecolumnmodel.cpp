#include "composer/orvcomposerattributetablecolumnmodel.h"

#include <algorithm>

#include "composer/orvcomposerattributetable.h"
#include "composer/orvcomposerattributetablev2.h"

OrvComposerTableColumnModelBase::OrvComposerTableColumnModelBase( OrvComposerAttributeTableV2 *columnsTable, QObject *parent )
  : QAbstractTableModel( parent )
  , mColumnsTable( columnsTable )
{
  // A deleted table takes its columns along: the model is empty from then on.
  if ( columnsTable )
  {
    connect( columnsTable, &QObject::destroyed, this, [this]
    {
      beginResetModel();
      mColumnsTable.clear();
      endResetModel();
    } );
  }
}

OrvComposerTableColumnModelBase::~OrvComposerTableColumnModelBase() = default;

OrvComposerTableColumns *OrvComposerTableColumnModelBase::tableColumns() const
{
  return mColumnsTable ? mColumnsTable->columns() : nullptr;
}

QModelIndex OrvComposerTableColumnModelBase::index( int row, int column, const QModelIndex &parent ) const
{
  if ( !hasIndex( row, column, parent ) )
    return QModelIndex();
  return createIndex( row, column, tableColumns()->at( row ) );
}

QModelIndex OrvComposerTableColumnModelBase::parent( const QModelIndex &child ) const
{
  Q_UNUSED( child )
  return QModelIndex();
}

int OrvComposerTableColumnModelBase::rowCount( const QModelIndex &parent ) const
{
  if ( parent.isValid() )
    return 0;
  const OrvComposerTableColumns *columns = tableColumns();
  return columns ? columns->size() : 0;
}

int OrvComposerTableColumnModelBase::columnCount( const QModelIndex &parent ) const
{
  return parent.isValid() ? 0 : 3;
}

OrvComposerTableColumn *OrvComposerTableColumnModelBase::columnFromIndex( const QModelIndex &index ) const
{
  const OrvComposerTableColumns *columns = tableColumns();
  if ( !columns || !index.isValid() || index.model() != this || index.row() < 0 || index.row() >= columns->size() )
    return nullptr;
  return columns->at( index.row() );
}

QModelIndex OrvComposerTableColumnModelBase::indexFromColumn( OrvComposerTableColumn *column )
{
  const OrvComposerTableColumns *columns = tableColumns();
  const int row = column && columns ? columns->indexOf( column ) : -1;
  return row < 0 ? QModelIndex() : index( row, 0, QModelIndex() );
}

QVariant OrvComposerTableColumnModelBase::data( const QModelIndex &index, int role ) const
{
  const OrvComposerTableColumn *column = columnFromIndex( index );
  if ( !column || ( role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::UserRole ) )
    return QVariant();
  switch ( index.column() )
  {
    case 0:
      return column->attribute();
    case 1:
      return column->heading();
    case 2:
    {
      if ( role == Qt::EditRole || role == Qt::UserRole )
        return int( column->hAlignment() );
      switch ( column->hAlignment() )
      {
        case Qt::AlignHCenter:
          return tr( "Center" );
        case Qt::AlignRight:
          return tr( "Right" );
        default:
          return tr( "Left" );
      }
    }
    default:
      return QVariant();
  }
}

QVariant OrvComposerTableColumnModelBase::headerData( int section, Qt::Orientation orientation, int role ) const
{
  if ( orientation != Qt::Horizontal || ( role != Qt::DisplayRole && role != Qt::EditRole ) )
    return QVariant();
  switch ( section )
  {
    case 0:
      return tr( "Attribute" );
    case 1:
      return tr( "Heading" );
    case 2:
      return tr( "Alignment" );
    default:
      return QVariant();
  }
}

bool OrvComposerTableColumnModelBase::setData( const QModelIndex &index, const QVariant &value, int role )
{
  OrvComposerTableColumn *column = columnFromIndex( index );
  if ( !column || role != Qt::EditRole )
    return false;
  switch ( index.column() )
  {
    case 0:
      // A column showing a field takes its name as heading too.
      column->setAttribute( value.toString() );
      break;
    case 1:
      column->setHeading( value.toString() );
      break;
    case 2:
    {
      bool ok = false;
      const int alignment = value.toInt( &ok );
      if ( !ok || ( alignment != Qt::AlignLeft && alignment != Qt::AlignHCenter && alignment != Qt::AlignRight ) )
        return false;
      column->setHAlignment( Qt::AlignmentFlag( alignment ) );
      break;
    }
    default:
      return false;
  }
  emit dataChanged( index, index );
  refreshTable();
  return true;
}

Qt::ItemFlags OrvComposerTableColumnModelBase::flags( const QModelIndex &index ) const
{
  Qt::ItemFlags flags = QAbstractTableModel::flags( index );
  if ( index.isValid() )
    flags |= Qt::ItemIsEditable;
  return flags;
}

bool OrvComposerTableColumnModelBase::removeRows( int row, int count, const QModelIndex &parent )
{
  OrvComposerTableColumns *columns = tableColumns();
  if ( !columns || parent.isValid() || row < 0 || count < 1 || row + count > columns->size() )
    return false;
  beginRemoveRows( QModelIndex(), row, row + count - 1 );
  const OrvComposerTableColumns removed = columns->mid( row, count );
  for ( int i = 0; i < count; ++i )
    columns->removeAt( row );
  endRemoveRows();
  // Sort ranks stay consecutive.
  for ( OrvComposerTableColumn *column : removed )
  {
    if ( column->sortByRank() > 0 )
    {
      for ( OrvComposerTableColumn *other : qAsConst( *columns ) )
      {
        if ( other->sortByRank() > column->sortByRank() )
          other->setSortByRank( other->sortByRank() - 1 );
      }
    }
  }
  qDeleteAll( removed );
  refreshTable();
  return true;
}

bool OrvComposerTableColumnModelBase::insertRows( int row, int count, const QModelIndex &parent )
{
  OrvComposerTableColumns *columns = tableColumns();
  if ( !columns || parent.isValid() || row < 0 || count < 1 || row > columns->size() )
    return false;
  beginInsertRows( QModelIndex(), row, row + count - 1 );
  for ( int i = 0; i < count; ++i )
    columns->insert( row, new OrvComposerTableColumn() );
  endInsertRows();
  refreshTable();
  return true;
}

bool OrvComposerTableColumnModelBase::moveRow( int row, ShiftDirection direction )
{
  OrvComposerTableColumns *columns = tableColumns();
  const int swapWith = direction == ShiftUp ? row - 1 : row + 1;
  if ( !columns || row < 0 || row >= columns->size() || swapWith < 0 || swapWith >= columns->size() )
    return false;
  // Qt's destination is the row before which the moved row lands.
  const int first = std::min( row, swapWith );
  beginMoveRows( QModelIndex(), first + 1, first + 1, QModelIndex(), first );
  columns->swapItemsAt( row, swapWith );
  endMoveRows();
  refreshTable();
  return true;
}

void OrvComposerTableColumnModelBase::resetToLayer()
{
  beginResetModel();
  if ( mColumnsTable )
    resetTableColumns();
  endResetModel();
  refreshTable();
}

void OrvComposerTableColumnModelBase::columnChanged( OrvComposerTableColumn *column )
{
  const QModelIndex first = indexFromColumn( column );
  if ( first.isValid() )
    emit dataChanged( first, index( first.row(), columnCount() - 1, QModelIndex() ) );
}

void OrvComposerTableColumnModelBase::setColumnAsSorted( OrvComposerTableColumn *column, Qt::SortOrder order )
{
  OrvComposerTableColumns *columns = tableColumns();
  if ( !column || !columns || !columns->contains( column ) )
    return;
  if ( column->sortByRank() <= 0 )
  {
    int highest = 0;
    for ( const OrvComposerTableColumn *other : qAsConst( *columns ) )
      highest = std::max( highest, other->sortByRank() );
    column->setSortByRank( highest + 1 );
  }
  column->setSortOrder( order );
  columnChanged( column );
  refreshTable();
}

void OrvComposerTableColumnModelBase::setColumnAsUnsorted( OrvComposerTableColumn *column )
{
  OrvComposerTableColumns *columns = tableColumns();
  if ( !column || !columns || !columns->contains( column ) || column->sortByRank() <= 0 )
    return;
  const int rank = column->sortByRank();
  column->setSortByRank( 0 );
  columnChanged( column );
  for ( OrvComposerTableColumn *other : qAsConst( *columns ) )
  {
    if ( other->sortByRank() > rank )
    {
      other->setSortByRank( other->sortByRank() - 1 );
      columnChanged( other );
    }
  }
  refreshTable();
}

bool OrvComposerTableColumnModelBase::moveColumnInSortRank( OrvComposerTableColumn *column, ShiftDirection direction )
{
  OrvComposerTableColumns *columns = tableColumns();
  if ( !column || !columns || !columns->contains( column ) || column->sortByRank() <= 0 )
    return false;
  // The sort column next to this one in rank, if there is one.
  OrvComposerTableColumn *neighbour = nullptr;
  for ( OrvComposerTableColumn *other : qAsConst( *columns ) )
  {
    if ( other == column || other->sortByRank() <= 0 )
      continue;
    const bool before = other->sortByRank() < column->sortByRank();
    if ( direction == ShiftUp && before && ( !neighbour || other->sortByRank() > neighbour->sortByRank() ) )
      neighbour = other;
    else if ( direction == ShiftDown && !before && ( !neighbour || other->sortByRank() < neighbour->sortByRank() ) )
      neighbour = other;
  }
  if ( !neighbour )
    return false;
  const int rank = column->sortByRank();
  column->setSortByRank( neighbour->sortByRank() );
  neighbour->setSortByRank( rank );
  columnChanged( column );
  columnChanged( neighbour );
  refreshTable();
  return true;
}

OrvComposerAttributeTableColumnModelV2::OrvComposerAttributeTableColumnModelV2( OrvComposerAttributeTableV2 *composerTable, QObject *parent )
  : OrvComposerTableColumnModelBase( composerTable, parent )
  , mComposerTable( composerTable )
{
}

OrvComposerAttributeTableColumnModelV2::~OrvComposerAttributeTableColumnModelV2() = default;

void OrvComposerAttributeTableColumnModelV2::refreshTable()
{
  if ( mComposerTable )
    mComposerTable->refreshAttributes();
}

void OrvComposerAttributeTableColumnModelV2::resetTableColumns()
{
  if ( mComposerTable )
    mComposerTable->resetColumns();
}

OrvComposerAttributeTableColumnModel::OrvComposerAttributeTableColumnModel( OrvComposerAttributeTable *composerTable, QObject *parent )
  : OrvComposerTableColumnModelBase( composerTable ? composerTable->attributeTable() : nullptr, parent )
  , mComposerTable( composerTable )
{
}

OrvComposerAttributeTableColumnModel::~OrvComposerAttributeTableColumnModel() = default;

void OrvComposerAttributeTableColumnModel::refreshTable()
{
  if ( mComposerTable )
    mComposerTable->refreshAttributes();
}

void OrvComposerAttributeTableColumnModel::resetTableColumns()
{
  if ( mComposerTable )
    mComposerTable->resetColumns();
}
