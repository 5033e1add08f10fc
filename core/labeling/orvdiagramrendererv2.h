#ifndef ORVDIAGRAMRENDERERV2_H
#define ORVDIAGRAMRENDERERV2_H

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>

#include "labeling/orvdiagramsettings.h"
#include "expressions/orvexpressioncontext.h"
#include "feature/orvfields.h"
#include "runtime/orvo_core_export.h"

class OrvDiagram;
class OrvFeature;
class OrvLayerTreeLayer;
class OrvLayerTreeModelLegendNode;
class OrvLegendSymbolItemV2;
class OrvMarkerSymbolV2;
class OrvRenderContext;
class OrvVectorLayer;
class QPainter;

/**
 * Decides the diagram settings and size of each feature of a layer and
 * draws its diagram. Owns its diagram and its size legend symbol.
 *
 * A renderer is saved as an element named after its kind
 * ("SingleCategoryDiagramRenderer", "LinearlyInterpolatedDiagramRenderer")
 * appended to the layer's element; its "diagramType" attribute names the
 * diagram kind.
 */
class ORVO_CORE_EXPORT OrvDiagramRendererV2
{
  public:
    OrvDiagramRendererV2();
    virtual ~OrvDiagramRendererV2();

    virtual OrvDiagramRendererV2 *clone() const = 0;

    //! The size of the feature's diagram in map units (invalid when it has none).
    virtual QSizeF sizeMapUnits( const OrvFeature &feature, const OrvRenderContext &c );

    virtual QString rendererName() const = 0;

    //! The category expressions of the diagrams.
    virtual QList<QString> diagramAttributes() const = 0;

    //! The fields the diagrams read.
    virtual QSet<QString> referencedFields( const OrvExpressionContext &context = OrvExpressionContext(), const OrvFields &fields = OrvFields() ) const;

    //! Draws the feature's diagram with its lower left corner at \a pos (painter units).
    void renderDiagram( const OrvFeature &feature, OrvRenderContext &c, QPointF pos );

    //! Takes ownership of \a d (the held diagram is deleted).
    void setDiagram( OrvDiagram *d );
    OrvDiagram *diagram() const { return mDiagram; }
    //! Gives up the diagram without deleting it (the caller owns it).
    OrvDiagram *takeDiagram();

    virtual QList<OrvDiagramSettings> diagramSettings() const = 0;

    virtual void readXML( const QDomElement &elem, const OrvVectorLayer *layer ) = 0;
    virtual void writeXML( QDomElement &layerElem, QDomDocument &doc, const OrvVectorLayer *layer ) const = 0;

    virtual QList<OrvLayerTreeModelLegendNode *> legendItems( OrvLayerTreeLayer *nodeLayer ) const;

    bool attributeLegend() const { return mShowAttributeLegend; }
    void setAttributeLegend( bool enabled ) { mShowAttributeLegend = enabled; }
    bool sizeLegend() const { return mShowSizeLegend; }
    void setSizeLegend( bool enabled ) { mShowSizeLegend = enabled; }
    OrvMarkerSymbolV2 *sizeLegendSymbol() const { return mSizeLegendSymbol; }
    //! Takes ownership of \a symbol; the previous symbol is deleted (unless it is the same).
    void setSizeLegendSymbol( OrvMarkerSymbolV2 *symbol );
    //! Gives up the size legend symbol without deleting it (the caller owns it).
    OrvMarkerSymbolV2 *takeSizeLegendSymbol();

    //! Whether the renderer draws anything: a diagram and an enabled category.
    bool isEnabled() const;

    //! A new renderer read from the renderer element of a layer (null when there is none or it cannot be read).
    static OrvDiagramRendererV2 *createFromXml( const QDomElement &layerElem, const OrvVectorLayer *layer );
    //! A new diagram of the kind named \a name ("Pie", "Text", "Histogram"); null for other names.
    static OrvDiagram *createDiagram( const QString &name );

    //! Makes the legend entry of one symbol item (set by the layer tree, which lives above the diagrams).
    typedef OrvLayerTreeModelLegendNode *( *SymbolLegendFactory )( OrvLayerTreeLayer *nodeLayer, const OrvLegendSymbolItemV2 &item );
    static void setSymbolLegendFactory( SymbolLegendFactory factory );
    //! Legend entries of \a items for \a nodeLayer (the caller owns them); none without a factory.
    static QList<OrvLayerTreeModelLegendNode *> symbolLegendNodes( OrvLayerTreeLayer *nodeLayer, const QList<OrvLegendSymbolItemV2> &items );

  protected:
    OrvDiagramRendererV2( const OrvDiagramRendererV2 &other );
    OrvDiagramRendererV2 &operator=( const OrvDiagramRendererV2 &other );

    //! The settings of the feature's diagram; false when it has none.
    virtual bool diagramSettings( const OrvFeature &feature, const OrvRenderContext &c, OrvDiagramSettings &s ) = 0;
    //! The size of the feature's diagram in the unit of its settings.
    virtual QSizeF diagramSize( const OrvFeature &feature, const OrvRenderContext &c ) = 0;

    //! Converts a size in millimetres to map units.
    void convertSizeToMapUnits( QSizeF &size, const OrvRenderContext &context ) const;
    //! The resolution of the painter's device (-1 without one).
    static int dpiPaintDevice( const QPainter *painter );

    //! Reads and writes what every kind has: the diagram kind, the legend flags and the size legend symbol.
    void _readXML( const QDomElement &elem, const OrvVectorLayer *layer );
    void _writeXML( QDomElement &rendererElem, QDomDocument &doc, const OrvVectorLayer *layer ) const;

    OrvDiagram *mDiagram = nullptr;
    bool mShowAttributeLegend = true;
    bool mShowSizeLegend = false;
    OrvMarkerSymbolV2 *mSizeLegendSymbol = nullptr;

    friend class OrvPalLabeling;
};

#endif
