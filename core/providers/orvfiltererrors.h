#ifndef ORVFILTERERRORS_H
#define ORVFILTERERRORS_H

#include <QMutex>
#include <QString>

/**
 * Where a feature request and its copies (the iterators that run a request
 * hold copies, on whatever thread reads) record that their filter expression
 * failed to evaluate on a feature. The feature is rejected all the same; the
 * one who made the request learns that its answer is incomplete. Keeps the
 * first error.
 */
class OrvFilterErrors
{
  public:
    void note( const QString &message )
    {
      QMutexLocker locker( &mMutex );
      if ( mOccurred )
        return;
      mOccurred = true;
      mFirst = message;
    }

    bool occurred() const
    {
      QMutexLocker locker( &mMutex );
      return mOccurred;
    }

    //! The first error recorded; empty when there was none.
    QString first() const
    {
      QMutexLocker locker( &mMutex );
      return mFirst;
    }

  private:
    mutable QMutex mMutex;
    bool mOccurred = false;
    QString mFirst;
};

#endif
