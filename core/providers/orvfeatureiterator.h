#ifndef ORVFEATUREITERATOR_H
#define ORVFEATUREITERATOR_H

#include <memory>

#include <QAtomicInt>
#include <QMutex>
#include <QSet>

#include "feature/orvfeature.h"
#include "providers/orvfeaturerequest.h"
#include "runtime/orvo_core_export.h"
#include "runtime/orvwatchedvalue.h"
#include "runtime/orvscriptinterrupts.h"

class OrvAbstractFeatureIterator;

//! The iterators a feature source has open, kept as long as one of them or the source lives.
struct OrvFeatureSourceIterators
{
  QMutex mutex;
  QSet<OrvAbstractFeatureIterator *> open;
};

/**
 * Base of every feature iterator. A subclass fetches the features of one
 * query in fetchFeature(); nextFeature() applies the request's id filters
 * and limit on top, and drops a feature whose geometry cannot meet the
 * request's filter rectangle, whatever the subclass made of it. Iterators
 * are shared by OrvFeatureIterator handles through a reference count: the
 * last handle to let go deletes the iterator.
 */
class ORVO_CORE_EXPORT OrvAbstractFeatureIterator
{
  public:
    enum CompileStatus
    {
      NoCompilation = 0,
      PartiallyCompiled = 1,
      Compiled = 2,
    };

    explicit OrvAbstractFeatureIterator( const OrvFeatureRequest &request );
    //! Copies the state (request, flags, counters, compile status); not the handles' references.
    OrvAbstractFeatureIterator( const OrvAbstractFeatureIterator &other );
    virtual ~OrvAbstractFeatureIterator();

    /**
     * Fills \a f with the next feature that passes the request; false at
     * the end, once the limit is reached, or when the iterator is closed.
     */
    virtual bool nextFeature( OrvFeature &f );
    //! Starts again from the first feature.
    virtual bool rewind() = 0;
    //! Ends the iteration and frees what it holds.
    virtual bool close() = 0;

    CompileStatus compileStatus() const { return mCompileStatus; }

    //! True once closed (unless the closed state is masked).
    bool isClosed() const { return mClosed && !mZombie; }

    /**
     * Why the iteration ended before the end of the data; empty while it
     * reads and when it ran out (or met the limit). Set, nextFeature()
     * answers false until the iterator is rewound.
     */
    QString readError() const { return mReadError; }

    //! Takes one reference.
    void ref();
    //! Gives one reference back; the last one deletes the iterator.
    void deref();

  protected:
    //! Fills \a f with the next feature of the query; false at the end.
    virtual bool fetchFeature( OrvFeature &f ) = 0;
    //! The next feature that passes the request's expression filter.
    virtual bool nextFeatureFilterExpression( OrvFeature &f );
    //! The next feature whose id is one of the request's ids.
    virtual bool nextFeatureFilterFids( OrvFeature &f );
    /**
     * Prepares the iterator to simplify geometries; true when it will.
     * Without a simplification there is nothing to prepare.
     */
    virtual bool prepareSimplification( const OrvSimplifyMethod &simplifyMethod );
    //! Whether the data source simplifies geometries itself with this method.
    virtual bool providerCanSimplify( OrvSimplifyMethod::MethodType methodType ) const;

    /**
     * Tells the source that opened the iterator (iteratorOpened()) that it
     * has closed; the source may be gone already. The destructor does it
     * for an iterator that did not.
     */
    void reportClosed();

    /**
     * Ends the iteration for \a error, a failure of the source to give its
     * next feature (or to start): kept for readError(), noted in the
     * thread's OrvReadFailures and logged. The first error stays.
     */
    void setReadError( const QString &error );
    /**
     * Ends the iteration for \a error, the read error of an iterator this
     * one reads through (which noted and logged it), when there is one;
     * whether there was.
     */
    bool takeReadError( const QString &error );

    OrvFeatureRequest mRequest;
    bool mClosed = false;
    //! Masks the closed state (an iterator kept for its cached features).
    bool mZombie = false;
    CompileStatus mCompileStatus = NoCompilation;
    qint64 mFetchedCount = 0;

  private:
    QAtomicInt mRefs { 0 };
    QString mReadError;
    //! The record of the source that opened the iterator, until it closes.
    std::shared_ptr<OrvFeatureSourceIterators> mOpenedBy;

    //! The next feature of the request (filtered, ordered), not counted.
    bool nextFeatureOfRequest( OrvFeature &f );
    //! The next feature that passes the request's filter.
    bool nextFilteredFeature( OrvFeature &f );
    //! Fetches every feature that passes the filter and sorts them by the request's order.
    void prepareOrderBy();
    QList<OrvFeature> mOrderedFeatures;
    int mOrderedIndex = 0;
    bool mOrderPrepared = false;
    //! The iteration's mark, watched for while it reads a feature.
    OrvScriptInterrupts mInterrupts;

    friend class OrvFeatureIterator;
    friend class OrvAbstractFeatureSource;
};

/**
 * A handle on a shared feature iterator. Copies share the iterator: a
 * feature taken through one is not seen again through another.
 */
class ORVO_CORE_EXPORT OrvFeatureIterator : public OrvWatchedValue
{
  public:
    OrvFeatureIterator();
    //! A handle on \a iter, which from now on is deleted by the last handle.
    explicit OrvFeatureIterator( OrvAbstractFeatureIterator *iter );
    OrvFeatureIterator( const OrvFeatureIterator &fi );
    OrvFeatureIterator &operator=( const OrvFeatureIterator &other );
    ~OrvFeatureIterator();

    bool nextFeature( OrvFeature &f );
    bool rewind();
    bool close();
    //! True for an empty handle and for a closed iterator.
    bool isClosed() const;
    //! The iterator's compile status; NoCompilation for an empty handle.
    OrvAbstractFeatureIterator::CompileStatus compileStatus() const;
    //! The iterator's read error (OrvAbstractFeatureIterator::readError()); empty for an empty handle.
    QString readError() const;

    //! True when the handle holds an iterator.
    bool isValid() const { return mIter; }

  private:
    OrvAbstractFeatureIterator *mIter = nullptr;
};

#endif
