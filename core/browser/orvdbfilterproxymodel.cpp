/*
 * Filters rows by matching the text of their first column against a regular expression, ignoring
 * case. Both setters only build that expression and hand it to the base class, which then asks
 * filterAcceptsRow() again. The recursive filtering set in the constructor keeps the parents of a
 * matching row visible.
 */
#include "browser/orvdbfilterproxymodel.h"

#include <QRegularExpression>

OrvDbFilterProxyModel::OrvDbFilterProxyModel( QObject *parent )
  : QSortFilterProxyModel( parent )
{
  setRecursiveFilteringEnabled( true );
  setFilterCaseSensitivity( Qt::CaseInsensitive );
}

void OrvDbFilterProxyModel::_setFilterWildcard( const QString &pattern )
{
  QString re;
  // Other characters are escaped and so match themselves: "a.b*" becomes "a\.b.*".
  for ( const QChar c : pattern )
  {
    if ( c == '*' )
      re += QLatin1String( ".*" );
    else if ( c == '?' )
      re += '.';
    else
      re += QRegularExpression::escape( QString( c ) );
  }
  setFilterRegularExpression( QRegularExpression( re, QRegularExpression::CaseInsensitiveOption ) );
}

void OrvDbFilterProxyModel::_setFilterRegExp( const QString &pattern )
{
  setFilterRegularExpression( QRegularExpression( pattern, QRegularExpression::CaseInsensitiveOption ) );
}

bool OrvDbFilterProxyModel::filterAcceptsRow( int sourceRow, const QModelIndex &sourceParent ) const
{
  const QRegularExpression re = filterRegularExpression();
  if ( re.pattern().isEmpty() )
    return true;
  if ( !re.isValid() || !sourceModel() )
    return false;
  const QModelIndex index = sourceModel()->index( sourceRow, 0, sourceParent );
  return re.match( sourceModel()->data( index, Qt::DisplayRole ).toString() ).hasMatch();
}
