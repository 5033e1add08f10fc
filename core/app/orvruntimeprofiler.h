#ifndef ORVRUNTIMEPROFILER_H
#define ORVRUNTIMEPROFILER_H

#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QVector>

#include "runtime/orvo_core_export.h"

/**
 * Records named timings. start() and end() may nest; names are prefixed with
 * the current group ("group/name").
 */
class ORVO_CORE_EXPORT OrvRuntimeProfiler
{
  public:
    OrvRuntimeProfiler();

    static OrvRuntimeProfiler *instance();

    void beginGroup( const QString &name );
    void endGroup();
    void start( const QString &name );
    void end();
    void clear();
    //! Sum of the recorded times, in seconds.
    double totalTime();
    QList<QPair<QString, double>> profileTimes() const { return mProfileTimes; }

  private:
    QString mGroupPrefix;
    QVector<QString> mGroupStack;
    QVector<QPair<QString, QElapsedTimer>> mRunning;
    QList<QPair<QString, double>> mProfileTimes;
};

#endif
