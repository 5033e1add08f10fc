/*
 * Sets up a project file's browser item: fixed icon, path as tooltip, populated from the start.
 */
#include "browser/orvprojectitem.h"

OrvProjectItem::OrvProjectItem( OrvDataItem *parent, const QString &name, const QString &path )
  : OrvDataItem( Project, parent, name, path )
{
  mIconName = QStringLiteral( "mIconOrvoProject.svg" );
  mToolTip = path;
  setState( Populated );
}

OrvProjectItem::~OrvProjectItem() = default;
