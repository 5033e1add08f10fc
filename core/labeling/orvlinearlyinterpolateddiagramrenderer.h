#ifndef ORVLINEARLYINTERPOLATEDDIAGRAMRENDERER_H
#define ORVLINEARLYINTERPOLATEDDIAGRAMRENDERER_H

#include "labeling/orvdiagramrendererv2.h"
#include "symbology/symbols/orvlegendsymbolitemv2.h"

/**
 * One settings record; the size of a feature's diagram grows from the lower
 * to the upper size as its classification value (a field or an expression)
 * goes from the lower to the upper value.
 *
 * With the size legend on, the legend shows the size legend symbol at the
 * diagram's legend size for a few round values between the lower and the
 * upper value, and for the upper value itself.
 */
class ORVO_CORE_EXPORT OrvLinearlyInterpolatedDiagramRenderer : public OrvDiagramRendererV2
{
  public:
    OrvLinearlyInterpolatedDiagramRenderer() = default;
    OrvLinearlyInterpolatedDiagramRenderer( const OrvLinearlyInterpolatedDiagramRenderer &other ) = default;
    OrvLinearlyInterpolatedDiagramRenderer &operator=( const OrvLinearlyInterpolatedDiagramRenderer &other ) = default;
    ~OrvLinearlyInterpolatedDiagramRenderer() override;

    OrvLinearlyInterpolatedDiagramRenderer *clone() const override;

    QList<OrvDiagramSettings> diagramSettings() const override;
    void setDiagramSettings( const OrvDiagramSettings &s ) { mSettings = s; }

    QList<QString> diagramAttributes() const override;
    QSet<QString> referencedFields( const OrvExpressionContext &context = OrvExpressionContext(), const OrvFields &fields = OrvFields() ) const override;

    QString rendererName() const override { return QStringLiteral( "LinearlyInterpolated" ); }

    void setLowerValue( double val ) { mInterpolationSettings.lowerValue = val; }
    double lowerValue() const { return mInterpolationSettings.lowerValue; }
    void setUpperValue( double val ) { mInterpolationSettings.upperValue = val; }
    double upperValue() const { return mInterpolationSettings.upperValue; }
    void setLowerSize( QSizeF s ) { mInterpolationSettings.lowerSize = s; }
    QSizeF lowerSize() const { return mInterpolationSettings.lowerSize; }
    void setUpperSize( QSizeF s ) { mInterpolationSettings.upperSize = s; }
    QSizeF upperSize() const { return mInterpolationSettings.upperSize; }
    int classificationAttribute() const { return mInterpolationSettings.classificationAttribute; }
    void setClassificationAttribute( int index ) { mInterpolationSettings.classificationAttribute = index; }
    QString classificationAttributeExpression() const { return mInterpolationSettings.classificationAttributeExpression; }
    void setClassificationAttributeExpression( const QString &expression ) { mInterpolationSettings.classificationAttributeExpression = expression; }
    bool classificationAttributeIsExpression() const { return mInterpolationSettings.classificationAttributeIsExpression; }
    void setClassificationAttributeIsExpression( bool isExpression ) { mInterpolationSettings.classificationAttributeIsExpression = isExpression; }

    void readXML( const QDomElement &elem, const OrvVectorLayer *layer ) override;
    void writeXML( QDomElement &layerElem, QDomDocument &doc, const OrvVectorLayer *layer ) const override;

    QList<OrvLayerTreeModelLegendNode *> legendItems( OrvLayerTreeLayer *nodeLayer ) const override;

    //! The values that the size legend shows, smallest first.
    QList<double> sizeLegendValues() const;
    //! The entries of the size legend (none when it is off or there is no diagram or symbol).
    QList<OrvLegendSymbolItemV2> sizeLegendSymbolItems() const;

  protected:
    bool diagramSettings( const OrvFeature &feature, const OrvRenderContext &c, OrvDiagramSettings &s ) override;
    QSizeF diagramSize( const OrvFeature &, const OrvRenderContext &c ) override;

  private:
    OrvDiagramSettings mSettings;
    OrvDiagramInterpolationSettings mInterpolationSettings;
};

#endif
