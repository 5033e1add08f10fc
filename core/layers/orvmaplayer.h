#ifndef ORVMAPLAYER_H
#define ORVMAPLAYER_H

#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QObject>
#include <QPointer>
#include <QPainter>
#include <QStringList>
#include <QVariant>

#include "crs/orvcoordinatereferencesystem.h"
#include "types/orverror.h"
#include "runtime/orvo_core_export.h"
#include "layers/orvobjectcustomproperties.h"
#include "types/orvrectangle.h"

class QImage;
class QUndoStack;
class OrvMapLayerLegend;
class OrvMapLayerStyleManager;
class OrvMapLayerRenderer;
class OrvRenderContext;

/**
 * Base of every map layer: identity and descriptive metadata, validity,
 * reference system and extent, scale range, blend mode, custom properties,
 * styles and their manager, and the layer's XML.
 *
 * A layer's XML element ("maplayer") holds the common members written by
 * writeLayerXML(), then what the subclass writes in writeXml() and its
 * symbology (writeSymbology()). A style document ("orvo" root element) is the
 * symbology with the scale range; style files carry the extension ".orvs".
 */
class ORVO_CORE_EXPORT OrvMapLayer : public QObject
{
    Q_OBJECT

  public:
    enum LayerType
    {
      VectorLayer,
      RasterLayer,
      PluginLayer
    };

    OrvMapLayer( OrvMapLayer::LayerType type = VectorLayer, const QString &lyrname = QString(), const QString &source = QString() );
    ~OrvMapLayer() override;

    OrvMapLayer::LayerType type() const { return mLayerType; }

    //! The layer's id, unique among the layers of the process.
    QString id() const { return mID; }

    void setName( const QString &name );
    QString name() const { return mLayerName; }
    QString originalName() const { return mLayerOrigName; }
    //! Deprecated form of setName().
    void setLayerName( const QString &name ) { setName( name ); }
    //! \a name with its first letter in upper case when the user asked for it.
    static QString capitaliseLayerName( const QString &name );

    void setShortName( const QString &shortName ) { mShortName = shortName; }
    QString shortName() const { return mShortName; }
    void setTitle( const QString &title ) { mTitle = title; }
    QString title() const { return mTitle; }
    void setAbstract( const QString &abstract ) { mAbstract = abstract; }
    QString abstract() const { return mAbstract; }
    void setKeywordList( const QString &keywords ) { mKeywordList = keywords; }
    QString keywordList() const { return mKeywordList; }
    void setDataUrl( const QString &dataUrl ) { mDataUrl = dataUrl; }
    QString dataUrl() const { return mDataUrl; }
    void setDataUrlFormat( const QString &dataUrlFormat ) { mDataUrlFormat = dataUrlFormat; }
    QString dataUrlFormat() const { return mDataUrlFormat; }
    void setAttribution( const QString &attrib ) { mAttribution = attrib; }
    QString attribution() const { return mAttribution; }
    void setAttributionUrl( const QString &attribUrl ) { mAttributionUrl = attribUrl; }
    QString attributionUrl() const { return mAttributionUrl; }
    void setMetadataUrl( const QString &metaUrl ) { mMetadataUrl = metaUrl; }
    QString metadataUrl() const { return mMetadataUrl; }
    void setMetadataUrlType( const QString &metaUrlType ) { mMetadataUrlType = metaUrlType; }
    QString metadataUrlType() const { return mMetadataUrlType; }
    void setMetadataUrlFormat( const QString &metaUrlFormat ) { mMetadataUrlFormat = metaUrlFormat; }
    QString metadataUrlFormat() const { return mMetadataUrlFormat; }
    void setLegendUrl( const QString &legendUrl ) { mLegendUrl = legendUrl; }
    QString legendUrl() const { return mLegendUrl; }
    void setLegendUrlFormat( const QString &legendUrlFormat ) { mLegendUrlFormat = legendUrlFormat; }
    QString legendUrlFormat() const { return mLegendUrlFormat; }

    //! The data source.
    QString source() const { return mDataSource; }
    //! The data source without passwords.
    QString publicSource() const;
    //! The key of the provider that reads the source; empty for layers without one.
    virtual QString providerType() const { return QString(); }

    bool isValid() const { return mValid; }
    bool readOnly() const { return isReadOnly(); }
    virtual bool isEditable() const;
    virtual bool isSpatial() const { return true; }
    virtual QDateTime timestamp() const { return QDateTime(); }
    virtual OrvError error() const { return mError; }
    virtual QString lastErrorTitle();
    virtual QString lastError();
    virtual QString metadata();

    // Scale range: drawn at scales from minimumScale() up to, not including,
    // maximumScale() when scale based visibility is on.
    void setMinimumScale( double scale ) { mMinScale = scale; }
    double minimumScale() const { return mMinScale; }
    void setMaximumScale( double scale ) { mMaxScale = scale; }
    double maximumScale() const { return mMaxScale; }
    void setScaleBasedVisibility( bool enabled ) { mScaleBasedVisibility = enabled; }
    bool hasScaleBasedVisibility() const { return mScaleBasedVisibility; }
    //! Deprecated form of setScaleBasedVisibility().
    void toggleScaleBasedVisibility( bool theVisibilityFlag ) { setScaleBasedVisibility( theVisibilityFlag ); }
    bool isInScaleRange( double scale ) const;

    OrvCoordinateReferenceSystem crs() const { return mCRS; }
    void setCrs( const OrvCoordinateReferenceSystem &srs, bool emitSignal = true );
    virtual OrvRectangle extent();

    /**
     * A new renderer that draws the layer once with \a rendererContext (kept
     * by reference: it outlives the renderer); the caller owns it. Null when
     * the layer cannot be drawn.
     */
    virtual OrvMapLayerRenderer *createMapRenderer( OrvRenderContext &rendererContext ) { Q_UNUSED( rendererContext ); return nullptr; }

    /**
     * Draws the layer into \a rendererContext through a renderer of its own
     * (createMapRenderer()); false when the layer cannot be drawn or drawing
     * failed.
     */
    virtual bool draw( OrvRenderContext &rendererContext );

    //! Draws the layer's labels into \a rendererContext; the base draws none.
    virtual void drawLabels( OrvRenderContext &rendererContext ) { Q_UNUSED( rendererContext ); }

    QPainter::CompositionMode blendMode() const { return mBlendMode; }
    void setBlendMode( QPainter::CompositionMode blendMode );

    //! The old per-layer cache image: kept no more, always null.
    QImage *cacheImage() const { return nullptr; }
    //! Keeps nothing: the layer has no cache image, and \a image stays the caller's.
    void setCacheImage( QImage *image );
    void clearCacheImage();
    virtual void onCacheImageDelete() {}
    virtual void invalidTransformInput();

    OrvMapLayerStyleManager *styleManager() const { return mStyleManager; }
    QUndoStack *undoStack() { return mUndoStack; }
    QUndoStack *undoStackStyles() { return mUndoStackStyles; }

    virtual QStringList subLayers() const;
    virtual void setLayerOrder( const QStringList &layers );
    virtual void setSubLayerVisibility( const QString &name, bool vis );
    virtual void reload() {}
    void triggerRepaint();
    void emitStyleChanged();

    /**
     * The layer's legend, which the layer owns: the default legend of its
     * kind until setLegend() gives another. (Defined with the legend classes.)
     */
    OrvMapLayerLegend *legend() const;
    //! Takes \a legend over in place of the one held (deleted); emits legendChanged().
    void setLegend( OrvMapLayerLegend *legend );

    // Layer XML.
    bool readLayerXML( const QDomElement &layerElement, const QString &relativeBasePath = QString() );
    bool writeLayerXML( QDomElement &layerElement, QDomDocument &document, const QString &relativeBasePath = QString() );

    // Styles.
    virtual QString styleURI();
    virtual QString loadDefaultStyle( bool &theResultFlag );
    virtual QString loadNamedStyle( const QString &theURI, bool &theResultFlag );
    //! Reads the style stored for \a theURI in the style database \a db.
    virtual bool loadNamedStyleFromDb( const QString &db, const QString &theURI, QString &qml );
    virtual bool importNamedStyle( QDomDocument &doc, QString &errorMsg );
    virtual void exportNamedStyle( QDomDocument &doc, QString &errorMsg );
    virtual void exportSldStyle( QDomDocument &doc, QString &errorMsg );
    virtual QString saveDefaultStyle( bool &theResultFlag );
    virtual QString saveNamedStyle( const QString &theURI, bool &theResultFlag );
    virtual QString saveSldStyle( const QString &theURI, bool &theResultFlag );
    virtual QString loadSldStyle( const QString &theURI, bool &theResultFlag );
    virtual bool readSld( const QDomNode &node, QString &errorMessage );
    virtual bool readSymbology( const QDomNode &node, QString &errorMessage ) = 0;
    virtual bool readStyle( const QDomNode &node, QString &errorMessage );
    virtual bool writeSymbology( QDomNode &node, QDomDocument &doc, QString &errorMessage ) const = 0;
    virtual bool writeStyle( QDomNode &node, QDomDocument &doc, QString &errorMessage ) const;

    // Custom properties.
    void setCustomProperty( const QString &key, const QVariant &value );
    QVariant customProperty( const QString &value, const QVariant &defaultValue = QVariant() ) const;
    void removeCustomProperty( const QString &key );
    QStringList customPropertyKeys() const { return mCustomProperties.keys(); }
    //! The custom properties themselves, for what visits or drops their values (see OrvObjectCustomProperties::visitOwnValues()).
    const OrvObjectCustomProperties &customPropertyStore() const { return mCustomProperties; }
    OrvObjectCustomProperties &customPropertyStore() { return mCustomProperties; }

    // Layer definitions (see OrvLayerDefinition).
    //! A layer definition document of \a layers.
    static QDomDocument asLayerDefinition( const QList<OrvMapLayer *> &layers, const QString &relativeBasePath = QString() );
    /**
     * The layers of a layer definition document, owned by the caller unless
     * \a addToRegistry, which hands them to the layer registry.
     */
    static QList<OrvMapLayer *> fromLayerDefinition( QDomDocument &document, bool addToRegistry = false, bool addToLegend = false, const QString &relativeBasePath = QString() );
    //! The layers of a layer definition file, relative sources resolved against its folder; owned by the caller.
    static QList<OrvMapLayer *> fromLayerDefinitionFile( const QString &qlrfile );

    //! A new layer id made from \a layerName.
    static QString generateId( const QString &layerName ) { return makeId( layerName ); }

    //! The user's style database (named styles of sources that are not files).
    static QString userStyleDatabasePath();

    //! The file path part of a source ("path|layername=x" gives "path").
    static QString sourcePath( const QString &source );

  signals:
    void configChanged();
    void legendChanged();
    void styleChanged();
    void rendererChanged();
    void blendModeChanged( QPainter::CompositionMode blendMode );
    void dataChanged();
    void recalculateExtents();
    void screenUpdateRequested();
    void repaintRequested();
    void layerCrsChanged();
    void nameChanged();
    void layerNameChanged();
    void statusChanged( const QString &status );
    void drawingProgress( int theProgress, int theTotalSteps );

  protected:
    virtual void setExtent( const OrvRectangle &rect );
    void setValid( bool valid ) { mValid = valid; }
    virtual bool readXml( const QDomNode &layer_node );
    virtual bool writeXml( QDomNode &layer_node, QDomDocument &document );
    void readCustomProperties( const QDomNode &layerNode, const QString &keyStartsWith = QString() );
    void writeCustomProperties( QDomNode &layerNode, QDomDocument &doc ) const;
    void readStyleManager( const QDomNode &layerNode );
    void writeStyleManager( QDomNode &layerNode, QDomDocument &doc ) const;
    void setError( const OrvError &error ) { mError = error; }
    void appendError( const OrvErrorMessage &error ) { mError.append( error ); }
    /**
     * Sets the layer's error to why the provider \a providerKey could not
     * read the source: the provider's error record and the \a messages it
     * gave besides, then the file the source names when that is missing.
     */
    void setSourceError( const QString &providerKey, const OrvError &providerError, const QStringList &messages = QStringList() );

    //! Only the layers that say so can be changed.
    virtual bool isReadOnly() const { return true; }

    OrvRectangle mExtent;
    bool mValid = false;
    QString mDataSource;
    QString mLayerName;
    QString mLayerOrigName;
    QString mShortName;
    QString mTitle;
    QString mAbstract;
    QString mKeywordList;
    QString mDataUrl;
    QString mDataUrlFormat;
    QString mAttribution;
    QString mAttributionUrl;
    QString mMetadataUrl;
    QString mMetadataUrlType;
    QString mMetadataUrlFormat;
    QString mLegendUrl;
    QString mLegendUrlFormat;
    OrvError mError;
    //! A child of the layer, made on first use.
    mutable QPointer<OrvMapLayerLegend> mLegend;

  private:
    static QString makeId( const QString &name );
    //! Writes \a text to \a path through a temporary file renamed over it.
    static bool writeFileAtomically( const QString &path, const QByteArray &text, QString &errorMessage );
    //! Reads \a uri's style from the user's style database.
    bool loadStyleFromUserDatabase( const QString &uri, QString &qml ) const;
    bool saveStyleToUserDatabase( const QString &uri, const QString &qml, QString &errorMessage ) const;
    //! Reads the scale range attributes that \a element has; the others keep their values.
    void readScaleRange( const QDomElement &element );
    //! Writes the scale range as attributes of \a element.
    void writeScaleRange( QDomElement &element ) const;
    //! Reads the layer's blend mode from the "blendMode" child of \a element, where there is one.
    void readBlendMode( const QDomElement &element );
    void writeBlendMode( QDomElement &element, QDomDocument &document ) const;

    QString mID;
    OrvMapLayer::LayerType mLayerType;
    OrvCoordinateReferenceSystem mCRS;
    double mMinScale = 0;
    double mMaxScale = 100000000;
    bool mScaleBasedVisibility = false;
    QPainter::CompositionMode mBlendMode = QPainter::CompositionMode_SourceOver;
    OrvObjectCustomProperties mCustomProperties;
    OrvMapLayerStyleManager *mStyleManager = nullptr;
    QUndoStack *mUndoStack = nullptr;
    QUndoStack *mUndoStackStyles = nullptr;
};

#endif
