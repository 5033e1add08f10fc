/*
 * Fills a table with the entries of a directory once, when it is built. The settings hold the
 * numbers of the hidden columns: the constructor applies them, and showHideColumn() writes the
 * whole list again after each change. Those numbers follow the order of the header labels, so
 * another order would change what saved settings mean.
 */
#include "browser/orvdirectoryparamwidget.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QSettings>

#include "browser/orvbrowsericons.h"
#include "browser/orvdirectoryitem.h"

namespace
{
  const QString HIDDEN_KEY = QStringLiteral( "dataitem/directoryHiddenColumns" );

  QString permissionsText( QFile::Permissions p )
  {
    // Owner, group and others follow each other, three characters each: mode 644 gives
    // "rw-r--r--".
    QString s;
    s += p & QFile::ReadOwner ? 'r' : '-';
    s += p & QFile::WriteOwner ? 'w' : '-';
    s += p & QFile::ExeOwner ? 'x' : '-';
    s += p & QFile::ReadGroup ? 'r' : '-';
    s += p & QFile::WriteGroup ? 'w' : '-';
    s += p & QFile::ExeGroup ? 'x' : '-';
    s += p & QFile::ReadOther ? 'r' : '-';
    s += p & QFile::WriteOther ? 'w' : '-';
    s += p & QFile::ExeOther ? 'x' : '-';
    return s;
  }
}

OrvDirectoryParamWidget::OrvDirectoryParamWidget( const QString &path, QWidget *parent )
  : QTreeWidget( parent )
{
  setRootIsDecorated( false );
  setHeaderLabels( QStringList() << tr( "Name" ) << tr( "Size" ) << tr( "Date" ) << tr( "Permissions" )
                   << tr( "Owner" ) << tr( "Group" ) << tr( "Type" ) );
  QList<QTreeWidgetItem *> items;
  const QDir dir( path );
  const QFileInfoList entries = dir.entryInfoList( QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase );
  for ( const QFileInfo &fi : entries )
  {
    QString kind;
    QIcon icon;
    if ( fi.isDir() )
    {
      kind = tr( "folder" );
      icon = OrvBrowserIcons::icon( QStringLiteral( "mIconFolder.svg" ) );
    }
    else if ( fi.isFile() )
    {
      kind = tr( "file" );
      icon = OrvBrowserIcons::icon( QStringLiteral( "mIconFile.svg" ) );
    }
    // This comes after the tests above because isDir() and isFile() follow a link: a link to a
    // folder keeps the folder icon, but its kind is "link".
    if ( fi.isSymLink() )
      kind = tr( "link" );
    const QStringList texts { fi.fileName(), fi.isDir() ? QString() : QString::number( fi.size() ),
                              fi.lastModified().toString( Qt::ISODate ), permissionsText( fi.permissions() ),
                              fi.owner(), fi.group(), kind };
    QTreeWidgetItem *item = new QTreeWidgetItem( texts );
    item->setIcon( OrvDirectoryItem::Name, icon );
    items << item;
  }
  addTopLevelItems( items );
  for ( int i = 0; i < columnCount(); ++i )
    resizeColumnToContents( i );

  const QStringList hidden = QSettings().value( HIDDEN_KEY ).toStringList();
  for ( const QString &column : hidden )
  {
    bool ok = false;
    const int c = column.toInt( &ok );
    // Text that is no number, column 0 (the name) and numbers past the last column are ignored;
    // with seven columns, 1 to 6 are accepted.
    if ( ok && c > 0 && c < columnCount() )
      setColumnHidden( c, true );
  }
}

void OrvDirectoryParamWidget::mousePressEvent( QMouseEvent *event )
{
  if ( event->button() != Qt::RightButton )
  {
    QTreeWidget::mousePressEvent( event );
    return;
  }
  // Which columns are shown; the name always is.
  QMenu *menu = new QMenu( this );
  // popup() returns at once, so the menu has to outlive this call; it deletes itself when it
  // closes.
  menu->setAttribute( Qt::WA_DeleteOnClose );
  for ( int i = 1; i < columnCount(); ++i )
  {
    QAction *action = menu->addAction( headerItem()->text( i ), this, SLOT( showHideColumn() ) );
    action->setCheckable( true );
    action->setChecked( !isColumnHidden( i ) );
    action->setData( i );
  }
  menu->popup( event->globalPos() );
}

void OrvDirectoryParamWidget::showHideColumn()
{
  // sender() is null when the slot is called directly rather than by a signal; then nothing
  // changes.
  QAction *action = qobject_cast<QAction *>( sender() );
  if ( !action )
    return;
  bool ok = false;
  const int column = action->data().toInt( &ok );
  if ( !ok || column <= 0 || column >= columnCount() )
    return;
  setColumnHidden( column, !isColumnHidden( column ) );
  QStringList hidden;
  for ( int i = 1; i < columnCount(); ++i )
    if ( isColumnHidden( i ) )
      hidden << QString::number( i );
  QSettings().setValue( HIDDEN_KEY, hidden );
}
