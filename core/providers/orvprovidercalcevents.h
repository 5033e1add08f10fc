#ifndef ORVPROVIDERCALCEVENTS_H
#define ORVPROVIDERCALCEVENTS_H

#include <QEvent>

#include "runtime/orvo_core_export.h"
#include "types/orvrectangle.h"

/**
 * Posted when a provider has counted its features in the background.
 */
class ORVO_CORE_EXPORT OrvProviderCountCalcEvent : public QEvent
{
  public:
    explicit OrvProviderCountCalcEvent( long featuresCounted );
    long featuresCounted() const { return mFeaturesCounted; }

    //! The event type of these events.
    static QEvent::Type eventType();

  private:
    long mFeaturesCounted;
};

/**
 * Posted when a provider has calculated its extent in the background. The
 * event keeps its own copy of the extent (none when given none), so it
 * stays good whatever happens to the rectangle it was made from.
 */
class ORVO_CORE_EXPORT OrvProviderExtentCalcEvent : public QEvent
{
  public:
    explicit OrvProviderExtentCalcEvent( const OrvRectangle *layerExtent );
    OrvProviderExtentCalcEvent( const OrvProviderExtentCalcEvent &other );
    OrvProviderExtentCalcEvent &operator=( const OrvProviderExtentCalcEvent &other );

    //! The calculated extent, null when the event carries none.
    const OrvRectangle *layerExtent() const { return mHasExtent ? &mLayerExtent : nullptr; }

    static QEvent::Type eventType();

  private:
    OrvRectangle mLayerExtent;
    bool mHasExtent;
};

#endif
