#ifndef ORVDIRECTORYPARAMWIDGET_H
#define ORVDIRECTORYPARAMWIDGET_H

#include <QTreeWidget>

#include "runtime/orvo_core_export.h"

/**
 * A table of the entries of one directory: name, size, date, permissions,
 * owner, group and kind. A right click shows a menu that hides or shows
 * columns; the columns hidden are kept in the settings.
 */
class ORVO_CORE_EXPORT OrvDirectoryParamWidget : public QTreeWidget
{
    Q_OBJECT

  public:
    explicit OrvDirectoryParamWidget( const QString &path, QWidget *parent = nullptr );

  protected:
    void mousePressEvent( QMouseEvent *event ) override;

  public slots:
    //! Hides or shows the column of the menu action that sent the call (its data is the column).
    void showHideColumn();
};

#endif // ORVDIRECTORYPARAMWIDGET_H
