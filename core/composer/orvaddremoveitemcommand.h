#ifndef ORVADDREMOVEITEMCOMMAND_H
#define ORVADDREMOVEITEMCOMMAND_H

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUndoCommand>

#include "runtime/orvo_core_export.h"

class OrvComposerItem;
class OrvComposerItemGroup;
class OrvComposerMultiFrame;
class OrvComposition;

/**
 * Adds or removes one item. A removed item stays in the composition, hidden
 * and marked removed, so that undo brings it back as it was; the command
 * deletes it when it is destroyed in the removed state.
 */
class ORVO_CORE_EXPORT OrvAddRemoveItemCommand : public QObject, public QUndoCommand
{
    Q_OBJECT

  public:
    enum State
    {
      Added = 0,
      Removed,
    };

    OrvAddRemoveItemCommand( State s, OrvComposerItem *item, OrvComposition *c, const QString &text, QUndoCommand *parent = nullptr );
    ~OrvAddRemoveItemCommand() override;

    void redo() override;
    void undo() override;

  signals:
    void itemRemoved( OrvComposerItem * );
    void itemAdded( OrvComposerItem *item );

  private:
    QPointer<QObject> mItem;
    QPointer<OrvComposition> mComposition;
    State mState;
    bool mFirstRun = true;
    void switchState();
};

//! Adds or removes one multi-frame.
class ORVO_CORE_EXPORT OrvAddRemoveMultiFrameCommand : public QUndoCommand
{
  public:
    enum State
    {
      Added = 0,
      Removed,
    };

    OrvAddRemoveMultiFrameCommand( State s, OrvComposerMultiFrame *multiFrame, OrvComposition *c, const QString &text, QUndoCommand *parent = nullptr );
    ~OrvAddRemoveMultiFrameCommand() override;
    void redo() override;
    void undo() override;

  private:
    QPointer<QObject> mMultiFrame;
    QPointer<OrvComposition> mComposition;
    State mState;
    bool mFirstRun = true;
    void switchState();
};

/**
 * Groups or ungroups items. The group is kept by the command while it is
 * out of the composition, and deleted with the command then.
 */
class ORVO_CORE_EXPORT OrvGroupUngroupItemsCommand : public QObject, public QUndoCommand
{
    Q_OBJECT

  public:
    enum State
    {
      Grouped = 0,
      Ungrouped,
    };

    OrvGroupUngroupItemsCommand( State s, OrvComposerItemGroup *item, OrvComposition *c, const QString &text, QUndoCommand *parent = nullptr );
    ~OrvGroupUngroupItemsCommand() override;

    void redo() override;
    void undo() override;

  signals:
    void itemAdded( OrvComposerItem *item );
    void itemRemoved( OrvComposerItem *item );

  private:
    QPointer<QObject> mGroup;
    QList<QPointer<QObject>> mItems;
    QPointer<OrvComposition> mComposition;
    State mState;
    bool mFirstRun = true;
    void switchState();
};

#endif
