#ifndef ORVCOMPOSERPOLYGON_H
#define ORVCOMPOSERPOLYGON_H

#include <memory>

#include "composer/orvcomposernodesitem.h"

class OrvFillSymbolV2;

/**
 * A layout item drawing its nodes as a closed polygon with a fill symbol.
 * The item keeps its own copy of the symbol it is given.
 */
class ORVO_CORE_EXPORT OrvComposerPolygon : public OrvComposerNodesItem
{
    Q_OBJECT

  public:
    explicit OrvComposerPolygon( OrvComposition *c );
    //! Nodes of \a polygon, in scene coordinates.
    OrvComposerPolygon( QPolygonF polygon, OrvComposition *c );
    ~OrvComposerPolygon() override;

    QString displayName() const override;
    int type() const override { return ComposerPolygon; }

    OrvFillSymbolV2 *polygonStyleSymbol() { return mPolygonStyleSymbol.get(); }
    //! Draws with a copy of \a symbol; the caller keeps its own. Null keeps the current symbol.
    void setPolygonStyleSymbol( OrvFillSymbolV2 *symbol );

  protected:
    bool _addNode( const int indexPoint, const QPointF &newPoint, const double radius ) override;
    bool _removeNode( const int nodeIndex ) override;
    void _draw( QPainter *painter ) override;
    void _readXMLStyle( const QDomElement &elmt ) override;
    void _writeXMLStyle( QDomDocument &doc, QDomElement &elmt ) const override;
    void createDefaultPolygonStyleSymbol();

    std::unique_ptr<OrvFillSymbolV2> mPolygonStyleSymbol;
};

#endif
