#ifndef ORVPYTHONRUNNER_H
#define ORVPYTHONRUNNER_H

#include <QString>

#include "runtime/orvo_core_export.h"

/**
 * Runs Python commands for native code. The embedding application installs
 * one runner with setInstance(); run() and eval() use it.
 */
class ORVO_CORE_EXPORT OrvPythonRunner
{
  public:
    virtual ~OrvPythonRunner() = default;

    //! Runs a command; on failure shows messageOnError with the error.
    static bool run( const QString &command, const QString &messageOnError = QString() );
    //! Evaluates an expression and writes its result as text into result.
    static bool eval( const QString &command, QString &result );
    static bool isValid();
    //! Installs the runner (taking it over) and deletes the one installed before.
    static void setInstance( OrvPythonRunner *runner );

    virtual bool runCommand( QString command, QString messageOnError = QString() ) = 0;
    virtual bool evalCommand( QString command, QString &result ) = 0;

  protected:
    OrvPythonRunner() = default;
    //! A runner holds no state: a copy is a new runner of the same class.
    OrvPythonRunner( const OrvPythonRunner & ) = default;
    static OrvPythonRunner *sInstance;
};

#endif
