#ifndef ORVVECTORLAYEREDITPASSTHROUGH_H
#define ORVVECTORLAYEREDITPASSTHROUGH_H

#include <QHash>

#include <functional>

#include "runtime/orvo_core_export.h"
#include "vector/orvvectorlayereditbuffer.h"

class OrvTransaction;

/**
 * An edit buffer that buffers nothing: each edit is checked as the buffer
 * checks it, then written straight through the provider.
 *
 * While the provider is in a running transaction (the layer edits in a
 * transaction or a transaction group), each edit of features, geometries
 * and values goes into the transaction after a savepoint of its own, with
 * an undo command on the layer's undo stack: undo takes the transaction
 * back to the savepoint, redo writes the edit again (an added feature may
 * then get a new id from the database; later commands follow it). Reads
 * through the transaction see the edits. Adding, deleting or renaming an
 * attribute cannot be undone: it is written, and the undo history before
 * it is cleared. commitChanges() commits the transaction (a transaction
 * group commits its own); a commit that the database refuses for the
 * work keeps the transaction running with all of it.
 *
 * Without a running transaction the edits go to the data source at once
 * and cannot be undone.
 */
class ORVO_CORE_EXPORT OrvVectorLayerEditPassthrough : public OrvVectorLayerEditBuffer
{
    Q_OBJECT

  public:
    explicit OrvVectorLayerEditPassthrough( OrvVectorLayer *layer );

    bool isModified() const override;
    bool addFeature( OrvFeature &f ) override;
    bool addFeatures( OrvFeatureList &features ) override;
    bool deleteFeature( OrvFeatureId fid ) override;
    bool deleteFeatures( const OrvFeatureIds &fids ) override;
    bool changeGeometry( OrvFeatureId fid, OrvGeometry *geom ) override;
    bool changeAttributeValue( OrvFeatureId fid, int field, const QVariant &newValue, const QVariant &oldValue = QVariant() ) override;
    bool changeAttributeValues( OrvFeatureId fid, const OrvAttributeMap &newValues, const OrvAttributeMap &oldValues ) override;
    bool addAttribute( const OrvField &field ) override;
    bool deleteAttribute( int attr ) override;
    bool renameAttribute( int attr, const QString &newName ) override;
    bool commitChanges( QStringList &commitErrors ) override;
    void rollBack() override;

    //! Sets the savepoint \a name in the provider's running transaction.
    bool setSavepoint( const QString &name );
    /**
     * Takes the provider's running transaction back to the savepoint
     * \a name; edits of other layers of the transaction that came after it
     * are written again.
     */
    bool rollbackToSavepoint( const QString &name );

  private:
    //! The provider's transaction while it runs; else null.
    OrvTransaction *runningTransaction() const;
    /**
     * Writes an edit with \a write: in a running transaction after a
     * savepoint, with an undo command whose undo calls \a undone after the
     * rollback; else at once.
     */
    bool edit( const std::function<bool()> &write, const std::function<void()> &undone );
    //! Clears the undo history, after an edit that cannot be undone.
    void forgetHistory();
    //! The id that the feature first known as \a fid has now (an undone and redone addition may have a new one).
    OrvFeatureId currentId( OrvFeatureId fid ) const;
    //! Reads the feature \a fid (as it is now) from the provider.
    bool providerFeature( OrvFeatureId fid, OrvFeature &f ) const;
    //! Whether the provider took the last edit; records the change of state.
    bool written( bool ok );

    bool mModified = false;
    //! Why the transaction group refused the commit under way; empty otherwise.
    QString mRefusal;
    //! New ids of added features that were written again, by their earlier ids.
    QHash<OrvFeatureId, OrvFeatureId> mNewIds;

    friend class OrvTransactionGroup;
};

#endif
