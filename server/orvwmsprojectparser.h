#ifndef ORVWMSPROJECTPARSER_H
#define ORVWMSPROJECTPARSER_H

#include "server/orvwmsconfigparser.h"

class OrvAccessControl;
class OrvServerProjectParser;

/**
 * The map service's configuration read from a project: the project's
 * published layers (less those the access control hides) with their
 * styles, and the service settings of the project's entries (scope
 * "Server": "WMS/MaxWidth", "WMS/MaxHeight", "WMS/ImageQuality",
 * "WMS/Precision", "WMS/FeatureInfoWithGeometry", "WMS/TileRenderMode"...).
 *
 * The project is read through the configuration cache's parser of the
 * path; copies share it.
 */
class ORVO_SERVER_EXPORT OrvWMSProjectParser : public OrvWMSConfigParser
{
  public:
    OrvWMSProjectParser( const QString &filePath, const OrvAccessControl *accessControl );
    OrvWMSProjectParser( const OrvWMSProjectParser &other ) = default;

    void layersAndStylesCapabilities( QDomElement &parentElement, QDomDocument &doc, const QString &version, bool fullProjectSettings = false ) const override;
    QList<OrvMapLayer *> mapLayerFromStyle( const QString &lName, const QString &styleName, bool useCache = true ) const override;
    int layersAndStyles( QStringList &layers, QStringList &styles ) const override;
    QDomDocument getStyle( const QString &styleName, const QString &layerName ) const override;
    QDomDocument getStyles( const QStringList &layerList ) const override;
    QDomDocument describeLayer( const QStringList &layerList, const QString &hrefString ) const override;
    OrvMapRenderer::OutputUnits outputUnits() const override { return OrvMapRenderer::Pixels; }
    QStringList identifyDisabledLayers() const override;
    bool featureInfoWithWktGeometry() const override;
    bool segmentizeFeatureInfoWktGeometry() const override { return false; }
    QHash<QString, QString> featureInfoLayerAliasMap() const override { return QHash<QString, QString>(); }
    QString featureInfoDocumentElement( const QString &defaultValue ) const override { return defaultValue; }
    QString featureInfoDocumentElementNS() const override { return QString(); }
    QString featureInfoSchema() const override { return QString(); }
    bool featureInfoFormatSIA2045() const override { return false; }
    void drawOverlays( QPainter *p, int dpi, int width, int height ) const override {}
    void loadLabelSettings( OrvLabelingEngineInterface *lbl ) const override {}
    QString serviceUrl() const override;
    QStringList wfsLayerNames() const override;
    void owsGeneralAndResourceList( QDomElement &parentElement, QDomDocument &doc, const QString &strHref ) const override {}
    double legendBoxSpace() const override { return 2.0; }
    double legendLayerSpace() const override { return 3.0; }
    double legendLayerTitleSpace() const override { return 3.0; }
    double legendSymbolSpace() const override { return 2.0; }
    double legendIconLabelSpace() const override { return 2.0; }
    double legendSymbolWidth() const override { return 7.0; }
    double legendSymbolHeight() const override { return 4.0; }
    QFont legendLayerFont() const override { return mLegendLayerFont; }
    QFont legendItemFont() const override { return mLegendItemFont; }
    double maxWidth() const override;
    double maxHeight() const override;
    double imageQuality() const override;
    int WMSPrecision() const override;
    bool WMSInspireActivated() const override;
    void inspireCapabilities( QDomElement &parentElement, QDomDocument &doc ) const override;
    void activateSelectionColor( OrvMapSettings &settings ) const override;
    OrvComposition *initComposition( const QString &composerTemplate, OrvMapRenderer *mapRenderer, QList<OrvComposerMap *> &mapList, QList<OrvComposerLegend *> &legendList,
                                     QList<OrvComposerLabel *> &labelList, QList<const OrvComposerHtml *> &htmlFrameList ) const override;
    void printCapabilities( QDomElement &parentElement, QDomDocument &doc ) const override;
    void setScaleDenominator( double ) override {}
    void addExternalGMLData( const QString &, QDomDocument * ) override {}
    QList<QPair<QString, OrvLayerCoordinateTransform>> layerCoordinateTransforms() const override;
    int nLayers() const override;
    void serviceCapabilities( QDomElement &parentElement, QDomDocument &doc ) const override;
    bool useLayerIDs() const override;
    bool tileRenderMode() const override;

    //! The project parser this parser reads; null when the project could not be read.
    OrvServerProjectParser *projectParser() const { return mProjectParser; }
    const OrvAccessControl *accessControl() const { return mAccessControl; }
    //! The ids of the published layers the access control lets be read, top first.
    QStringList readableLayerIds() const;

  private:
    //! The published print layout titled \a title ("Composer" element); null when none.
    QDomElement publishedComposer( const QString &title ) const;
    //! True when the access control lets \a layer be read.
    bool readable( OrvMapLayer *layer ) const;
    void appendLayer( QDomElement &parent, QDomDocument &doc, const QString &version, const QDomElement &layerElem, OrvMapLayer *layer ) const;
    //! The size of the legend image of \a layer in its style \a style; invalid when it is too large to draw.
    QSize legendImageSize( OrvMapLayer *layer, const QString &style ) const;
    //! Appends to \a userStyle (of GetStyles) what \a layer draws with its style \a style, as SLD.
    void appendStyleRules( QDomDocument &doc, QDomElement &userStyle, OrvMapLayer *layer, const QString &style ) const;
    /**
     * Appends the published layers and groups under \a treeGroup of the
     * project's layer tree to \a parent, groups as Layer elements of their
     * own; \a listed gets the ids of the layers met.
     */
    void appendTree( QDomElement &parent, QDomDocument &doc, const QString &version, const QDomElement &treeGroup, QSet<QString> &listed ) const;
    //! The readable layers under \a treeGroup, bottom first.
    QList<OrvMapLayer *> groupLayers( const QDomElement &treeGroup, bool useCache ) const;
    //! The name of the capabilities' top layer, which stands for every layer published.
    QString rootLayerName() const;
    //! The readable published layers, bottom first, as the capabilities' top layer holds them.
    QList<OrvMapLayer *> rootLayers( bool useCache ) const;
    /**
     * The box of the capabilities' top layer, in the project's CRS: the one
     * the project sets, else under an access control that of what the
     * request may read of the layers published.
     */
    OrvRectangle shownProjectExtent() const;

    OrvServerProjectParser *mProjectParser = nullptr;
    const OrvAccessControl *mAccessControl = nullptr;
    QFont mLegendLayerFont;
    QFont mLegendItemFont;
};

#endif
