#ifndef ORVSNAPPER_H
#define ORVSNAPPER_H

#include <QList>
#include <QPoint>
#include <QPointer>

#include "rendering/orvmapsettings.h"
#include "runtime/orvo_core_export.h"
#include "types/orvpoint.h"
#include "vector/orvsnappingresult.h"
#include "rendering/orvtolerance.h"

class OrvMapRenderer;
class OrvVectorLayer;

/**
 * The older snapping interface: snaps a map or device position to the
 * vertices and segments of a list of layers, each with its own tolerance,
 * and gives every position found, nearest first.
 *
 * A snapper made from map settings keeps a copy of them; one made from a
 * map renderer follows the renderer's settings for as long as the renderer
 * lives, and then keeps those it last snapped with.
 */
class ORVO_CORE_EXPORT OrvSnapper
{
  public:
    enum SnappingType
    {
      SnapToVertex,
      SnapToSegment,
      SnapToVertexAndSegment,
    };

    enum SnappingMode
    {
      SnapWithOneResult,               //!< the nearest position only
      SnapWithResultsForSamePosition,  //!< every result at the nearest position
      SnapWithResultsWithinTolerances, //!< every result within tolerance
    };

    //! A layer to snap to, with its tolerance.
    struct ORVO_CORE_EXPORT SnapLayer
    {
      OrvVectorLayer *mLayer = nullptr;
      double mTolerance = 0;
      SnappingType mSnapTo = SnapToVertex;
      OrvTolerance::UnitType mUnitType = OrvTolerance::LayerUnits;
    };

    //! Deprecated: a snapper of the map of \a mapRender.
    explicit OrvSnapper( OrvMapRenderer *mapRender );
    explicit OrvSnapper( const OrvMapSettings &mapSettings );

    /**
     * Snaps the device position \a startPoint (converted to the map through
     * the map settings); as snapMapPoint().
     */
    int snapPoint( QPoint startPoint, QList<OrvSnappingResult> &snappingResult, const QList<OrvPoint> &excludePoints = QList<OrvPoint>() );
    /**
     * Sets \a snappingResult to the positions near \a mapCoordPoint as the
     * snap mode says, nearest first, in map coordinates; positions at one
     * of \a excludePoints are left out. 0 when every snap layer was
     * searched, 1 when one could not be (no layer, no geometries, a bad
     * tolerance).
     */
    int snapMapPoint( const OrvPoint &mapCoordPoint, QList<OrvSnappingResult> &snappingResult, const QList<OrvPoint> &excludePoints = QList<OrvPoint>() );

    void setSnapLayers( const QList<SnapLayer> &snapLayers ) { mSnapLayers = snapLayers; }
    void setSnapMode( SnappingMode snapMode ) { mSnapMode = snapMode; }

  private:
    //! The settings to snap with (the renderer's, while it lives).
    OrvMapSettings settings();

    OrvMapSettings mMapSettings;
    QPointer<OrvMapRenderer> mRenderer;
    SnappingMode mSnapMode = SnapWithOneResult;
    QList<SnapLayer> mSnapLayers;
};

#endif
