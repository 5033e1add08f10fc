/*
 * Fills the library's registries in one call, so that code lower down can create effects,
 * renderers, labels, diagrams, legend entries and composer items without depending on their
 * classes. Some kinds register themselves through a static method of their own. The rest of the
 * composer kinds are given to OrvComposition here as a tag with a small function that builds the
 * object for a composition.
 */
#include "builtins/orvbuiltins.h"

#include "builtins/orvsignaltypes.h"

#include "composer/orvcomposerarrow.h"
#include "composer/orvcomposerlegend.h"
#include "composer/orvcomposerscalebar.h"
#include "composer/orvcomposermap.h"
#include "composer/orvcomposerpicture.h"
#include "composer/orvcomposerpolygon.h"
#include "composer/orvcomposerpolyline.h"
#include "composer/orvcomposershape.h"
#include "composer/orvcomposerattributetable.h"
#include "composer/orvcomposerattributetablev2.h"
#include "composer/orvcomposerhtml.h"
#include "composer/orvcomposerlabel.h"
#include "composer/orvcomposertexttable.h"
#include "composer/orvcomposertexttablev2.h"
#include "composer/orvcomposition.h"
#include "effects/orvbuiltineffects.h"
#include "labeling/orvdiagramlayersettings.h"
#include "labeling/orvlabel.h"
#include "layertree/orvdiagramlegendnodes.h"
#include "symbology/renderers/orvvectorlayerrenderer.h"

#include <mutex>

void OrvBuiltins::registerAll()
{
  // One flag serves the whole process. Threads that call at the same time wait until the first has
  // finished, so none returns with the registries half filled. If a step throws, the flag stays
  // unset and the next call runs the list again from the start. Nothing called inside may call
  // registerAll() itself, since re-entering call_once on the same flag can deadlock.
  static std::once_flag once;
  std::call_once( once, [] {
    OrvSignalTypes::registerAll();
    OrvBuiltinEffects::registerAll();
    OrvVectorLayerRenderer::registerLayerFactory();
    OrvLabel::registerLayerFactory();
    OrvDiagramLayerSettings::registerLayerFactory();
    OrvDiagramLegendNodes::registerFactories();
    OrvComposerMap::registerItemType();
    // The tag is the key for finding the function again, so renaming one would leave saved layouts
    // that use the old tag without a match. Nothing is built at this point; the function runs when
    // an item is asked for.
    OrvComposition::registerItemType( QStringLiteral( "ComposerShape" ), []( OrvComposition * c ) { return new OrvComposerShape( c ); } );
    OrvComposition::registerItemType( QStringLiteral( "ComposerArrow" ), []( OrvComposition * c ) { return new OrvComposerArrow( c ); } );
    OrvComposition::registerItemType( QStringLiteral( "ComposerPolygon" ), []( OrvComposition * c ) { return new OrvComposerPolygon( c ); } );
    OrvComposition::registerItemType( QStringLiteral( "ComposerPolyline" ), []( OrvComposition * c ) { return new OrvComposerPolyline( c ); } );
    OrvComposition::registerItemType( QStringLiteral( "ComposerPicture" ), []( OrvComposition * c ) { return new OrvComposerPicture( c ); } );
    // Layout items and multi-frames read back from XML by their tag.
    OrvComposition::registerItemType( QStringLiteral( "ComposerLabel" ), []( OrvComposition *c ) { return new OrvComposerLabel( c ); } );
    // Multi-frames are registered through a separate call from single items. The attribute table
    // exists in both forms, here as a multi-frame and below as an item, and the "V2" in the tag
    // keeps them apart.
    OrvComposition::registerMultiFrameType( QStringLiteral( "ComposerAttributeTableV2" ), []( OrvComposition *c ) { return new OrvComposerAttributeTableV2( c, false ); } );
    OrvComposition::registerMultiFrameType( QStringLiteral( "ComposerTextTableV2" ), []( OrvComposition *c ) { return new OrvComposerTextTableV2( c, false ); } );
    OrvComposition::registerMultiFrameType( QStringLiteral( "ComposerHtml" ), []( OrvComposition *c ) { return new OrvComposerHtml( c, false ); } );
    OrvComposition::registerItemType( QStringLiteral( "ComposerLegend" ), []( OrvComposition *c ) { return new OrvComposerLegend( c ); } );
    OrvComposition::registerItemType( QStringLiteral( "ComposerScaleBar" ), []( OrvComposition *c ) { return new OrvComposerScaleBar( c ); } );
    OrvComposition::registerItemType( QStringLiteral( "ComposerAttributeTable" ), []( OrvComposition *c ) { return new OrvComposerAttributeTable( c ); } );
    OrvComposition::registerItemType( QStringLiteral( "ComposerTextTable" ), []( OrvComposition *c ) { return new OrvComposerTextTable( c ); } );
  } );
}
