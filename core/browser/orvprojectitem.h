#ifndef ORVPROJECTITEM_H
#define ORVPROJECTITEM_H

#include "runtime/orvo_core_export.h"
#include "browser/orvdataitem.h"

//! A project file; opening it is the application's affair.
class ORVO_CORE_EXPORT OrvProjectItem : public OrvDataItem
{
    Q_OBJECT

  public:
    OrvProjectItem( OrvDataItem *parent, const QString &name, const QString &path );
    ~OrvProjectItem() override;
};

#endif // ORVPROJECTITEM_H
