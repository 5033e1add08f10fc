#include "orvlinearlyinterpolateddiagramrenderer.h"

#include <cmath>

#include "orvdiagram.h"
#include "orvexpression.h"
#include "orvfeature.h"
#include "orvrendercontext.h"
#include "orvvectorlayer.h"

OrvLinearlyInterpolatedDiagramRenderer::~OrvLinearlyInterpolatedDiagramRenderer() = default;

OrvLinearlyInterpolatedDiagramRenderer *OrvLinearlyInterpolatedDiagramRenderer::clone() const
{
  return new OrvLinearlyInterpolatedDiagramRenderer( *this );
}

QList<OrvDiagramSettings> OrvLinearlyInterpolatedDiagramRenderer::diagramSettings() const
{
  return QList<OrvDiagramSettings>() << mSettings;
}

QList<QString> OrvLinearlyInterpolatedDiagramRenderer::diagramAttributes() const
{
  return mSettings.categoryAttributes;
}

QSet<QString> OrvLinearlyInterpolatedDiagramRenderer::referencedFields( const OrvExpressionContext &context, const OrvFields &fields ) const
{
  QSet<QString> referenced = OrvDiagramRendererV2::referencedFields( context, fields );
  if ( mInterpolationSettings.classificationAttributeIsExpression )
  {
    OrvExpression e( mInterpolationSettings.classificationAttributeExpression );
    if ( !e.hasParserError() )
    {
      e.prepare( &context );
      for ( const QString &col : e.referencedColumns() )
        if ( !col.isEmpty() && col != QLatin1String( "*" ) )
          referenced << col;
    }
  }
  else
  {
    const int index = mInterpolationSettings.classificationAttribute;
    if ( index >= 0 && index < fields.count() )
      referenced << fields.at( index ).name();
  }
  return referenced;
}

bool OrvLinearlyInterpolatedDiagramRenderer::diagramSettings( const OrvFeature &feature, const OrvRenderContext &c, OrvDiagramSettings &s )
{
  s = mSettings;
  s.size = diagramSize( feature, c );
  return true;
}

QSizeF OrvLinearlyInterpolatedDiagramRenderer::diagramSize( const OrvFeature &feature, const OrvRenderContext &c )
{
  if ( !mDiagram )
    return QSizeF();
  return mDiagram->diagramSize( feature, c, mSettings, mInterpolationSettings );
}

QList<OrvLayerTreeModelLegendNode *> OrvLinearlyInterpolatedDiagramRenderer::legendItems( OrvLayerTreeLayer *nodeLayer ) const
{
  return OrvDiagramRendererV2::legendItems( nodeLayer );
}

void OrvLinearlyInterpolatedDiagramRenderer::readXML( const QDomElement &elem, const OrvVectorLayer *layer )
{
  auto number = [&elem]( const char *name, double fallback ) {
    bool ok = false;
    const double v = elem.attribute( QLatin1String( name ) ).toDouble( &ok );
    return ok && std::isfinite( v ) ? v : fallback;
  };
  mInterpolationSettings = OrvDiagramInterpolationSettings();
  mInterpolationSettings.lowerValue = number( "lowerValue", 0.0 );
  mInterpolationSettings.upperValue = number( "upperValue", 0.0 );
  mInterpolationSettings.lowerSize = QSizeF( number( "lowerWidth", -1.0 ), number( "lowerHeight", -1.0 ) );
  mInterpolationSettings.upperSize = QSizeF( number( "upperWidth", -1.0 ), number( "upperHeight", -1.0 ) );
  mInterpolationSettings.classificationAttributeIsExpression = elem.hasAttribute( QStringLiteral( "classificationAttributeExpression" ) );
  if ( mInterpolationSettings.classificationAttributeIsExpression )
    mInterpolationSettings.classificationAttributeExpression = elem.attribute( QStringLiteral( "classificationAttributeExpression" ) );
  else
  {
    // By name when the layer has the field, by index otherwise.
    const QString field = elem.attribute( QStringLiteral( "classificationField" ) );
    int index = layer && !field.isEmpty() ? layer->fields().indexFromName( field ) : -1;
    if ( index < 0 )
    {
      bool ok = false;
      index = elem.attribute( QStringLiteral( "classificationAttribute" ) ).toInt( &ok );
      if ( !ok )
        index = 0;
    }
    mInterpolationSettings.classificationAttribute = index;
  }
  mSettings = OrvDiagramSettings();
  const QDomElement categoryElem = elem.firstChildElement( QStringLiteral( "DiagramCategory" ) );
  if ( !categoryElem.isNull() )
    mSettings.readXML( categoryElem, layer );
  _readXML( elem, layer );
}

void OrvLinearlyInterpolatedDiagramRenderer::writeXML( QDomElement &layerElem, QDomDocument &doc, const OrvVectorLayer *layer ) const
{
  QDomElement e = doc.createElement( QStringLiteral( "LinearlyInterpolatedDiagramRenderer" ) );
  e.setAttribute( QStringLiteral( "lowerValue" ), QString::number( mInterpolationSettings.lowerValue, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "upperValue" ), QString::number( mInterpolationSettings.upperValue, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "lowerWidth" ), QString::number( mInterpolationSettings.lowerSize.width(), 'g', 17 ) );
  e.setAttribute( QStringLiteral( "lowerHeight" ), QString::number( mInterpolationSettings.lowerSize.height(), 'g', 17 ) );
  e.setAttribute( QStringLiteral( "upperWidth" ), QString::number( mInterpolationSettings.upperSize.width(), 'g', 17 ) );
  e.setAttribute( QStringLiteral( "upperHeight" ), QString::number( mInterpolationSettings.upperSize.height(), 'g', 17 ) );
  if ( mInterpolationSettings.classificationAttributeIsExpression )
    e.setAttribute( QStringLiteral( "classificationAttributeExpression" ), mInterpolationSettings.classificationAttributeExpression );
  else
  {
    e.setAttribute( QStringLiteral( "classificationAttribute" ), mInterpolationSettings.classificationAttribute );
    if ( layer )
    {
      const int index = mInterpolationSettings.classificationAttribute;
      if ( index >= 0 && index < layer->fields().count() )
        e.setAttribute( QStringLiteral( "classificationField" ), layer->fields().at( index ).name() );
    }
  }
  mSettings.writeXML( e, doc, layer );
  _writeXML( e, doc, layer );
  layerElem.appendChild( e );
}
