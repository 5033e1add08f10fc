#include "builtins/orvbuiltins.h"

#include "composer/orvcomposerarrow.h"
#include "composer/orvcomposermap.h"
#include "composer/orvcomposerpicture.h"
#include "composer/orvcomposerpolygon.h"
#include "composer/orvcomposerpolyline.h"
#include "composer/orvcomposershape.h"
#include "composer/orvcomposition.h"
#include "effects/orvbuiltineffects.h"
#include "labeling/orvdiagramlayersettings.h"
#include "labeling/orvlabel.h"
#include "layertree/orvdiagramlegendnodes.h"
#include "symbology/renderers/orvvectorlayerrenderer.h"

#include <mutex>

void OrvBuiltins::registerAll()
{
  static std::once_flag once;
  std::call_once( once, [] {
    OrvBuiltinEffects::registerAll();
    OrvVectorLayerRenderer::registerLayerFactory();
    OrvLabel::registerLayerFactory();
    OrvDiagramLayerSettings::registerLayerFactory();
    OrvDiagramLegendNodes::registerFactories();
    OrvComposerMap::registerItemType();
    OrvComposition::registerItemType( QStringLiteral( "ComposerShape" ), []( OrvComposition * c ) { return new OrvComposerShape( c ); } );
    OrvComposition::registerItemType( QStringLiteral( "ComposerArrow" ), []( OrvComposition * c ) { return new OrvComposerArrow( c ); } );
    OrvComposition::registerItemType( QStringLiteral( "ComposerPolygon" ), []( OrvComposition * c ) { return new OrvComposerPolygon( c ); } );
    OrvComposition::registerItemType( QStringLiteral( "ComposerPolyline" ), []( OrvComposition * c ) { return new OrvComposerPolyline( c ); } );
    OrvComposition::registerItemType( QStringLiteral( "ComposerPicture" ), []( OrvComposition * c ) { return new OrvComposerPicture( c ); } );
  } );
}
