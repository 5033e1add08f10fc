// Test helper: a composer item that shows a map extent, as map items do, so
// that world files of exported images can be checked before map items exist.
#include "composer/orvcomposeritem.h"
#include "composer/orvcomposerreferencemap.h"
#include "composer/orvcomposition.h"

namespace
{
  class ReferenceMap : public OrvComposerItem, public OrvComposerReferenceMap
  {
    public:
      ReferenceMap( OrvComposition *composition, const QRectF &extent )
        : OrvComposerItem( composition )
        , mExtent( extent )
      {
      }

      QPolygonF visibleExtentPolygon() const override
      {
        return QPolygonF() << QPointF( mExtent.left(), mExtent.bottom() ) << QPointF( mExtent.right(), mExtent.bottom() )
               << QPointF( mExtent.right(), mExtent.top() ) << QPointF( mExtent.left(), mExtent.top() );
      }

    private:
      // x: left to right, y: bottom (top()) to top (bottom()), in map units.
      QRectF mExtent;
  };
}

extern "C" {

// A map item at (x, y, width, height) mm showing [minX, maxX] x [minY, maxY],
// added to the composition, which owns it.
void *orvtest_reference_map( void *composition, double x, double y, double width, double height,
                             double minX, double minY, double maxX, double maxY )
{
  OrvComposition *c = static_cast<OrvComposition *>( composition );
  ReferenceMap *map = new ReferenceMap( c, QRectF( minX, minY, maxX - minX, maxY - minY ) );
  map->setSceneRect( QRectF( x, y, width, height ) );
  c->addComposerItem( map );
  return static_cast<OrvComposerItem *>( map );
}

}
