#ifndef ORVANIMATEDICON_H
#define ORVANIMATEDICON_H

#include <QIcon>
#include <QObject>
#include <QString>

#include "runtime/orvo_core_export.h"

class QMovie;

/**
 * An icon that moves: the frames of an animation file (a GIF). It runs
 * while something is connected to it and stops when the last receiver goes.
 */
class ORVO_CORE_EXPORT OrvAnimatedIcon : public QObject
{
    Q_OBJECT

  public:
    explicit OrvAnimatedIcon( const QString &iconPath = QString(), QObject *parent = nullptr );
    ~OrvAnimatedIcon() override;

    QString iconPath() const;
    void setIconPath( const QString &iconPath );
    //! The current frame (empty before the first one).
    QIcon icon() const { return mIcon; }

    //! Connects frameChanged() to \a method (a SLOT() signature) of \a receiver; false when that fails.
    bool connectFrameChanged( const QObject *receiver, const char *method );
    //! Undoes connectFrameChanged().
    bool disconnectFrameChanged( const QObject *receiver, const char *method );

  public slots:
    void onFrameChanged();

  signals:
    void frameChanged();

  private:
    QMovie *mMovie = nullptr;
    QIcon mIcon;
    int mReceivers = 0;
};

#endif // ORVANIMATEDICON_H
