#ifndef ORVPREFETCHFEATUREITERATOR_H
#define ORVPREFETCHFEATUREITERATOR_H

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "providers/orvfeatureiterator.h"
#include "runtime/orvo_core_export.h"

class OrvAbstractFeatureSource;

/**
 * Reads the features of a source on a thread of its own, batches ahead of
 * the caller, so that reading features and using them overlap (a renderer
 * draws one batch while the next is read).
 *
 * Features come in the order of the source's own iterator, with the same
 * request. The caller's feature is swapped with the batch's, so the two
 * threads never share a feature's data. The source must outlive the
 * iterator; closing (or destroying) the iterator stops the reading thread
 * and waits for it. What the source's iterator throws never leaves the
 * reading thread: the caller gets the features read before, and then the
 * same exception from nextFeature(), as if it had read them itself.
 *
 * \note not available in Python bindings
 */
class ORVO_CORE_EXPORT OrvPrefetchFeatureIterator : public OrvAbstractFeatureIterator
{
  public:
    //! Starts reading the features of \a source that \a request asks for.
    OrvPrefetchFeatureIterator( OrvAbstractFeatureSource *source, const OrvFeatureRequest &request );
    ~OrvPrefetchFeatureIterator() override;

    bool rewind() override;
    bool close() override;

  protected:
    bool fetchFeature( OrvFeature &f ) override;

  private:
    using Batch = std::vector<OrvFeature>;

    void start();
    void stop();
    void read( OrvFeatureIterator it );

    OrvAbstractFeatureSource *mSource = nullptr;
    OrvFeatureRequest mInnerRequest;

    std::thread mThread;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<Batch> mFull;   //!< read, waiting for the caller
    std::deque<Batch> mSpare;  //!< used up, for the reader to fill again
    bool mDone = false;        //!< the reader has read its last feature
    bool mStop = false;        //!< the caller wants no more
    std::exception_ptr mFailure; //!< what ended the reading, for the caller once the batches read are used up
    QString mReadFailure;        //!< the read error that ended the reading, likewise

    Batch mCurrent;
    size_t mPos = 0;
};

#endif
