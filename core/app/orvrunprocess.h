#ifndef ORVRUNPROCESS_H
#define ORVRUNPROCESS_H

#include <QObject>
#include <QProcess>

#include "runtime/orvo_core_export.h"

class OrvMessageOutput;

/**
 * Runs an external program. The command text is split into the program and
 * its arguments (double quotes group words) and started directly, never
 * through a shell. When output is captured, the program's output is shown
 * in a message output as it comes; otherwise the program runs detached.
 * The object deletes itself once the program is done.
 */
class ORVO_CORE_EXPORT OrvRunProcess : public QObject
{
    Q_OBJECT

  public:
    static OrvRunProcess *create( const QString &action, bool capture ) { return new OrvRunProcess( action, capture ); }

  public slots:
    void stdoutAvailable();
    void stderrAvailable();
    void processError( QProcess::ProcessError error );
    void processExit( int exitCode, QProcess::ExitStatus exitStatus );
    void dialogGone();

  private:
    OrvRunProcess( const QString &action, bool capture );
    ~OrvRunProcess() override;

    QProcess *mProcess = nullptr;
    OrvMessageOutput *mOutput = nullptr;      //!< where output is relayed, null once it is gone
    OrvMessageOutput *mOwnedOutput = nullptr; //!< deleted with this object
    QString mCommand;
};

#endif
