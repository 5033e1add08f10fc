#ifndef ORVVECTORLAYERUNDOPASSTHROUGHCOMMAND_H
#define ORVVECTORLAYERUNDOPASSTHROUGHCOMMAND_H

#include <QPointer>
#include <QString>
#include <QUndoCommand>

#include <functional>

#include "runtime/orvo_core_export.h"

class OrvVectorLayerEditPassthrough;

/**
 * The undo command of an edit that a pass-through buffer wrote into a
 * running transaction. The edit is done already when the command is
 * pushed, right after the savepoint set before it: undo takes the
 * transaction back to that savepoint; redo sets it again and writes the
 * edit once more. A redo that the database refuses leaves the transaction
 * as it was, and the command drops off the stack.
 *
 * The command points to its buffer without owning it; once the buffer is
 * gone, undo and redo do nothing.
 */
class ORVO_CORE_EXPORT OrvVectorLayerUndoPassthroughCommand : public QUndoCommand
{
  public:
    /**
     * \a write writes the edit again (false when refused); \a undone tells
     * the layer what the rollback to the savepoint changed.
     */
    OrvVectorLayerUndoPassthroughCommand( OrvVectorLayerEditPassthrough *buffer, const QString &savepoint,
                                          std::function<bool()> write, std::function<void()> undone,
                                          QUndoCommand *parent = nullptr );
    ~OrvVectorLayerUndoPassthroughCommand() override;

    void undo() override;
    void redo() override;

    /**
     * Writes the edit again after its savepoint, set anew: for a command
     * that is done, whose work a rollback to an older savepoint of the
     * transaction (another layer's undo) took away.
     */
    void writeAgain();

    //! The live command of the savepoint \a name; null when there is none.
    static OrvVectorLayerUndoPassthroughCommand *forSavepoint( const QString &name );
    //! Whether the edit is in the transaction now.
    bool isDone() const { return mDone; }
    OrvVectorLayerEditPassthrough *buffer() const { return mBuffer.data(); }

  private:
    //! Sets the savepoint and writes; false (the transaction as it was) when refused.
    bool write();

    QPointer<OrvVectorLayerEditPassthrough> mBuffer;
    QString mSavepoint;
    std::function<bool()> mWrite;
    std::function<void()> mUndone;
    //! The first redo, which the stack runs on push, finds the edit done.
    bool mDone = true;
};

#endif
