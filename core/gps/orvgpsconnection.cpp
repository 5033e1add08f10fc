#include "gps/orvgpsconnection.h"

OrvGPSConnection::OrvGPSConnection( QIODevice *dev )
{
  qRegisterMetaType<OrvGPSInformation>( "OrvGPSInformation" );
  setSource( dev );
}

OrvGPSConnection::~OrvGPSConnection()
{
  // Deleting a device may emit its signals (a connected socket says it is
  // disconnected): the slots of derived classes are gone by now.
  dropSource();
}

bool OrvGPSConnection::connect()
{
  if ( !mSource )
    return false;
  if ( !mSource->isOpen() && !mSource->open( QIODevice::ReadOnly ) )
    return false;
  QObject::connect( mSource.data(), &QIODevice::readyRead, this, &OrvGPSConnection::parseData, Qt::UniqueConnection );
  mStatus = Connected;
  // Data that came before the connection is read at once.
  if ( mSource->bytesAvailable() > 0 )
    QMetaObject::invokeMethod( this, "parseData", Qt::QueuedConnection );
  return true;
}

bool OrvGPSConnection::close()
{
  if ( !mSource )
    return false;
  QObject::disconnect( mSource.data(), &QIODevice::readyRead, this, &OrvGPSConnection::parseData );
  mSource->close();
  mStatus = NotConnected;
  return true;
}

void OrvGPSConnection::setSource( QIODevice *source )
{
  if ( mSource != source )
    dropSource();
  mSource = source;
  if ( source )
    source->setParent( nullptr );
  clearLastGPSInformation();
}

void OrvGPSConnection::clearLastGPSInformation()
{
  mLastGPSInformation = OrvGPSInformation();
}

void OrvGPSConnection::dropSource()
{
  if ( !mSource )
    return;
  QObject::disconnect( mSource.data(), nullptr, this, nullptr );
  delete mSource.data();
}
