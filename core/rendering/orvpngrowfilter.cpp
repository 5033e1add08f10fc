#include "rendering/orvpngrowfilter.h"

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

  //! \a cur filtered by \a filter against \a prev into \a out (\a n bytes, \a step bytes a pixel); its cost.
  size_t filterRow( Filter filter, const uchar *cur, const uchar *prev, size_t n, size_t step, uchar *out )
  {
    size_t i = 0;
    const size_t head = step < n ? step : n;
    switch ( filter )
    {
      case FilterNone:
        std::memcpy( out, cur, n );
        break;
      case FilterSub:
        for ( ; i < head; ++i )
          out[i] = cur[i];
#if defined( __SSE2__ )
        for ( ; i + 16 <= n; i += 16 )
          store( out + i, _mm_sub_epi8( load( cur + i ), load( cur + i - step ) ) );
#endif
        for ( ; i < n; ++i )
          out[i] = static_cast<uchar>( cur[i] - cur[i - step] );
        break;
      case FilterUp:
#if defined( __SSE2__ )
        for ( ; i + 16 <= n; i += 16 )
          store( out + i, _mm_sub_epi8( load( cur + i ), load( prev + i ) ) );
#endif
        for ( ; i < n; ++i )
          out[i] = static_cast<uchar>( cur[i] - prev[i] );
        break;
      case FilterAverage:
        for ( ; i < head; ++i )
          out[i] = static_cast<uchar>( cur[i] - ( prev[i] >> 1 ) );
#if defined( __SSE2__ )
        for ( ; i + 16 <= n; i += 16 )
        {
          const __m128i left = load( cur + i - step );
          const __m128i up = load( prev + i );
          // The rounded-up mean, less the carry of odd sums: the mean rounded down.
          const __m128i mean = _mm_sub_epi8( _mm_avg_epu8( left, up ), _mm_and_si128( _mm_xor_si128( left, up ), _mm_set1_epi8( 1 ) ) );
          store( out + i, _mm_sub_epi8( load( cur + i ), mean ) );
        }
#endif
        for ( ; i < n; ++i )
          out[i] = static_cast<uchar>( cur[i] - ( ( cur[i - step] + prev[i] ) >> 1 ) );
        break;
      case FilterPaeth:
        // Nothing to the left of the first pixel: its predictor is the byte above.
        for ( ; i < head; ++i )
          out[i] = static_cast<uchar>( cur[i] - prev[i] );
#if defined( __SSE2__ )
        for ( const __m128i zero = _mm_setzero_si128(); i + 16 <= n; i += 16 )
        {
          const __m128i a = load( cur + i - step ), b = load( prev + i ), c = load( prev + i - step );
          const __m128i low = paeth16( _mm_unpacklo_epi8( a, zero ), _mm_unpacklo_epi8( b, zero ), _mm_unpacklo_epi8( c, zero ) );
          const __m128i high = paeth16( _mm_unpackhi_epi8( a, zero ), _mm_unpackhi_epi8( b, zero ), _mm_unpackhi_epi8( c, zero ) );
          store( out + i, _mm_sub_epi8( load( cur + i ), _mm_packus_epi16( low, high ) ) );
        }
#endif
        for ( ; i < n; ++i )
          out[i] = static_cast<uchar>( cur[i] - paeth( cur[i - step], prev[i], prev[i - step] ) );
        break;
    }
    return cost( out, n );
  }
}

OrvPngRowFilter::OrvPngRowFilter( size_t rowBytes, int pixelBytes, bool adaptive )
  : mBytes( rowBytes )
  , mStep( static_cast<size_t>( pixelBytes > 0 ? pixelBytes : 1 ) )
  , mAdaptive( adaptive )
  , mPrevious( adaptive ? rowBytes : 0, 0 )
  , mTrial( adaptive ? rowBytes : 0 )
  , mBest( adaptive ? rowBytes : 0 )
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
  // weighs strictly less, so a row that weighs nothing ends the trial.
  Filter best = FilterNone;
  size_t least = cost( row, mBytes );
  const uchar *chosen = row;
  for ( Filter filter : { FilterSub, FilterUp, FilterAverage, FilterPaeth } )
  {
    if ( least == 0 )
      break;
    if ( filter == FilterUp && std::memcmp( row, mPrevious.data(), mBytes ) == 0 )
    {
      // The row above again: up weighs nothing.
      std::memset( mBest.data(), 0, mBytes );
      best = FilterUp;
      chosen = mBest.data();
      break;
    }
    const size_t weight = filterRow( filter, row, mPrevious.data(), mBytes, mStep, mTrial.data() );
    if ( weight < least )
    {
      least = weight;
      best = filter;
      mBest.swap( mTrial );
      chosen = mBest.data();
    }
  }
  out[0] = best;
  std::memcpy( out + 1, chosen, mBytes );
  std::memcpy( mPrevious.data(), row, mBytes );
}
