/*
 * Decides by action type and target platform whether an action can run; Python actions depend on
 * the runner instead.
 */
#include "vector/orvaction.h"

#include "app/orvpythonrunner.h"

bool OrvAction::runable() const
{
  switch ( mType )
  {
    case Generic:
    case OpenUrl:
      return true;
    case GenericPython:
      return OrvPythonRunner::isValid();
    // Qt defines Q_OS_UNIX on macOS too, hence the exclusion.
    case Unix:
#if defined( Q_OS_UNIX ) && !defined( Q_OS_MACOS )
      return true;
#else
      return false;
#endif
    case Mac:
#ifdef Q_OS_MACOS
      return true;
#else
      return false;
#endif
    case Windows:
#ifdef Q_OS_WIN
      return true;
#else
      return false;
#endif
  }
  return false;
}
