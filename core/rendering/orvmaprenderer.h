#ifndef ORVMAPRENDERER_H
#define ORVMAPRENDERER_H

#include <QObject>
#include <QPainter>
#include <QSize>
#include <QSizeF>
#include <QStringList>

#include "crs/orvcoordinatereferencesystem.h"
#include "crs/orvdatumtransformstore.h"
#include "rendering/orvmapsettings.h"
#include "runtime/orvo_core_export.h"
#include "types/orvrectangle.h"
#include "rendering/orvrendercontext.h"
#include "rendering/orvscalecalculator.h"

class QDomDocument;
class QDomNode;
class OrvCoordinateTransform;
class OrvFeatureFilterProvider;
class OrvLabelingEngineInterface;
class OrvMapLayer;

/**
 * The older, synchronous map renderer: keeps the extent, output size and
 * resolution, rotation, map units, destination CRS, layer set and datum
 * transforms of one map, and draws the map onto a painter in one call that
 * returns when it is drawn (through the render jobs, in the calling thread).
 * mapSettings() gives the same map as map settings.
 */
class ORVO_CORE_EXPORT OrvMapRenderer : public QObject
{
    Q_OBJECT

  public:
    enum OutputUnits
    {
      Millimeters,
      Pixels
    };

    enum BlendMode
    {
      BlendNormal,
      BlendLighten,
      BlendScreen,
      BlendDodge,
      BlendAddition,
      BlendDarken,
      BlendMultiply,
      BlendBurn,
      BlendOverlay,
      BlendSoftLight,
      BlendHardLight,
      BlendDifference,
      BlendSubtract,
      BlendSource,
      BlendDestinationOver,
      BlendClear,
      BlendDestination,
      BlendSourceIn,
      BlendDestinationIn,
      BlendSourceOut,
      BlendDestinationOut,
      BlendSourceAtop,
      BlendDestinationAtop,
      BlendXor,
    };

    OrvMapRenderer();
    ~OrvMapRenderer() override;

    /**
     * Draws the map onto \a painter. \a forceWidthScale, when given and not
     * 0, is the scale factor (pixels per millimetre) to draw with; else the
     * painter device's resolution gives it, and it is written back.
     */
    void render( QPainter *painter, double *forceWidthScale = nullptr );

    void enableOverviewMode( bool isOverview = true ) { mOverview = isOverview; }
    void setTileRenderMode( bool tileRenderMode ) { mTileRenderMode = tileRenderMode; }
    bool isOverview() const { return mOverview; }
    bool tileRenderMode() const { return mTileRenderMode; }

    OrvRenderContext *rendererContext() { return &mRenderContext; }

    //! The engine that labels the maps drawn; null when the default engine does.
    OrvLabelingEngineInterface *labelingEngine() const { return mLabelingEngine; }
    /**
     * Labels the maps drawn with \a engine, which the renderer owns from now
     * on (taken from the renderer that owned it before); null for the
     * default engine. The engine it had is freed.
     */
    void setLabelingEngine( OrvLabelingEngineInterface *engine );

    /**
     * Narrows the features that the maps drawn show and label with
     * \a provider (not owned; null for none), through the renderer's context.
     */
    void setFeatureFilterProvider( const OrvFeatureFilterProvider *provider ) { mRenderContext.setFeatureFilterProvider( provider ); }
    //! The renderer's own map-to-pixel transform.
    const OrvMapToPixel *coordinateTransform() { return &mRenderContext.mapToPixel(); }

    //! The map as map settings: extent, size, resolution, layers, CRS and datum transforms.
    OrvMapSettings mapSettings() const;

    //! Sets the extent (grown to the output's shape); false for an extent without area.
    bool setExtent( const OrvRectangle &extent );
    OrvRectangle extent() const { return mExtent; }
    OrvRectangle fullExtent() const { return mFullExtent; }
    void updateFullExtent();

    void updateScale();
    double scale() const { return mScale; }
    //! Stores the scale as it is: nothing else follows from it.
    void setScale( double scale ) { mScale = scale; }
    double mapUnitsPerPixel() const { return mMapUnitsPerPixel; }

    double rotation() const { return mRotation; }
    void setRotation( double degrees );

    QSize outputSize() const { return mSize.toSize(); }
    QSizeF outputSizeF() const { return mSize; }
    void setOutputSize( QSize size, double dpi );
    void setOutputSize( QSizeF size, double dpi );
    int width() const { return static_cast<int>( mSize.width() ); }
    int height() const { return static_cast<int>( mSize.height() ); }
    double outputDpi();

    OutputUnits outputUnits() const { return mOutputUnits; }
    void setOutputUnits( OutputUnits u ) { mOutputUnits = u; }

    OrvCoordinateReferenceSystem destinationCrs() const { return mDestCRS; }
    void setDestinationCrs( const OrvCoordinateReferenceSystem &crs, bool refreshCoordinateTransformInfo = true, bool transformExtent = true );
    void setProjectionsEnabled( bool enabled );
    bool hasCrsTransformEnabled() const { return mProjectionsEnabled; }

    Orvo::UnitType mapUnits() const { return mScaleCalculator.mapUnits(); }
    void setMapUnits( Orvo::UnitType u );

    const OrvCoordinateTransform *transformation( const OrvMapLayer *layer ) const;
    OrvPoint layerToMapCoordinates( OrvMapLayer *layer, OrvPoint point ) const;
    OrvRectangle layerToMapCoordinates( OrvMapLayer *layer, OrvRectangle rect ) const;
    OrvPoint mapToLayerCoordinates( OrvMapLayer *layer, OrvPoint point ) const;
    OrvRectangle mapToLayerCoordinates( OrvMapLayer *layer, OrvRectangle rect ) const;
    OrvRectangle layerExtentToOutputExtent( OrvMapLayer *layer, OrvRectangle extent ) const;
    OrvRectangle outputExtentToLayerExtent( OrvMapLayer *layer, OrvRectangle extent ) const;

    /**
     * Rewrites \a extent (map coordinates) in \a layer's CRS; \a r2 gets a
     * second part where the extent splits (true), else it is left empty.
     */
    bool splitLayersExtent( OrvMapLayer *layer, OrvRectangle &extent, OrvRectangle &r2 );

    void addLayerCoordinateTransform( const QString &layerId, const QString &srcAuthId, const QString &destAuthId,
                                      int srcDatumTransform = -1, int destDatumTransform = -1 );
    void clearLayerCoordinateTransforms();

    QStringList layerSet() const { return mLayerSet; }
    void setLayerSet( const QStringList &layers );

    bool readXML( QDomNode &node );
    bool writeXML( QDomNode &node, QDomDocument &doc );

    static BlendMode getBlendModeEnum( QPainter::CompositionMode blendMode );
    static QPainter::CompositionMode getCompositionMode( BlendMode blendMode );

    //! Deprecated: emits drawingProgress().
    void onDrawingProgress( int current, int total );

  signals:
    void rotationChanged( double rotation );
    void extentsChanged();
    void drawError( OrvMapLayer *layer );
    void mapUnitsChanged();
    void updateMap();
    void destinationSrsChanged();
    void hasCrsTransformEnabledChanged( bool flag );
    void drawingProgress( int current, int total );
    void hasCrsTransformEnabled( bool flag );

  public:
    //! Grows the extent to the output's shape and derives resolution, scale and map-to-pixel.
    void adjustExtentToSize();

  private:
    double mMapUnitsPerPixel = 1;
    double mScale = 1;
    bool mOverview = false;
    QSizeF mSize;
    OrvRenderContext mRenderContext;
    OutputUnits mOutputUnits = Millimeters;
    OrvLabelingEngineInterface *mLabelingEngine = nullptr;
    bool mTileRenderMode = false;

    OrvRectangle mExtent;
    OrvRectangle mFullExtent;
    double mRotation = 0;
    bool mProjectionsEnabled = false;
    OrvCoordinateReferenceSystem mDestCRS;
    OrvDatumTransformStore mDatumTransformStore;
    QStringList mLayerSet;
    OrvScaleCalculator mScaleCalculator;
    bool mDrawing = false;
};

#endif
