#ifndef ORVGPSDCONNECTION_H
#define ORVGPSDCONNECTION_H

#include <QString>

#include "gps/orvnmeaconnection.h"

class QTcpSocket;

/**
 * NMEA from a gpsd daemon: a TCP connection to host:port that asks gpsd to
 * watch (one device, or all) and pass the NMEA sentences on. gpsd's own JSON
 * reports on the same stream are skipped. When gpsd goes away the status
 * falls back to NotConnected.
 */
class ORVO_CORE_EXPORT OrvGpsdConnection : public OrvNMEAConnection
{
    Q_OBJECT

  public:
    OrvGpsdConnection( const QString &host, quint16 port, const QString &device );

  private slots:
    void connected();
    void disconnected();

  private:
    QTcpSocket *socket() const;
    QString mDevice;
};

#endif
