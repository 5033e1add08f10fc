/*
 * Gives line layers their shared handling of width and offset, and leaves the drawing to the
 * subclass's renderPolyline, which polygon outlines and preview icons both go through. The unit
 * and scale setters write width and offset alike, while the matching getters report a value only
 * when the two agree. Width settings travel to a string map and back under the same three keys;
 * the offset is not among them.
 */
#include "symbology/symbollayers/orvlinesymbollayerv2.h"
#include "symbology/dxf/orvdxfexport.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <cmath>

OrvLineSymbolLayerV2::OrvLineSymbolLayerV2( bool locked )
  : OrvSymbolLayerV2( OrvSymbolV2::Line, locked )
{
}

void OrvLineSymbolLayerV2::renderPolygonOutline( const QPolygonF &points, QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context )
{
  // Rings are passed on as they are, with no closing point added here.
  renderPolyline( points, context );
  if ( rings )
    for ( const QPolygonF &ring : qAsConst( *rings ) )
      renderPolyline( ring, context );
}

void OrvLineSymbolLayerV2::drawPreviewIcon( OrvSymbolV2RenderContext &context, QSize size )
{
  QPolygonF points;
  points << QPointF( 0, size.height() / 2.0 ) << QPointF( size.width(), size.height() / 2.0 );
  startRender( context );
  renderPolyline( points, context );
  stopRender( context );
}

void OrvLineSymbolLayerV2::saveLineWidth( OrvStringMap &map ) const
{
  using U = OrvSymbolLayerV2Utils;
  // Seventeen significant digits bring the same double back when read.
  map[QStringLiteral( "line_width" )] = QString::number( mWidth, 'g', 17 );
  map[QStringLiteral( "line_width_unit" )] = U::encodeOutputUnit( mWidthUnit );
  map[QStringLiteral( "width_map_unit_scale" )] = U::encodeMapUnitScale( mWidthMapUnitScale );
}

void OrvLineSymbolLayerV2::restoreLineWidth( const OrvStringMap &props )
{
  using U = OrvSymbolLayerV2Utils;
  bool ok = false;
  const double width = props.value( QStringLiteral( "line_width" ) ).toDouble( &ok );
  if ( ok && std::isfinite( width ) )
    mWidth = width;
  if ( props.contains( QStringLiteral( "line_width_unit" ) ) )
    mWidthUnit = U::decodeOutputUnit( props.value( QStringLiteral( "line_width_unit" ) ) );
  if ( props.contains( QStringLiteral( "width_map_unit_scale" ) ) )
    mWidthMapUnitScale = U::decodeMapUnitScale( props.value( QStringLiteral( "width_map_unit_scale" ) ) );
}

void OrvLineSymbolLayerV2::setOutputUnit( OrvSymbolV2::OutputUnit unit )
{
  mWidthUnit = unit;
  mOffsetUnit = unit;
}

OrvSymbolV2::OutputUnit OrvLineSymbolLayerV2::outputUnit() const
{
  return mWidthUnit == mOffsetUnit ? mWidthUnit : OrvSymbolV2::Mixed;
}

void OrvLineSymbolLayerV2::setMapUnitScale( const OrvMapUnitScale &scale )
{
  mWidthMapUnitScale = scale;
  mOffsetMapUnitScale = scale;
}

OrvMapUnitScale OrvLineSymbolLayerV2::mapUnitScale() const
{
  // A default scale can therefore also mean that the two differ.
  return mWidthMapUnitScale == mOffsetMapUnitScale ? mWidthMapUnitScale : OrvMapUnitScale();
}

double OrvLineSymbolLayerV2::dxfWidth( const OrvDxfExport &e, OrvSymbolV2RenderContext &context ) const
{
  Q_UNUSED( context );
  // The virtual width() lets a subclass's override count here.
  return e.toDrawingUnits( width(), mWidthUnit, mWidthMapUnitScale );
}
