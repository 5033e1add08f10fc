#ifndef ORVLAYERTREEMODELLEGENDNODE_H
#define ORVLAYERTREEMODELLEGENDNODE_H

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QSizeF>
#include <QVariant>

#include "runtime/orvo_core_export.h"
#include "runtime/orvwatchedvalue.h"

class QPainter;
class OrvLayerTreeLayer;
class OrvLayerTreeModel;
class OrvLegendSettings;

/**
 * One entry of a layer's legend (a symbol, a colour, an image, a label) as
 * the layer tree model shows it below the layer's node and as the legend
 * renderer draws it. Sizes and positions of the drawing functions are in
 * millimetres.
 */
class ORVO_CORE_EXPORT OrvLayerTreeModelLegendNode : public QObject
{
    Q_OBJECT

  public:
    //! Item data roles of legend nodes beyond Qt's own.
    enum LegendNodeRoles
    {
      RuleKeyRole = Qt::UserRole,     //!< the renderer's key of the entry
      SymbolV2LegacyRuleKeyRole,      //!< the address of the renderer's symbol, as an integer
      ParentRuleKeyRole               //!< the key of the entry's parent entry
    };

    //! Where and with what a node draws; a null painter only measures.
    struct ItemContext : public OrvWatchedValue
    {
      QPainter *painter = nullptr;
      QPointF point;
      double labelXOffset = 0.0;
    };

    //! The sizes a node drew (or would draw).
    struct ItemMetrics
    {
      QSizeF symbolSize;
      QSizeF labelSize;
    };

    /**
     * A node of \a nodeL's legend. The node follows the layer node without
     * owning it: layerNode() is null once the layer node is deleted.
     */
    explicit OrvLayerTreeModelLegendNode( OrvLayerTreeLayer *nodeL, QObject *parent = nullptr );
    ~OrvLayerTreeModelLegendNode() override;

    OrvLayerTreeLayer *layerNode() const;
    //! The model showing the node, null when none does.
    OrvLayerTreeModel *model() const;

    virtual Qt::ItemFlags flags() const;
    virtual QVariant data( int role ) const = 0;
    virtual bool setData( const QVariant &value, int role );

    virtual bool isEmbeddedInParent() const { return mEmbeddedInParent; }
    virtual void setEmbeddedInParent( bool embedded ) { mEmbeddedInParent = embedded; }

    virtual QString userLabel() const { return mUserLabel; }
    virtual void setUserLabel( const QString &userLabel ) { mUserLabel = userLabel; }

    //! Whether the node applies at the scale denominator \a scale.
    virtual bool isScaleOK( double scale ) const { Q_UNUSED( scale ); return true; }

    //! Drops what the node derived from the map view (scale, extent).
    virtual void invalidateMapBasedData() {}

    //! Draws the symbol and its label at ctx->point; measures only without a painter.
    virtual ItemMetrics draw( const OrvLegendSettings &settings, ItemContext *ctx );
    //! Draws the symbol in a row \a itemHeight high; returns its size.
    virtual QSizeF drawSymbol( const OrvLegendSettings &settings, ItemContext *ctx, double itemHeight ) const;
    //! Draws the label right of a symbol of \a symbolSize; returns the label's size.
    virtual QSizeF drawSymbolText( const OrvLegendSettings &settings, ItemContext *ctx, QSizeF symbolSize ) const;

  signals:
    void dataChanged();

  protected:
    //! Pixmaps and icons need a GUI application; without one nodes show none.
    static bool canMakePixmaps();

    QPointer<OrvLayerTreeLayer> mLayerNode;
    bool mEmbeddedInParent = false;
    QString mUserLabel;
};

Q_DECLARE_METATYPE( OrvLayerTreeModelLegendNode::ItemContext )
Q_DECLARE_METATYPE( OrvLayerTreeModelLegendNode::ItemMetrics )

#endif
