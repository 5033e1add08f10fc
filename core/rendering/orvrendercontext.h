#ifndef ORVRENDERCONTEXT_H
#define ORVRENDERCONTEXT_H

#include <QColor>
#include <QFlags>
#include <QRectF>
#include <QStringList>
#include <atomic>

#include "geometry/orvabstractgeometryv2.h"
#include "rendering/orvdeferredpainterstate.h"
#include "expressions/orvexpressioncontext.h"
#include "rendering/orvmaptopixel.h"
#include "runtime/orvo_core_export.h"
#include "runtime/orvwatchedvalue.h"
#include "runtime/orvscriptcalls.h"
#include "types/orvrectangle.h"
#include "vector/orvvectorsimplifymethod.h"

class QPainter;
class OrvCoordinateTransform;
class OrvFeatureFilterProvider;
class OrvLabelingEngineInterface;
class OrvMapSettings;

/**
 * The state one layer is drawn with: the painter, the transform from the
 * layer's CRS to the map's, the extent to draw (in the layer's CRS), the
 * map-to-pixel transform, scale factors, flags, the selection colour, the
 * expression context, an optional geometry and feature filter provider,
 * the segmentation tolerance, the labeling engine, and whether the drawing
 * was asked to stop.
 *
 * The context does not own the painter, transform, geometry, filter
 * provider or labeling engine it points to. renderingStopped() may be set
 * from another thread than the one drawing.
 */
class ORVO_CORE_EXPORT OrvRenderContext : public OrvWatchedValue
{
  public:
    enum Flag
    {
      DrawEditingInfo = 0x01,
      ForceVectorOutput = 0x02,
      UseAdvancedEffects = 0x04,
      UseRenderingOptimization = 0x08,
      DrawSelection = 0x10,
      DrawSymbolBounds = 0x20,
      RenderMapTile = 0x40,
      Antialiasing = 0x80,
      RenderPartialOutput = 0x100,
    };
    Q_DECLARE_FLAGS( Flags, Flag )

    OrvRenderContext() = default;

    //! A context for drawing with \a mapSettings (no painter, no transform).
    static OrvRenderContext fromMapSettings( const OrvMapSettings &mapSettings );

    void setFlags( OrvRenderContext::Flags flags ) { mFlags = flags; }
    void setFlag( Flag flag, bool on = true );
    Flags flags() const { return mFlags; }
    bool testFlag( Flag flag ) const { return mFlags.testFlag( flag ); }

    QPainter *painter() { return mPainter; }
    const QPainter *constPainter() const { return mPainter; }
    void setPainter( QPainter *p ) { mPainter = p; }
    /**
     * The area drawn on, in the painter's coordinates: the one set with
     * setPaintArea(), else the painter's device mapped back through the
     * painter's transform (empty without a painter). A paint effect records
     * into a picture whose size says nothing of the output, so it keeps the
     * area of the painter it stands in for.
     */
    QRectF paintArea() const;
    void setPaintArea( const QRectF &area ) { mPaintArea = area; }

    const OrvCoordinateTransform *coordinateTransform() const { return mCoordTransform; }
    void setCoordinateTransform( const OrvCoordinateTransform *t ) { mCoordTransform = t; }

    const OrvRectangle &extent() const { return mExtent; }
    void setExtent( const OrvRectangle &extent ) { mExtent = extent; }

    const OrvMapToPixel &mapToPixel() const { return mMapToPixel; }
    void setMapToPixel( const OrvMapToPixel &mtp ) { mMapToPixel = mtp; }

    bool renderingStopped() const { return mRenderingStopped.value.load(); }
    void setRenderingStopped( bool stopped ) { mRenderingStopped.value.store( stopped ); }

    //! Pixels per millimetre on the output.
    double scaleFactor() const { return mScaleFactor; }
    void setScaleFactor( double factor ) { mScaleFactor = factor; }
    double rasterScaleFactor() const { return mRasterScaleFactor; }
    void setRasterScaleFactor( double factor ) { mRasterScaleFactor = factor; }
    //! The map scale (its denominator).
    double rendererScale() const { return mRendererScale; }
    void setRendererScale( double scale ) { mRendererScale = scale; }

    OrvLabelingEngineInterface *labelingEngine() const { return mLabelingEngine; }
    void setLabelingEngine( OrvLabelingEngineInterface *engine ) { mLabelingEngine = engine; }

    QColor selectionColor() const { return mSelectionColor; }
    void setSelectionColor( const QColor &color ) { mSelectionColor = color; }

    //! How vector geometries are simplified while they are drawn.
    const OrvVectorSimplifyMethod &vectorSimplifyMethod() const { return mVectorSimplifyMethod; }
    void setVectorSimplifyMethod( const OrvVectorSimplifyMethod &simplifyMethod ) { mVectorSimplifyMethod = simplifyMethod; }

    OrvExpressionContext &expressionContext() { return mExpressionContext; }
    const OrvExpressionContext &expressionContext() const { return mExpressionContext; }
    void setExpressionContext( const OrvExpressionContext &context ) { mExpressionContext = context; }

    const OrvAbstractGeometryV2 *geometry() const { return mGeometry; }
    void setGeometry( const OrvAbstractGeometryV2 *geometry ) { mGeometry = geometry; }

    const OrvFeatureFilterProvider *featureFilterProvider() const { return mFeatureFilterProvider; }
    void setFeatureFilterProvider( const OrvFeatureFilterProvider *provider ) { mFeatureFilterProvider = provider; }

    double segmentationTolerance() const { return mSegmentationTolerance; }
    void setSegmentationTolerance( double tolerance ) { mSegmentationTolerance = tolerance; }
    OrvAbstractGeometryV2::SegmentationToleranceType segmentationToleranceType() const { return mSegmentationToleranceType; }
    void setSegmentationToleranceType( OrvAbstractGeometryV2::SegmentationToleranceType type ) { mSegmentationToleranceType = type; }

    // Switches kept in the flags.
    bool drawEditingInformation() const { return testFlag( DrawEditingInfo ); }
    void setDrawEditingInformation( bool b ) { setFlag( DrawEditingInfo, b ); }
    bool forceVectorOutput() const { return testFlag( ForceVectorOutput ); }
    void setForceVectorOutput( bool force ) { setFlag( ForceVectorOutput, force ); }
    bool showSelection() const { return testFlag( DrawSelection ); }
    void setShowSelection( bool showSelection ) { setFlag( DrawSelection, showSelection ); }
    bool useAdvancedEffects() const { return testFlag( UseAdvancedEffects ); }
    void setUseAdvancedEffects( bool enabled ) { setFlag( UseAdvancedEffects, enabled ); }
    bool useRenderingOptimization() const { return testFlag( UseRenderingOptimization ); }
    void setUseRenderingOptimization( bool enabled ) { setFlag( UseRenderingOptimization, enabled ); }

    //! Pen and brush left on the painter while a layer's features are drawn. \note not available in Python bindings
    OrvDeferredPainterState &deferredPainterState() { return mDeferredPainterState; }

    /**
     * Notes why something was not drawn as asked (a rule's filter that
     * failed to evaluate); each message once. The layer's renderer reports
     * them in the job's errors. \note not available in Python bindings
     */
    void noteDrawingError( const QString &message )
    {
      if ( !mDrawingErrors.contains( message ) )
        mDrawingErrors << message;
    }
    QStringList drawingErrors() const { return mDrawingErrors; }

    /**
     * The lane where the layers of a job drawn side by side make their
     * script calls one layer at a time (null: none, the layers are drawn
     * one after another). \note not available in Python bindings
     */
    OrvScriptCalls::Lane *scriptLane() const { return mScriptLane; }
    void setScriptLane( OrvScriptCalls::Lane *lane ) { mScriptLane = lane; }

  private:
    //! A stop request that another thread may set; copied by value.
    struct StopRequest
    {
      std::atomic<bool> value { false };
      StopRequest() = default;
      StopRequest( const StopRequest &other ) : value( other.value.load() ) {}
      StopRequest &operator=( const StopRequest &other )
      {
        value.store( other.value.load() );
        return *this;
      }
    };

    Flags mFlags = Flags( DrawSelection | UseAdvancedEffects );
    QPainter *mPainter = nullptr;
    QRectF mPaintArea;
    const OrvCoordinateTransform *mCoordTransform = nullptr;
    OrvRectangle mExtent;
    OrvMapToPixel mMapToPixel;
    StopRequest mRenderingStopped;
    double mScaleFactor = 1.0;
    double mRasterScaleFactor = 1.0;
    double mRendererScale = 1.0;
    OrvLabelingEngineInterface *mLabelingEngine = nullptr;
    QColor mSelectionColor = Qt::yellow;
    OrvVectorSimplifyMethod mVectorSimplifyMethod;
    OrvExpressionContext mExpressionContext;
    const OrvAbstractGeometryV2 *mGeometry = nullptr;
    const OrvFeatureFilterProvider *mFeatureFilterProvider = nullptr;
    double mSegmentationTolerance = M_PI_2 / 90;
    OrvAbstractGeometryV2::SegmentationToleranceType mSegmentationToleranceType = OrvAbstractGeometryV2::MaximumAngle;
    OrvDeferredPainterState mDeferredPainterState;
    QStringList mDrawingErrors;
    OrvScriptCalls::Lane *mScriptLane = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( OrvRenderContext::Flags )

#endif
