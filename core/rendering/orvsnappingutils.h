#ifndef ORVSNAPPINGUTILS_H
#define ORVSNAPPINGUTILS_H

#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <memory>

#include "rendering/orvmapsettings.h"
#include "runtime/orvo_core_export.h"
#include "editing/orvpointlocator.h"
#include "rendering/orvtolerance.h"

class OrvVectorLayer;

/**
 * Snaps positions on a map to the vertices, edges and crossings of the
 * features of its vector layers, through one point locator per layer.
 *
 * What is snapped to depends on the mode: the current layer or all vector
 * layers of the map settings, each with the default snap types, tolerance
 * and unit; or, in the advanced mode, the layers of the layer
 * configurations, each with its own. Of the matches within tolerance a
 * vertex (or a crossing of edges, with snapping on intersections) is
 * preferred to a point on an edge, and the nearest of a kind wins.
 *
 * The indexing strategy decides what the locators index: every feature of
 * a layer (IndexAlwaysFull), only the features near the position snapped
 * (IndexNeverFull, a small index made for each snap), the features within
 * the map's visible extent (IndexExtent), or every feature of layers of at
 * most HYBRID_MAX_FEATURES features and the visible extent of larger ones
 * (IndexHybrid).
 */
class ORVO_CORE_EXPORT OrvSnappingUtils : public QObject
{
    Q_OBJECT

  public:
    enum SnapToMapMode
    {
      SnapCurrentLayer,
      SnapAllLayers,
      SnapAdvanced,
    };

    enum IndexingStrategy
    {
      IndexAlwaysFull,
      IndexNeverFull,
      IndexHybrid,
      IndexExtent,
    };

    //! How one layer is snapped to in the advanced mode.
    struct ORVO_CORE_EXPORT LayerConfig
    {
      LayerConfig( OrvVectorLayer *l, const OrvPointLocator::Types &t, double tol, OrvTolerance::UnitType u )
        : layer( l )
        , type( t )
        , tolerance( tol )
        , unit( u )
      {}

      bool operator==( const LayerConfig &other ) const
      {
        return layer == other.layer && type == other.type && tolerance == other.tolerance && unit == other.unit;
      }
      bool operator!=( const LayerConfig &other ) const { return !operator==( other ); }

      OrvVectorLayer *layer;
      OrvPointLocator::Types type;
      double tolerance;
      OrvTolerance::UnitType unit;
    };

    //! Largest layer (in features) that IndexHybrid indexes in full.
    static const int HYBRID_MAX_FEATURES = 100000;

    explicit OrvSnappingUtils( QObject *parent = nullptr );
    ~OrvSnappingUtils() override;

    //! Snaps a position on the map's device (pixels) to the map.
    OrvPointLocator::Match snapToMap( QPoint point, OrvPointLocator::MatchFilter *filter = nullptr );
    //! Snaps a map position as the mode says; an invalid match when nothing is within tolerance.
    OrvPointLocator::Match snapToMap( const OrvPoint &pointMap, OrvPointLocator::MatchFilter *filter = nullptr );
    //! Snaps a device position to the current layer's features of the given types, with the default tolerance.
    OrvPointLocator::Match snapToCurrentLayer( QPoint point, int type, OrvPointLocator::MatchFilter *filter = nullptr );

    //! The utilities' locator of \a vl, made on first use; null for no layer.
    OrvPointLocator *locatorForLayer( OrvVectorLayer *vl );

    //! The map settings; a change of CRS drops the locators.
    void setMapSettings( const OrvMapSettings &settings );
    const OrvMapSettings &mapSettings() const { return mMapSettings; }

    void setCurrentLayer( OrvVectorLayer *layer );
    OrvVectorLayer *currentLayer() const { return mCurrentLayer; }

    void setSnapToMapMode( SnapToMapMode mode );
    SnapToMapMode snapToMapMode() const { return mSnapToMapMode; }

    //! Snap types (an OrvPointLocator::Types value), tolerance and unit of the current-layer and all-layers modes.
    void setDefaultSettings( int type, double tolerance, OrvTolerance::UnitType unit );
    void defaultSettings( int &type, double &tolerance, OrvTolerance::UnitType &unit );

    //! The layers of the advanced mode.
    void setLayers( const QList<LayerConfig> &layers );
    QList<LayerConfig> layers() const { return mLayers; }

    void setSnapOnIntersections( bool enabled );
    bool snapOnIntersections() const { return mSnapOnIntersection; }

    void setIndexingStrategy( IndexingStrategy strategy ) { mStrategy = strategy; }
    IndexingStrategy indexingStrategy() const { return mStrategy; }

    /**
     * Takes the configuration from the project: the per-layer settings of
     * OrvProject::snapSettingsForLayer() (enabled layers only) and, in the
     * entries of scope "Digitizing", "/Snapping/Mode" ("current_layer",
     * "all_layers" or "advanced"), "/Snapping/Type" ("off", "vertex",
     * "segment" or "vertex_and_segment"), "/Snapping/Tolerance",
     * "/Snapping/Unit" (an OrvTolerance::UnitType) and
     * "/Snapping/Intersections" (bool).
     */
    void readConfigFromProject();

    //! A description of the configuration and the locators, for people.
    QString dump();

  signals:
    void configChanged();

  protected:
    //! Called before indexes of \a count layers are built; does nothing here.
    virtual void prepareIndexStarting( int count );
    //! Called after the index of the \a index-th layer (from 1) is built; does nothing here.
    virtual void prepareIndexProgress( int index );

  private slots:
    void onLayerDestroyed( QObject *layer );

  private:
    struct LayerAndTypes
    {
      OrvVectorLayer *layer;
      int types;
      double tolerance;  //!< map units
    };

    //! The layers to snap to now, with their types and tolerances in map units.
    QList<LayerAndTypes> layersToSnap() const;
    //! The locator to query \a layer through for a snap at \a point, its index prepared.
    OrvPointLocator *locatorForQuery( OrvVectorLayer *layer, const OrvPoint &point, double tolerance );
    //! Builds the missing indexes of \a locators, telling of the progress.
    void prepareIndexes( const QList<OrvPointLocator *> &locators );
    OrvPointLocator::Match snapToLayers( const OrvPoint &pointMap, const QList<LayerAndTypes> &layers, OrvPointLocator::MatchFilter *filter );
    void clearLocators();
    OrvCoordinateReferenceSystem locatorCrs() const;
    void watch( OrvVectorLayer *layer );

    OrvMapSettings mMapSettings;
    QPointer<OrvVectorLayer> mCurrentLayer;
    SnapToMapMode mSnapToMapMode = SnapCurrentLayer;
    IndexingStrategy mStrategy = IndexHybrid;
    int mDefaultType = OrvPointLocator::Vertex;
    double mDefaultTolerance = 10;
    OrvTolerance::UnitType mDefaultUnit = OrvTolerance::Pixels;
    QList<LayerConfig> mLayers;
    bool mSnapOnIntersection = false;

    //! Locators of whole layers, and of the visible extent, by layer.
    QHash<OrvVectorLayer *, OrvPointLocator *> mLocators;
    QHash<OrvVectorLayer *, OrvPointLocator *> mExtentLocators;
    //! Locators made for one snap (IndexNeverFull).
    QHash<OrvVectorLayer *, OrvPointLocator *> mTemporaryLocators;
    QList<OrvVectorLayer *> mWatched;
};

#endif
