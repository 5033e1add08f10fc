#ifndef ORVDBFILTERPROXYMODEL_H
#define ORVDBFILTERPROXYMODEL_H

#include <QSortFilterProxyModel>

#include "runtime/orvo_core_export.h"

/**
 * Filters a tree of connections, schemas and tables by name, ignoring case:
 * a row is shown when its name matches or when a row below it is shown.
 */
class ORVO_CORE_EXPORT OrvDbFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

  public:
    explicit OrvDbFilterProxyModel( QObject *parent = nullptr );

  public slots:
    //! Names matching \a pattern ('*' any text, '?' one character) anywhere in them.
    void _setFilterWildcard( const QString &pattern );
    //! Names in which the regular expression \a pattern finds a match; an invalid one matches nothing.
    void _setFilterRegExp( const QString &pattern );

  protected:
    bool filterAcceptsRow( int sourceRow, const QModelIndex &sourceParent ) const override;
};

#endif // ORVDBFILTERPROXYMODEL_H
