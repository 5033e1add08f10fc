#ifndef ORVANNOTATION_H
#define ORVANNOTATION_H

#include <QPointF>
#include <QVariant>

#include "crs/orvcoordinatereferencesystem.h"
#include "types/orvpoint.h"

class QPainter;
class QStyleOptionGraphicsItem;
class QWidget;

/**
 * Interface of an annotation drawn on a map: whether it is shown, whether
 * its map position is fixed, that position and its CRS, its position
 * relative to the view, its scale factor, item data, and painting. The
 * position, CRS and relative position default to the origin, the default
 * CRS and the origin.
 */
class OrvAnnotation
{
  public:
    virtual ~OrvAnnotation() = default;

    virtual bool showItem() const = 0;
    virtual bool mapPositionFixed() const = 0;
    virtual OrvPoint mapPosition() const { return OrvPoint(); }
    virtual OrvCoordinateReferenceSystem mapPositionCrs() const { return OrvCoordinateReferenceSystem(); }
    virtual QPointF relativePosition() const { return QPointF(); }
    virtual double scaleFactor() const = 0;
    virtual void setItemData( int role, const QVariant &value ) = 0;
    virtual void paint( QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget = nullptr ) = 0;
};

#endif
