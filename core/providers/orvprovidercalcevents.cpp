/*
 * Gives each of the two events its own Qt event type, handed out by Qt at run time, and fills them
 * in. A receiver compares an event's type() with eventType() before casting it.
 */
#include "providers/orvprovidercalcevents.h"

OrvProviderCountCalcEvent::OrvProviderCountCalcEvent( long featuresCounted )
  : QEvent( eventType() )
  , mFeaturesCounted( featuresCounted )
{
}

QEvent::Type OrvProviderCountCalcEvent::eventType()
{
  // Registered on the first call and kept, so later events get the same number.
  static const QEvent::Type type = static_cast<QEvent::Type>( QEvent::registerEventType() );
  return type;
}

// A null pointer leaves a default rectangle and a false flag, which makes layerExtent() return
// null.
OrvProviderExtentCalcEvent::OrvProviderExtentCalcEvent( const OrvRectangle *layerExtent )
  : QEvent( eventType() )
  , mLayerExtent( layerExtent ? *layerExtent : OrvRectangle() )
  , mHasExtent( layerExtent )
{
}

OrvProviderExtentCalcEvent::OrvProviderExtentCalcEvent( const OrvProviderExtentCalcEvent &other ) = default;

OrvProviderExtentCalcEvent &OrvProviderExtentCalcEvent::operator=( const OrvProviderExtentCalcEvent &other ) = default;

QEvent::Type OrvProviderExtentCalcEvent::eventType()
{
  static const QEvent::Type type = static_cast<QEvent::Type>( QEvent::registerEventType() );
  return type;
}
