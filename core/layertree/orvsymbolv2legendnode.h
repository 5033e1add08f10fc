#ifndef ORVSYMBOLV2LEGENDNODE_H
#define ORVSYMBOLV2LEGENDNODE_H

#include <QSize>

#include "layertree/orvlayertreemodellegendnode.h"
#include "symbology/symbols/orvlegendsymbolitemv2.h"

class OrvSymbolV2;
class OrvFeatureRendererV2;

/**
 * The legend node of one entry of a vector layer's renderer: its symbol as
 * icon, its label, and for an entry that can be switched off a check box
 * that switches the entry on and off in the renderer, so the map draws or
 * skips its features.
 */
class ORVO_CORE_EXPORT OrvSymbolV2LegendNode : public OrvLayerTreeModelLegendNode
{
    Q_OBJECT

  public:
    OrvSymbolV2LegendNode( OrvLayerTreeLayer *nodeLayer, const OrvLegendSymbolItemV2 &item, QObject *parent = nullptr );

    Qt::ItemFlags flags() const override;
    QVariant data( int role ) const override;
    bool setData( const QVariant &value, int role ) override;

    QSizeF drawSymbol( const OrvLegendSettings &settings, ItemContext *ctx, double itemHeight ) const override;

    void setEmbeddedInParent( bool embedded ) override;
    void setUserLabel( const QString &userLabel ) override;

    bool isScaleOK( double scale ) const override { return mItem.isScaleOK( scale ); }
    void invalidateMapBasedData() override;

    //! The size of the icon shown in the model, in pixels.
    void setIconSize( QSize sz ) { mIconSize = sz; }
    QSize iconSize() const { return mIconSize; }
    //! The icon size that shows the symbol whole: at least iconSize(), larger for large markers.
    QSize minimumIconSize() const;

    //! The entry's symbol (the node keeps it), null for none.
    const OrvSymbolV2 *symbol() const { return mItem.symbol(); }
    //! Takes \a symbol over and gives the renderer's entry a copy of it, so the map draws it too.
    void setSymbol( OrvSymbolV2 *symbol );

    //! Switches every entry of the layer's renderer on.
    void checkAllItems();
    //! Switches every entry of the layer's renderer off.
    void uncheckAllItems();

    //! The node's label from the entry, the user label or (embedded) the layer's name.
    void updateLabel();

  private:
    OrvFeatureRendererV2 *renderer() const;
    void checkAll( bool state );

    OrvLegendSymbolItemV2 mItem;
    mutable QIcon mPixmapCache;
    mutable QSize mPixmapCacheSize;
    QString mLabel;
    bool mSymbolUsesMapUnits = false;
    QSize mIconSize;
};

#endif
