#ifndef ORVBROWSERICONS_H
#define ORVBROWSERICONS_H

#include <QIcon>
#include <QString>

#include "runtime/orvo_core_export.h"

/**
 * The theme icons of the data browser, loaded once each and shared (an
 * empty icon where the theme has none).
 */
namespace OrvBrowserIcons
{
  ORVO_CORE_EXPORT const QIcon &icon( const QString &name );
}

#endif // ORVBROWSERICONS_H
