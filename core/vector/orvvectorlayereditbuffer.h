#ifndef ORVVECTORLAYEREDITBUFFER_H
#define ORVVECTORLAYEREDITBUFFER_H

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>

#include "feature/orvfeature.h"
#include "feature/orvfield.h"
#include "feature/orvfields.h"
#include "geometry/orvgeometry.h"
#include "vector/orvgeometrycache.h"
#include "runtime/orvo_core_export.h"
#include "runtime/orvtypes.h"

class OrvVectorLayer;

//! Added features by their (temporary, negative) feature id.
typedef QMap<OrvFeatureId, OrvFeature> OrvFeatureMap;

/**
 * The uncommitted edits of a vector layer in edit mode: added, deleted and
 * changed features, geometries and attribute values, and added, deleted
 * and renamed attributes. Each edit is an undo command on the layer's undo
 * stack (a child of the layer's edit command while one runs, done at once
 * and on the stack when the command ends). Attribute indexes are those of
 * the layer's fields at the time of the call.
 *
 * Edits are checked where they are made: an id that the layer does not
 * have, a field index out of range, a value that does not convert to the
 * field's type and a geometry of another type than the layer's are refused
 * (false) and nothing is buffered.
 *
 * commitChanges() writes through the provider stage by stage (attributes,
 * then values and geometries, then deletions and additions); a stage that
 * the provider refuses stays in the buffer with the later ones, and the
 * errors say why.
 */
class ORVO_CORE_EXPORT OrvVectorLayerEditBuffer : public QObject
{
    Q_OBJECT

  public:
    explicit OrvVectorLayerEditBuffer( OrvVectorLayer *layer );
    ~OrvVectorLayerEditBuffer() override;

    //! True when there is anything to commit.
    virtual bool isModified() const;
    //! Buffers a copy of \a f under a new negative id, written into \a f.
    virtual bool addFeature( OrvFeature &f );
    virtual bool addFeatures( OrvFeatureList &features );
    virtual bool deleteFeature( OrvFeatureId fid );
    virtual bool deleteFeatures( const OrvFeatureIds &fid );
    //! Buffers a copy of \a geom (single geometries are made multi for a multi layer).
    virtual bool changeGeometry( OrvFeatureId fid, OrvGeometry *geom );
    virtual bool changeAttributeValue( OrvFeatureId fid, int field, const QVariant &newValue, const QVariant &oldValue = QVariant() );
    virtual bool changeAttributeValues( OrvFeatureId fid, const OrvAttributeMap &newValues, const OrvAttributeMap &oldValues );
    virtual bool addAttribute( const OrvField &field );
    virtual bool deleteAttribute( int attr );
    virtual bool renameAttribute( int attr, const QString &newName );
    //! Writes the edits through the provider; appends a message per problem to \a commitErrors.
    virtual bool commitChanges( QStringList &commitErrors );
    //! Undoes every edit.
    virtual void rollBack();

    OrvFeatureMap addedFeatures() const { return mAddedFeatures; }
    OrvFeatureIds deletedFeatureIds() const { return mDeletedFeatureIds; }
    OrvChangedAttributesMap changedAttributeValues() const { return mChangedAttributeValues; }
    OrvGeometryMap changedGeometries() const { return mChangedGeometries; }
    QList<OrvField> addedAttributes() const { return mAddedAttributes; }
    OrvAttributeList deletedAttributeIds() const { return mDeletedAttributeIds; }
    //! New names of renamed attributes by layer field index.
    OrvFieldNameMap renamedAttributes() const { return mRenamedAttributes; }

    OrvVectorLayer *layer() const { return L; }

    //! Whether the layer has a feature \a fid now (added and not deleted, or the provider's and not deleted).
    bool featureExists( OrvFeatureId fid ) const;

  signals:
    void layerModified();
    void featureAdded( OrvFeatureId fid );
    void featureDeleted( OrvFeatureId fid );
    void geometryChanged( OrvFeatureId fid, const OrvGeometry &geom );
    void attributeValueChanged( OrvFeatureId fid, int idx, const QVariant & );
    void attributeAdded( int idx );
    void attributeDeleted( int idx );
    void attributeRenamed( int idx, const QString &newName );
    void committedAttributesDeleted( const QString &layerId, const OrvAttributeList &deletedAttributes );
    void committedAttributesAdded( const QString &layerId, const QList<OrvField> &addedAttributes );
    void committedAttributesRenamed( const QString &layerId, const OrvFieldNameMap &renamedAttributes );
    void committedFeaturesAdded( const QString &layerId, const OrvFeatureList &addedFeatures );
    void committedFeaturesRemoved( const QString &layerId, const OrvFeatureIds &deletedFeatureIds );
    void committedAttributeValuesChanges( const QString &layerId, const OrvChangedAttributesMap &changedAttributesValues );
    void committedGeometriesChanges( const QString &layerId, const OrvGeometryMap &changedGeometries );

  protected slots:
    void undoIndexChanged( int index );

  protected:
    //! Whether the layer's provider has the feature \a fid, asked now.
    bool providerHasFeatureNow( OrvFeatureId fid ) const;
    //! Applies the buffered attribute changes to \a fields: deletions, additions, renames.
    void updateFields( OrvFields &fields );
    //! Gives \a f its buffered geometry, if it has one.
    void updateFeatureGeometry( OrvFeature &f );
    //! Gives \a f its buffered attribute values.
    void updateChangedAttributes( OrvFeature &f );
    //! Makes room for a new attribute at \a index in the buffered values.
    void handleAttributeAdded( int index );
    //! Drops the buffered values of attribute \a index and renumbers those after it.
    void handleAttributeDeleted( int index );
    //! Renumbers the keys of \a map after the attribute \a index was added (offset 1) or deleted (offset -1).
    void updateAttributeMapIndex( OrvAttributeMap &map, int index, int offset ) const;
    //! Asks the layer to rebuild its fields.
    void updateLayerFields();
    //! Makes \a geometry the layer's geometry type where it can (single to multi); false when it cannot.
    bool adaptGeometry( OrvGeometry *geometry ) const;

    //! Checks \a value against the layer field \a field and converts it to the field's type.
    bool acceptValue( int field, QVariant &value, QString *error = nullptr ) const;
    //! Checks the geometry type of \a geometry (null passes) and converts it as adaptGeometry() does.
    bool acceptGeometry( OrvGeometry &geometry ) const;

    OrvVectorLayer *L = nullptr;

    OrvFeatureMap mAddedFeatures;
    OrvFeatureIds mDeletedFeatureIds;
    OrvChangedAttributesMap mChangedAttributeValues;
    OrvGeometryMap mChangedGeometries;
    QList<OrvField> mAddedAttributes;
    //! Provider field indexes of the deleted attributes, in ascending order.
    OrvAttributeList mDeletedAttributeIds;
    //! New names by layer field index.
    OrvFieldNameMap mRenamedAttributes;

    friend class OrvVectorLayer;
    friend class OrvVectorLayerUndoCommand;
    friend class OrvVectorLayerUndoCommandAddFeature;
    friend class OrvVectorLayerUndoCommandDeleteFeature;
    friend class OrvVectorLayerUndoCommandChangeGeometry;
    friend class OrvVectorLayerUndoCommandChangeAttribute;
    friend class OrvVectorLayerUndoCommandAddAttribute;
    friend class OrvVectorLayerUndoCommandDeleteAttribute;
    friend class OrvVectorLayerUndoCommandRenameAttribute;
    friend class OrvVectorLayerFeatureSource;
    friend class OrvVectorLayerFeatureIterator;
    friend class OrvTransactionGroup;

  protected:
    /**
     * Pushes \a cmd on the layer's undo stack, which runs it (into the
     * layer's edit command while one runs); false (and \a cmd deleted)
     * when there is no stack.
     */
    bool push( class QUndoCommand *cmd );
    //! The parent of the commands made now: the layer's edit command that runs, else null.
    class QUndoCommand *commandParent() const;

  private:
    //! Number of the layer's fields that come from the provider or the buffer (not joins or expressions).
    int editableFieldCount() const;
    //! Whether the provider has \a fid: asked one by one for the first few ids, then from all its ids read once.
    bool providerHasFeature( OrvFeatureId fid ) const;

    mutable OrvFeatureIds mProviderFids;
    mutable bool mProviderFidsLoaded = false;
    mutable int mProviderLookups = 0;
};

#endif
