#ifndef ORVLABELCANDIDATE_H
#define ORVLABELCANDIDATE_H

#include <QRectF>

#include "runtime/orvo_core_export.h"

//! One candidate position that the label engine considered: its box and cost.
class ORVO_CORE_EXPORT OrvLabelCandidate
{
  public:
    OrvLabelCandidate( const QRectF &r, double c )
      : rect( r )
      , cost( c )
    {}

    QRectF rect;
    double cost;
};

#endif
