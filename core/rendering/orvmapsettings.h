#ifndef ORVMAPSETTINGS_H
#define ORVMAPSETTINGS_H

#include <QColor>
#include <QFlags>
#include <QImage>
#include <QMap>
#include <QPolygonF>
#include <QSize>
#include <QStringList>

#include "geometry/orvabstractgeometryv2.h"
#include "crs/orvcoordinatereferencesystem.h"
#include "crs/orvdatumtransformstore.h"
#include "expressions/orvexpressioncontext.h"
#include "rendering/orvmaptopixel.h"
#include "runtime/orvo_core_export.h"
#include "runtime/orvwatchedvalue.h"
#include "types/orvrectangle.h"
#include "rendering/orvscalecalculator.h"

class QDomDocument;
class QDomNode;
class OrvCoordinateTransform;
class OrvMapLayer;

/**
 * Everything one map render needs: the layers to draw (by layer id, the
 * first one drawn on top), the extent, the output size, resolution and
 * image format, rotation and magnification, the destination CRS (layers in
 * other CRSs are reprojected on the fly when the transformation is
 * enabled), background and selection colours, render flags, segmentation
 * tolerance, expression context and style overrides; and the values
 * derived from them (visible extent, map units per pixel, scale and the
 * map-to-pixel transform), recomputed by every setter that changes them.
 *
 * The settings are valid (hasValidSettings()) when the extent has an area
 * and finite coordinates and the output size has one too.
 */
class ORVO_CORE_EXPORT OrvMapSettings : public OrvWatchedValue
{
  public:
    enum Flag
    {
      Antialiasing = 0x01,
      DrawEditingInfo = 0x02,
      ForceVectorOutput = 0x04,
      UseAdvancedEffects = 0x08,
      DrawLabeling = 0x10,
      UseRenderingOptimization = 0x20,
      DrawSelection = 0x40,
      DrawSymbolBounds = 0x80,
      RenderMapTile = 0x100,
      RenderPartialOutput = 0x200,
    };
    Q_DECLARE_FLAGS( Flags, Flag )

    OrvMapSettings();

    //! The extent asked for; the visible extent may be larger to fit the output's shape.
    OrvRectangle extent() const { return mExtent; }
    //! With \a magnified, the extent shown is \a rect shrunk by the magnification factor.
    void setExtent( const OrvRectangle &rect, bool magnified = true );

    QSize outputSize() const { return mSize; }
    void setOutputSize( QSize size );

    double rotation() const { return mRotation; }
    //! Rotation of the map on the output, in degrees clockwise.
    void setRotation( double degrees );

    double outputDpi() const { return mDpi; }
    void setOutputDpi( double dpi );

    double magnificationFactor() const { return mMagnificationFactor; }
    //! Zooms the visible extent about its centre by \a factor relative to the extent's own size.
    void setMagnificationFactor( double factor );

    QStringList layers() const { return mLayers; }
    void setLayers( const QStringList &layers );

    QMap<QString, QString> layerStyleOverrides() const { return mLayerStyleOverrides; }
    void setLayerStyleOverrides( const QMap<QString, QString> &overrides ) { mLayerStyleOverrides = overrides; }

    QString customRenderFlags() const { return mCustomRenderFlags; }
    void setCustomRenderFlags( const QString &flags ) { mCustomRenderFlags = flags; }

    void setCrsTransformEnabled( bool enabled );
    bool hasCrsTransformEnabled() const { return mProjectionsEnabled; }

    void setDestinationCrs( const OrvCoordinateReferenceSystem &crs );
    OrvCoordinateReferenceSystem destinationCrs() const { return mDestCRS; }

    Orvo::UnitType mapUnits() const { return mScaleCalculator.mapUnits(); }
    void setMapUnits( Orvo::UnitType u );

    void setBackgroundColor( const QColor &color ) { mBackgroundColor = color; }
    QColor backgroundColor() const { return mBackgroundColor; }
    void setSelectionColor( const QColor &color ) { mSelectionColor = color; }
    QColor selectionColor() const { return mSelectionColor; }

    void setFlags( OrvMapSettings::Flags flags ) { mFlags = flags; }
    void setFlag( Flag flag, bool on = true );
    Flags flags() const { return mFlags; }
    bool testFlag( Flag flag ) const { return mFlags.testFlag( flag ); }

    QImage::Format outputImageFormat() const { return mImageFormat; }
    void setOutputImageFormat( QImage::Format format ) { mImageFormat = format; }

    OrvExpressionContext expressionContext() const { return mExpressionContext; }
    void setExpressionContext( const OrvExpressionContext &context ) { mExpressionContext = context; }

    double segmentationTolerance() const { return mSegmentationTolerance; }
    void setSegmentationTolerance( double tolerance ) { mSegmentationTolerance = tolerance; }
    OrvAbstractGeometryV2::SegmentationToleranceType segmentationToleranceType() const { return mSegmentationToleranceType; }
    void setSegmentationToleranceType( OrvAbstractGeometryV2::SegmentationToleranceType type ) { mSegmentationToleranceType = type; }

    const OrvDatumTransformStore &datumTransformStore() const { return mDatumTransformStore; }
    OrvDatumTransformStore &datumTransformStore() { return mDatumTransformStore; }

    bool hasValidSettings() const { return mValid; }
    OrvRectangle visibleExtent() const { return mVisibleExtent; }
    //! The corners of the output in map coordinates (rotated with the map).
    QPolygonF visiblePolygon() const;
    //! The extent to draw: the bounding box of visiblePolygon().
    OrvRectangle renderExtent() const;
    double mapUnitsPerPixel() const { return mMapUnitsPerPixel; }
    double scale() const { return mScale; }
    const OrvMapToPixel &mapToPixel() const { return mMapToPixel; }

    //! The union of the extents of the layers, in map coordinates.
    OrvRectangle fullExtent() const;

    /**
     * The transform from \a layer's CRS to the destination CRS; null when
     * there is no layer, the transformation is disabled or not needed.
     * Owned by the transform cache.
     */
    const OrvCoordinateTransform *layerTransform( OrvMapLayer *layer ) const;

    /**
     * How many map units one unit of \a layer's CRS is, measured along the
     * diagonal of \a referenceExtent (the layer's extent when that is empty).
     */
    double layerToMapUnits( OrvMapLayer *layer, const OrvRectangle &referenceExtent = OrvRectangle() ) const;

    // Conversions between a layer's CRS and the map's; with no layer or no
    // transformation they return the input. A failed transformation throws
    // OrvCsException.
    OrvRectangle layerExtentToOutputExtent( OrvMapLayer *layer, OrvRectangle extent ) const;
    OrvRectangle outputExtentToLayerExtent( OrvMapLayer *layer, OrvRectangle extent ) const;
    OrvPoint layerToMapCoordinates( OrvMapLayer *layer, OrvPoint point ) const;
    OrvRectangle layerToMapCoordinates( OrvMapLayer *layer, OrvRectangle rect ) const;
    OrvPoint mapToLayerCoordinates( OrvMapLayer *layer, OrvPoint point ) const;
    OrvRectangle mapToLayerCoordinates( OrvMapLayer *layer, OrvRectangle rect ) const;

    //! Reads what writeXML() wrote into the children of \a node.
    void readXML( const QDomNode &node );
    //! Appends the units, extent, rotation, CRS settings and datum transforms to \a node.
    void writeXML( QDomNode &node, QDomDocument &doc ) const;

    //! Recomputes the derived values from the settings.
    void updateDerived();

  protected:

    double mDpi = 96;
    QSize mSize;
    OrvRectangle mExtent;
    double mRotation = 0;
    double mMagnificationFactor = 1;
    QStringList mLayers;
    QMap<QString, QString> mLayerStyleOverrides;
    QString mCustomRenderFlags;
    OrvExpressionContext mExpressionContext;
    bool mProjectionsEnabled = false;
    OrvCoordinateReferenceSystem mDestCRS;
    OrvDatumTransformStore mDatumTransformStore;
    QColor mBackgroundColor = Qt::white;
    QColor mSelectionColor = Qt::yellow;
    Flags mFlags = Flags( Antialiasing | UseAdvancedEffects | DrawLabeling | DrawSelection );
    QImage::Format mImageFormat = QImage::Format_ARGB32_Premultiplied;
    double mSegmentationTolerance = M_PI_2 / 90;
    OrvAbstractGeometryV2::SegmentationToleranceType mSegmentationToleranceType = OrvAbstractGeometryV2::MaximumAngle;

    bool mValid = false;
    OrvRectangle mVisibleExtent;
    double mMapUnitsPerPixel = 1;
    double mScale = 1;
    OrvScaleCalculator mScaleCalculator;
    OrvMapToPixel mMapToPixel;

    friend class OrvMapRenderer;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( OrvMapSettings::Flags )

#endif
