#ifndef ORVTOLERANCE_H
#define ORVTOLERANCE_H

#include "runtime/orvo_core_export.h"

class OrvMapLayer;
class OrvMapRenderer;
class OrvMapSettings;

/**
 * Conversions of snapping and search tolerances between units: the units
 * of a layer's CRS, pixels of a map, and the map's (project's) units.
 *
 * A layer distance becomes a map distance by the ratio of the lengths of
 * the diagonal of the layer's extent in the two CRSs (1 without a layer or
 * without CRS transformation); a pixel distance is a map distance of as
 * many map units per pixel as the map settings give.
 *
 * The default tolerance and the vertex search radius are read from the
 * application settings ("Orvo/digitizing/default_tolerance" with
 * ".../default_tolerance_unit", "Orvo/digitizing/search_radius_vertex_edit"
 * with ".../search_radius_vertex_edit_unit"; units as UnitType values): by
 * default 10 pixels each.
 */
class ORVO_CORE_EXPORT OrvTolerance
{
  public:
    enum UnitType
    {
      LayerUnits = 0,
      MapUnits = LayerUnits,  //!< older name of LayerUnits
      Pixels = 1,
      ProjectUnits = 2,
    };

    //! The vertex search radius in map units.
    static double vertexSearchRadius( const OrvMapSettings &mapSettings );
    //! The vertex search radius in the units of \a layer.
    static double vertexSearchRadius( OrvMapLayer *layer, const OrvMapSettings &mapSettings );
    //! Deprecated: the form of vertexSearchRadius() with the settings of \a renderer.
    static double vertexSearchRadius( OrvMapLayer *layer, OrvMapRenderer *renderer );

    //! The default snapping tolerance in the units of \a layer.
    static double defaultTolerance( OrvMapLayer *layer, const OrvMapSettings &mapSettings );
    //! Deprecated: the form of defaultTolerance() with the settings of \a renderer.
    static double defaultTolerance( OrvMapLayer *layer, OrvMapRenderer *renderer );

    //! \a tolerance given in \a units, in the units of \a layer (map units without a layer).
    static double toleranceInMapUnits( double tolerance, OrvMapLayer *layer, const OrvMapSettings &mapSettings, UnitType units = LayerUnits );
    //! Deprecated: the form of toleranceInMapUnits() with the settings of \a renderer.
    static double toleranceInMapUnits( double tolerance, OrvMapLayer *layer, OrvMapRenderer *renderer, UnitType units = LayerUnits );

    //! \a tolerance given in \a units, in the map's units.
    static double toleranceInProjectUnits( double tolerance, OrvMapLayer *layer, const OrvMapSettings &mapSettings, UnitType units );
};

#endif
