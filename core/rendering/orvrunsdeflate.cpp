#include "rendering/orvrunsdeflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <queue>
#include <vector>

#if defined( __SSE2__ )
#include <emmintrin.h>
#endif

namespace
{
  const int LITERALS = 256;
  const int END_OF_BLOCK = 256;
  const int LENGTH_SYMBOLS = 286;
  const int MIN_RUN = 3;
  const int MAX_RUN = 258;
  const int CODE_LENGTH_SYMBOLS = 19;

  //! The order the code lengths of the code length alphabet are sent in.
  const int CODE_LENGTH_ORDER[CODE_LENGTH_SYMBOLS] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };

  //! The first length of each length symbol (257 to 285) and its extra bits.
  const int LENGTH_BASE[29] = { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };
  const int LENGTH_EXTRA[29] = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };

  //! The length symbol (less 257) of each run length.
  struct LengthTable
  {
    uint8_t code[MAX_RUN + 1] = {};

    LengthTable()
    {
      for ( int length = MIN_RUN; length <= MAX_RUN; ++length )
      {
        int c = 0;
        while ( c + 1 < 29 && LENGTH_BASE[c + 1] <= length && !( c + 1 == 28 && length != MAX_RUN ) )
          ++c;
        code[length] = static_cast<uint8_t>( c );
      }
    }
  };

  const LengthTable &lengthTable()
  {
    static const LengthTable table;
    return table;
  }

  //! How many of the \a n bytes at \a p (at most \a most) are \a b, from the first.
  size_t runOf( const uchar *p, size_t n, uchar b, size_t most )
  {
    const size_t limit = std::min( n, most );
    size_t k = 0;
#if defined( __SSE2__ )
    const __m128i v = _mm_set1_epi8( static_cast<char>( b ) );
    for ( ; k + 16 <= limit; k += 16 )
    {
      const int same = _mm_movemask_epi8( _mm_cmpeq_epi8( _mm_loadu_si128( reinterpret_cast<const __m128i *>( p + k ) ), v ) );
      if ( same != 0xffff )
        return k + static_cast<size_t>( __builtin_ctz( ~same & 0xffff ) );
    }
#endif
    while ( k < limit && p[k] == b )
      ++k;
    return k;
  }

  /**
   * Huffman code lengths of at most \a limit bits for the \a n symbols of
   * \a frequency: every symbol of a frequency gets a length, and the code
   * is complete (two symbols at least, an unused one given a length where
   * fewer are used).
   */
  std::vector<uint8_t> codeLengths( std::vector<uint64_t> frequency, int limit )
  {
    const int n = static_cast<int>( frequency.size() );
    std::vector<uint8_t> lengths( n, 0 );
    int used = 0;
    for ( uint64_t f : frequency )
      used += f > 0;
    for ( int s = 0; s < n && used < 2; ++s )
      if ( frequency[s] == 0 )
      {
        frequency[s] = 1;
        ++used;
      }
    for ( ;; )
    {
      // Nodes: the leaves (symbols) first, then the inner nodes as they are made.
      struct Node
      {
        uint64_t weight;
        int left, right;
      };
      std::vector<Node> nodes;
      using Entry = std::pair<uint64_t, int>;
      std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
      std::vector<int> leafOf;
      for ( int s = 0; s < n; ++s )
        if ( frequency[s] > 0 )
        {
          queue.push( { frequency[s], static_cast<int>( nodes.size() ) } );
          nodes.push_back( { frequency[s], -1, s } );
        }
      while ( queue.size() > 1 )
      {
        const Entry a = queue.top();
        queue.pop();
        const Entry b = queue.top();
        queue.pop();
        queue.push( { a.first + b.first, static_cast<int>( nodes.size() ) } );
        nodes.push_back( { a.first + b.first, a.second, b.second } );
      }
      // Depths from the root down.
      std::vector<int> depth( nodes.size(), 0 );
      int deepest = 0;
      for ( int i = static_cast<int>( nodes.size() ) - 1; i >= 0; --i )
      {
        if ( nodes[i].left < 0 )
        {
          lengths[nodes[i].right] = static_cast<uint8_t>( depth[i] );
          deepest = std::max( deepest, depth[i] );
          continue;
        }
        depth[nodes[i].left] = depth[i] + 1;
        depth[nodes[i].right] = depth[i] + 1;
      }
      if ( deepest <= limit )
        return lengths;
      // Too deep: flatten the frequencies and build again.
      for ( uint64_t &f : frequency )
        if ( f > 0 )
          f = std::max<uint64_t>( 1, f >> 1 );
    }
  }

  //! The canonical codes of \a lengths, bit-reversed to be sent least significant bit first.
  std::vector<uint16_t> codesOf( const std::vector<uint8_t> &lengths )
  {
    int count[16] = {};
    for ( uint8_t l : lengths )
      ++count[l];
    count[0] = 0;
    int next[16] = {};
    int code = 0;
    for ( int bits = 1; bits < 16; ++bits )
    {
      code = ( code + count[bits - 1] ) << 1;
      next[bits] = code;
    }
    std::vector<uint16_t> codes( lengths.size(), 0 );
    for ( size_t s = 0; s < lengths.size(); ++s )
    {
      const int l = lengths[s];
      if ( l == 0 )
        continue;
      int c = next[l]++;
      int reversed = 0;
      for ( int b = 0; b < l; ++b, c >>= 1 )
        reversed = reversed << 1 | ( c & 1 );
      codes[s] = static_cast<uint16_t>( reversed );
    }
    return codes;
  }

  //! Bits written least significant first.
  class BitWriter
  {
    public:
      explicit BitWriter( uchar *out )
        : mOut( out )
      {
      }

      void put( uint32_t value, int bits )
      {
        mAcc |= static_cast<uint64_t>( value ) << mBits;
        mBits += bits;
        if ( mBits >= 32 )
        {
          const uint32_t word = static_cast<uint32_t>( mAcc );
          mOut[mPos] = static_cast<uchar>( word );
          mOut[mPos + 1] = static_cast<uchar>( word >> 8 );
          mOut[mPos + 2] = static_cast<uchar>( word >> 16 );
          mOut[mPos + 3] = static_cast<uchar>( word >> 24 );
          mPos += 4;
          mAcc >>= 32;
          mBits -= 32;
        }
      }

      //! The bytes written, the last one padded.
      size_t finish()
      {
        for ( ; mBits > 0; mBits -= 8, mAcc >>= 8 )
          mOut[mPos++] = static_cast<uchar>( mAcc );
        mBits = 0;
        return mPos;
      }

    private:
      uchar *mOut;
      size_t mPos = 0;
      uint64_t mAcc = 0;
      int mBits = 0;
  };
}

QByteArray OrvRunsDeflate::compress( const uchar *data, size_t size, int level )
{
  // Tokens: a literal byte (below 256) or a run of the previous byte (256 + its length).
  std::vector<uint16_t> tokens;
  std::vector<uint64_t> frequency( LENGTH_SYMBOLS, 0 );
  const LengthTable &table = lengthTable();
  size_t runs = 0;
  for ( size_t i = 0; i < size; )
  {
    const size_t run = i > 0 ? runOf( data + i, size - i, data[i - 1], MAX_RUN ) : 0;
    if ( run >= static_cast<size_t>( MIN_RUN ) )
    {
      tokens.push_back( static_cast<uint16_t>( LITERALS + run ) );
      ++frequency[257 + table.code[run]];
      ++runs;
      i += run;
    }
    else
    {
      tokens.push_back( data[i] );
      ++frequency[data[i]];
      ++i;
    }
  }
  frequency[END_OF_BLOCK] = 1;

  const std::vector<uint8_t> lengths = codeLengths( frequency, 15 );
  const std::vector<uint16_t> codes = codesOf( lengths );
  int symbols = LENGTH_SYMBOLS;
  while ( symbols > 257 && lengths[symbols - 1] == 0 )
    --symbols;

  // The code lengths of both alphabets (the distances: one code, of one bit), run-length coded.
  std::vector<uint8_t> all( lengths.begin(), lengths.begin() + symbols );
  all.push_back( 1 );
  std::vector<std::pair<uint8_t, uint8_t>> coded; // (code length symbol, its extra value)
  for ( size_t i = 0; i < all.size(); )
  {
    const uint8_t l = all[i];
    size_t run = 1;
    while ( i + run < all.size() && all[i + run] == l )
      ++run;
    size_t left = run;
    if ( l == 0 )
    {
      while ( left >= 11 )
      {
        const size_t r = std::min<size_t>( left, 138 );
        coded.push_back( { 18, static_cast<uint8_t>( r - 11 ) } );
        left -= r;
      }
      if ( left >= 3 )
      {
        coded.push_back( { 17, static_cast<uint8_t>( left - 3 ) } );
        left = 0;
      }
    }
    else
    {
      coded.push_back( { l, 0 } );
      --left;
      while ( left >= 3 )
      {
        const size_t r = std::min<size_t>( left, 6 );
        coded.push_back( { 16, static_cast<uint8_t>( r - 3 ) } );
        left -= r;
      }
    }
    for ( ; left > 0; --left )
      coded.push_back( { l, 0 } );
    i += run;
  }
  std::vector<uint64_t> codeLengthFrequency( CODE_LENGTH_SYMBOLS, 0 );
  for ( const auto &c : coded )
    ++codeLengthFrequency[c.first];
  const std::vector<uint8_t> clLengths = codeLengths( codeLengthFrequency, 7 );
  const std::vector<uint16_t> clCodes = codesOf( clLengths );
  int clCount = CODE_LENGTH_SYMBOLS;
  while ( clCount > 4 && clLengths[CODE_LENGTH_ORDER[clCount - 1]] == 0 )
    --clCount;

  // The size in bits, to make the output once.
  uint64_t bits = 3 + 5 + 5 + 4 + 3 * static_cast<uint64_t>( clCount );
  for ( const auto &c : coded )
    bits += clLengths[c.first] + ( c.first == 16 ? 2 : c.first == 17 ? 3 : c.first == 18 ? 7 : 0 );
  for ( int s = 0; s < LENGTH_SYMBOLS; ++s )
    if ( frequency[s] > 0 && s != END_OF_BLOCK )
      bits += frequency[s] * ( lengths[s] + ( s > END_OF_BLOCK ? LENGTH_EXTRA[s - 257] : 0 ) );
  bits += static_cast<uint64_t>( runs ) + lengths[END_OF_BLOCK]; // a one-bit distance a run
  const uint64_t bytes = 2 + ( bits + 7 ) / 8 + 4 + 8;
  if ( bytes > static_cast<uint64_t>( std::numeric_limits<int>::max() ) )
    return QByteArray();

  QByteArray out( static_cast<int>( bytes ), Qt::Uninitialized );
  uchar *p = reinterpret_cast<uchar *>( out.data() );
  writeZlibHeader( p, level );

  BitWriter writer( p + 2 );
  writer.put( 1, 1 ); // the last block
  writer.put( 2, 2 ); // of Huffman codes of its own
  writer.put( static_cast<uint32_t>( symbols - 257 ), 5 );
  writer.put( 0, 5 ); // one distance code
  writer.put( static_cast<uint32_t>( clCount - 4 ), 4 );
  for ( int i = 0; i < clCount; ++i )
    writer.put( clLengths[CODE_LENGTH_ORDER[i]], 3 );
  for ( const auto &c : coded )
  {
    writer.put( clCodes[c.first], clLengths[c.first] );
    if ( c.first >= 16 )
      writer.put( c.second, c.first == 16 ? 2 : c.first == 17 ? 3 : 7 );
  }
  for ( const uint16_t t : tokens )
  {
    if ( t < LITERALS )
    {
      writer.put( codes[t], lengths[t] );
      continue;
    }
    const int run = t - LITERALS;
    const int c = table.code[run];
    writer.put( codes[257 + c], lengths[257 + c] );
    if ( LENGTH_EXTRA[c] )
      writer.put( static_cast<uint32_t>( run - LENGTH_BASE[c] ), LENGTH_EXTRA[c] );
    writer.put( 0, 1 ); // distance 1
  }
  writer.put( codes[END_OF_BLOCK], lengths[END_OF_BLOCK] );
  size_t written = 2 + writer.finish();

  writeZlibTrailer( p + written, data, size );
  out.resize( static_cast<int>( written + 4 ) );
  return out;
}

void OrvRunsDeflate::writeZlibHeader( uchar *out, int level )
{
  // Deflate with a window of 32 KB, and the level's two bits.
  const int zlevel = std::min( 9, std::max( 1, level ) );
  const unsigned header = 0x7800u | static_cast<unsigned>( zlevel < 2 ? 0 : zlevel < 6 ? 1 : zlevel == 6 ? 2 : 3 ) << 6;
  out[0] = static_cast<uchar>( header >> 8 );
  out[1] = static_cast<uchar>( ( header | ( 31 - header % 31 ) ) & 0xff );
}

void OrvRunsDeflate::writeZlibTrailer( uchar *out, const uchar *data, size_t size )
{
  const uint32_t adler = libdeflate_adler32( 1, data, size );
  for ( int b = 0; b < 4; ++b )
    out[b] = static_cast<uchar>( adler >> ( 8 * ( 3 - b ) ) );
}
