#include "rendering/orvpngrowfilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined( __SSE2__ )
#include <emmintrin.h>
#endif

namespace
{
  enum Filter : uchar
  {
    FilterNone = 0,
    FilterSub = 1,
    FilterUp = 2,
    FilterAverage = 3,
    FilterPaeth = 4,
  };

  inline unsigned weight( uchar b )
  {
    return b < 128 ? b : 256u - b;
  }

  //! The bytes' weight as libpng sums it: each byte taken as signed, its size.
  size_t cost( const uchar *p, size_t n )
  {
    size_t sum = 0;
    size_t i = 0;
#if defined( __SSE2__ )
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    for ( ; i + 16 <= n; i += 16 )
    {
      const __m128i v = _mm_loadu_si128( reinterpret_cast<const __m128i *>( p + i ) );
      // min( x, -x ) as bytes is the size of x as a signed byte.
      acc = _mm_add_epi64( acc, _mm_sad_epu8( _mm_min_epu8( v, _mm_sub_epi8( zero, v ) ), zero ) );
    }
    sum = static_cast<size_t>( _mm_cvtsi128_si64( acc ) ) + static_cast<size_t>( _mm_cvtsi128_si64( _mm_unpackhi_epi64( acc, acc ) ) );
#endif
    for ( ; i < n; ++i )
      sum += weight( p[i] );
    return sum;
  }

  inline uchar paeth( int a, int b, int c )
  {
    const int p = a + b - c;
    const int pa = std::abs( p - a );
    const int pb = std::abs( p - b );
    const int pc = std::abs( p - c );
    return static_cast<uchar>( pa <= pb && pa <= pc ? a : pb <= pc ? b : c );
  }

#if defined( __SSE2__ )
  inline __m128i load( const uchar *p )
  {
    return _mm_loadu_si128( reinterpret_cast<const __m128i *>( p ) );
  }

  inline void store( uchar *p, __m128i v )
  {
    _mm_storeu_si128( reinterpret_cast<__m128i *>( p ), v );
  }

  inline __m128i abs16( __m128i v )
  {
    return _mm_max_epi16( v, _mm_sub_epi16( _mm_setzero_si128(), v ) );
  }

  //! The Paeth predictors of eight pixels' bytes (a left, b above, c above left), as 16-bit values.
  inline __m128i paeth16( __m128i a, __m128i b, __m128i c )
  {
    const __m128i pa = abs16( _mm_sub_epi16( b, c ) );
    const __m128i pb = abs16( _mm_sub_epi16( a, c ) );
    const __m128i pc = abs16( _mm_sub_epi16( _mm_add_epi16( a, b ), _mm_add_epi16( c, c ) ) );
    const __m128i takeA = _mm_andnot_si128( _mm_or_si128( _mm_cmpgt_epi16( pa, pb ), _mm_cmpgt_epi16( pa, pc ) ), _mm_set1_epi16( -1 ) );
    const __m128i takeB = _mm_andnot_si128( _mm_cmpgt_epi16( pb, pc ), _mm_set1_epi16( -1 ) );
    const __m128i bOrC = _mm_or_si128( _mm_and_si128( takeB, b ), _mm_andnot_si128( takeB, c ) );
    return _mm_or_si128( _mm_and_si128( takeA, a ), _mm_andnot_si128( takeA, bOrC ) );
  }
#endif

  //! Byte \a i of \a cur filtered by \a F against \a prev (\a step bytes a pixel); \a i below \a step: nothing to its left.
  template <Filter F>
  inline uchar filteredByte( const uchar *cur, const uchar *prev, size_t i, size_t step )
  {
    const bool head = i < step;
    switch ( F )
    {
      case FilterSub:
        return static_cast<uchar>( head ? cur[i] : cur[i] - cur[i - step] );
      case FilterUp:
        return static_cast<uchar>( cur[i] - prev[i] );
      case FilterAverage:
        return static_cast<uchar>( cur[i] - ( head ? prev[i] >> 1 : ( cur[i - step] + prev[i] ) >> 1 ) );
      case FilterPaeth:
        // Nothing to the left of the first pixel: its predictor is the byte above.
        return static_cast<uchar>( cur[i] - ( head ? prev[i] : paeth( cur[i - step], prev[i], prev[i - step] ) ) );
      case FilterNone:
        break;
    }
    return cur[i];
  }

#if defined( __SSE2__ )
  //! The sixteen bytes from \a i (at least \a step) of \a cur filtered by \a F against \a prev.
  template <Filter F>
  inline __m128i filteredChunk( const uchar *cur, const uchar *prev, size_t i, size_t step )
  {
    switch ( F )
    {
      case FilterSub:
        return _mm_sub_epi8( load( cur + i ), load( cur + i - step ) );
      case FilterUp:
        return _mm_sub_epi8( load( cur + i ), load( prev + i ) );
      case FilterAverage:
      {
        const __m128i left = load( cur + i - step );
        const __m128i up = load( prev + i );
        // The rounded-up mean, less the carry of odd sums: the mean rounded down.
        const __m128i mean = _mm_sub_epi8( _mm_avg_epu8( left, up ), _mm_and_si128( _mm_xor_si128( left, up ), _mm_set1_epi8( 1 ) ) );
        return _mm_sub_epi8( load( cur + i ), mean );
      }
      case FilterPaeth:
      {
        const __m128i zero = _mm_setzero_si128();
        const __m128i a = load( cur + i - step ), b = load( prev + i ), c = load( prev + i - step );
        const __m128i low = paeth16( _mm_unpacklo_epi8( a, zero ), _mm_unpacklo_epi8( b, zero ), _mm_unpacklo_epi8( c, zero ) );
        const __m128i high = paeth16( _mm_unpackhi_epi8( a, zero ), _mm_unpackhi_epi8( b, zero ), _mm_unpackhi_epi8( c, zero ) );
        return _mm_sub_epi8( load( cur + i ), _mm_packus_epi16( low, high ) );
      }
      case FilterNone:
        break;
    }
    return load( cur + i );
  }
#endif

  //! The first byte of a row that the vector loop of a filter starts at: the one past the first pixel (the first for up).
  template <Filter F>
  inline size_t vectorStart( size_t n, size_t step )
  {
    return F == FilterUp ? 0 : std::min( step, n );
  }

  //! \a cur filtered by \a F against \a prev into \a out (\a n bytes, \a step bytes a pixel).
  template <Filter F>
  void filterRow( const uchar *cur, const uchar *prev, size_t n, size_t step, uchar *out )
  {
    size_t i = 0;
    for ( const size_t head = vectorStart<F>( n, step ); i < head; ++i )
      out[i] = filteredByte<F>( cur, prev, i, step );
#if defined( __SSE2__ )
    for ( ; i + 16 <= n; i += 16 )
      store( out + i, filteredChunk<F>( cur, prev, i, step ) );
#endif
    for ( ; i < n; ++i )
      out[i] = filteredByte<F>( cur, prev, i, step );
  }

  /**
   * The weight of \a cur filtered by \a F against \a prev (as cost() weighs
   * it), where it is below \a limit; otherwise some weight of at least
   * \a limit, found as soon as the bytes so far reach it.
   */
  template <Filter F>
  size_t filteredCost( const uchar *cur, const uchar *prev, size_t n, size_t step, size_t limit )
  {
    size_t sum = 0;
    size_t i = 0;
    for ( const size_t head = vectorStart<F>( n, step ); i < head; ++i )
      sum += weight( filteredByte<F>( cur, prev, i, step ) );
#if defined( __SSE2__ )
    const __m128i zero = _mm_setzero_si128();
    while ( i + 16 <= n )
    {
      // A few chunks at a time, then the sum so far is compared.
      __m128i acc = zero;
      for ( int k = 0; k < 16 && i + 16 <= n; ++k, i += 16 )
      {
        const __m128i v = filteredChunk<F>( cur, prev, i, step );
        acc = _mm_add_epi64( acc, _mm_sad_epu8( _mm_min_epu8( v, _mm_sub_epi8( zero, v ) ), zero ) );
      }
      sum += static_cast<size_t>( _mm_cvtsi128_si64( acc ) ) + static_cast<size_t>( _mm_cvtsi128_si64( _mm_unpackhi_epi64( acc, acc ) ) );
      if ( sum >= limit )
        return sum;
    }
#endif
    for ( ; i < n; ++i )
      sum += weight( filteredByte<F>( cur, prev, i, step ) );
    return sum;
  }

  void filterRowBy( Filter filter, const uchar *cur, const uchar *prev, size_t n, size_t step, uchar *out )
  {
    switch ( filter )
    {
      case FilterNone:
        std::memcpy( out, cur, n );
        break;
      case FilterSub:
        filterRow<FilterSub>( cur, prev, n, step, out );
        break;
      case FilterUp:
        filterRow<FilterUp>( cur, prev, n, step, out );
        break;
      case FilterAverage:
        filterRow<FilterAverage>( cur, prev, n, step, out );
        break;
      case FilterPaeth:
        filterRow<FilterPaeth>( cur, prev, n, step, out );
        break;
    }
  }

  size_t filteredCostBy( Filter filter, const uchar *cur, const uchar *prev, size_t n, size_t step, size_t limit )
  {
    switch ( filter )
    {
      case FilterSub:
        return filteredCost<FilterSub>( cur, prev, n, step, limit );
      case FilterUp:
        return filteredCost<FilterUp>( cur, prev, n, step, limit );
      case FilterAverage:
        return filteredCost<FilterAverage>( cur, prev, n, step, limit );
      case FilterPaeth:
        return filteredCost<FilterPaeth>( cur, prev, n, step, limit );
      case FilterNone:
        break;
    }
    return cost( cur, n );
  }
}

OrvPngRowFilter::OrvPngRowFilter( size_t rowBytes, int pixelBytes, bool adaptive )
  : mBytes( rowBytes )
  , mStep( static_cast<size_t>( pixelBytes > 0 ? pixelBytes : 1 ) )
  , mAdaptive( adaptive )
  , mPrevious( adaptive ? rowBytes : 0, 0 )
{
}

void OrvPngRowFilter::restart()
{
  std::fill( mPrevious.begin(), mPrevious.end(), 0 );
}

void OrvPngRowFilter::restart( const uchar *previous )
{
  if ( mAdaptive )
    std::memcpy( mPrevious.data(), previous, mBytes );
}

void OrvPngRowFilter::filter( const uchar *row, uchar *out )
{
  if ( !mAdaptive )
  {
    out[0] = FilterNone;
    std::memcpy( out + 1, row, mBytes );
    return;
  }
  // The filters in libpng's order; a later one is taken only where it
  // weighs strictly less, so a row that weighs nothing ends the trial. A
  // trial stops once it weighs as much as the best so far; only the row of
  // the filter chosen is written.
  Filter best = FilterNone;
  size_t least = cost( row, mBytes );
  for ( Filter filter : { FilterSub, FilterUp, FilterAverage, FilterPaeth } )
  {
    if ( least == 0 )
      break;
    if ( filter == FilterUp && std::memcmp( row, mPrevious.data(), mBytes ) == 0 )
    {
      // The row above again: up weighs nothing.
      best = FilterUp;
      break;
    }
    const size_t weight = filteredCostBy( filter, row, mPrevious.data(), mBytes, mStep, least );
    if ( weight < least )
    {
      least = weight;
      best = filter;
    }
  }
  out[0] = best;
  filterRowBy( best, row, mPrevious.data(), mBytes, mStep, out + 1 );
  std::memcpy( mPrevious.data(), row, mBytes );
}
