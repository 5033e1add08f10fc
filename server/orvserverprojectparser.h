#ifndef ORVSERVERPROJECTPARSER_H
#define ORVSERVERPROJECTPARSER_H

#include <functional>
#include <memory>

#include <QDomDocument>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>

#include "crs/orvcoordinatereferencesystem.h"
#include "server/orvo_server_export.h"
#include "types/orvrectangle.h"

class OrvMapLayer;
class OrvVectorLayer;

/**
 * Reads a project file for the services: its layer elements by id and by
 * name, the layers themselves (made once and kept while the version of
 * the document they are made of lives), the service settings kept among
 * the project's entries (scope "Server"), its extent and CRS, and writes
 * the parts of capabilities documents every service shares.
 *
 * The parser keeps its own handle on the document (Qt's documents share
 * their nodes), so neither the caller's document nor another parser has to
 * outlive it.
 *
 * What the parser reads of one document is a Version, never changed once
 * made and shared by copies. A parser made of a document answers for it
 * for its whole life; a parser made of a source (the configuration
 * cache's) answers, at each call, for the version the source gives then:
 * the object stays while the versions it answers for come and go, and a
 * version lives while a call reads it. (The cache gives a request's own
 * version throughout the request; outside requests, the version read
 * last, so the steps of one call may read a newer one than its start.)
 */
class ORVO_SERVER_EXPORT OrvServerProjectParser
{
  public:
    OrvServerProjectParser( QDomDocument *xmlDoc, const QString &filePath );
    OrvServerProjectParser( const OrvServerProjectParser &other ) = default;
    ~OrvServerProjectParser();

    //! What is read of one document: see the class.
    struct Version;
    //! Gives the version a parser answers for at the time of the call; never null.
    using Source = std::function<std::shared_ptr<const Version>()>;
    //! A parser of \a filePath answering for the versions \a source gives.
    OrvServerProjectParser( const QString &filePath, Source source );
    //! The version the parser answers for now (see the class).
    std::shared_ptr<const Version> version() const;

    QString projectPath() const { return mProjectPath; }
    QString projectTitle() const;
    OrvCoordinateReferenceSystem projectCRS() const;
    //! The extent published for the project (the setting "WMS/Extent", else the layers' extents), in the project CRS.
    OrvRectangle projectExtent() const;
    //! The extent set for the project ("WMS/Extent"), empty when none is set.
    OrvRectangle mapRectangle() const;
    /**
     * The project's document (its nodes shared with the caller's); null when
     * the parser was made without one. It lives as long as the version it
     * belongs to: that of a request, for a request; copy it to keep it.
     */
    QDomDocument *xmlDocument() const;
    //! A handle on the project's document (sharing its nodes) that stays valid however long it is kept; null when there is none.
    std::unique_ptr<QDomDocument> sharedDocument() const;
    QDomElement propertiesElem() const;
    //! The node of the layers' datum transformations (the parent of the first "layer_coordinate_transform_info"); null when none.
    QDomNode datumTransformsNode() const;
    QString convertToAbsolutePath( const QString &file ) const;
    //! The CRSs the project is published in ("WMS/CrsList"; the project CRS and EPSG:4326 when none are set).
    QStringList supportedOutputCrsList() const;
    bool useLayerIDs() const;
    int numberOfLayers() const;
    bool updateLegendDrawingOrder() const { return false; }
    QString serviceUrl() const;
    QString wfsServiceUrl() const;
    QString wcsServiceUrl() const;
    void serviceCapabilities( QDomElement &parentElement, QDomDocument &doc, const QString &service, bool sia2045 = false ) const;
    /**
     * Appends the service's provider in the form of OWS 1.0.0
     * (ows:ServiceProvider), from the contact settings that give the map
     * service's ContactInformation: the organisation names the provider (the
     * person, else the project's title, when none is set), the person and
     * mail address its contact.
     */
    void owsServiceProvider( QDomElement &parentElement, QDomDocument &doc ) const;

    QList<QDomElement> projectLayerElements() const;
    QHash<QString, QDomElement> projectLayerElementsById() const;
    QHash<QString, QDomElement> projectLayerElementsByName() const;
    QList<QDomElement> legendGroupElements() const;
    //! Names of layers the project does not publish ("WMS/RestrictedLayers").
    QSet<QString> restrictedLayers() const;

    QString layerId( const QDomElement &layerElem ) const;
    //! The name a layer is published under: its short name, else its name (its id when layer ids are used).
    QString layerName( const QDomElement &layerElem ) const;
    QString layerIdFromLegendLayer( const QDomElement &legendLayer ) const;
    //! The layer of \a lId, made on first use; null when the project has none or it cannot be read.
    OrvMapLayer *mapLayerFromLayerId( const QString &lId, bool useCache = true ) const;
    OrvMapLayer *createLayerFromElement( const QDomElement &elem, bool useCache = true ) const;
    //! Adds every layer of the project to \a layerMap, by id.
    void projectLayerMap( QMap<QString, OrvMapLayer *> &layerMap ) const;
    OrvRectangle layerBoundingBoxInProjectCRS( const QDomElement &layerElem, const QDomDocument &doc ) const;
    //! Adds the CRSs \a layerElem is published in to \a crsSet; false when it has none.
    bool crsSetForLayer( const QDomElement &layerElement, QSet<QString> &crsSet ) const;
    //! Makes the layers that the joins of the layer element \a layerElem join to it.
    void addJoinLayersForElement( const QDomElement &layerElem ) const;
    //! Makes the layers that the value relations of \a vl's fields read their values from.
    void addValueRelationLayersForLayer( const OrvVectorLayer *vl ) const;
    void addGetFeatureLayers( const QDomElement &layerElem ) const {}
    void addLayerProjectSettings( QDomElement &layerElem, QDomDocument &doc, OrvMapLayer *currentLayer ) const;
    /**
     * Gives the capabilities' Layer element \a groupElement of a layer
     * group the CRSs that all its child layers are published in and the
     * boxes of the union of theirs (within the project's extent when
     * \a considerMapExtent), before its child layers, as WMS clients read
     * a group layer.
     */
    void combineExtentAndCrsOfGroupChildren( QDomElement &groupElement, QDomDocument &doc, bool considerMapExtent = false ) const;
    //! Ids of the layers published for WFS ("WFS/Layers").
    QStringList wfsLayers() const;
    QStringList wfsLayerNames() const;
    /**
     * The names of the layers published for WFS as feature types, by layer
     * id: XML names, one each, given in the order of "WFS/Layers" (see
     * OrvWfsSchema::xmlNames), whoever asks.
     */
    QHash<QString, QString> wfsTypeNames() const;
    /**
     * The id of the layer published for WFS as the feature type \a typeName
     * (its XML name, with or without a namespace prefix, or the layer's own
     * name); empty when there is none.
     */
    QString wfsLayerIdFromTypeName( const QString &typeName ) const;
    //! Ids of the layers published for WCS ("WCS/Layers").
    QStringList wcsLayers() const;
    QStringList wcsLayerNames() const;
    QDomElement legendElem() const;
    /**
     * The print layouts the project publishes: the root's "Composer"
     * elements (a "title" attribute and the layout's "Composition"), less
     * those named by "WMS/RestrictedComposers".
     */
    QList<QDomElement> publishedComposerElements() const;
    //! The first legend item of the published layouts; null when none.
    QDomElement firstComposerLegendElement() const;

    //! A value of the project's entries under scope "Server" (\a key as "WMS/Title"); \a def when absent.
    QString serverEntry( const QString &key, const QString &def = QString() ) const;
    QStringList serverListEntry( const QString &key ) const;
    //! An integer entry; \a def when absent or not a number.
    int serverNumEntry( const QString &key, int def ) const;
    bool serverBoolEntry( const QString &key, bool def ) const;
    //! The entry \a key of \a scope, as text (lists joined by newlines are not; see listEntry()).
    QString entry( const QString &scope, const QString &key, const QString &def = QString() ) const;
    QStringList listEntry( const QString &scope, const QString &key ) const;

    //! The layer element published under \a name (its id when layer ids are used); null when none or restricted.
    QDomElement publishedLayerElement( const QString &name ) const;
    //! The layer tree group published under \a name; null when none or restricted.
    QDomElement publishedGroupElement( const QString &name ) const;

  private:
    //! The contact settings of the services (those WMS's ContactInformation gives).
    void serviceContact( QString &organization, QString &person, QString &mail ) const;
    struct LayerStore;
    QDomElement entryElement( const QString &scope, const QString &key ) const;

    QString mProjectPath;
    //! The version of a parser made of a document; null for one made of a source.
    std::shared_ptr<const Version> mFixed;
    Source mSource;
};

#endif
