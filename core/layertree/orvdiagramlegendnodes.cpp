// Legend entries of diagram categories: a box of the category's colour and
// its label (the category's expression when it has no label); and of a
// diagram renderer's size legend: its symbol at each size. The diagram
// settings and renderers, which live below the layer tree, ask for them
// through factories.

#include "layertree/orvdiagramlegendnodes.h"

#include "labeling/orvdiagramrendererv2.h"
#include "labeling/orvdiagramsettings.h"
#include "layertree/orvsimplelegendnode.h"
#include "layertree/orvsymbolv2legendnode.h"

namespace
{
  QList<OrvLayerTreeModelLegendNode *> diagramLegendNodes( const OrvDiagramSettings &settings, OrvLayerTreeLayer *nodeLayer )
  {
    QList<OrvLayerTreeModelLegendNode *> nodes;
    for ( int i = 0; i < settings.categoryAttributes.size(); ++i )
    {
      QString label = settings.categoryLabels.value( i );
      if ( label.isEmpty() )
        label = settings.categoryAttributes.at( i );
      nodes << new OrvRasterSymbolLegendNode( nodeLayer, settings.categoryColors.value( i, QColor( Qt::black ) ), label );
    }
    return nodes;
  }

  OrvLayerTreeModelLegendNode *symbolLegendNode( OrvLayerTreeLayer *nodeLayer, const OrvLegendSymbolItemV2 &item )
  {
    return new OrvSymbolV2LegendNode( nodeLayer, item );
  }

}

void OrvDiagramLegendNodes::registerFactories()
{
  OrvDiagramSettings::setLegendFactory( diagramLegendNodes );
  OrvDiagramRendererV2::setSymbolLegendFactory( symbolLegendNode );
}
