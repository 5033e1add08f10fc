/*
 * Sizes the diagram of a feature by its classification value and describes the same scale in the
 * legend. One settings record serves the whole layer; for a feature it is copied and only the size
 * is replaced, by what mDiagram computes from the interpolation settings. The legend takes its
 * sizes from mDiagram too, at a few sample values, so without a diagram there is neither a size
 * nor a size legend. The XML methods carry both settings records to and from the project and leave
 * the rest to the base class helpers.
 */
#include "labeling/orvlinearlyinterpolateddiagramrenderer.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "labeling/orvdiagram.h"
#include "expressions/orvexpression.h"
#include "feature/orvfeature.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvsymbolv2.h"
#include "vector/orvvectorlayer.h"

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
  // Only the source in use counts: a stored expression is ignored while a field classifies, and
  // the field index is ignored while an expression does.
  if ( mInterpolationSettings.classificationAttributeIsExpression )
  {
    OrvExpression e( mInterpolationSettings.classificationAttributeExpression );
    // An expression that does not parse adds no columns, so the result is then just what the base
    // class reports.
    if ( !e.hasParserError() )
    {
      e.prepare( &context );
      // The "*" entry is not the name of a field, so it must not end up among the requested ones.
      for ( const QString &col : e.referencedColumns() )
        if ( !col.isEmpty() && col != QLatin1String( "*" ) )
          referenced << col;
    }
  }
  else
  {
    const int index = mInterpolationSettings.classificationAttribute;
    // An index outside the given fields adds nothing; with an empty field list no index passes.
    if ( index >= 0 && index < fields.count() )
      referenced << fields.at( index ).name();
  }
  return referenced;
}

bool OrvLinearlyInterpolatedDiagramRenderer::diagramSettings( const OrvFeature &feature, const OrvRenderContext &c, OrvDiagramSettings &s )
{
  s = mSettings;
  // The size is computed from the feature after the copy, which would otherwise overwrite it. The
  // result is true even when no diagram is set; the size is then the invalid QSizeF().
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
  QList<OrvLayerTreeModelLegendNode *> items = OrvDiagramRendererV2::legendItems( nodeLayer );
  items << symbolLegendNodes( nodeLayer, sizeLegendSymbolItems() );
  return items;
}

QList<double> OrvLinearlyInterpolatedDiagramRenderer::sizeLegendValues() const
{
  QList<double> values;
  double lower = mInterpolationSettings.lowerValue, upper = mInterpolationSettings.upperValue;
  // A range with an infinite or NaN end has no usable breaks, so it gives no values.
  if ( !std::isfinite( lower ) || !std::isfinite( upper ) )
    return values;
  if ( lower > upper )
    std::swap( lower, upper );
  // Round values inside the range, then the upper value: the largest diagram.
  if ( upper > lower )
  {
    // For 0 to 100, breaks of 0, 20, 40, 60, 80 and 100 leave 20 to 80 here. The strict
    // comparisons drop both ends, so the 100 appended below appears once. Equal ends skip this
    // step and give that single value.
    const QList<double> breaks = OrvSymbolLayerV2Utils::prettyBreaks( lower, upper, 5 );
    for ( double v : breaks )
      if ( v > lower && v < upper )
        values << v;
  }
  values << upper;
  return values;
}

QList<OrvLegendSymbolItemV2> OrvLinearlyInterpolatedDiagramRenderer::sizeLegendSymbolItems() const
{
  QList<OrvLegendSymbolItemV2> items;
  if ( !mShowSizeLegend || !mDiagram || !mSizeLegendSymbol )
    return items;
  const QList<double> values = sizeLegendValues();
  for ( int i = 0; i < values.size(); ++i )
  {
    const double v = values.at( i );
    const double size = mDiagram->legendSize( v, mSettings, mInterpolationSettings );
    // Written as a negation so that a NaN size is skipped along with zero and negative ones.
    if ( !( size > 0 ) || !std::isfinite( size ) )
      continue;
    // The size is set on a clone, so the configured legend symbol keeps its own size and unit.
    std::unique_ptr<OrvMarkerSymbolV2> symbol( mSizeLegendSymbol->clone() );
    symbol->setSize( size );
    symbol->setSizeUnit( mSettings.sizeType );
    symbol->setSizeMapUnitScale( mSettings.sizeScale );
    // Fifteen digits hide binary rounding: 0.1 + 0.2 is labelled 0.3. The key uses the position in
    // the value list, so a skipped value leaves a gap, such as diagram_size_0 followed by
    // diagram_size_2.
    items << OrvLegendSymbolItemV2( symbol.get(), QString::number( v, 'g', 15 ), QStringLiteral( "diagram_size_%1" ).arg( i ) );
  }
  return items;
}

void OrvLinearlyInterpolatedDiagramRenderer::readXML( const QDomElement &elem, const OrvVectorLayer *layer )
{
  auto number = [&elem]( const char *name, double fallback ) {
    bool ok = false;
    const double v = elem.attribute( QLatin1String( name ) ).toDouble( &ok );
    return ok && std::isfinite( v ) ? v : fallback;
  };
  // Starting from defaults keeps values of an earlier read out of the result.
  mInterpolationSettings = OrvDiagramInterpolationSettings();
  mInterpolationSettings.lowerValue = number( "lowerValue", 0.0 );
  mInterpolationSettings.upperValue = number( "upperValue", 0.0 );
  mInterpolationSettings.lowerSize = QSizeF( number( "lowerWidth", -1.0 ), number( "lowerHeight", -1.0 ) );
  mInterpolationSettings.upperSize = QSizeF( number( "upperWidth", -1.0 ), number( "upperHeight", -1.0 ) );
  // The expression is kept whether or not it is in use; older files hold it only when it is.
  mInterpolationSettings.classificationAttributeExpression = elem.attribute( QStringLiteral( "classificationAttributeExpression" ) );
  if ( elem.hasAttribute( QStringLiteral( "classificationAttributeIsExpression" ) ) )
    mInterpolationSettings.classificationAttributeIsExpression = elem.attribute( QStringLiteral( "classificationAttributeIsExpression" ) ) == QLatin1String( "1" );
  else
    mInterpolationSettings.classificationAttributeIsExpression = elem.hasAttribute( QStringLiteral( "classificationAttributeExpression" ) );
  // The field by name when the layer has it, by index otherwise.
  const QString field = elem.attribute( QStringLiteral( "classificationField" ) );
  // The name is tried first because an index points at another field once fields before it are
  // added or removed.
  int index = layer && !field.isEmpty() ? layer->fields().indexFromName( field ) : -1;
  if ( index < 0 )
  {
    bool ok = false;
    // Text that is no number gives index 0. A negative number is kept, and referencedFields()
    // ignores it.
    index = elem.attribute( QStringLiteral( "classificationAttribute" ) ).toInt( &ok );
    if ( !ok )
      index = 0;
  }
  mInterpolationSettings.classificationAttribute = index;
  mSettings = OrvDiagramSettings();
  const QDomElement categoryElem = elem.firstChildElement( QStringLiteral( "DiagramCategory" ) );
  if ( !categoryElem.isNull() )
    mSettings.readXML( categoryElem, layer );
  _readXML( elem, layer );
}

void OrvLinearlyInterpolatedDiagramRenderer::writeXML( QDomElement &layerElem, QDomDocument &doc, const OrvVectorLayer *layer ) const
{
  QDomElement e = doc.createElement( QStringLiteral( "LinearlyInterpolatedDiagramRenderer" ) );
  // Seventeen significant digits let a double come back from the text with exactly the same value.
  e.setAttribute( QStringLiteral( "lowerValue" ), QString::number( mInterpolationSettings.lowerValue, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "upperValue" ), QString::number( mInterpolationSettings.upperValue, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "lowerWidth" ), QString::number( mInterpolationSettings.lowerSize.width(), 'g', 17 ) );
  e.setAttribute( QStringLiteral( "lowerHeight" ), QString::number( mInterpolationSettings.lowerSize.height(), 'g', 17 ) );
  e.setAttribute( QStringLiteral( "upperWidth" ), QString::number( mInterpolationSettings.upperSize.width(), 'g', 17 ) );
  e.setAttribute( QStringLiteral( "upperHeight" ), QString::number( mInterpolationSettings.upperSize.height(), 'g', 17 ) );
  e.setAttribute( QStringLiteral( "classificationAttributeIsExpression" ), mInterpolationSettings.classificationAttributeIsExpression ? 1 : 0 );
  e.setAttribute( QStringLiteral( "classificationAttributeExpression" ), mInterpolationSettings.classificationAttributeExpression );
  e.setAttribute( QStringLiteral( "classificationAttribute" ), mInterpolationSettings.classificationAttribute );
  const int index = mInterpolationSettings.classificationAttribute;
  // An index outside the layer's fields has no name to write; readXML() then falls back on the
  // numeric attribute.
  if ( layer && index >= 0 && index < layer->fields().count() )
    e.setAttribute( QStringLiteral( "classificationField" ), layer->fields().at( index ).name() );
  mSettings.writeXML( e, doc, layer );
  _writeXML( e, doc, layer );
  layerElem.appendChild( e );
}
