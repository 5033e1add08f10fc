#ifndef ORVCOMPOSERLEGEND_H
#define ORVCOMPOSERLEGEND_H

#include <memory>

#include <QPointer>

#include "runtime/orvo_core_export.h"
#include "composer/orvcomposeritem.h"
#include "composer/orvlegendmodel.h"
#include "composer/orvlegendmodelv2.h"
#include "layertree/orvcomposerlegendstyle.h"
#include "layertree/orvlegendsettings.h"

class OrvComposerMap;
class OrvLayerTreeGroup;

/**
 * A layout item that draws the legend of a layer tree with the legend
 * renderer: a title, then groups, layers and their legend entries in one or
 * more columns, in the text styles, spacing and sizes of its settings
 * (millimetres).
 *
 * The legend follows the project's layer tree while it updates
 * automatically; otherwise it draws a tree of its own, copied from the
 * project when automatic update is switched off, which it writes to and
 * reads from XML. With resizeToContents() (the default) its box grows and
 * shrinks with what it draws.
 *
 * Linked to a map item, it can show only the entries of what that map draws
 * (the symbols and categories of features inside the map's extent) and, in
 * an atlas, only those of features inside the current atlas feature. The
 * filter is worked out again before the next draw whenever the map, its
 * extent, its layers or the atlas feature change.
 */
class ORVO_CORE_EXPORT OrvComposerLegend : public OrvComposerItem
{
    Q_OBJECT

  public:
    explicit OrvComposerLegend( OrvComposition *composition );
    ~OrvComposerLegend() override;

    int type() const override { return ComposerLegend; }
    void paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget ) override;

    //! Lays the legend out and returns its size; draws it too when \a painter is given.
    QSizeF paintAndDetermineSize( QPainter *painter );
    //! Sets the box to the size the content needs (when it resizes to its contents).
    void adjustBoxSize();
    void setResizeToContents( bool enabled );
    bool resizeToContents() const { return mSizeToContents; }

    //! The model the legend draws; owned by the legend.
    OrvLegendModelV2 *modelV2() { return mLegendModel.get(); }
    //! The item-based model of the legend's tree (filled again by updateLegend()).
    OrvLegendModel *model() { return &mItemModel; }

    //! Whether the legend follows the project's layer tree.
    void setAutoUpdateModel( bool autoUpdate );
    bool autoUpdateModel() const;

    //! The map the legend's filters follow (none when it was deleted).
    const OrvComposerMap *composerMap() const { return mComposerMap; }
    void setComposerMap( const OrvComposerMap *map );

    //! Whether only the entries of what the linked map draws are shown.
    void setLegendFilterByMapEnabled( bool enabled );
    bool legendFilterByMapEnabled() const { return mLegendFilterByMap; }
    //! Whether only the entries of features inside the current atlas feature are shown.
    void setLegendFilterOutAtlas( bool doFilter );
    bool legendFilterOutAtlas() const { return mFilterOutAtlas; }

    void setTitle( const QString &t );
    QString title() const { return mSettings.title(); }
    Qt::AlignmentFlag titleAlignment() const { return mSettings.titleAlignment(); }
    void setTitleAlignment( Qt::AlignmentFlag alignment );

    //! The legend's own style of \a s (changes through it change the legend).
    OrvComposerLegendStyle &rstyle( OrvComposerLegendStyle::Style s ) { return mSettings.rstyle( s ); }
    OrvComposerLegendStyle style( OrvComposerLegendStyle::Style s ) const { return mSettings.style( s ); }
    void setStyle( OrvComposerLegendStyle::Style s, const OrvComposerLegendStyle &style );
    QFont styleFont( OrvComposerLegendStyle::Style s ) const { return mSettings.style( s ).font(); }
    void setStyleFont( OrvComposerLegendStyle::Style s, const QFont &f );
    void setStyleMargin( OrvComposerLegendStyle::Style s, double margin );
    void setStyleMargin( OrvComposerLegendStyle::Style s, OrvComposerLegendStyle::Side side, double margin );

    double boxSpace() const { return mSettings.boxSpace(); }
    void setBoxSpace( double s );
    double columnSpace() const { return mSettings.columnSpace(); }
    void setColumnSpace( double s );
    QColor fontColor() const { return mSettings.fontColor(); }
    void setFontColor( const QColor &c );
    double symbolWidth() const { return mSettings.symbolSize().width(); }
    void setSymbolWidth( double w );
    double symbolHeight() const { return mSettings.symbolSize().height(); }
    void setSymbolHeight( double h );
    double wmsLegendWidth() const { return mSettings.wmsLegendSize().width(); }
    void setWmsLegendWidth( double w );
    double wmsLegendHeight() const { return mSettings.wmsLegendSize().height(); }
    void setWmsLegendHeight( double h );
    void setWrapChar( const QString &t );
    QString wrapChar() const { return mSettings.wrapChar(); }
    int columnCount() const { return mSettings.columnCount(); }
    void setColumnCount( int c );
    bool splitLayer() const { return mSettings.splitLayer(); }
    void setSplitLayer( bool s );
    bool equalColumnWidth() const { return mSettings.equalColumnWidth(); }
    void setEqualColumnWidth( bool s );
    bool drawRasterBorder() const { return mSettings.drawRasterBorder(); }
    void setDrawRasterBorder( bool enabled );
    QColor rasterBorderColor() const { return mSettings.rasterBorderColor(); }
    void setRasterBorderColor( const QColor &color );
    double rasterBorderWidth() const { return mSettings.rasterBorderWidth(); }
    void setRasterBorderWidth( double width );

    //! Lays the legend out again after its model changed.
    void synchronizeWithModel();
    //! Refreshes the legends of the layers and the box.
    void updateLegend();
    void updateItem() override;
    QString displayName() const override;

    bool writeXML( QDomElement &elem, QDomDocument &doc ) const override;
    bool readXML( const QDomElement &itemElem, const QDomDocument &doc ) override;

    //! The settings the legend draws with (for the renderer benchmark and helpers).
    const OrvLegendSettings &legendSettings() const { return mSettings; }

  public slots:
    //! Forgets the linked map (it is being deleted): the legend shows everything again.
    void invalidateCurrentMap();

  private slots:
    void contentChanged();
    //! The map, its extent or the atlas feature changed: the filter is stale.
    void filterInputChanged();
    //! The atlas feature changed, or the atlas stopped: the filter is stale when it follows the atlas.
    void atlasChanged();
    //! The linked map's layers are drawn again: the filter is stale when it follows the map.
    void mapLayersChanged();

  private:
    void setCustomLayerTree( OrvLayerTreeGroup *rootGroup );
    void settingsChanged();
    //! The settings for drawing at the composition's resolution.
    OrvLegendSettings drawingSettings() const;
    //! Sets the model's filter from the map and the atlas when it is stale.
    void updateFilter();
    bool atlasFilterActive() const;

    OrvLegendSettings mSettings;
    std::unique_ptr<OrvLegendModelV2> mLegendModel;
    OrvLegendModel mItemModel;
    std::unique_ptr<OrvLayerTreeGroup> mCustomLayerTree;
    bool mSizeToContents = true;
    bool mLegendFilterByMap = false;
    bool mFilterOutAtlas = false;
    QPointer<OrvComposerMap> mComposerMap;
    //! Waits for the map the XML named to be added to the composition.
    QMetaObject::Connection mPendingMapLink;
    bool mFilterStale = false;
    //! Set while the filter is applied: the model's signals do not resize the box.
    bool mApplyingFilter = false;
    //! Re-entrance guard: resizing the box from paint() must not paint again.
    bool mAdjusting = false;
};

#endif
