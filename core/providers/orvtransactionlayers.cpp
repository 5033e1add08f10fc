// The layer-facing members of OrvTransaction.
#include "orvtransaction.h"

bool OrvTransaction::addLayer( const QString & )
{
  return false;
}

bool OrvTransaction::addLayer( OrvVectorLayer * )
{
  return false;
}

bool OrvTransaction::supportsTransaction( const OrvVectorLayer * )
{
  return false;
}

OrvTransaction *OrvTransaction::create( const QStringList & )
{
  return nullptr;
}

void OrvTransaction::setProvidersTransaction( OrvTransaction * )
{
}

void OrvTransaction::layerDestroyed( QObject * )
{
}
