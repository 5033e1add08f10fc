#ifndef ORVIMAGEFETCHER_H
#define ORVIMAGEFETCHER_H

#include <QImage>
#include <QObject>

#include "runtime/orvo_core_export.h"

/**
 * Fetches an image (a provider's legend graphic) asynchronously: start()
 * begins the work, which reports progress and ends with finish() or
 * error().
 */
class ORVO_CORE_EXPORT OrvImageFetcher : public QObject
{
    Q_OBJECT

  public:
    explicit OrvImageFetcher( QObject *parent = nullptr )
      : QObject( parent )
    {}

    virtual void start() = 0;

  signals:
    void finish( const QImage &legend );
    void progress( qint64 received, qint64 total );
    void error( const QString &msg );
};

#endif
