// The vector file writer's symbology export, kept with the renderers (whose
// folder lies above the writer's): the symbols a renderer gives a feature,
// written as OGR style strings.
#include "vector/orvvectorfilewriter.h"

#include <cmath>
#include <memory>

#include "types/orvunittypes.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbolv2.h"
#include "symbology/symbollayers/orvsymbollayerv2.h"
#include "symbology/renderers/orvfeaturerendererv2.h"

QStringList OrvVectorFileWriter::featureStyles( const OrvFeature &feature, const OrvFeatureRendererV2 *renderer, Orvo::UnitType outputUnit ) const
{
  if ( mSymbologyExport == NoSymbology || !renderer )
    return QStringList();

  // Symbol layers write millimetres: theirs as they are, map units as the
  // millimetres they take on a map of the symbology scale.
  double metresPerUnit = OrvUnitTypes::fromUnitToUnitFactor( outputUnit, Orvo::Meters );
  if ( !std::isfinite( metresPerUnit ) || metresPerUnit <= 0 )
    metresPerUnit = 1;
  const double mapUnitFactor = mSymbologyScaleDenominator > 0 ? metresPerUnit * 1000.0 / mSymbologyScaleDenominator : 1.0;

  // The caller's renderer is left as it is: a copy of it picks the symbols.
  std::unique_ptr<OrvFeatureRendererV2> copy( renderer->clone() );
  if ( !copy )
    return QStringList();
  OrvRenderContext context;
  context.setRendererScale( mSymbologyScaleDenominator );
  OrvFeature styled( feature );
  copy->startRender( context, styled.fields() ? *styled.fields() : OrvFields() );
  const OrvSymbolV2List symbols = copy->symbolsForFeature( styled, context );
  QStringList styles;
  for ( OrvSymbolV2 *symbol : symbols )
  {
    for ( int i = 0; symbol && i < symbol->symbolLayerCount(); ++i )
    {
      const QString style = symbol->symbolLayer( i )->ogrFeatureStyle( 1.0, mapUnitFactor );
      if ( !style.isEmpty() )
        styles << style;
    }
  }
  copy->stopRender( context );
  if ( mSymbologyExport == FeatureSymbology && !styles.isEmpty() )
    return QStringList() << styles.join( QLatin1Char( ';' ) );
  return styles;
}
