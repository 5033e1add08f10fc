#ifndef ORVRASTERFILLSYMBOLLAYER_H
#define ORVRASTERFILLSYMBOLLAYER_H

#include <QImage>

#include "symbology/symbollayers/orvimagefillsymbollayer.h"

/**
 * A polygon filled with tiles of a raster image file, at its own size or
 * scaled to a width, made translucent by an opacity, starting at each
 * polygon's corner (feature mode) or at the painter's origin (viewport).
 */
class ORVO_CORE_EXPORT OrvRasterFillSymbolLayer : public OrvImageFillSymbolLayer
{
  public:
    enum FillCoordinateMode
    {
      Feature,
      Viewport
    };

    OrvRasterFillSymbolLayer( const QString &imageFilePath = QString() );
    OrvRasterFillSymbolLayer( const OrvRasterFillSymbolLayer &other ) = default;
    OrvRasterFillSymbolLayer &operator=( const OrvRasterFillSymbolLayer &other ) = default;

    static OrvSymbolLayerV2 *create( const OrvStringMap &properties = OrvStringMap() );

    QString layerType() const override { return QStringLiteral( "RasterFill" ); }
    void startRender( OrvSymbolV2RenderContext &context ) override;
    void stopRender( OrvSymbolV2RenderContext &context ) override;
    void renderPolygon( const QPolygonF &points, QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context ) override;
    OrvStringMap properties() const override;
    OrvRasterFillSymbolLayer *clone() const override;
    double estimateMaxBleed() const override;
    //! A raster fill has no outline of its own: the symbol is deleted and false returned.
    bool setSubSymbol( OrvSymbolV2 *symbol ) override;
    OrvSymbolV2 *subSymbol() override { return nullptr; }

    void setImageFilePath( const QString &imagePath );
    QString imageFilePath() const { return mImageFilePath; }
    void setCoordinateMode( FillCoordinateMode mode );
    FillCoordinateMode coordinateMode() const { return mCoordinateMode; }
    //! Opacity between 0 and 1 (values outside are clamped when drawn).
    void setAlpha( double alpha );
    double alpha() const { return mAlpha; }
    void setOffset( QPointF offset ) { mOffset = offset; }
    QPointF offset() const { return mOffset; }
    void setOffsetUnit( OrvSymbolV2::OutputUnit unit ) { mOffsetUnit = unit; }
    OrvSymbolV2::OutputUnit offsetUnit() const { return mOffsetUnit; }
    void setOffsetMapUnitScale( const OrvMapUnitScale &scale ) { mOffsetMapUnitScale = scale; }
    const OrvMapUnitScale &offsetMapUnitScale() const { return mOffsetMapUnitScale; }
    //! Width of a tile; 0 draws the image at its own size in pixels.
    void setWidth( double width ) { mWidth = width; }
    double width() const { return mWidth; }
    void setWidthUnit( OrvSymbolV2::OutputUnit unit ) { mWidthUnit = unit; }
    OrvSymbolV2::OutputUnit widthUnit() const { return mWidthUnit; }
    void setWidthMapUnitScale( const OrvMapUnitScale &scale ) { mWidthMapUnitScale = scale; }
    const OrvMapUnitScale &widthMapUnitScale() const { return mWidthMapUnitScale; }

  protected:
    void applyDataDefinedSettings( OrvSymbolV2RenderContext &context ) override;
    void paintPattern( QPainter *p, const QPolygonF &points, const QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context ) override;

  private:
    //! Makes the tile brush from the file (no brush when it cannot be read).
    void applyPattern( OrvSymbolV2RenderContext &context, const QString &path, double width, double alpha );

    QString mImageFilePath;
    FillCoordinateMode mCoordinateMode = Feature;
    double mAlpha = 1.0;
    QPointF mOffset;
    OrvSymbolV2::OutputUnit mOffsetUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mOffsetMapUnitScale;
    double mWidth = 0.0;
    OrvSymbolV2::OutputUnit mWidthUnit = OrvSymbolV2::Pixel;
    OrvMapUnitScale mWidthMapUnitScale;
};

#endif
