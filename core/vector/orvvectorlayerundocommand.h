#ifndef ORVVECTORLAYERUNDOCOMMAND_H
#define ORVVECTORLAYERUNDOCOMMAND_H

#include <QPointer>
#include <QUndoCommand>
#include <QVariant>

#include "feature/orvfeature.h"
#include "feature/orvfield.h"
#include "geometry/orvgeometry.h"
#include "runtime/orvo_core_export.h"
#include "runtime/orvobjectwatch.h"
#include "runtime/orvtypes.h"
#include "vector/orvvectorlayereditbuffer.h"

class OrvGeometryCache;
class OrvVectorLayer;

/**
 * Base of the undo commands of a vector layer's edit buffer. A command
 * points to its buffer without owning it; once the buffer is deleted
 * (committed or rolled back), undo and redo do nothing.
 */
class ORVO_CORE_EXPORT OrvVectorLayerUndoCommand : public QUndoCommand
{
  public:
    /**
     * A command with a \a parent (the layer's edit command that runs, as
     * the buffer makes them) is done when it is made and undone with its
     * parent.
     */
    explicit OrvVectorLayerUndoCommand( OrvVectorLayerEditBuffer *buffer, QUndoCommand *parent = nullptr )
      : QUndoCommand( parent )
      , mBuffer( buffer )
    {}
    ~OrvVectorLayerUndoCommand() override { OrvObjectWatch::destroyed( this ); }

    //! The buffer's layer; null once the buffer is gone.
    OrvVectorLayer *layer() { return mBuffer ? mBuffer->L : nullptr; }
    //! The layer's geometry cache; null once the buffer is gone.
    OrvGeometryCache *cache();

    int id() const override { return -1; }
    bool mergeWith( const QUndoCommand * ) override { return false; }

  protected:
    //! The buffer while it exists, else null.
    OrvVectorLayerEditBuffer *buffer() const { return mBuffer.data(); }

    QPointer<OrvVectorLayerEditBuffer> mBuffer;
};

/**
 * A layer's edit command: its edits are its children, each done as the
 * buffer makes it, before the command reaches the undo stack. The first
 * redo, which the stack's push runs, finds them done; later ones redo them.
 */
class ORVO_CORE_EXPORT OrvVectorLayerUndoCommandMacro : public QUndoCommand
{
  public:
    explicit OrvVectorLayerUndoCommandMacro( const QString &text )
      : QUndoCommand( text )
    {}
    ~OrvVectorLayerUndoCommandMacro() override { OrvObjectWatch::destroyed( this ); }

    void redo() override;

  private:
    bool mDone = true;
};

class ORVO_CORE_EXPORT OrvVectorLayerUndoCommandAddFeature : public OrvVectorLayerUndoCommand
{
  public:
    //! Gives \a f a new negative id, the next one below the ids of the features added so far.
    OrvVectorLayerUndoCommandAddFeature( OrvVectorLayerEditBuffer *buffer, OrvFeature &f, QUndoCommand *parent = nullptr );
    void undo() override;
    void redo() override;

  private:
    OrvFeature mFeature;
};

class ORVO_CORE_EXPORT OrvVectorLayerUndoCommandDeleteFeature : public OrvVectorLayerUndoCommand
{
  public:
    OrvVectorLayerUndoCommandDeleteFeature( OrvVectorLayerEditBuffer *buffer, OrvFeatureId fid, QUndoCommand *parent = nullptr );
    void undo() override;
    void redo() override;

  private:
    OrvFeatureId mFid;
    //! The added feature that was deleted (an id below zero).
    OrvFeature mOldAddedFeature;
};

class ORVO_CORE_EXPORT OrvVectorLayerUndoCommandChangeGeometry : public OrvVectorLayerUndoCommand
{
  public:
    //! Takes over \a newGeom (null: no geometry).
    OrvVectorLayerUndoCommandChangeGeometry( OrvVectorLayerEditBuffer *buffer, OrvFeatureId fid, OrvGeometry *newGeom, QUndoCommand *parent = nullptr );
    ~OrvVectorLayerUndoCommandChangeGeometry() override;
    void undo() override;
    void redo() override;
    int id() const override { return 1; }
    //! Merges a later change of the same feature's geometry into this one.
    bool mergeWith( const QUndoCommand * ) override;

  private:
    void setGeometry( const OrvGeometry &geom, bool changed );

    OrvFeatureId mFid;
    OrvGeometry *mOldGeom = nullptr;
    bool mOldChanged = false;
    OrvGeometry *mNewGeom = nullptr;
};

class ORVO_CORE_EXPORT OrvVectorLayerUndoCommandChangeAttribute : public OrvVectorLayerUndoCommand
{
  public:
    OrvVectorLayerUndoCommandChangeAttribute( OrvVectorLayerEditBuffer *buffer, OrvFeatureId fid, int fieldIndex,
                                              const QVariant &newValue, const QVariant &oldValue, QUndoCommand *parent = nullptr );
    void undo() override;
    void redo() override;

  private:
    OrvFeatureId mFid;
    int mFieldIndex;
    //! The buffered value before this change; meaningful when mFirstChange is false.
    QVariant mOldValue;
    QVariant mNewValue;
    //! The feature had no buffered value for the field before this change.
    bool mFirstChange = true;
};

class ORVO_CORE_EXPORT OrvVectorLayerUndoCommandAddAttribute : public OrvVectorLayerUndoCommand
{
  public:
    OrvVectorLayerUndoCommandAddAttribute( OrvVectorLayerEditBuffer *buffer, const OrvField &field, QUndoCommand *parent = nullptr );
    void undo() override;
    void redo() override;

  private:
    OrvField mField;
    int mFieldIndex = -1;
};

class ORVO_CORE_EXPORT OrvVectorLayerUndoCommandDeleteAttribute : public OrvVectorLayerUndoCommand
{
  public:
    OrvVectorLayerUndoCommandDeleteAttribute( OrvVectorLayerEditBuffer *buffer, int fieldIndex, QUndoCommand *parent = nullptr );
    void undo() override;
    void redo() override;

  private:
    int mFieldIndex;
    //! The field came from the provider (else it was added in the buffer).
    bool mProviderField = false;
    int mOriginIndex = -1;
    OrvField mOldField;
    QString mOldName;
    bool mWasRenamed = false;
    //! Buffered values of the field by feature id, and the added features' values.
    QMap<OrvFeatureId, QVariant> mDeletedValues;
};

class ORVO_CORE_EXPORT OrvVectorLayerUndoCommandRenameAttribute : public OrvVectorLayerUndoCommand
{
  public:
    OrvVectorLayerUndoCommandRenameAttribute( OrvVectorLayerEditBuffer *buffer, int fieldIndex, const QString &newName, QUndoCommand *parent = nullptr );
    void undo() override;
    void redo() override;

  private:
    void apply( const QString &name, bool renamed );

    int mFieldIndex;
    QString mOldName;
    QString mNewName;
    bool mWasRenamed = false;
    bool mProviderField = false;
    int mOriginIndex = -1;
};

#endif
