/*
 * Gives each feature the same stored settings and asks the inherited mDiagram only for a size. The
 * XML methods handle the settings record here and leave the rest to _readXML() and _writeXML().
 */
#include "labeling/orvsinglecategorydiagramrenderer.h"

#include "labeling/orvdiagram.h"
#include "feature/orvfeature.h"
#include "rendering/orvrendercontext.h"

OrvSingleCategoryDiagramRenderer::~OrvSingleCategoryDiagramRenderer() = default;

OrvSingleCategoryDiagramRenderer *OrvSingleCategoryDiagramRenderer::clone() const
{
  return new OrvSingleCategoryDiagramRenderer( *this );
}

QList<OrvDiagramSettings> OrvSingleCategoryDiagramRenderer::diagramSettings() const
{
  return QList<OrvDiagramSettings>() << mSettings;
}

bool OrvSingleCategoryDiagramRenderer::diagramSettings( const OrvFeature &feature, const OrvRenderContext &c, OrvDiagramSettings &s )
{
  // s is a copy, so replacing its size below leaves mSettings as configured for the next feature.
  s = mSettings;
  // A size below the minimum draws at the size the diagram reports.
  if ( mDiagram && s.minimumSize > 0 )
  {
    // This is the overload without interpolation settings. An invalid result keeps the configured
    // size.
    const QSizeF size = mDiagram->diagramSize( feature.attributes(), c, mSettings );
    if ( size.isValid() )
      s.size = size;
  }
  return true;
}

QSizeF OrvSingleCategoryDiagramRenderer::diagramSize( const OrvFeature &feature, const OrvRenderContext &c )
{
  // Without a diagram the size is invalid, whereas diagramSettings() still succeeds with the
  // stored size.
  if ( !mDiagram )
    return QSizeF();
  return mDiagram->diagramSize( feature.attributes(), c, mSettings );
}

QList<OrvLayerTreeModelLegendNode *> OrvSingleCategoryDiagramRenderer::legendItems( OrvLayerTreeLayer *nodeLayer ) const
{
  return OrvDiagramRendererV2::legendItems( nodeLayer );
}

void OrvSingleCategoryDiagramRenderer::readXML( const QDomElement &elem, const OrvVectorLayer *layer )
{
  const QDomElement categoryElem = elem.firstChildElement( QStringLiteral( "DiagramCategory" ) );
  // Reset first, so an element without a DiagramCategory child ends up with default settings
  // instead of the previous ones.
  mSettings = OrvDiagramSettings();
  if ( !categoryElem.isNull() )
    mSettings.readXML( categoryElem, layer );
  _readXML( elem, layer );
}

void OrvSingleCategoryDiagramRenderer::writeXML( QDomElement &layerElem, QDomDocument &doc, const OrvVectorLayer *layer ) const
{
  QDomElement rendererElem = doc.createElement( QStringLiteral( "SingleCategoryDiagramRenderer" ) );
  mSettings.writeXML( rendererElem, doc, layer );
  _writeXML( rendererElem, doc, layer );
  layerElem.appendChild( rendererElem );
}
