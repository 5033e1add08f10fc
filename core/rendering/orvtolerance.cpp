/*
 * Turns a tolerance given in pixels, layer units or project units into either the layer's units or
 * the map's. The settings-based look-ups read a number with its unit through readSetting() and
 * pass both to one of the two conversions, which share layerToMap() as the ratio between layer and
 * map. Nothing is cached, so a changed setting or map scale counts from the next call.
 */
#include "rendering/orvtolerance.h"

#include <QSettings>
#include <cmath>

#include "layers/orvmaplayer.h"
#include "rendering/orvmaprenderer.h"
#include "rendering/orvmapsettings.h"

namespace
{
  //! Map units per layer unit: 1 without a layer or for a ratio that cannot be used.
  double layerToMap( OrvMapLayer *layer, const OrvMapSettings &settings )
  {
    if ( !layer )
      return 1.0;
    double factor = 1.0;
    try
    {
      factor = settings.layerToMapUnits( layer );
    }
    catch ( ... )
    {
      // A layer outside the area of the map's CRS: take its units as they are.
      factor = 1.0;
    }
    // Callers divide by this ratio as well as multiply, so zero, negative, infinite and NaN values
    // become 1.
    return std::isfinite( factor ) && factor > 0 ? factor : 1.0;
  }

  void readSetting( const QString &key, double &tolerance, OrvTolerance::UnitType &units )
  {
    QSettings settings;
    bool ok = false;
    const double value = settings.value( QStringLiteral( "Orvo/digitizing/" ) + key, 10 ).toDouble( &ok );
    // Zero is accepted as a tolerance; unreadable text, NaN, infinity and negative numbers fall
    // back to 10. The unit is checked on its own, so a stored -5 with unit 2 yields 10 project
    // units.
    tolerance = ok && std::isfinite( value ) && value >= 0 ? value : 10;
    const int unit = settings.value( QStringLiteral( "Orvo/digitizing/" ) + key + QStringLiteral( "_unit" ), int( OrvTolerance::Pixels ) ).toInt( &ok );
    units = ok && unit >= OrvTolerance::LayerUnits && unit <= OrvTolerance::ProjectUnits ? static_cast<OrvTolerance::UnitType>( unit ) : OrvTolerance::Pixels;
  }
}

double OrvTolerance::toleranceInProjectUnits( double tolerance, OrvMapLayer *layer, const OrvMapSettings &mapSettings, UnitType units )
{
  switch ( units )
  {
    case Pixels:
      return tolerance * mapSettings.mapUnitsPerPixel();
    case ProjectUnits:
      return tolerance;
    case LayerUnits:
      break;
  }
  return tolerance * layerToMap( layer, mapSettings );
}

// Pixels go through map units first: 10 pixels at 2 map units per pixel are 20 map units, and with
// a layer ratio of 4 that gives 20 / 4 = 5 layer units.
double OrvTolerance::toleranceInMapUnits( double tolerance, OrvMapLayer *layer, const OrvMapSettings &mapSettings, UnitType units )
{
  switch ( units )
  {
    case Pixels:
      return tolerance * mapSettings.mapUnitsPerPixel() / layerToMap( layer, mapSettings );
    case ProjectUnits:
      return tolerance / layerToMap( layer, mapSettings );
    case LayerUnits:
      break;
  }
  return tolerance;
}

double OrvTolerance::toleranceInMapUnits( double tolerance, OrvMapLayer *layer, OrvMapRenderer *renderer, UnitType units )
{
  return toleranceInMapUnits( tolerance, layer, renderer ? renderer->mapSettings() : OrvMapSettings(), units );
}

double OrvTolerance::vertexSearchRadius( const OrvMapSettings &mapSettings )
{
  double tolerance;
  UnitType units;
  readSetting( QStringLiteral( "search_radius_vertex_edit" ), tolerance, units );
  // The null layer makes the ratio 1, so a radius stored in layer units is taken as map units
  // unchanged.
  return toleranceInProjectUnits( tolerance, nullptr, mapSettings, units );
}

double OrvTolerance::vertexSearchRadius( OrvMapLayer *layer, const OrvMapSettings &mapSettings )
{
  double tolerance;
  UnitType units;
  readSetting( QStringLiteral( "search_radius_vertex_edit" ), tolerance, units );
  return toleranceInMapUnits( tolerance, layer, mapSettings, units );
}

double OrvTolerance::vertexSearchRadius( OrvMapLayer *layer, OrvMapRenderer *renderer )
{
  return vertexSearchRadius( layer, renderer ? renderer->mapSettings() : OrvMapSettings() );
}

double OrvTolerance::defaultTolerance( OrvMapLayer *layer, const OrvMapSettings &mapSettings )
{
  double tolerance;
  UnitType units;
  readSetting( QStringLiteral( "default_tolerance" ), tolerance, units );
  return toleranceInMapUnits( tolerance, layer, mapSettings, units );
}

double OrvTolerance::defaultTolerance( OrvMapLayer *layer, OrvMapRenderer *renderer )
{
  return defaultTolerance( layer, renderer ? renderer->mapSettings() : OrvMapSettings() );
}
