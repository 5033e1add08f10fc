#ifndef ORVGUIAPPLICATION_H
#define ORVGUIAPPLICATION_H

#include "runtime/orvo_core_export.h"

/**
 * Pixmaps, icons, fonts and text drawing need a running QGuiApplication
 * (or QApplication): without one Qt aborts the process. Code that makes
 * them asks here first.
 */
namespace OrvGuiApplication
{
  //! Whether a QGuiApplication (or a QApplication) runs in this process.
  ORVO_CORE_EXPORT bool isRunning();

  /**
   * Throws an OrvException saying that \a what needs a QApplication when
   * none runs; returns when one does.
   */
  ORVO_CORE_EXPORT void require( const char *what );
}

#endif
