#ifndef ORVCOMPOSERNODESITEM_H
#define ORVCOMPOSERNODESITEM_H

#include <QPolygonF>

#include "composer/orvcomposeritem.h"

/**
 * A layout item whose geometry is a list of nodes: the base of polygons and
 * polylines. Nodes are given and returned in scene coordinates and kept in
 * the item's own; the item's rectangle is their bounding box, and resizing
 * the item scales the nodes into the new rectangle. Subclasses insert and
 * remove nodes, draw them and keep their style in the layout XML.
 */
class OrvSymbolV2;

class ORVO_CORE_EXPORT OrvComposerNodesItem : public OrvComposerItem
{
    Q_OBJECT

  public:
    //! \a mTagName names the element the item writes itself as.
    OrvComposerNodesItem( QString mTagName, OrvComposition *c );
    //! Nodes of \a polygon, in scene coordinates.
    OrvComposerNodesItem( QString mTagName, QPolygonF polygon, OrvComposition *c );
    ~OrvComposerNodesItem() override;

    /**
     * Inserts a node at \a pt (scene coordinates) into the segment nearest to
     * it, or at the end while the item has fewer than two nodes. With
     * \a checkArea the point must lie within \a radius of a segment.
     */
    bool addNode( const QPointF &pt, const bool checkArea = true, const double radius = 10 );
    bool moveNode( const int index, const QPointF &node );
    //! The node nearest to \a node; with \a searchInRadius -1 when none is within \a radius.
    int nodeAtPosition( QPointF node, const bool searchInRadius = true, const double radius = 10 );
    //! Writes the scene position of node \a index into \a position; false for an index out of range.
    bool nodePosition( const int index, QPointF &position );
    bool removeNode( const int index );
    int nodesSize() { return mPolygon.size(); }

    bool setSelectedNode( const int index );
    int selectedNode() { return mSelectedNode; }
    void unselectNode() { mSelectedNode = -1; }
    //! Whether the nodes are drawn as handles (never in exports).
    void setDisplayNodes( const bool display = true ) { mDrawNodes = display; }

    void paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget ) override;
    bool writeXML( QDomElement &elem, QDomDocument &doc ) const override;
    bool readXML( const QDomElement &itemElem, const QDomDocument &doc ) override;

    //! The nodes in item coordinates.
    QPolygonF nodes() const { return mPolygon; }

  protected:
    //! The nodes in the item's coordinates.
    QPolygonF mPolygon;
    int mSelectedNode = -1;
    bool mDrawNodes = false;

    //! Inserts \a newNode (item coordinates) before node \a nodeIndex.
    virtual bool _addNode( const int nodeIndex, const QPointF &newNode, const double radius ) = 0;
    virtual bool _removeNode( const int nodeIndex ) = 0;
    //! Draws the item in its coordinates.
    virtual void _draw( QPainter *painter ) = 0;
    virtual void _readXMLStyle( const QDomElement &elmt ) = 0;
    virtual void _writeXMLStyle( QDomDocument &doc, QDomElement &elmt ) const = 0;

    //! Scales the nodes into the item's rectangle.
    void rescaleToFitBoundingBox();
    double computeDistance( const QPointF &pt1, const QPointF &pt2 ) const;
    //! Fits the item's rectangle to the nodes, which keep their scene positions.
    void updateSceneRect();

    //! Inserts \a node before node \a index (0 to nodesSize()).
    bool insertNode( int index, const QPointF &node );
    //! Removes node \a index unless that would leave fewer than \a minimum nodes.
    bool eraseNode( int index, int minimum );
    //! The symbol of the style element under \a elmt (owned by the caller) when it is of \a symbolType; null otherwise.
    static OrvSymbolV2 *readStyleSymbol( const QDomElement &elmt, int symbolType );
    static void writeStyleSymbol( OrvSymbolV2 *symbol, QDomDocument &doc, QDomElement &elmt );

  private:
    void init();
    void drawNodes( QPainter *painter ) const;

    QString mTagName;
    bool mFittingRect = false;
};

#endif
