#ifndef ORVDIAGRAMLAYERSETTINGS_H
#define ORVDIAGRAMLAYERSETTINGS_H

#include <QDomDocument>
#include <QDomElement>
#include <QSet>
#include <QString>

#include "expressions/orvexpressioncontext.h"
#include "feature/orvfields.h"
#include "runtime/orvo_core_export.h"
#include "runtime/orvwatchedvalue.h"

class OrvCoordinateTransform;
class OrvDiagramRendererV2;
class OrvMapToPixel;
class OrvVectorLayer;

/**
 * How the diagrams of a layer are placed: mode and line flags, priority,
 * z-index, distance (millimetres), whether the features are obstacles and
 * whether every diagram shows; the columns of a fixed position; and, while
 * a map is labelled, the renderer and transforms that draw them.
 *
 * The renderer and the coordinate transform handed to setRenderer() and
 * setCoordinateTransform() belong to the record; objects stored straight in
 * the members do not (the record deletes only what it owns, whatever the
 * members point to later). A copy owns copies of all three pointed-to
 * objects, so it never shares them with its source.
 *
 * In XML the record is a "DiagramLayerSettings" element.
 */
class ORVO_CORE_EXPORT OrvDiagramLayerSettings : public OrvWatchedValue
{
  public:
    //! Registers what vector layers ask of their diagram renderers and settings (OrvBuiltins::registerAll() calls it).
    static void registerLayerFactory();

    enum Placement
    {
      AroundPoint = 0,
      OverPoint,
      Line,
      Curved,
      Horizontal,
      Free
    };

    enum LinePlacementFlags
    {
      OnLine = 1,
      AboveLine = 1 << 1,
      BelowLine = 1 << 2,
      MapOrientation = 1 << 3,
    };

    OrvDiagramLayerSettings();
    OrvDiagramLayerSettings( const OrvDiagramLayerSettings &rh );
    OrvDiagramLayerSettings &operator=( const OrvDiagramLayerSettings &rh );
    ~OrvDiagramLayerSettings();

    Placement getPlacement() const { return placement; }
    void setPlacement( Placement value ) { placement = value; }
    //! The placement, AroundPoint for a value no placement has.
    Placement validPlacement() const;

    unsigned int linePlacementFlags() const { return placementFlags; }
    void setLinePlacementFlags( unsigned int value ) { placementFlags = value; }

    int getPriority() const { return priority; }
    void setPriority( int value ) { priority = value; }

    double getZIndex() const { return zIndex; }
    void setZIndex( double value ) { zIndex = value; }

    bool isObstacle() const { return obstacle; }
    void setIsObstacle( bool isObstacle ) { obstacle = isObstacle; }

    double distance() const { return dist; }
    void setDistance( double value ) { dist = value; }

    OrvDiagramRendererV2 *getRenderer() { return renderer; }
    const OrvDiagramRendererV2 *getRenderer() const { return renderer; }
    //! Takes ownership of \a diagramRenderer; a renderer the record owned is deleted.
    void setRenderer( OrvDiagramRendererV2 *diagramRenderer );

    OrvCoordinateTransform *coordinateTransform() const { return ct; }
    //! Takes ownership of \a transform; a transform the record owned is deleted.
    void setCoordinateTransform( OrvCoordinateTransform *transform );

    //! Takes ownership of \a mapToPixel (null: none) as xform; one the record owned is deleted.
    void setMapToPixel( OrvMapToPixel *mapToPixel );

    //! The objects the record owns (null when it owns none).
    OrvDiagramRendererV2 *ownedRenderer() const { return mOwnedRenderer; }
    OrvCoordinateTransform *ownedCoordinateTransform() const { return mOwnedCt; }
    OrvMapToPixel *ownedMapToPixel() const { return mOwnedXform; }
    //! Gives up ownership of the owned renderer or transform (the pointers stay); the caller owns it.
    OrvDiagramRendererV2 *releaseRenderer();
    OrvCoordinateTransform *releaseCoordinateTransform();
    OrvMapToPixel *releaseMapToPixel();

    bool showAllDiagrams() const { return showAll; }
    void setShowAllDiagrams( bool showAllDiagrams ) { showAll = showAllDiagrams; }

    void readXML( const QDomElement &elem, const OrvVectorLayer *layer );
    void writeXML( QDomElement &layerElem, QDomDocument &doc, const OrvVectorLayer *layer ) const;

    QSet<QString> referencedFields( const OrvExpressionContext &context = OrvExpressionContext(), const OrvFields &fields = OrvFields() ) const;

    Placement placement;
    unsigned int placementFlags;
    int priority;
    double zIndex;
    bool obstacle;
    double dist;
    OrvDiagramRendererV2 *renderer;
    OrvCoordinateTransform *ct;
    OrvMapToPixel *xform;
    OrvFields fields;
    int xPosColumn;
    int yPosColumn;
    bool showAll;

  private:
    void copyPointers( const OrvDiagramLayerSettings &rh );
    void deleteOwned();

    OrvDiagramRendererV2 *mOwnedRenderer = nullptr;
    OrvCoordinateTransform *mOwnedCt = nullptr;
    OrvMapToPixel *mOwnedXform = nullptr;
};

#endif
