#ifndef ORVGPSDETECTOR_H
#define ORVGPSDETECTOR_H

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "gps/orvgpsinformation.h"
#include "runtime/orvo_core_export.h"

class OrvGPSConnection;

/**
 * Looks for a receiver. With a port name it probes that serial port at the
 * usual speeds, or, for "host:port:device", that gpsd; without one it probes
 * the local gpsd and then every serial port. Each candidate gets two seconds
 * to deliver a sentence: the first that does is announced with detected()
 * (the receiver takes the connection over), otherwise detectionFailed()
 * comes once every candidate has failed. The detector deletes itself after
 * either signal.
 */
class ORVO_CORE_EXPORT OrvGPSDetector : public QObject
{
    Q_OBJECT

  public:
    explicit OrvGPSDetector( const QString &portName );
    ~OrvGPSDetector() override;

    //! (port name, description) of gpsd on this machine and of every serial port.
    static QList<QPair<QString, QString>> availablePorts();

    //! Milliseconds a candidate has to deliver a sentence.
    static const int PROBE_TIMEOUT;

  public slots:
    void advance();
    void detected( const OrvGPSInformation & );
    void connDestroyed( QObject * );

  signals:
    void detected( OrvGPSConnection * );
    void detectionFailed();

  private:
    QList<QPair<QString, int>> mCandidates;
    int mNext = 0;
    QPointer<OrvGPSConnection> mConn;
    bool mDone = false;
};

#endif
