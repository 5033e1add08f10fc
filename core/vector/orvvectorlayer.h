#ifndef ORVVECTORLAYER_H
#define ORVVECTORLAYER_H

#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QVariant>

#include "providers/orvaggregatecalculator.h"
#include "vector/orvattributetableconfig.h"
#include "feature/orvfeature.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "feature/orvfields.h"
#include "geometry/orvgeometry.h"
#include "vector/orvgeometrycache.h"
#include "layers/orvmaplayer.h"
#include "types/orvo.h"
#include "runtime/orvo_core_export.h"
#include "types/orvpoint.h"
#include "vector/orvsnappingresult.h"
#include "runtime/orvtypes.h"
#include "vector/orvvectorjoininfo.h"
#include "vector/orvvectorsimplifymethod.h"
#include "geometry/orvwkbtypes.h"

class OrvActionManager;
class OrvAttributeEditorElement;
class OrvConditionalLayerStyles;
class OrvCurveV2;
class OrvEditFormConfig;
class OrvExpressionContext;
class OrvExpressionFieldBuffer;
class OrvDiagramLayerSettings;
class OrvDiagramRendererV2;
class OrvFeatureRendererV2;
class OrvLabel;
class OrvMapLayerRenderer;
class OrvRelation;
class OrvRenderContext;
class OrvSymbolV2;
class OrvPointV2;
class OrvVectorDataProvider;
class OrvVectorLayerEditBuffer;
class OrvVectorLayerJoinBuffer;
class QUndoCommand;

/**
 * A map layer of vector features from a vector data provider, with a
 * selection, an edit mode whose changes sit in an edit buffer until they
 * are committed, joins to other layers and expression fields.
 *
 * The layer's fields are the provider's fields as changed by the edit
 * buffer, then the joined fields, then the expression fields. Features read
 * through getFeatures() show the buffered edits, joined values and
 * expression values.
 */
class ORVO_CORE_EXPORT OrvVectorLayer : public OrvMapLayer
{
    Q_OBJECT

  public:
    enum EditorLayout
    {
      GeneratedLayout = 0,
      TabLayout = 1,
      UiFileLayout = 2,
    };

    enum FeatureFormSuppress
    {
      SuppressDefault = 0,
      SuppressOn = 1,
      SuppressOff = 2,
    };

    enum EditType
    {
      LineEdit,
      UniqueValues,
      UniqueValuesEditable,
      ValueMap,
      Classification,
      EditRange,
      SliderRange,
      CheckBox,
      FileName,
      Enumeration,
      Immutable,
      Hidden,
      TextEdit,
      Calendar,
      DialRange,
      ValueRelation,
      UuidGenerator,
      Photo,
      WebView,
      Color,
      EditorWidgetV2,
    };

    enum SelectBehaviour
    {
      SetSelection,
      AddToSelection,
      IntersectSelection,
      RemoveFromSelection,
    };

    enum EditResult
    {
      Success = 0,
      EmptyGeometry = 1,
      EditFailed = 2,
      FetchFeatureFailed = 3,
      InvalidLayer = 4,
    };

    enum VertexMarkerType
    {
      SemiTransparentCircle,
      Cross,
      NoMarker,
    };

    //! Settings of a range editor (kept for older form settings).
    struct RangeData
    {
      RangeData()
        : mMin( 0 )
        , mMax( 5 )
        , mStep( 1 )
      {}
      RangeData( const QVariant &theMin, const QVariant &theMax, const QVariant &theStep )
        : mMin( theMin )
        , mMax( theMax )
        , mStep( theStep )
      {}
      QVariant mMin;
      QVariant mMax;
      QVariant mStep;
    };

    //! Settings of a value relation editor (kept for older form settings).
    struct ValueRelationData
    {
      ValueRelationData() = default;
      ValueRelationData( const QString &layer, const QString &key, const QString &value, bool allowNull, bool orderByValue,
                         bool allowMulti = false, const QString &filterExpression = QString() )
        : mLayer( layer )
        , mKey( key )
        , mValue( value )
        , mFilterExpression( filterExpression )
        , mAllowNull( allowNull )
        , mOrderByValue( orderByValue )
        , mAllowMulti( allowMulti )
      {}
      QString mLayer;
      QString mKey;
      QString mValue;
      QString mFilterExpression;
      bool mAllowNull = false;
      bool mOrderByValue = false;
      bool mAllowMulti = false;
    };

    //! A named group of fields in a tab of a form.
    struct GroupData
    {
      GroupData() = default;
      GroupData( const QString &name, const QList<QString> &fields )
        : mName( name )
        , mFields( fields )
      {}
      QString mName;
      QList<QString> mFields;
    };

    //! A tab of a form: its fields and groups.
    struct TabData
    {
      TabData() = default;
      TabData( const QString &name, const QList<QString> &fields, const QList<GroupData> &groups )
        : mName( name )
        , mFields( fields )
        , mGroups( groups )
      {}
      QString mName;
      QList<QString> mFields;
      QList<GroupData> mGroups;
    };

    /**
     * A layer on \a path through the provider \a providerLib. Without a
     * provider key, or when the provider cannot open the source, the layer
     * is invalid.
     */
    OrvVectorLayer( const QString &path = QString(), const QString &baseName = QString(), const QString &providerLib = QString(),
                    bool loadDefaultStyleFlag = true );
    ~OrvVectorLayer() override;

    // Data access.
    OrvVectorDataProvider *dataProvider();
    const OrvVectorDataProvider *dataProvider() const;
    QString providerType() const;
    QString storageType() const;
    QString capabilitiesString() const;
    QString dataComment() const;
    void setDataSource( const QString &dataSource, const QString &baseName, const QString &provider, bool loadDefaultStyleFlag = false );
    void setProviderEncoding( const QString &encoding );
    void setCoordinateSystem();

    OrvRectangle extent() override;
    virtual void updateExtents();
    Orvo::WkbType wkbType() const;
    Orvo::GeometryType geometryType() const;
    bool hasGeometryType() const;
    bool isSpatial() const override;

    //! Features as the layer shows them (edits, joins, expression fields included); -1 when unknown.
    long featureCount() const;
    long pendingFeatureCount() const { return featureCount(); }
    //! How many features the renderer draws with \a symbol, from the last countSymbolFeatures(); -1 when not counted.
    long featureCount( OrvSymbolV2 *symbol );
    //! Counts the features each symbol of the renderer draws; false when there is no renderer or provider.
    bool countSymbolFeatures( bool showProgress = true );
    OrvFeatureIterator getFeatures( const OrvFeatureRequest &request = OrvFeatureRequest() );
    OrvFeatureIds allFeatureIds();

    virtual QString subsetString();
    virtual bool setSubsetString( const QString &subset );
    void reload() override;
    QString metadata() override;
    bool isReadOnly() const override;
    bool setReadOnly( bool readonly = true );

    //! Distinct values of field \a index as the layer shows them; at most \a limit (-1: all).
    void uniqueValues( int index, QList<QVariant> &uniqueValues, int limit = -1 );
    QVariant minimumValue( int index );
    QVariant maximumValue( int index );
    //! Values of a field or expression over the features (or the selected ones); \a ok false when the expression fails.
    QList<QVariant> getValues( const QString &fieldOrExpression, bool &ok, bool selectedOnly = false );
    //! The numeric values; null values are skipped and counted in \a nullCount.
    QList<double> getDoubleValues( const QString &fieldOrExpression, bool &ok, bool selectedOnly = false, int *nullCount = nullptr );
    virtual QSet<QString> layerDependencies() const;
    //! An aggregate of a field or expression over the layer's features (see OrvAggregateCalculator).
    QVariant aggregate( OrvAggregateCalculator::Aggregate aggregate, const QString &fieldOrExpression,
                        const OrvAggregateCalculator::AggregateParameters &parameters = OrvAggregateCalculator::AggregateParameters(),
                        OrvExpressionContext *context = nullptr, bool *ok = nullptr );

    OrvVectorSimplifyMethod simplifyMethod() const { return mSimplifyMethod; }
    void setSimplifyMethod( const OrvVectorSimplifyMethod &simplifyMethod ) { mSimplifyMethod = simplifyMethod; }
    //! Whether drawing into \a renderContext may simplify geometries as \a simplifyHint says.
    bool simplifyDrawingCanbeApplied( const OrvRenderContext &renderContext, OrvVectorSimplifyMethod::SimplifyHint simplifyHint ) const;

    // Selection.
    void select( OrvRectangle &rect, bool addToSelection );
    void select( OrvFeatureId featureId );
    void select( const OrvFeatureIds &featureIds );
    void deselect( OrvFeatureId featureId );
    void deselect( const OrvFeatureIds &featureIds );
    void selectAll();
    void invertSelection();
    void invertSelectionInRectangle( OrvRectangle &rect );
    void removeSelection();
    void selectByExpression( const QString &expression, SelectBehaviour behaviour = SetSelection );
    void selectByIds( const OrvFeatureIds &ids, SelectBehaviour behaviour = SetSelection );
    void selectByRect( OrvRectangle &rect, SelectBehaviour behaviour = SetSelection );
    void modifySelection( OrvFeatureIds selectIds, OrvFeatureIds deselectIds );
    void setSelectedFeatures( const OrvFeatureIds &ids );
    int selectedFeatureCount() const { return mSelectedFeatureIds.size(); }
    OrvFeatureList selectedFeatures();
    const OrvFeatureIds &selectedFeaturesIds() const { return mSelectedFeatureIds; }
    OrvFeatureIterator selectedFeaturesIterator( OrvFeatureRequest request = OrvFeatureRequest() );
    OrvRectangle boundingBoxOfSelected();

    // Rendering. The layer owns its feature renderer; a new valid layer gets
    // the default renderer of its geometry type.
    OrvFeatureRendererV2 *rendererV2() { return mRenderer; }
    const OrvFeatureRendererV2 *rendererV2() const { return mRenderer; }
    //! Takes \a renderer over (null for none) and deletes the one it had.
    void setRendererV2( OrvFeatureRendererV2 *renderer );
    //! Takes \a r over (null for none) and deletes the diagram renderer it had.
    void setDiagramRenderer( OrvDiagramRendererV2 *r );
    OrvDiagramRendererV2 *diagramRenderer() { return mDiagramRenderer; }
    //! Gives up the diagram renderer without deleting it (the caller owns it).
    OrvDiagramRendererV2 *takeDiagramRenderer();
    const OrvDiagramRendererV2 *diagramRenderer() const { return mDiagramRenderer; }
    //! Keeps a copy of \a s as the layer's diagram placement (assigned to the record it has).
    void setDiagramLayerSettings( const OrvDiagramLayerSettings &s );
    //! The layer's diagram placement (null until set or read).
    OrvDiagramLayerSettings *diagramLayerSettings() { return mDiagramLayerSettings; }
    const OrvDiagramLayerSettings *diagramLayerSettings() const { return mDiagramLayerSettings; }
    //! Whether the layer has a diagram renderer that draws anything.
    bool diagramsEnabled() const;
    //! A new renderer that draws the layer once with \a rendererContext; the caller owns it.
    OrvMapLayerRenderer *createMapRenderer( OrvRenderContext &rendererContext ) override;
    //! Draws the layer at once with \a rendererContext; false when it drew nothing or failed.
    virtual bool draw( OrvRenderContext &rendererContext );

    // Old-style labels: the layer owns its label, drawn over the map while
    // they are switched on (enableLabels).
    OrvLabel *label() { return mLabel; }
    const OrvLabel *label() const { return mLabel; }
    void enableLabels( bool on ) { mLabelOn = on; }
    bool hasLabelsEnabled() const { return mLabelOn; }
    //! Whether the layer's label settings (OrvPalLayerSettings) are switched on.
    bool labelsEnabled() const;
    //! Draws the old-style label of each feature in the context's extent (when they are on and in scale).
    virtual void drawLabels( OrvRenderContext &rendererContext );

    /**
     * Draws a vertex marker of \a type centred on (\a x, \a y) in the
     * painter's coordinates, \a vertexSize pixels across: a semi-transparent
     * red disc with a red outline, or a red cross. NoMarker, a size below 1
     * or a point that is not finite draw nothing.
     */
    static void drawVertexMarker( double x, double y, QPainter &p, VertexMarkerType type, int vertexSize );

    // Styles: the field configuration and the feature renderer.
    bool readXml( const QDomNode &layer_node ) override;
    bool writeXml( QDomNode &layer_node, QDomDocument &doc ) override;
    bool readSymbology( const QDomNode &node, QString &errorMessage ) override;
    bool writeSymbology( QDomNode &node, QDomDocument &doc, QString &errorMessage ) const override;
    bool readStyle( const QDomNode &node, QString &errorMessage ) override;
    bool writeStyle( QDomNode &node, QDomDocument &doc, QString &errorMessage ) const override;
    //! The style as an SLD 1.1 document: a NamedLayer with the layer's name and its renderer's UserStyle.
    void exportSldStyle( QDomDocument &doc, QString &errorMsg ) override;
    /**
     * Writes the content of the layer's SLD NamedLayer (its name and its
     * renderer's UserStyle, written with \a props) into \a node; false with
     * \a errorMessage set when the renderer has no SLD form.
     */
    bool writeSld( QDomNode &node, QDomDocument &doc, QString &errorMessage, const OrvStringMap &props = OrvStringMap() ) const;
    //! Takes the renderer of an SLD NamedLayer element; false with \a errorMessage set when none can be read.
    bool readSld( const QDomNode &node, QString &errorMessage ) override;

    // Styles kept in the layer's own data source (GeoPackage, SpatiaLite, PostgreSQL).
    //! Stores the layer's current style as \a name; \a msgError is set when it cannot.
    virtual void saveStyleToDatabase( const QString &name, const QString &description, bool useAsDefault,
                                      const QString &uiFileContent, QString &msgError );
    //! Lists the data source's styles, the layer's own first; returns how many are the layer's, -1 on error.
    virtual int listStylesInDatabase( QStringList &ids, QStringList &names, QStringList &descriptions, QString &msgError );
    //! The style document stored as \a styleId; empty with \a msgError set when there is none.
    virtual QString getStyleFromDatabase( const QString &styleId, QString &msgError );

    /**
     * Loads a style. The layer's default style (\a theURI being its style
     * URI or its source) comes from the data source when that keeps one,
     * unless \a loadFromLocalDb; otherwise from the style file or the
     * user's style database.
     */
    virtual QString loadNamedStyle( const QString &theURI, bool &theResultFlag, bool loadFromLocalDb );
    QString loadNamedStyle( const QString &theURI, bool &theResultFlag ) override;
    //! Applies the style document \a namedStyle; false with \a errorMsg set when it cannot be read.
    virtual bool applyNamedStyle( const QString &namedStyle, QString &errorMsg );
    QPainter::CompositionMode featureBlendMode() const { return mFeatureBlendMode; }
    void setFeatureBlendMode( QPainter::CompositionMode blendMode );
    int layerTransparency() const { return mLayerTransparency; }
    void setLayerTransparency( int layerTransparency );

    // Editing.
    bool startEditing();
    bool isEditable() const override;
    virtual bool isModified() const;
    //! Writes the edit buffer through the provider; on failure the buffer stays and commitErrors() says why.
    bool commitChanges();
    QStringList commitErrors() const { return mCommitErrors; }
    //! Drops every uncommitted edit; with \a deleteBuffer the layer leaves edit mode.
    bool rollBack( bool deleteBuffer = true );
    OrvVectorLayerEditBuffer *editBuffer() { return mEditBuffer; }
    void beginEditCommand( const QString &text );
    void endEditCommand();
    void destroyEditCommand();

    bool addFeature( OrvFeature &feature, bool alsoUpdateExtent = true );
    bool addFeatures( OrvFeatureList features, bool makeSelected = true );
    //! Writes the geometry and attribute values of \a f over the layer's feature of the same id.
    bool updateFeature( OrvFeature &f );
    bool deleteFeature( OrvFeatureId fid );
    bool deleteFeatures( const OrvFeatureIds &fids );
    bool deleteSelectedFeatures( int *deletedCount = nullptr );
    bool changeGeometry( OrvFeatureId fid, OrvGeometry *geom );
    bool changeAttributeValue( OrvFeatureId fid, int field, const QVariant &value, bool emitSignal );
    bool changeAttributeValue( OrvFeatureId fid, int field, const QVariant &newValue, const QVariant &oldValue = QVariant() );
    bool changeAttributeValues( OrvFeatureId fid, const OrvAttributeMap &newValues, const OrvAttributeMap &oldValues );

    bool insertVertex( double x, double y, OrvFeatureId atFeatureId, int beforeVertex );
    bool moveVertex( double x, double y, OrvFeatureId atFeatureId, int atVertex );
    bool moveVertex( const OrvPointV2 &p, OrvFeatureId atFeatureId, int atVertex );
    bool deleteVertex( OrvFeatureId atFeatureId, int atVertex );
    EditResult deleteVertexV2( OrvFeatureId featureId, int vertex );
    int translateFeature( OrvFeatureId featureId, double dx, double dy );
    int addRing( const QList<OrvPoint> &ring, OrvFeatureId *featureId = nullptr );
    //! Takes over \a ring.
    int addRing( OrvCurveV2 *ring, OrvFeatureId *featureId = nullptr );
    int addPart( const QList<OrvPoint> &ring );
    int addPart( const QList<OrvPointV2> &ring );
    //! Takes over \a ring.
    int addPart( OrvCurveV2 *ring );
    int splitFeatures( const QList<OrvPoint> &splitLine, bool topologicalEditing = false );
    int splitParts( const QList<OrvPoint> &splitLine, bool topologicalEditing = false );
    //! Reshapes the selected features (all features crossed by the line when none is selected).
    int reshape( const QList<OrvPoint> &reshapeLine );
    int addTopologicalPoints( const OrvGeometry *geom );
    /**
     * Cuts from the polygon \a geom what the layer's features (but
     * \a ignoreFeatures) cover: 0 on success, 1 when \a geom is not a
     * polygon, 2 when the difference cannot be computed, 3 when nothing of
     * \a geom would remain (it is then left as it was).
     */
    int removePolygonIntersections( OrvGeometry *geom, const OrvFeatureIds &ignoreFeatures = OrvFeatureIds() );
    int addTopologicalPoints( const OrvPoint &p );

    // Snapping.
    /**
     * Inserts a vertex at each snap to a segment of this layer's features
     * (results with snappedVertexNr -1); results of other layers are left
     * alone. 0 when every vertex went in, 1 otherwise.
     */
    int insertSegmentVerticesForSnap( const QList<OrvSnappingResult> &snapResults );
    //! Moves \a point onto the nearest vertex within \a tolerance (layer units); false when there is none.
    bool snapPoint( OrvPoint &point, double tolerance );
    /**
     * Adds to \a snappingResults, by distance, the vertices and/or segment
     * positions of the features within \a snappingTolerance (layer units)
     * of \a startPoint: \a snap_to is an OrvSnapper::SnappingType (0
     * vertices, 1 segments, 2 both). 0 when the layer was searched (whether
     * or not anything was found), 1 when the layer has no geometries, 2 for
     * a negative or not finite tolerance or point.
     */
    int snapWithContext( const OrvPoint &startPoint, double snappingTolerance, QMultiMap<double, OrvSnappingResult> &snappingResults,
                         int snap_to );

    // Fields.
    OrvFields fields() const
    {
      QMutexLocker locker( &mFieldsMutex );
      return mUpdatedFields;
    }
    OrvFields pendingFields() const { return fields(); }
    OrvAttributeList attributeList() const { return mUpdatedFields.allAttributesList(); }
    OrvAttributeList pendingAllAttributesList() const { return attributeList(); }
    OrvAttributeList pkAttributeList() const;
    OrvAttributeList pendingPkAttributesList() const { return pkAttributeList(); }
    int fieldNameIndex( const QString &fieldName ) const;
    bool addAttribute( const OrvField &field );
    bool deleteAttribute( int attr );
    bool deleteAttributes( OrvAttributeList attrs );
    bool renameAttribute( int attr, const QString &newName );

    void addAttributeAlias( int attIndex, const QString &aliasString );
    void remAttributeAlias( int attIndex );
    QString attributeAlias( int attributeIndex ) const;
    OrvStringMap attributeAliases() const;
    QString attributeDisplayName( int attributeIndex ) const;

    //! Adds a field computed by \a exp; its index in the layer's fields.
    int addExpressionField( const QString &exp, const OrvField &fld );
    void removeExpressionField( int index );
    void updateExpressionField( int index, const QString &exp );
    QString expressionField( int index );
    //! Rebuilds the layer's fields from the provider, the edit buffer, the joins and the expression fields.
    void updateFields();
    QVariant defaultValue( int index, const OrvFeature &feature = OrvFeature(), OrvExpressionContext *context = nullptr ) const;
    QString defaultValueExpression( int index ) const;
    void setDefaultValueExpression( int index, const QString &expression );

    QSet<QString> excludeAttributesWMS() const { return mExcludeAttributesWMS; }
    void setExcludeAttributesWMS( const QSet<QString> &att ) { mExcludeAttributesWMS = att; }
    QSet<QString> excludeAttributesWFS() const { return mExcludeAttributesWFS; }
    void setExcludeAttributesWFS( const QSet<QString> &att ) { mExcludeAttributesWFS = att; }

    // Joins.
    bool addJoin( const OrvVectorJoinInfo &joinInfo );
    bool removeJoin( const QString &joinLayerId );
    QList<OrvVectorJoinInfo> vectorJoins() const;
    OrvVectorLayerJoinBuffer *joinBuffer() { return mJoinBuffer; }
    void createJoinCaches();
    void checkJoinLayerRemove( const QString &theLayerId );

    // Display.
    QString displayExpression() const { return mDisplayExpression; }
    void setDisplayExpression( const QString &displayExpression ) { mDisplayExpression = displayExpression; }
    QString displayField() const;
    void setDisplayField( const QString &fldName = QString() );
    QString annotationForm() const { return mAnnotationForm; }
    void setAnnotationForm( const QString &ui ) { mAnnotationForm = ui; }

    // Form, actions, conditional styles and attribute table.
    //! The layer's edit form configuration (the layer owns it).
    OrvEditFormConfig *editFormConfig() const { return mEditFormConfig; }
    //! The layer's actions (the layer owns them).
    OrvActionManager *actions() { return mActions; }
    //! The conditional styles of the layer's attribute table (the layer owns them).
    OrvConditionalLayerStyles *conditionalStyles() const { return mConditionalStyles; }
    OrvAttributeTableConfig attributeTableConfig() const;
    void setAttributeTableConfig( const OrvAttributeTableConfig &attributeTableConfig ) { mAttributeTableConfig = attributeTableConfig; }
    //! Appends a top-level element to the form (not taken over).
    void addAttributeEditorWidget( OrvAttributeEditorElement *data );
    QList<OrvAttributeEditorElement *> attributeEditorElements();
    void clearAttributeEditorWidgets();
    OrvAttributeEditorElement *attributeEditorElementFromDomElement( QDomElement &elem, QObject *parent );

    // Older per-field form settings: views of the edit form configuration.
    bool fieldEditable( int idx ) const;
    void setFieldEditable( int idx, bool editable );
    bool labelOnTop( int idx ) const;
    void setLabelOnTop( int idx, bool onTop );
    EditorLayout editorLayout() const;
    void setEditorLayout( EditorLayout editorLayout );
    FeatureFormSuppress featureFormSuppress() const;
    void setFeatureFormSuppress( FeatureFormSuppress s );
    QString editForm() const;
    void setEditForm( const QString &ui );
    QString editFormInit() const;
    void setEditFormInit( const QString &function );
    EditType editType( int idx );
    void setEditType( int idx, EditType edit );
    QString editorWidgetV2( int fieldIdx ) const;
    QString editorWidgetV2( const QString &fieldName ) const;
    QVariantMap editorWidgetV2Config( int fieldIdx ) const;
    QVariantMap editorWidgetV2Config( const QString &fieldName ) const;
    void setEditorWidgetV2( int attrIdx, const QString &widgetType );
    void setEditorWidgetV2Config( int attrIdx, const QVariantMap &config );
    QSize widgetSize( int idx );
    void setCheckedState( int idx, const QString &checked, const QString &notChecked );
    QString dateFormat( int idx );
    QMap<QString, QVariant> valueMap( int idx );
    RangeData range( int idx );
    ValueRelationData valueRelation( int idx );
    //! The project's relations in which field \a idx of this layer references another layer.
    QList<OrvRelation> referencingRelations( int idx );

    //! The cache of geometries read for editing.
    OrvGeometryCache *cache() { return &mCache; }
    //! The layer's expression fields.
    OrvExpressionFieldBuffer *expressionFieldBuffer() { return mExpressionFieldBuffer; }

    //! The field named \a name or, failing that, the expression \a fieldOrExpression, evaluated over the features.
    static bool isFieldName( const OrvFields &fields, const QString &fieldOrExpression );

  signals:
    void selectionChanged( const OrvFeatureIds &selected, const OrvFeatureIds &deselected, const bool clearAndSelect );
    void selectionChanged();
    void layerModified();
    void beforeModifiedCheck() const;
    void beforeEditingStarted();
    void editingStarted();
    void editingStopped();
    void beforeCommitChanges();
    void beforeRollBack();
    void attributeAdded( int idx );
    void beforeAddingExpressionField( const QString &fieldName );
    void attributeDeleted( int idx );
    void beforeRemovingExpressionField( int idx );
    void featureAdded( OrvFeatureId fid );
    void featureDeleted( OrvFeatureId fid );
    void featuresDeleted( const OrvFeatureIds &fids );
    void updatedFields();
    void layerDeleted();
    void attributeValueChanged( OrvFeatureId fid, int idx, const QVariant & );
    void geometryChanged( OrvFeatureId fid, const OrvGeometry &geom );
    void committedAttributesDeleted( const QString &layerId, const OrvAttributeList &deletedAttributes );
    void committedAttributesAdded( const QString &layerId, const QList<OrvField> &addedAttributes );
    void committedFeaturesAdded( const QString &layerId, const OrvFeatureList &addedFeatures );
    void committedFeaturesRemoved( const QString &layerId, const OrvFeatureIds &deletedFeatureIds );
    void committedAttributeValuesChanges( const QString &layerId, const OrvChangedAttributesMap &changedAttributesValues );
    void committedGeometriesChanges( const QString &layerId, const OrvGeometryMap &changedGeometries );
    void saveLayerToProject();
    void labelingFontNotFound( OrvVectorLayer *layer, const QString &fontfamily );
    void featureBlendModeChanged( QPainter::CompositionMode blendMode );
    void layerTransparencyChanged( int layerTransparency );
    void editCommandStarted( const QString &text );
    void editCommandEnded();
    void editCommandDestroyed();
    void readCustomSymbology( const QDomElement &element, QString &errorMessage );
    void writeCustomSymbology( const QDomElement &element, const QDomDocument &doc, QString &errorMessage ) const;
    void raiseError( const QString &msg );

  protected:
    void setExtent( const OrvRectangle &rect ) override;
    //! Forgets the per-symbol counts, which no longer hold.
    void invalidateSymbolCountedFlag();

  private slots:
    void onJoinedFieldsChanged();
    void onFeatureDeleted( OrvFeatureId fid );

  private:
    //! Opens the provider \a provider on \a dataSource; false when it cannot.
    bool setDataProvider( const QString &provider );
    //! Reads the geometry of \a fid as the layer shows it; false when there is no such feature.
    bool fetchGeometry( OrvFeatureId fid, OrvGeometry &geometry );
    //! Edits the geometry of \a fid with \a edit and stores the result through the edit buffer.
    template<typename Edit> int editGeometry( OrvFeatureId fid, Edit edit, int failed );
    //! Whether an edit may be made now (edit mode, a provider).
    bool canEdit() const;
    void connectEditBuffer();
    void deleteEditBuffer();
    //! The read-only flag and the simplification settings, which projects and styles carry.
    void readEditingAndSimplification( const QDomElement &node );
    void writeEditingAndSimplification( QDomNode &node, QDomDocument &doc ) const;
    /**
     * Runs \a cmd as an edit. A child of the edit command that runs is done
     * at once and reaches the undo stack with its command; any other command
     * is pushed onto the stack.
     */
    void pushEditCommand( QUndoCommand *cmd );
    //! Ends the edit command that runs without pushing it; with \a undo its edits are undone first.
    void dropEditCommand( bool undo );
    /**
     * Clears the undo stack and forgets the edits of the edit command that
     * runs (which stays open): the edits can no longer be undone.
     */
    void clearEditHistory();
    //! Deletes \a command, or keeps it until the edit of it being done returns.
    void retireEditCommand( QUndoCommand *command );

    OrvVectorDataProvider *mDataProvider = nullptr;
    OrvFeatureRendererV2 *mRenderer = nullptr;
    OrvLabel *mLabel = nullptr;
    bool mLabelOn = false;
    OrvDiagramRendererV2 *mDiagramRenderer = nullptr;
    OrvDiagramLayerSettings *mDiagramLayerSettings = nullptr;
    QString mProviderKey;
    OrvVectorLayerEditBuffer *mEditBuffer = nullptr;
    OrvVectorLayerJoinBuffer *mJoinBuffer = nullptr;
    OrvExpressionFieldBuffer *mExpressionFieldBuffer = nullptr;
    //! Guards mUpdatedFields, which the main thread replaces while readers copy it.
    mutable QMutex mFieldsMutex;
    OrvFields mUpdatedFields;
    OrvFeatureIds mSelectedFeatureIds;
    QStringList mCommitErrors;
    bool mReadOnly = false;
    /**
     * The edit command that runs, null when none does. Its edits are its
     * children, done as they are made; the undo stack sees it only when it
     * ends, so a destroyed command leaves the stack as it was.
     */
    QUndoCommand *mEditCommand = nullptr;
    //! The edit commands whose children pushEditCommand() is doing, and those of them dropped meanwhile.
    QList<QUndoCommand *> mEditCommandsBusy;
    QSet<QUndoCommand *> mEditCommandsRetired;
    bool mValidExtent = false;
    OrvGeometryCache mCache;
    OrvVectorSimplifyMethod mSimplifyMethod;
    bool mSymbolFeatureCounted = false;
    QMap<OrvSymbolV2 *, long> mSymbolFeatureCountMap;
    QMap<QString, QString> mAttributeAliasMap;
    QMap<QString, QString> mDefaultExpressionMap;
    QSet<QString> mExcludeAttributesWMS;
    QSet<QString> mExcludeAttributesWFS;
    QString mDisplayExpression;
    QString mDisplayField;
    QString mAnnotationForm;
    QPainter::CompositionMode mFeatureBlendMode = QPainter::CompositionMode_SourceOver;
    int mLayerTransparency = 0;

    OrvEditFormConfig *mEditFormConfig = nullptr;
    OrvActionManager *mActions = nullptr;
    OrvConditionalLayerStyles *mConditionalStyles = nullptr;
    OrvAttributeTableConfig mAttributeTableConfig;

    friend class OrvVectorLayerEditBuffer;
    friend class OrvVectorLayerEditPassthrough;
    friend class OrvVectorLayerFeatureSource;
    friend class OrvTransactionGroup;
};

#endif
