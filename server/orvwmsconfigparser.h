#ifndef ORVWMSCONFIGPARSER_H
#define ORVWMSCONFIGPARSER_H

#include <QDomDocument>
#include <QFont>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QStringList>

#include "crs/orvcoordinatereferencesystem.h"
#include "crs/orvlayercoordinatetransform.h"
#include "rendering/orvmaprenderer.h"
#include "server/orvo_server_export.h"

class OrvComposerHtml;
class OrvComposerLabel;
class OrvComposerLegend;
class OrvComposerMap;
class OrvComposition;
class OrvLabelingEngineInterface;
class OrvMapLayer;
class OrvMapSettings;
class QPainter;

/**
 * What the map service (WMS) reads of its configuration: capabilities
 * parts, layers and styles, feature info and legend settings, output
 * limits. The WMS code calls these through the virtual table, so a
 * configuration made in Python (a subclass of the project parser) changes
 * what the service answers.
 */
class ORVO_SERVER_EXPORT OrvWMSConfigParser
{
  public:
    virtual ~OrvWMSConfigParser() = default;

    //! Writes the Layer elements of the capabilities under \a parentElement.
    virtual void layersAndStylesCapabilities( QDomElement &parentElement, QDomDocument &doc, const QString &version, bool fullProjectSettings = false ) const = 0;
    //! The layers published under \a lName (a layer or a group), drawn with \a styleName.
    virtual QList<OrvMapLayer *> mapLayerFromStyle( const QString &lName, const QString &styleName, bool useCache = true ) const = 0;
    //! Fills \a layers and \a styles with the published layer names and their styles; 0 on success.
    virtual int layersAndStyles( QStringList &layers, QStringList &styles ) const = 0;
    virtual QDomDocument getStyle( const QString &styleName, const QString &layerName ) const = 0;
    virtual QDomDocument getStyles( const QStringList &layerList ) const = 0;
    virtual QDomDocument describeLayer( const QStringList &layerList, const QString &hrefString ) const = 0;
    virtual OrvMapRenderer::OutputUnits outputUnits() const = 0;
    virtual QStringList identifyDisabledLayers() const = 0;
    virtual bool featureInfoWithWktGeometry() const = 0;
    virtual bool segmentizeFeatureInfoWktGeometry() const = 0;
    virtual QHash<QString, QString> featureInfoLayerAliasMap() const = 0;
    virtual QString featureInfoDocumentElement( const QString &defaultValue ) const = 0;
    virtual QString featureInfoDocumentElementNS() const = 0;
    virtual QString featureInfoSchema() const = 0;
    virtual bool featureInfoFormatSIA2045() const = 0;
    virtual void drawOverlays( QPainter *p, int dpi, int width, int height ) const = 0;
    virtual void loadLabelSettings( OrvLabelingEngineInterface *lbl ) const = 0;
    virtual QString serviceUrl() const = 0;
    virtual QStringList wfsLayerNames() const = 0;
    virtual void owsGeneralAndResourceList( QDomElement &parentElement, QDomDocument &doc, const QString &strHref ) const = 0;
    virtual double legendBoxSpace() const = 0;
    virtual double legendLayerSpace() const = 0;
    virtual double legendLayerTitleSpace() const = 0;
    virtual double legendSymbolSpace() const = 0;
    virtual double legendIconLabelSpace() const = 0;
    virtual double legendSymbolWidth() const = 0;
    virtual double legendSymbolHeight() const = 0;
    virtual QFont legendLayerFont() const = 0;
    virtual QFont legendItemFont() const = 0;
    //! The largest width of a map in pixels; -1 for the server's default.
    virtual double maxWidth() const = 0;
    virtual double maxHeight() const = 0;
    //! The JPEG quality (0 to 100); -1 for the default.
    virtual double imageQuality() const = 0;
    //! Decimals of coordinates in feature info; -1 for the default.
    virtual int WMSPrecision() const = 0;
    //! True when the capabilities carry the extended capabilities of an INSPIRE view service.
    virtual bool WMSInspireActivated() const = 0;
    //! Writes the INSPIRE extended capabilities (metadata URL or resource details, languages) under \a parentElement.
    virtual void inspireCapabilities( QDomElement &parentElement, QDomDocument &doc ) const = 0;
    //! Gives \a settings the project's selection colour.
    virtual void activateSelectionColor( OrvMapSettings &settings ) const = 0;

    /**
     * A new composition (owned by the caller) of the published print layout
     * titled \a composerTemplate, drawing maps with the settings of
     * \a mapRenderer (copied; the project's CRS, extent and layers when it
     * is null); null when the project publishes no such layout. The lists
     * get the composition's maps, legends, labels and HTML frames, in the
     * order the layout holds them.
     */
    virtual OrvComposition *initComposition( const QString &composerTemplate, OrvMapRenderer *mapRenderer, QList<OrvComposerMap *> &mapList, QList<OrvComposerLegend *> &legendList,
        QList<OrvComposerLabel *> &labelList, QList<const OrvComposerHtml *> &htmlFrameList ) const = 0;
    //! Writes the published print layouts (ComposerTemplates) under \a parentElement.
    virtual void printCapabilities( QDomElement &parentElement, QDomDocument &doc ) const = 0;
    virtual void setScaleDenominator( double denom ) = 0;
    virtual void addExternalGMLData( const QString &layerName, QDomDocument *gmlDoc ) = 0;
    //! The datum transformations the project sets, by layer id.
    virtual QList<QPair<QString, OrvLayerCoordinateTransform>> layerCoordinateTransforms() const = 0;
    virtual int nLayers() const = 0;
    virtual void serviceCapabilities( QDomElement &parentElement, QDomDocument &doc ) const = 0;
    virtual bool useLayerIDs() const = 0;
    //! True when maps are drawn as tiles (labels and symbols may cross tile edges).
    virtual bool tileRenderMode() const = 0;

    //! The ids of the layers to draw for \a layersList and \a stylesList (published names), bottom first.
    QStringList layerSet( const QStringList &layersList, const QStringList &stylesList, const OrvCoordinateReferenceSystem &destCRS, double scaleDenominator = -1 ) const;
    //! Gives \a settings the project's selection colour and datum transformations.
    void applyProjectDrawingSettings( OrvMapSettings &settings ) const;

    /**
     * A new composition (owned by the caller) of the print layout titled
     * \a composerTemplate, set up by the request parameters of
     * \a parameterMap (names upper-cased): CRS (or SRS) and VERSION for the
     * maps' coordinates, LAYERS and STYLES for every map, MAP<i>:EXTENT,
     * MAP<i>:SCALE, MAP<i>:ROTATION, MAP<i>:LAYERS, MAP<i>:STYLES,
     * MAP<i>:GRID_INTERVAL_X and MAP<i>:GRID_INTERVAL_Y for the i-th map,
     * and a label's id for its text. Null when the project publishes no such
     * layout. Throws OrvMapServiceException for a bad parameter.
     */
    OrvComposition *createPrintComposition( const QString &composerTemplate, OrvMapRenderer *mapRenderer, const QMap<QString, QString> &parameterMap ) const;
    //! As above; \a highlightLayers is left as it is (no highlight layers are made).
    OrvComposition *createPrintComposition( const QString &composerTemplate, OrvMapRenderer *mapRenderer, const QMap<QString, QString> &parameterMap, QStringList &highlightLayers ) const;
};

#endif
