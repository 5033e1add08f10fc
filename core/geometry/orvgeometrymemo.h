#ifndef ORVGEOMETRYMEMO_H
#define ORVGEOMETRYMEMO_H

#include <atomic>

#include "geometry/orvabstractgeometryv2.h"

/**
 * What a geometry works out once and keeps: its bounding box and its
 * coordinate sequence. A geometry value shares one geometry between its
 * copies, which threads read at once, so the cache is filled under a lock
 * (one lock, shared by all memos) and read without one once filled.
 * Cleared by the geometry's own changes, which no other thread may read
 * meanwhile. \note not available in Python bindings
 */
class ORVO_CORE_EXPORT OrvGeometryMemo
{
  public:
    OrvGeometryMemo() = default;
    OrvGeometryMemo( const OrvGeometryMemo &other );
    OrvGeometryMemo &operator=( const OrvGeometryMemo &other );

    template<typename F>
    OrvRectangle boundingBox( F calculate ) const
    {
      if ( !mHasBox.load( std::memory_order_acquire ) )
        fill( mHasBox, [&] { storeBox( calculate() ); } );
      return box();
    }

    template<typename F>
    OrvCoordinateSequenceV2 coordinateSequence( F calculate ) const
    {
      if ( !mHasSequence.load( std::memory_order_acquire ) )
        fill( mHasSequence, [&] { mSequence = calculate(); } );
      return mSequence;
    }

    //! Keeps \a box as the bounding box; before another thread reads the memo.
    void keepBoundingBox( const OrvRectangle &box ) const
    {
      storeBox( box );
      mHasBox.store( true, std::memory_order_release );
    }

    void clear();

  private:
    //! The box kept, as it was given (not normalised again).
    OrvRectangle box() const
    {
      OrvRectangle r;
      r.setXMinimum( mBox[0] );
      r.setYMinimum( mBox[1] );
      r.setXMaximum( mBox[2] );
      r.setYMaximum( mBox[3] );
      return r;
    }
    void storeBox( const OrvRectangle &r ) const
    {
      mBox[0] = r.xMinimum();
      mBox[1] = r.yMinimum();
      mBox[2] = r.xMaximum();
      mBox[3] = r.yMaximum();
    }

    template<typename F>
    void fill( std::atomic<bool> &done, F calculate ) const
    {
      Lock lock( this );
      if ( done.load( std::memory_order_relaxed ) )
        return;
      calculate();
      done.store( true, std::memory_order_release );
    }

    class Lock
    {
      public:
        explicit Lock( const OrvGeometryMemo *cache );
        ~Lock();
        Lock( const Lock & ) = delete;
        Lock &operator=( const Lock & ) = delete;

      private:
        int mStripe;
    };

    mutable std::atomic<bool> mHasBox { false };
    mutable std::atomic<bool> mHasSequence { false };
    // The sides of the box (x and y minimum, x and y maximum), kept bare:
    // every curve, polygon and collection holds one.
    mutable double mBox[4] = { 0, 0, 0, 0 };
    mutable OrvCoordinateSequenceV2 mSequence;
};

#endif
