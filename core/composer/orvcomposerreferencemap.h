#ifndef ORVCOMPOSERREFERENCEMAP_H
#define ORVCOMPOSERREFERENCEMAP_H

#include <QPolygonF>

#include "runtime/orvo_core_export.h"

class OrvRectangle;

/**
 * What a composition needs of an item that shows a map: where the map's
 * corners lie in map units, to georeference exported images (world files)
 * and to let an atlas lead the map to a feature. Map items implement it
 * beside OrvComposerItem.
 */
class ORVO_CORE_EXPORT OrvComposerReferenceMap
{
  public:
    virtual ~OrvComposerReferenceMap() = default;

    /**
     * The map coordinates of the item's corners: top left, top right,
     * bottom right, bottom left of its rectangle (the item's rotation and
     * the map's own rotation included).
     */
    virtual QPolygonF visibleExtentPolygon() const = 0;
};

#endif
