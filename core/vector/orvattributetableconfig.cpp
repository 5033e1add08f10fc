/*
 * Keeps a layer's table columns in one ordered list, fits that list to the layer's current fields,
 * and stores it as XML together with the sort settings and the action widget's style. Column
 * numbers given to the width and hidden methods count hidden columns too, so a position among the
 * shown columns first has to go through mapVisibleColumnToIndex(). A list read from XML or set by
 * a caller may name fields that are gone until update() has run.
 */
#include "vector/orvattributetableconfig.h"

#include <QDomDocument>
#include <QDomElement>
#include <QSet>

bool OrvAttributeTableConfig::ColumnConfig::operator==( const ColumnConfig &other ) const
{
  return type == other.type && name == other.name && hidden == other.hidden && width == other.width;
}

// Counts shown columns from 0 until the count reaches visibleColumn. With a shown, b hidden and c
// shown, visible column 1 gives index 2: a raises the count to 0, b is passed over and c raises it
// to 1.
int OrvAttributeTableConfig::mapVisibleColumnToIndex( int visibleColumn ) const
{
  if ( visibleColumn < 0 )
    return -1;
  int shown = -1;
  for ( int i = 0; i < mColumns.size(); ++i )
  {
    if ( !mColumns.at( i ).hidden && ++shown == visibleColumn )
      return i;
  }
  return -1;
}

// Columns that stay keep their order, width and hidden state. With columns a, b, a and fields a,
// c, the last a is kept, b and the first a are removed, and c and a hidden action column are
// appended, giving a, c, action.
void OrvAttributeTableConfig::update( const OrvFields &fields )
{
  QSet<QString> names;
  for ( int i = 0; i < fields.count(); ++i )
    names.insert( fields.at( i ).name() );

  bool hasAction = false;
  QSet<QString> present;
  // Walking from the end keeps the indexes still to visit right after a removal, and it makes the
  // last of several columns with one name the one that stays.
  for ( int i = mColumns.size() - 1; i >= 0; --i )
  {
    const ColumnConfig &column = mColumns.at( i );
    if ( column.type == Action )
    {
      hasAction = true;
      continue;
    }
    if ( !names.contains( column.name ) || present.contains( column.name ) )
      mColumns.remove( i );
    else
      present.insert( column.name );
  }
  for ( int i = 0; i < fields.count(); ++i )
  {
    const QString name = fields.at( i ).name();
    if ( present.contains( name ) )
      continue;
    ColumnConfig column;
    column.type = Field;
    column.name = name;
    mColumns.append( column );
    // Recorded so that a second field of the same name adds no second column.
    present.insert( name );
  }
  if ( !hasAction )
  {
    ColumnConfig action;
    action.type = Action;
    action.hidden = true;
    mColumns.append( action );
  }
}

bool OrvAttributeTableConfig::actionWidgetVisible() const
{
  for ( const ColumnConfig &column : mColumns )
  {
    if ( column.type == Action )
      return !column.hidden;
  }
  return false;
}

void OrvAttributeTableConfig::setActionWidgetVisible( bool visible )
{
  for ( ColumnConfig &column : mColumns )
  {
    if ( column.type == Action )
    {
      column.hidden = !visible;
      return;
    }
  }
  // A list that update() has not completed may lack an action column; one is added at the end,
  // even just to record a hidden widget.
  ColumnConfig action;
  action.type = Action;
  action.hidden = !visible;
  mColumns.append( action );
}

int OrvAttributeTableConfig::columnWidth( int column ) const
{
  return column >= 0 && column < mColumns.size() ? mColumns.at( column ).width : -1;
}

void OrvAttributeTableConfig::setColumnWidth( int column, int width )
{
  if ( column >= 0 && column < mColumns.size() )
    mColumns[column].width = width;
}

bool OrvAttributeTableConfig::columnHidden( int column ) const
{
  return column >= 0 && column < mColumns.size() && mColumns.at( column ).hidden;
}

void OrvAttributeTableConfig::setColumnHidden( int column, bool hidden )
{
  if ( column >= 0 && column < mColumns.size() )
    mColumns[column].hidden = hidden;
}

bool OrvAttributeTableConfig::operator==( const OrvAttributeTableConfig &other ) const
{
  return mColumns == other.mColumns && mActionWidgetStyle == other.mActionWidgetStyle
         && mSortExpression == other.mSortExpression && mSortOrder == other.mSortOrder;
}

// Without the element the current settings stay as they are; with it all of them are replaced, and
// a missing columns element leaves the list empty.
void OrvAttributeTableConfig::readXml( const QDomNode &node )
{
  const QDomElement config = node.firstChildElement( QStringLiteral( "attributetableconfig" ) );
  if ( config.isNull() )
    return;
  mColumns.clear();
  const QDomElement columns = config.firstChildElement( QStringLiteral( "columns" ) );
  for ( QDomElement c = columns.firstChildElement( QStringLiteral( "column" ) ); !c.isNull(); c = c.nextSiblingElement( QStringLiteral( "column" ) ) )
  {
    ColumnConfig column;
    if ( c.attribute( QStringLiteral( "type" ) ) == QLatin1String( "actions" ) )
      column.type = Action;
    else
    {
      column.type = Field;
      column.name = c.attribute( QStringLiteral( "name" ) );
    }
    column.hidden = c.attribute( QStringLiteral( "hidden" ) ) == QLatin1String( "1" );
    bool ok = false;
    const int width = c.attribute( QStringLiteral( "width" ) ).toInt( &ok );
    // toInt() gives 0 for a missing or unreadable width, which would pass for a real width of 0;
    // such a column gets the default, -1.
    column.width = ok ? width : -1;
    mColumns.append( column );
  }
  mActionWidgetStyle = config.attribute( QStringLiteral( "actionWidgetStyle" ) ) == QLatin1String( "buttonList" ) ? ButtonList : DropDown;
  mSortExpression = config.attribute( QStringLiteral( "sortExpression" ) );
  // Descending is stored as 1; a missing or unreadable number gives 0, which is ascending, and
  // other numbers also fall back to ascending.
  mSortOrder = config.attribute( QStringLiteral( "sortOrder" ) ).toInt() == Qt::DescendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
}

void OrvAttributeTableConfig::writeXml( QDomNode &node ) const
{
  QDomDocument doc = node.ownerDocument();
  QDomElement config = doc.createElement( QStringLiteral( "attributetableconfig" ) );
  config.setAttribute( QStringLiteral( "actionWidgetStyle" ), mActionWidgetStyle == ButtonList ? QStringLiteral( "buttonList" ) : QStringLiteral( "dropDown" ) );
  config.setAttribute( QStringLiteral( "sortExpression" ), mSortExpression );
  config.setAttribute( QStringLiteral( "sortOrder" ), static_cast<int>( mSortOrder ) );
  QDomElement columns = doc.createElement( QStringLiteral( "columns" ) );
  for ( const ColumnConfig &column : mColumns )
  {
    QDomElement c = doc.createElement( QStringLiteral( "column" ) );
    if ( column.type == Action )
      c.setAttribute( QStringLiteral( "type" ), QStringLiteral( "actions" ) );
    else
    {
      c.setAttribute( QStringLiteral( "type" ), QStringLiteral( "field" ) );
      c.setAttribute( QStringLiteral( "name" ), column.name );
    }
    c.setAttribute( QStringLiteral( "hidden" ), column.hidden ? 1 : 0 );
    c.setAttribute( QStringLiteral( "width" ), column.width );
    columns.appendChild( c );
  }
  config.appendChild( columns );
  node.appendChild( config );
}
