// Legend entries of diagram categories: a box of the category's colour and
// its label (the category's expression when it has no label). The diagram
// settings, which live below the layer tree, ask for them through a factory.

#include "orvdiagramsettings.h"
#include "orvsimplelegendnode.h"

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

  struct InstallFactory
  {
    InstallFactory() { OrvDiagramSettings::setLegendFactory( diagramLegendNodes ); }
  } sInstallFactory;
}
