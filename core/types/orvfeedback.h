#ifndef ORVFEEDBACK_H
#define ORVFEEDBACK_H

#include <QObject>
#include <atomic>

#include "runtime/orvo_core_export.h"

/**
 * Lets a caller ask a long-running operation to stop. The operation
 * checks isCancelled(); cancel() sets the flag and emits cancelled() once.
 * Both may be called from any thread.
 */
class ORVO_CORE_EXPORT OrvFeedback : public QObject
{
    Q_OBJECT

  public:
    explicit OrvFeedback( QObject *parent = nullptr );

    bool isCancelled() const { return mCancelled.load(); }

  public slots:
    //! Asks for the operation to stop; only the first call emits cancelled().
    void cancel();

  signals:
    void cancelled();

  private:
    std::atomic<bool> mCancelled { false };
};

#endif
