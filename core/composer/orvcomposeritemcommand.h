#ifndef ORVCOMPOSERITEMCOMMAND_H
#define ORVCOMPOSERITEMCOMMAND_H

#include <QDomDocument>
#include <QPointer>
#include <QUndoCommand>

#include "runtime/orvo_core_export.h"

class OrvComposerItem;
class OrvComposerMultiFrame;

/**
 * Undo command of one composer item: the item's XML before and after a
 * change. The first redo() (run by QUndoStack::push) keeps the item as it
 * is; later undo() and redo() restore the saved states.
 */
class ORVO_CORE_EXPORT OrvComposerItemCommand : public QUndoCommand
{
  public:
    OrvComposerItemCommand( OrvComposerItem *item, const QString &text, QUndoCommand *parent = nullptr );

    void undo() override;
    void redo() override;

    QDomDocument previousState() const { return mPreviousState.cloneNode().toDocument(); }
    QDomDocument afterState() const { return mAfterState.cloneNode().toDocument(); }
    void savePreviousState();
    void saveAfterState();
    //! True when the states before and after differ.
    bool containsChange() const;
    //! The item, null once it was deleted.
    OrvComposerItem *item() const;

    //! Writes the item's state into \a stateDoc (replacing its content).
    void saveState( QDomDocument &stateDoc ) const;
    //! Gives the item the state held by \a stateDoc.
    void restoreState( QDomDocument &stateDoc ) const;

  protected:

    QPointer<QObject> mItem;
    QDomDocument mPreviousState;
    QDomDocument mAfterState;
    bool mFirstRun = true;
};

/**
 * An item command that merges with the next one of the same kind (moving an
 * item in small steps is one undo step).
 */
class ORVO_CORE_EXPORT OrvComposerMergeCommand : public OrvComposerItemCommand
{
  public:
    enum Context
    {
      Unknown = 0,
      ComposerLabelSetText,
      ComposerLabelSetId,
      ComposerMapRotation,
      ComposerMapAnnotationDistance,
      ComposerLegendText,
      LegendColumnCount,
      LegendSplitLayer,
      LegendEqualColumnWidth,
      LegendSymbolWidth,
      LegendSymbolHeight,
      LegendWmsLegendWidth,
      LegendWmsLegendHeight,
      LegendTitleSpaceBottom,
      LegendGroupSpace,
      LegendLayerSpace,
      LegendSymbolSpace,
      LegendIconSymbolSpace,
      LegendBoxSpace,
      LegendColumnSpace,
      LegendRasterBorderWidth,
      ComposerPictureRotation,
      ScaleBarLineWidth = 23,
      ScaleBarHeight,
      ScaleBarSegmentSize,
      ScaleBarSegmentsLeft,
      ScaleBarNSegments,
      ScaleBarUnitText,
      ScaleBarMapUnitsSegment,
      ScaleBarLabelBarSize,
      ScaleBarBoxContentSpace,
      TableMaximumFeatures,
      TableMargin,
      TableGridStrokeWidth,
      ShapeCornerRadius,
      ShapeOutlineWidth,
      ArrowOutlineWidth,
      ArrowHeadWidth,
      ItemOutlineWidth,
      ItemMove,
      ItemRotation,
      ItemTransparency,
      ItemZoomContent,
    };

    OrvComposerMergeCommand( Context c, OrvComposerItem *item, const QString &text );

    bool mergeWith( const QUndoCommand *command ) override;
    int id() const override { return static_cast<int>( mContext ); }

  private:
    Context mContext;
};

//! Undo command of one multi-frame: its XML (without its frames) before and after a change.
class ORVO_CORE_EXPORT OrvComposerMultiFrameCommand : public QUndoCommand
{
  public:
    OrvComposerMultiFrameCommand( OrvComposerMultiFrame *multiFrame, const QString &text, QUndoCommand *parent = nullptr );
    OrvComposerMultiFrameCommand();

    void undo() override;
    void redo() override;

    void savePreviousState();
    void saveAfterState();
    QDomDocument previousState() const { return mPreviousState.cloneNode().toDocument(); }
    QDomDocument afterState() const { return mAfterState.cloneNode().toDocument(); }
    bool containsChange() const;
    OrvComposerMultiFrame *multiFrame() const;

    void saveState( QDomDocument &stateDoc ) const;
    void restoreState( QDomDocument &stateDoc );
    //! True on the first call (the push), false after it.
    bool checkFirstRun();

  protected:

    QPointer<QObject> mMultiFrame;
    QDomDocument mPreviousState;
    QDomDocument mAfterState;
    bool mFirstRun = true;
};

class ORVO_CORE_EXPORT OrvComposerMultiFrameMergeCommand : public OrvComposerMultiFrameCommand
{
  public:
    enum Context
    {
      Unknown = 0,
      HtmlSource,
      HtmlStylesheet,
      HtmlBreakDistance,
      TableMaximumFeatures,
      TableMargin,
      TableGridStrokeWidth,
      TableCellStyle,
    };

    OrvComposerMultiFrameMergeCommand( Context c, OrvComposerMultiFrame *multiFrame, const QString &text );

    bool mergeWith( const QUndoCommand *command ) override;
    int id() const override { return static_cast<int>( mContext ); }

  private:
    Context mContext;
};

#endif
