#ifndef ORVCONTEXTHELP_H
#define ORVCONTEXTHELP_H

#include <QObject>
#include <QPointer>
#include <QProcess>

#include "runtime/orvo_core_export.h"

/**
 * Shows context help: hands the context identifier, one line at a time, to
 * the help viewer program (OrvApplication::helpAppPath()), started once and
 * kept running.
 */
class ORVO_CORE_EXPORT OrvContextHelp : public QObject
{
    Q_OBJECT

  public:
    static void run( const QString &context );

  private:
    OrvContextHelp();
    ~OrvContextHelp() override;
    QProcess *start();
    void showContext( const QString &context );

    QProcess *mProcess = nullptr;
    static OrvContextHelp *sHelp;
};

#endif
