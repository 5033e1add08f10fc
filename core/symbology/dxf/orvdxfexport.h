#ifndef ORVDXFEXPORT_H
#define ORVDXFEXPORT_H

#include <QColor>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextCodec>
#include <QVector>

#include "runtime/orvo_core_export.h"
#include "runtime/orvwatchedvalue.h"
#include "rendering/orvmapsettings.h"
#include "types/orvmapunitscale.h"
#include "types/orvo.h"
#include "types/orvpoint.h"
#include "types/orvrectangle.h"
#include "symbology/symbols/orvsymbolunits.h"
#include "vector/orvvectorlayer.h"

class QIODevice;
class OrvFeature;
class OrvGeometry;
class OrvPointV2;
class OrvSymbolLayerV2;
class OrvSymbolV2RenderContext;

typedef QVector<OrvPoint> OrvPolyline;
typedef QVector<QVector<OrvPoint>> OrvPolygon;

/**
 * Writes vector layers as an ASCII DXF drawing (AutoCAD 2000 format, which
 * every DXF reader takes): one DXF layer per map layer (or per value of a
 * chosen attribute), the features' geometries as points, polylines and
 * solid hatches, with colours and widths from their symbology.
 *
 * Symbol layers that know DXF write their own entities through the
 * low-level writers (writeGroup(), writePolyline()...), which append to the
 * drawing being written.
 */
class ORVO_CORE_EXPORT OrvDxfExport : public OrvWatchedValue
{
  public:
    enum SymbologyExport
    {
      NoSymbology = 0,
      FeatureSymbology,
      SymbolLayerSymbology
    };

    /**
     * A layer to write, and the attribute whose values split it into DXF
     * layers (-1: none). The record does not keep the layer: a layer
     * deleted meanwhile reads as null and is skipped.
     */
    struct DxfLayer
    {
      DxfLayer( OrvVectorLayer *vl, int layerOutputAttributeIndex = -1 )
        : mLayer( vl ), mLayerOutputAttributeIndex( layerOutputAttributeIndex ) {}
      OrvVectorLayer *layer() const { return mLayer; }
      int layerOutputAttributeIndex() const { return mLayerOutputAttributeIndex; }

      QPointer<OrvVectorLayer> mLayer;
      int mLayerOutputAttributeIndex;
    };

    OrvDxfExport();
    OrvDxfExport( const OrvDxfExport &dxfExport );
    ~OrvDxfExport();
    OrvDxfExport &operator=( const OrvDxfExport &dxfExport );

    void addLayers( const QList<DxfLayer> &layers );
    void setMapSettings( const OrvMapSettings &settings );

    /**
     * Writes the drawing to d (text in encoding): 0 on success, 1 when the
     * device is missing or cannot be written, 2 when there is nothing to
     * write. Text the encoding cannot hold fails the write (1, with the
     * text in the message log), as a codec would write '?' for it. A QFile not yet open is written under a temporary name and
     * renamed when complete, so a failed export leaves any earlier file.
     */
    int writeToFile( QIODevice *d, const QString &encoding );

    void setSymbologyScaleDenominator( double d ) { mSymbologyScaleDenominator = d; }
    double symbologyScaleDenominator() const { return mSymbologyScaleDenominator; }
    void setMapUnits( Orvo::UnitType u ) { mMapUnits = u; }
    Orvo::UnitType mapUnits() const { return mMapUnits; }
    void setSymbologyExport( SymbologyExport e ) { mSymbologyExport = e; }
    SymbologyExport symbologyExport() const { return mSymbologyExport; }
    void setExtent( const OrvRectangle &r ) { mExtent = r; }
    OrvRectangle extent() const { return mExtent; }
    void setLayerTitleAsName( bool b ) { mLayerTitleAsName = b; }
    bool layerTitleAsName() { return mLayerTitleAsName; }
    void setForce2d( bool force2d ) { mForce2d = force2d; }
    bool force2d() { return mForce2d; }
    //! The CRS (internal id) features are written in; 0 (or unset) keeps the map's.
    void setDestinationCrs( long crs );
    long destinationCrs();

    //! Factor from symbol units to map units at the scale denominator.
    static double mapUnitScaleFactor( double scaleDenominator, OrvSymbolV2Unit::OutputUnit symbolUnits, Orvo::UnitType mapUnits,
                                      double mapUnitsPerPixel = 1.0 );
    //! Limits value (map units) to the size limits of scale, in millimetres at pixelToMMFactor pixels a millimetre.
    void clipValueToMapUnitScale( double &value, const OrvMapUnitScale &scale, double pixelToMMFactor ) const;
    /**
     * A symbol length (a width, a size, an offset) in drawing units at the
     * export's scale: millimetres at the symbology scale, pixels at the map's
     * resolution; map units stay, within the size limits of scale.
     */
    double toDrawingUnits( double value, OrvSymbolV2Unit::OutputUnit unit, const OrvMapUnitScale &scale = OrvMapUnitScale() ) const;
    //! Drawing units a pixel covers: the map settings' or, without them, 96 dpi at the symbology scale.
    double mapUnitsPerPixel() const;
    //! The line type a pen style is written with (one of the drawing's LTYPE table).
    static QString lineStyleName( Qt::PenStyle style );
    //! The DXF colour index (1-255) nearest to the colour.
    static int closestColorMatch( QRgb color );
    //! The DXF code page of a text encoding (empty when DXF has none for it).
    static QString dxfEncoding( const QString &name );
    //! The text encodings that DXF code pages exist for.
    static QStringList encodings();
    //! name made a valid DXF layer name.
    static QString dxfLayerName( const QString &name );

    //! The DXF layer of the feature of the layer with id.
    QString layerName( const QString &id, const OrvFeature &f ) const;
    QString layerName( OrvVectorLayer *vl ) const;
    //! Notes that the feature went into layerName.
    void registerDxfLayer( const QString &layerId, qint64 fid, const QString &layerName );

    // Group codes and values.
    void writeGroup( int code, int i );
    void writeGroup( int code, double d );
    void writeGroup( int code, const QString &s );
    void writeGroup( int code, const OrvPoint &p, double z = 0.0, bool skipz = false );
    void writeGroup( int code, const OrvPointV2 &p );
    void writeGroup( const QColor &color, int exactMatch = 62, int rgbCode = 420, int transparencyCode = 440 );
    void writeGroupCode( int code );
    void writeInt( int i );
    void writeDouble( double d );
    void writeString( const QString &s );
    //! Writes a handle (a new one when handle is 0) under code; the handle written.
    int writeHandle( int code = 5, int handle = 0 );

    // Entities.
    void writePolyline( const OrvPolyline &line, const QString &layer, const QString &lineStyleName, const QColor &color, double width = -1 );
    void writePolygon( const OrvPolygon &polygon, const QString &layer, const QString &hatchPattern, const QColor &color );
    void writeLine( const OrvPoint &pt1, const OrvPoint &pt2, const QString &layer, const QString &lineStyleName, const QColor &color, double width = -1 );
    void writeLine( const OrvPointV2 &pt1, const OrvPointV2 &pt2, const QString &layer, const QString &lineStyleName, const QColor &color, double width = -1 );
    void writePoint( const QString &layer, const QColor &color, const OrvPoint &pt );
    void writePoint( const QString &layer, const QColor &color, const OrvPointV2 &pt );
    void writeFilledCircle( const QString &layer, const QColor &color, const OrvPoint &pt, double radius );
    void writeFilledCircle( const QString &layer, const QColor &color, const OrvPointV2 &pt, double radius );
    void writeCircle( const QString &layer, const QColor &color, const OrvPoint &pt, double radius, const QString &lineStyleName, double width );
    void writeCircle( const QString &layer, const QColor &color, const OrvPointV2 &pt, double radius, const QString &lineStyleName, double width );
    void writeText( const QString &layer, const QString &text, const OrvPoint &pt, double size, double angle, const QColor &color );
    void writeText( const QString &layer, const QString &text, const OrvPointV2 &pt, double size, double angle, const QColor &color );
    void writeMText( const QString &layer, const QString &text, const OrvPoint &pt, double width, double angle, const QColor &color );
    void writeMText( const QString &layer, const QString &text, const OrvPointV2 &pt, double width, double angle, const QColor &color );
    void writeSolid( const QString &layer, const QColor &color, const OrvPoint &pt1, const OrvPoint &pt2, const OrvPoint &pt3, const OrvPoint &pt4 );

  private:
    void writeHeader( const QString &codepage );
    void writeTables();
    //! False when a layer could not be read to its end (the message log says why).
    bool writeEntities();
    void writeEndFile();
    void startEntity( const QString &type, const QString &layer );
    /**
     * Lines and rings are left out without outline (a layer drawn with no
     * pen) and moved sideways by offset drawing units (positive: to the right
     * of their direction, as drawn); polygons are filled when fill.
     */
    void writeGeometry( const OrvGeometry &geom, const QString &layer, const QString &lineStyle, const QColor &penColor,
                        double width, const QColor &brushColor, bool fill, bool outline = true, double offset = 0.0 );
    void writeFeature( OrvVectorLayer *vl, OrvFeature &f, const QString &layer, OrvSymbolV2RenderContext *ctx,
                       const QList<OrvSymbolLayerV2 *> &symbolLayers, double mmToMapUnits );
    /**
     * The line type a symbol layer's lines are written with: one of its own
     * for a custom dash pattern (added to the drawing's table), else the one
     * of its pen style.
     */
    QString lineStyleFor( const OrvSymbolLayerV2 *symbolLayer );
    //! The name of the drawing's line type of pattern (dashes positive, gaps negative, drawing units); added when new.
    QString customLineType( const QVector<double> &pattern );

    OrvRectangle mExtent;
    double mSymbologyScaleDenominator = 1.0;
    SymbologyExport mSymbologyExport = NoSymbology;
    Orvo::UnitType mMapUnits = Orvo::Meters;
    bool mLayerTitleAsName = false;
    bool mForce2d = false;

    QList<DxfLayer> mLayers;
    OrvMapSettings mMapSettings;
    long mDestinationCrs = 0;
    QHash<QString, QString> mDxfLayerOfFeature;
    QSet<QString> mLayerNames;
    //! Line types of custom dash patterns met while writing the entities.
    QList<QPair<QString, QVector<double>>> mCustomLineTypes;

    // The drawing being written.
    QString mText;
    int mNextHandle = 0x20;
};

#endif
