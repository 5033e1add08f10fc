/*
 * Searches for a GPS receiver by trying a list of candidates one after another. The constructor
 * just builds the list; each call of advance() drops the previous attempt, starts the next and
 * sets a timer that calls it again. The first stateChanged() ends the search and hands the
 * connection over, while an exhausted list reports failure. In both cases the detector deletes
 * itself later.
 */
#include "gps/orvgpsdetector.h"

#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTimer>

#include "gps/orvgpsdconnection.h"
#include "gps/orvnmeaconnection.h"

const int OrvGPSDetector::PROBE_TIMEOUT = 2000;

namespace
{
  const int BAUD_RATES[] = { 4800, 9600, 38400, 57600, 115200 };
  const QString LOCAL_GPSD = QStringLiteral( "localhost:2947:" );
}

OrvGPSDetector::OrvGPSDetector( const QString &portName )
{
  const QStringList ports = portName.isEmpty() ? [] {
    QStringList all;
    for ( const auto &p : availablePorts() )
      all << p.first;
    return all;
  }() : QStringList { portName };
  for ( const QString &port : ports )
  {
    // A name with a colon is a host:port:device address, marked by baud rate 0. A serial port is
    // queued once per rate, so with 2000 ms for each probe it can take about 10 seconds.
    if ( port.contains( QLatin1Char( ':' ) ) )
      mCandidates << qMakePair( port, 0 );
    else
      for ( int baud : BAUD_RATES )
        mCandidates << qMakePair( port, baud );
  }
}

OrvGPSDetector::~OrvGPSDetector()
{
  delete mConn.data();
}

QList<QPair<QString, QString>> OrvGPSDetector::availablePorts()
{
  QList<QPair<QString, QString>> ports;
  ports << qMakePair( LOCAL_GPSD, tr( "local gpsd" ) );
  for ( const QSerialPortInfo &info : QSerialPortInfo::availablePorts() )
    ports << qMakePair( info.systemLocation(), info.description() );
  return ports;
}

void OrvGPSDetector::advance()
{
  if ( mDone )
    return;
  delete mConn.data();
  if ( mNext >= mCandidates.size() )
  {
    mDone = true;
    emit detectionFailed();
    deleteLater();
    return;
  }
  const QPair<QString, int> candidate = mCandidates.at( mNext++ );
  if ( candidate.second == 0 )
  {
    // "localhost:2947:" splits into host, port and an empty device, which makes gpsd watch all
    // devices.
    const QStringList parts = candidate.first.split( QLatin1Char( ':' ) );
    bool ok = false;
    const int port = parts.value( 1 ).toInt( &ok );
    if ( !ok || port <= 0 || port > 65535 )
    {
      QTimer::singleShot( 0, this, &OrvGPSDetector::advance );
      return;
    }
    mConn = new OrvGpsdConnection( parts.value( 0 ), static_cast<quint16>( port ), parts.value( 2 ) );
  }
  else
  {
    QSerialPort *serial = new QSerialPort( candidate.first );
    serial->setBaudRate( candidate.second );
    serial->setDataBits( QSerialPort::Data8 );
    serial->setParity( QSerialPort::NoParity );
    serial->setStopBits( QSerialPort::OneStop );
    serial->setFlowControl( QSerialPort::NoFlowControl );
    mConn = new OrvNMEAConnection( serial );
    if ( !mConn->connect() )
    {
      delete mConn.data();
      // Going through the event loop moves on without waiting for the timeout and without nesting
      // calls for a run of bad candidates.
      QTimer::singleShot( 0, this, &OrvGPSDetector::advance );
      return;
    }
  }
  connect( mConn.data(), &OrvGPSConnection::stateChanged, this, qOverload<const OrvGPSInformation &>( &OrvGPSDetector::detected ) );
  connect( mConn.data(), &QObject::destroyed, this, &OrvGPSDetector::connDestroyed );
  QTimer::singleShot( PROBE_TIMEOUT, this, &OrvGPSDetector::advance );
}

void OrvGPSDetector::detected( const OrvGPSInformation & )
{
  if ( mDone || !mConn )
    return;
  mDone = true;
  OrvGPSConnection *conn = mConn.data();
  disconnect( conn, nullptr, this, nullptr );
  // Cleared so that the destructor does not delete the connection just given away.
  mConn = nullptr;
  // The receiver of the signal owns the connection from here on.
  emit detected( conn );
  deleteLater();
}

void OrvGPSDetector::connDestroyed( QObject *obj )
{
  if ( obj == mConn.data() )
    mConn = nullptr;
}
