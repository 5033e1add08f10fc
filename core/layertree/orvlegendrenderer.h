#ifndef ORVLEGENDRENDERER_H
#define ORVLEGENDRENDERER_H

#include <QList>
#include <QPointer>
#include <QSizeF>

#include "runtime/orvo_core_export.h"
#include "layertree/orvcomposerlegendstyle.h"
#include "layertree/orvlegendsettings.h"

class QPainter;
class OrvLayerTreeGroup;
class OrvLayerTreeLayer;
class OrvLayerTreeModel;
class OrvLayerTreeModelLegendNode;
class OrvLayerTreeNode;

/**
 * Lays out and draws the legend of a layer tree model: the title, then the
 * groups, layers and legend entries of the model's tree in columns, with
 * the fonts, margins and spacing of the settings. Painter units are
 * millimetres. minimumSize() reports exactly the size drawLegend() covers.
 *
 * The renderer refers to its model without owning it; a deleted model
 * leaves an empty legend.
 */
class ORVO_CORE_EXPORT OrvLegendRenderer
{
  public:
    OrvLegendRenderer( OrvLayerTreeModel *legendModel, const OrvLegendSettings &settings );

    //! The size the legend needs, in millimetres.
    QSizeF minimumSize();
    //! Sets a size the legend is drawn in (wider than the minimum moves a centred or right-aligned title).
    void setLegendSize( QSizeF s ) { mLegendSize = s; }
    QSizeF legendSize() const { return mLegendSize; }

    //! Draws the legend with its top left corner at the painter's origin.
    void drawLegend( QPainter *painter );

    //! The style a node's title is drawn with in \a model.
    static OrvComposerLegendStyle::Style nodeLegendStyle( OrvLayerTreeNode *node, OrvLayerTreeModel *model );
    //! Stores on \a node the style its title is drawn with.
    static void setNodeLegendStyle( OrvLayerTreeNode *node, OrvComposerLegendStyle::Style style );

  private:
    //! One thing drawn: a group or layer title, or a legend entry.
    struct Item
    {
      OrvLayerTreeNode *node = nullptr;          //!< for a title
      OrvLayerTreeModelLegendNode *legendNode = nullptr;  //!< for an entry
      OrvComposerLegendStyle::Style style = OrvComposerLegendStyle::Undefined;
      double symbolWidth = 0;   //!< entries: the symbol's width
      double labelWidth = 0;    //!< entries: the label's width
      double width = 0;         //!< titles: the text's width
      double height = 0;        //!< without the top margin
      double topMargin = 0;
    };

    //! Items that stay in one column.
    struct Atom
    {
      QList<Item> items;
      double height = 0;
      int column = 0;
    };

    QList<Atom> createAtomList( OrvLayerTreeGroup *parentGroup, bool splitLayer );
    void measureItem( Item &item );
    void setColumns( QList<Atom> &atomList );
    //! Lays the legend out, drawing it with \a painter when there is one; returns its size.
    QSizeF paintAndDetermineSize( QPainter *painter );
    QSizeF drawTitle( QPainter *painter, QPointF point, Qt::AlignmentFlag halignment, double legendWidth );
    QSizeF titleSize();
    double textBlockHeight( const QFont &font, int lines ) const;
    void drawItem( QPainter *painter, const Item &item, QPointF point, double labelXOffset );

    QPointer<OrvLayerTreeModel> mLegendModel;
    OrvLegendSettings mSettings;
    QSizeF mLegendSize;
};

#endif
