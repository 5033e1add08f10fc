#ifndef ORVFEEDBACK_H
#define ORVFEEDBACK_H

#include <QObject>

#include "orvo_core_export.h"

/**
 * Lets a caller ask a long-running operation to stop. The operation
 * checks isCancelled(); cancel() sets the flag and emits cancelled() once.
 */
class ORVO_CORE_EXPORT OrvFeedback : public QObject
{
    Q_OBJECT

  public:
    explicit OrvFeedback( QObject *parent = nullptr );

    bool isCancelled() const { return mCancelled; }

  public slots:
    //! Asks for the operation to stop; only the first call emits cancelled().
    void cancel();

  signals:
    void cancelled();

  private:
    bool mCancelled = false;
};

#endif
