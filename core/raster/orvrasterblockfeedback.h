#ifndef ORVRASTERBLOCKFEEDBACK_H
#define ORVRASTERBLOCKFEEDBACK_H

#include "types/orvfeedback.h"
#include "runtime/orvo_core_export.h"

/**
 * Feedback of a block request: cancellation (from OrvFeedback), whether
 * only a quick preview is wanted, whether partial output may be drawn, and
 * a notification when new data arrives.
 */
class ORVO_CORE_EXPORT OrvRasterBlockFeedback : public OrvFeedback
{
    Q_OBJECT

  public:
    explicit OrvRasterBlockFeedback( QObject *parent = nullptr );

    //! Called when new data is available (for example from a remote source); does nothing here.
    virtual void onNewData() {}

    bool isPreviewOnly() const { return mPreviewOnly; }
    void setPreviewOnly( bool preview ) { mPreviewOnly = preview; }

    bool renderPartialOutput() const { return mRenderPartialOutput; }
    void setRenderPartialOutput( bool enable ) { mRenderPartialOutput = enable; }

  private:
    bool mPreviewOnly = false;
    bool mRenderPartialOutput = false;
};

#endif
