/*
 * Declares a renderer that holds a single OrvDiagramSettings by value: the public methods set,
 * list and store it, and the protected overloads derive a feature's settings and size from it.
 */
#ifndef ORVSINGLECATEGORYDIAGRAMRENDERER_H
#define ORVSINGLECATEGORYDIAGRAMRENDERER_H

#include "labeling/orvdiagramrendererv2.h"

//! One settings record and one fixed size for every feature.
class ORVO_CORE_EXPORT OrvSingleCategoryDiagramRenderer : public OrvDiagramRendererV2
{
  public:
    OrvSingleCategoryDiagramRenderer() = default;
    OrvSingleCategoryDiagramRenderer( const OrvSingleCategoryDiagramRenderer &other ) = default;
    OrvSingleCategoryDiagramRenderer &operator=( const OrvSingleCategoryDiagramRenderer &other ) = default;
    ~OrvSingleCategoryDiagramRenderer() override;

    OrvSingleCategoryDiagramRenderer *clone() const override;

    QString rendererName() const override { return QStringLiteral( "SingleCategory" ); }
    // Read straight from the settings, so the list changes with setDiagramSettings() and
    // readXML().
    QList<QString> diagramAttributes() const override { return mSettings.categoryAttributes; }

    void setDiagramSettings( const OrvDiagramSettings &s ) { mSettings = s; }
    QList<OrvDiagramSettings> diagramSettings() const override;

    void readXML( const QDomElement &elem, const OrvVectorLayer *layer ) override;
    void writeXML( QDomElement &layerElem, QDomDocument &doc, const OrvVectorLayer *layer ) const override;

    QList<OrvLayerTreeModelLegendNode *> legendItems( OrvLayerTreeLayer *nodeLayer ) const override;

  protected:
    // Fills s and returns true whatever the feature; the public overload lists the stored settings
    // without one.
    bool diagramSettings( const OrvFeature &feature, const OrvRenderContext &c, OrvDiagramSettings &s ) override;
    QSizeF diagramSize( const OrvFeature &, const OrvRenderContext &c ) override;

  private:
    // Copied by the defaulted copy constructor, so a clone has its own record.
    OrvDiagramSettings mSettings;
};

#endif
