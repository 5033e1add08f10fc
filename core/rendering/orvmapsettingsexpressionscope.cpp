// The expression context scope of map settings: kept with the rendering
// classes, which the expression context utilities know only by a forward
// declaration.
#include "expressions/orvexpressioncontext.h"

#include "geometry/orvgeometry.h"
#include "rendering/orvmapsettings.h"
#include "types/orvpoint.h"

OrvExpressionContextScope *OrvExpressionContextUtils::mapSettingsScope( const OrvMapSettings &mapSettings )
{
  OrvExpressionContextScope *scope = new OrvExpressionContextScope( QStringLiteral( "Map Settings" ) );
  const OrvRectangle extent = mapSettings.visibleExtent();
  const auto add = [scope]( const char *name, const QVariant &value )
  {
    scope->addVariable( OrvExpressionContextScope::StaticVariable( QLatin1String( name ), value, true ) );
  };
  add( "map_id", QStringLiteral( "canvas" ) );
  add( "map_rotation", mapSettings.rotation() );
  add( "map_scale", mapSettings.scale() );
  add( "map_extent_center", QVariant::fromValue( OrvGeometry::fromPoint( extent.center() ) ) );
  add( "map_extent_width", extent.width() );
  add( "map_extent_height", extent.height() );
  return scope;
}
