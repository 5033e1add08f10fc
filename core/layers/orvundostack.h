#ifndef ORVUNDOSTACK_H
#define ORVUNDOSTACK_H

#include <functional>
#include <QUndoStack>

#include "runtime/orvo_core_export.h"

/**
 * A layer's undo stack. While its holder says so (an edit command is being
 * made, whose edits go onto the stack only when it ends), undo(), redo()
 * and setIndex() change nothing, as during an open macro: undoing an entry
 * under the running command would leave the command's edits on a state the
 * stack no longer has. Called through QUndoStack, the calls are Qt's own.
 */
class ORVO_CORE_EXPORT OrvUndoStack : public QUndoStack
{
    Q_OBJECT

  public:
    explicit OrvUndoStack( QObject *parent = nullptr );

    //! \a held answers whether the stack is held now. \note not available in Python bindings
    void setHeld( std::function<bool()> held ) { mHeld = std::move( held ); }
    //! Whether the stack is held: undo(), redo() and setIndex() refused.
    bool isHeld() const { return mHeld && mHeld(); }

    bool canUndo() const;
    bool canRedo() const;

  public slots:
    void undo();
    void redo();
    void setIndex( int idx );

  private:
    bool refused( const char *call ) const;

    std::function<bool()> mHeld;
};

#endif
