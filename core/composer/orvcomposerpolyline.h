#ifndef ORVCOMPOSERPOLYLINE_H
#define ORVCOMPOSERPOLYLINE_H

#include <memory>

#include "composer/orvcomposernodesitem.h"

class OrvLineSymbolV2;

/**
 * A layout item drawing its nodes as an open line with a line symbol.
 * The item keeps its own copy of the symbol it is given.
 */
class ORVO_CORE_EXPORT OrvComposerPolyline : public OrvComposerNodesItem
{
    Q_OBJECT

  public:
    explicit OrvComposerPolyline( OrvComposition *c );
    //! Nodes of \a polygon, in scene coordinates.
    OrvComposerPolyline( QPolygonF polygon, OrvComposition *c );
    ~OrvComposerPolyline() override;

    QString displayName() const override;
    int type() const override { return ComposerPolyline; }

    OrvLineSymbolV2 *polylineStyleSymbol() { return mPolylineStyleSymbol.get(); }
    //! Draws with a copy of \a symbol; the caller keeps its own. Null keeps the current symbol.
    void setPolylineStyleSymbol( OrvLineSymbolV2 *symbol );

  protected:
    bool _addNode( const int indexPoint, const QPointF &newPoint, const double radius ) override;
    bool _removeNode( const int nodeIndex ) override;
    void _draw( QPainter *painter ) override;
    void _readXMLStyle( const QDomElement &elmt ) override;
    void _writeXMLStyle( QDomDocument &doc, QDomElement &elmt ) const override;
    void createDefaultPolylineStyleSymbol();

    std::unique_ptr<OrvLineSymbolV2> mPolylineStyleSymbol;
};

#endif
