#ifndef ORVGPSCONNECTION_H
#define ORVGPSCONNECTION_H

#include <QIODevice>
#include <QObject>
#include <QPointer>

#include "gps/orvgpsinformation.h"
#include "runtime/orvo_core_export.h"

/**
 * A connection to a GPS receiver through an input device, which it owns.
 * Whenever data arrives parseData() runs; the latest information is kept and
 * announced with stateChanged().
 */
class ORVO_CORE_EXPORT OrvGPSConnection : public QObject
{
    Q_OBJECT

  public:
    enum Status
    {
      NotConnected,
      Connected,
      DataReceived,
      GPSDataReceived,
    };

    //! Takes dev over (it may be null).
    explicit OrvGPSConnection( QIODevice *dev );
    ~OrvGPSConnection() override;

    //! Opens the device for reading (when it is not open) and starts reading.
    bool connect();
    //! Stops reading and closes the device.
    bool close();
    //! Replaces the device, taking the new one over.
    void setSource( QIODevice *source );

    OrvGPSInformation currentGPSInformation() const { return mLastGPSInformation; }
    Status status() const { return mStatus; }

  signals:
    void stateChanged( const OrvGPSInformation &info );
    void nmeaSentenceReceived( const QString &substring );

  protected slots:
    virtual void parseData() = 0;

  protected:
    //! Forgets what the receiver reported (a new source starts afresh).
    virtual void clearLastGPSInformation();

    QPointer<QIODevice> mSource;
    OrvGPSInformation mLastGPSInformation;
    Status mStatus = NotConnected;

  private:
    //! Deletes the device, its signals to this connection disconnected first.
    void dropSource();
};

#endif
