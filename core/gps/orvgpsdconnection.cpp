/*
 * Opens a TCP socket to gpsd on construction and, once connected, sends the watch request that
 * starts the NMEA stream. Incoming data goes to the inherited parseData(), and socket signals
 * drive the status.
 */
#include "gps/orvgpsdconnection.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

OrvGpsdConnection::OrvGpsdConnection( const QString &host, quint16 port, const QString &device )
  : OrvNMEAConnection( new QTcpSocket() )
  , mDevice( device )
{
  QTcpSocket *s = socket();
  QObject::connect( s, &QTcpSocket::connected, this, &OrvGpsdConnection::connected );
  QObject::connect( s, &QTcpSocket::disconnected, this, &OrvGpsdConnection::disconnected );
  QObject::connect( s, &QTcpSocket::readyRead, this, &OrvGpsdConnection::parseData );
  // A refused connection never emits disconnected(), so errors lead to the same slot.
  QObject::connect( s, &QAbstractSocket::errorOccurred, this, &OrvGpsdConnection::disconnected );
  s->connectToHost( host, port );
}

QTcpSocket *OrvGpsdConnection::socket() const
{
  // Null once the device is gone, hence the check before writing.
  return qobject_cast<QTcpSocket *>( mSource.data() );
}

void OrvGpsdConnection::connected()
{
  QJsonObject watch { { QStringLiteral( "enable" ), true }, { QStringLiteral( "nmea" ), true } };
  if ( !mDevice.isEmpty() )
    watch.insert( QStringLiteral( "device" ), mDevice );
  if ( QTcpSocket *s = socket() )
    s->write( "?WATCH=" + QJsonDocument( watch ).toJson( QJsonDocument::Compact ) + ";\n" );
  mStatus = Connected;
}

void OrvGpsdConnection::disconnected()
{
  mStatus = NotConnected;
  mStringBuffer.clear();
}
