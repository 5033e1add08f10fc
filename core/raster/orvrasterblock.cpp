/*
 * Stores a grid of cells of one data type, row by row without padding, and keeps track of which
 * cells are no-data. A cell can be no-data by its value, compared with the no-data value or NaN,
 * or by a mark in a bitmap of one byte per cell that is allocated when first needed. reset() sets
 * the type and size and allocates the cells, and the row and column methods check their range and
 * pass on to the index ones. Numeric cells go through readValue() and writeValue() as doubles,
 * while colours are accessed as QRgb. Buffers are freed by their size, so the size members must
 * still describe the old buffer when it is released.
 */
#include "raster/orvrasterblock.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include <QObject>

#include "raster/orvraster.h"

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace
{
  const double NaN = std::numeric_limits<double>::quiet_NaN();

#if defined( Q_OS_LINUX ) && defined( MADV_HUGEPAGE )
  // Buffers of some megabytes get a mapping of their own on 2 MB pages
  // where the system grants them: filling one then takes a page fault
  // every 2 MB instead of every 4 kB, which is most of the cost of a
  // large block. Smaller buffers come from the heap.
  constexpr size_t LARGE_BUFFER = size_t( 4 ) << 20;
  constexpr size_t HUGE_PAGE = size_t( 2 ) << 20;

  size_t mappedSize( size_t bytes )
  {
    // Rounds up to whole huge pages: 5 MB becomes 6 MB. release() repeats this sum to unmap
    // exactly what was kept.
    return ( bytes + HUGE_PAGE - 1 ) / HUGE_PAGE * HUGE_PAGE;
  }
#endif

  //! A buffer of \a bytes zero bytes; null when there is no memory for it.
  char *allocateZeroed( size_t bytes )
  {
#if defined( Q_OS_LINUX ) && defined( MADV_HUGEPAGE )
    if ( bytes >= LARGE_BUFFER )
    {
      // Anonymous mappings start out as zeros, so this path needs no clearing to match calloc().
      const size_t size = mappedSize( bytes );
      // A huge page's worth more, to start the buffer on a huge page boundary.
      void *map = mmap( nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0 );
      if ( map == MAP_FAILED )
        return nullptr;
      char *base = static_cast<char *>( map );
      // The first 2 MB boundary at or after base. If base lies 0.5 MB past a boundary, the buffer
      // starts 1.5 MB further on, that head is unmapped, and the remaining 0.5 MB behind the
      // buffer goes as the tail.
      char *aligned = reinterpret_cast<char *>( ( reinterpret_cast<uintptr_t>( base ) + HUGE_PAGE - 1 ) / HUGE_PAGE * HUGE_PAGE );
      if ( aligned > base )
        munmap( base, static_cast<size_t>( aligned - base ) );
      const size_t tail = static_cast<size_t>( base + size + HUGE_PAGE - ( aligned + size ) );
      if ( tail )
        munmap( aligned + size, tail );
      // Only a hint: the buffer works with ordinary pages as well, so the result is not checked.
      madvise( aligned, size, MADV_HUGEPAGE );
      return aligned;
    }
#endif
    return static_cast<char *>( std::calloc( bytes, 1 ) );
  }

  //! Frees a buffer of allocateZeroed( \a bytes ).
  void release( char *data, size_t bytes )
  {
    if ( !data )
      return;
#if defined( Q_OS_LINUX ) && defined( MADV_HUGEPAGE )
    // The size alone tells a mapping from heap memory, so it has to be the number passed to
    // allocateZeroed(). Another number could send a mapping to free() or unmap the wrong length.
    if ( bytes >= LARGE_BUFFER )
    {
      munmap( data, mappedSize( bytes ) );
      return;
    }
#else
    Q_UNUSED( bytes );
#endif
    std::free( data );
  }
}

OrvRasterBlock::OrvRasterBlock()
  : mNoDataValue( NaN )
{
}

OrvRasterBlock::OrvRasterBlock( Orvo::DataType dataType, int width, int height, double noDataValue )
  : mNoDataValue( NaN )
{
  reset( dataType, width, height, noDataValue );
}

OrvRasterBlock::OrvRasterBlock( Orvo::DataType dataType, int width, int height )
  : mNoDataValue( NaN )
{
  reset( dataType, width, height );
}

OrvRasterBlock::OrvRasterBlock( const OrvRasterBlock &other )
  : mNoDataValue( NaN )
{
  *this = other;
}

OrvRasterBlock &OrvRasterBlock::operator=( const OrvRasterBlock &other )
{
  // Without this test clear() would free the very cells that are to be copied.
  if ( this == &other )
    return *this;
  // Has to come before the size members are overwritten, as it computes the sizes of the old
  // buffers from them.
  clear();
  mValid = other.mValid;
  mDataType = other.mDataType;
  mTypeSize = other.mTypeSize;
  mWidth = other.mWidth;
  mHeight = other.mHeight;
  mHasNoDataValue = other.mHasNoDataValue;
  mNoDataValue = other.mNoDataValue;
  mError = other.mError;
  const size_t bytes = static_cast<size_t>( cellCount() ) * mTypeSize;
  if ( other.mData && bytes )
  {
    mData = allocateZeroed( bytes );
    if ( mData )
      std::memcpy( mData, other.mData, bytes );
  }
  if ( other.mNoDataBitmap && cellCount() )
  {
    mNoDataBitmap = allocateZeroed( cellCount() );
    if ( mNoDataBitmap )
      std::memcpy( mNoDataBitmap, other.mNoDataBitmap, cellCount() );
  }
  // Reached when the source has no cells or memory ran out. The size becomes 0 by 0 so that no
  // index passes for a cell, but only after the bitmap has been released by its old size.
  if ( !mData )
  {
    release( mNoDataBitmap, cellCount() );
    mNoDataBitmap = nullptr;
    mWidth = mHeight = 0;
  }
  return *this;
}

OrvRasterBlock::~OrvRasterBlock()
{
  clear();
}

// Frees the buffers but keeps the type and size, so the caller has to set these anew or be done
// with the block.
void OrvRasterBlock::clear()
{
  release( mData, static_cast<size_t>( cellCount() ) * mTypeSize );
  mData = nullptr;
  release( mNoDataBitmap, cellCount() );
  mNoDataBitmap = nullptr;
}

bool OrvRasterBlock::reset( Orvo::DataType dataType, int width, int height, double noDataValue )
{
  if ( !reset( dataType, width, height ) )
    return false;
  // Set last because the other reset() forgets any no-data value.
  mHasNoDataValue = true;
  mNoDataValue = noDataValue;
  return true;
}

bool OrvRasterBlock::reset( Orvo::DataType dataType, int width, int height )
{
  // The old content is gone even when the request is then refused; a failed reset() leaves a block
  // of unknown type and size 0.
  clear();
  mDataType = Orvo::UnknownDataType;
  mTypeSize = 0;
  mWidth = mHeight = 0;
  mHasNoDataValue = false;
  mNoDataValue = NaN;
  mValid = false;
  const int size = typeSize( dataType );
  if ( size == 0 || width < 0 || height < 0 )
    return false;
  const quint64 cells = static_cast<quint64>( width ) * static_cast<quint64>( height );
  if ( cells * size > static_cast<quint64>( std::numeric_limits<qint64>::max() / 2 ) )
    return false;
  // A width or height of 0 is accepted: the block is then valid, holds no buffer and counts as
  // empty.
  if ( cells > 0 )
  {
    mData = allocateZeroed( static_cast<size_t>( cells ) * size );
    if ( !mData )
      return false;
  }
  mDataType = dataType;
  mTypeSize = size;
  mWidth = width;
  mHeight = height;
  mValid = true;
  return true;
}

bool OrvRasterBlock::isEmpty() const
{
  return !mData || mWidth <= 0 || mHeight <= 0 || mDataType == Orvo::UnknownDataType;
}

int OrvRasterBlock::typeSize( int dataType )
{
  switch ( dataType )
  {
    case Orvo::Byte:
      return 1;
    case Orvo::UInt16:
    case Orvo::Int16:
      return 2;
    case Orvo::UInt32:
    case Orvo::Int32:
    case Orvo::Float32:
    // A complex cell holds two numbers, so CInt16 takes 2 x 2 bytes.
    case Orvo::CInt16:
    case Orvo::ARGB32:
    case Orvo::ARGB32_Premultiplied:
      return 4;
    case Orvo::Float64:
    case Orvo::CInt32:
    case Orvo::CFloat32:
      return 8;
    case Orvo::CFloat64:
      return 16;
    default:
      return 0;
  }
}

bool OrvRasterBlock::typeIsNumeric( Orvo::DataType dataType )
{
  // Compares enumerator values, so the numeric types must stay in one run from Byte to CFloat64.
  // Complex types lie within it, which is why callers that need a single number per cell test
  // typeIsComplex() as well.
  return dataType >= Orvo::Byte && dataType <= Orvo::CFloat64;
}

bool OrvRasterBlock::typeIsColor( Orvo::DataType dataType )
{
  return dataType == Orvo::ARGB32 || dataType == Orvo::ARGB32_Premultiplied;
}

bool OrvRasterBlock::typeIsComplex( Orvo::DataType dataType )
{
  return dataType >= Orvo::CInt16 && dataType <= Orvo::CFloat64;
}

// Picks a type with room for a value that no cell of an integer type can have. Byte goes to Int16
// with -32768 and the 16 bit types go to Int32; the 32 bit integers go to Float64, which holds
// each of them exactly. The floating point types stay as they are and give up their lowest finite
// value.
Orvo::DataType OrvRasterBlock::typeWithNoDataValue( Orvo::DataType dataType, double *noDataValue )
{
  double nd = NaN;
  Orvo::DataType type = dataType;
  switch ( dataType )
  {
    case Orvo::Byte:
      type = Orvo::Int16;
      nd = std::numeric_limits<qint16>::min();
      break;
    case Orvo::UInt16:
    case Orvo::Int16:
      type = Orvo::Int32;
      nd = std::numeric_limits<qint32>::min();
      break;
    case Orvo::UInt32:
    case Orvo::Int32:
    case Orvo::Float64:
      type = Orvo::Float64;
      nd = std::numeric_limits<double>::lowest();
      break;
    case Orvo::Float32:
      type = Orvo::Float32;
      nd = -static_cast<double>( FLT_MAX );
      break;
    default:
      // Complex and colour cells have no single value to spare: NaN marks none.
      break;
  }
  if ( noDataValue )
    *noDataValue = nd;
  return type;
}

// The cells are not touched: those that equal the new value read as no-data from now on, and those
// that matched only the old value become data again. Marks in the bitmap stay.
void OrvRasterBlock::setNoDataValue( double noDataValue )
{
  mHasNoDataValue = true;
  mNoDataValue = noDataValue;
}

void OrvRasterBlock::resetNoDataValue()
{
  mHasNoDataValue = false;
  mNoDataValue = NaN;
}

// The index is not checked, as the size of the buffer is not known here. Types without a single
// number per cell read as NaN.
double OrvRasterBlock::readValue( const void *data, Orvo::DataType type, quint64 index )
{
  if ( !data )
    return NaN;
  switch ( type )
  {
    case Orvo::Byte:
      return static_cast<const quint8 *>( data )[index];
    case Orvo::UInt16:
      return static_cast<const quint16 *>( data )[index];
    case Orvo::Int16:
      return static_cast<const qint16 *>( data )[index];
    case Orvo::UInt32:
      return static_cast<const quint32 *>( data )[index];
    case Orvo::Int32:
      return static_cast<const qint32 *>( data )[index];
    case Orvo::Float32:
      return static_cast<const float *>( data )[index];
    case Orvo::Float64:
      return static_cast<const double *>( data )[index];
    default:
      return NaN;
  }
}

namespace
{
  template<typename T>
  T clampTo( double v )
  {
    // Integers have no NaN, so it is stored as 0.
    if ( std::isnan( v ) )
      return 0;
    const double lo = static_cast<double>( std::numeric_limits<T>::lowest() );
    const double hi = static_cast<double>( std::numeric_limits<T>::max() );
    // Clamped first, so that the rounded number always fits T: for quint8, 300 gives 255, -3 gives
    // 0 and 254.6 gives 255. For numbers this agrees with OrvRaster::representableValue(), on
    // which convert() depends.
    return static_cast<T>( std::llround( std::max( lo, std::min( hi, v ) ) ) );
  }
}

void OrvRasterBlock::writeValue( void *data, Orvo::DataType type, quint64 index, double value )
{
  if ( !data )
    return;
  switch ( type )
  {
    case Orvo::Byte:
      static_cast<quint8 *>( data )[index] = clampTo<quint8>( value );
      break;
    case Orvo::UInt16:
      static_cast<quint16 *>( data )[index] = clampTo<quint16>( value );
      break;
    case Orvo::Int16:
      static_cast<qint16 *>( data )[index] = clampTo<qint16>( value );
      break;
    case Orvo::UInt32:
      static_cast<quint32 *>( data )[index] = clampTo<quint32>( value );
      break;
    case Orvo::Int32:
      static_cast<qint32 *>( data )[index] = clampTo<qint32>( value );
      break;
    case Orvo::Float32:
      static_cast<float *>( data )[index] = static_cast<float>( value );
      break;
    case Orvo::Float64:
      static_cast<double *>( data )[index] = value;
      break;
    default:
      break;
  }
}

double OrvRasterBlock::value( int row, int column ) const
{
  if ( row < 0 || column < 0 || row >= mHeight || column >= mWidth )
    return NaN;
  // Widened before multiplying: row 50000 of a block 50000 cells wide starts at 2500000000, more
  // than an int can hold.
  return value( static_cast<quint64>( row ) * mWidth + column );
}

double OrvRasterBlock::value( quint64 index ) const
{
  if ( !mData || index >= cellCount() )
    return NaN;
  return readValue( mData, mDataType, index );
}

QRgb OrvRasterBlock::color( int row, int column ) const
{
  if ( row < 0 || column < 0 || row >= mHeight || column >= mWidth )
    return 0;
  return color( static_cast<quint64>( row ) * mWidth + column );
}

QRgb OrvRasterBlock::color( quint64 index ) const
{
  // 0, fully transparent, stands for anything that has no colour: no buffer, a type that is not a
  // colour, or an index out of range.
  if ( !mData || !typeIsColor( mDataType ) || index >= cellCount() )
    return 0;
  return reinterpret_cast<const QRgb *>( mData )[index];
}

bool OrvRasterBlock::isNoDataValue( double value ) const
{
  // In floating point blocks NaN is no-data even when no no-data value is set. In other types it
  // counts only if the no-data value itself is NaN, which the comparison at the end could not find
  // out, as NaN equals nothing.
  if ( std::isnan( value ) )
    return mDataType == Orvo::Float32 || mDataType == Orvo::Float64 || ( mHasNoDataValue && std::isnan( mNoDataValue ) );
  if ( !mHasNoDataValue )
    return false;
  // The cells hold floats, so the no-data value must lose the same digits: 0.1 is stored as about
  // 0.1000000015 and would not equal the double 0.1.
  if ( mDataType == Orvo::Float32 )
    return static_cast<float>( value ) == static_cast<float>( mNoDataValue );
  return value == mNoDataValue;
}

bool OrvRasterBlock::isNoData( int row, int column ) const
{
  if ( row < 0 || column < 0 || row >= mHeight || column >= mWidth )
    return true;
  return isNoData( static_cast<quint64>( row ) * mWidth + column );
}

bool OrvRasterBlock::isNoData( quint64 index ) const
{
  // Cells that do not exist count as no-data, so callers can skip them without a range check of
  // their own.
  if ( !mData || index >= cellCount() )
    return true;
  // A mark settles it whatever the cell's value is. For colour and complex cells it is the only
  // sign of no-data.
  if ( mNoDataBitmap && mNoDataBitmap[index] )
    return true;
  if ( typeIsColor( mDataType ) )
    return false;
  if ( typeIsComplex( mDataType ) )
    return false;
  return isNoDataValue( readValue( mData, mDataType, index ) );
}

namespace
{
  template<typename T>
  void cellsAsFloats( const T *cells, quint64 count, bool hasNoDataValue, double noDataValue, float *out )
  {
    // The output has no bitmap, so NaN is how no-data reaches the caller. Cells that are NaN
    // already stay so in each of the loops.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    if ( !hasNoDataValue )
    {
      for ( quint64 i = 0; i < count; ++i )
        out[i] = static_cast<float>( cells[i] );
    }
    else if ( std::is_same<T, float>::value )
    {
      // Float cells match the no-data value as floats.
      const float noData = static_cast<float>( noDataValue );
      for ( quint64 i = 0; i < count; ++i )
        out[i] = cells[i] == noData ? nan : static_cast<float>( cells[i] );
    }
    else
    {
      for ( quint64 i = 0; i < count; ++i )
      {
        // Compared as a double, before the float drops digits: a UInt32 cell of 16777217 becomes
        // 16777216 as a float and could be taken for a no-data value of 16777216.
        const double v = static_cast<double>( cells[i] );
        out[i] = v == noDataValue ? nan : static_cast<float>( v );
      }
    }
  }
}

bool OrvRasterBlock::valuesAsFloats( quint64 index, quint64 count, float *out ) const
{
  // Subtracting keeps index + count from overflowing. With 100 cells, 10 from index 90 are allowed
  // and 11 are not.
  if ( !mData || !out || index > cellCount() || count > cellCount() - index )
    return false;
  switch ( mDataType )
  {
    case Orvo::Byte:
      cellsAsFloats( reinterpret_cast<const quint8 *>( mData ) + index, count, mHasNoDataValue, mNoDataValue, out );
      break;
    case Orvo::UInt16:
      cellsAsFloats( reinterpret_cast<const quint16 *>( mData ) + index, count, mHasNoDataValue, mNoDataValue, out );
      break;
    case Orvo::Int16:
      cellsAsFloats( reinterpret_cast<const qint16 *>( mData ) + index, count, mHasNoDataValue, mNoDataValue, out );
      break;
    case Orvo::UInt32:
      cellsAsFloats( reinterpret_cast<const quint32 *>( mData ) + index, count, mHasNoDataValue, mNoDataValue, out );
      break;
    case Orvo::Int32:
      cellsAsFloats( reinterpret_cast<const qint32 *>( mData ) + index, count, mHasNoDataValue, mNoDataValue, out );
      break;
    case Orvo::Float32:
      cellsAsFloats( reinterpret_cast<const float *>( mData ) + index, count, mHasNoDataValue, mNoDataValue, out );
      break;
    case Orvo::Float64:
      cellsAsFloats( reinterpret_cast<const double *>( mData ) + index, count, mHasNoDataValue, mNoDataValue, out );
      break;
    default:
      return false;
  }
  // Marked cells may hold any value, so they are blanked after the conversion.
  if ( mNoDataBitmap )
  {
    const char *marks = mNoDataBitmap + index;
    for ( quint64 i = 0; i < count; ++i )
    {
      if ( marks[i] )
        out[i] = std::numeric_limits<float>::quiet_NaN();
    }
  }
  return true;
}

bool OrvRasterBlock::hasNoData() const
{
  const quint64 n = cellCount();
  // Stops at the first no-data cell, so a block without one costs a full scan.
  for ( quint64 i = 0; i < n; ++i )
  {
    if ( isNoData( i ) )
      return true;
  }
  return false;
}

bool OrvRasterBlock::setValue( int row, int column, double value )
{
  if ( row < 0 || column < 0 || row >= mHeight || column >= mWidth )
    return false;
  return setValue( static_cast<quint64>( row ) * mWidth + column, value );
}

bool OrvRasterBlock::setValue( quint64 index, double value )
{
  if ( !mData || index >= cellCount() || !typeIsNumeric( mDataType ) || typeIsComplex( mDataType ) )
    return false;
  writeValue( mData, mDataType, index, value );
  // A mark left from before would hide the new value. A value that equals the no-data value still
  // reads as no-data.
  if ( mNoDataBitmap )
    mNoDataBitmap[index] = 0;
  return true;
}

bool OrvRasterBlock::setColor( int row, int column, QRgb color )
{
  if ( row < 0 || column < 0 || row >= mHeight || column >= mWidth )
    return false;
  return setColor( static_cast<quint64>( row ) * mWidth + column, color );
}

bool OrvRasterBlock::setColor( quint64 index, QRgb color )
{
  if ( !mData || index >= cellCount() || !typeIsColor( mDataType ) )
    return false;
  reinterpret_cast<QRgb *>( mData )[index] = color;
  if ( mNoDataBitmap )
    mNoDataBitmap[index] = 0;
  return true;
}

// The bitmap starts zeroed, so creating it changes no cell's state. Blocks that need no marks
// never pay for one.
bool OrvRasterBlock::ensureBitmap()
{
  if ( mNoDataBitmap )
    return true;
  if ( !mData )
    return false;
  mNoDataBitmap = allocateZeroed( cellCount() );
  return mNoDataBitmap != nullptr;
}

bool OrvRasterBlock::setIsNoData( int row, int column )
{
  if ( row < 0 || column < 0 || row >= mHeight || column >= mWidth )
    return false;
  return setIsNoData( static_cast<quint64>( row ) * mWidth + column );
}

bool OrvRasterBlock::setIsNoData( quint64 index )
{
  if ( !mData || index >= cellCount() )
    return false;
  // Colour cells become transparent and are marked further down as well, since a colour of 0 alone
  // is not taken as no-data.
  if ( typeIsColor( mDataType ) )
    reinterpret_cast<QRgb *>( mData )[index] = 0;
  else if ( mHasNoDataValue && !typeIsComplex( mDataType ) )
  {
    // With a no-data value the cell's old value is overwritten, and no bitmap is allocated for
    // this; one that exists is kept in step.
    writeValue( mData, mDataType, index, mNoDataValue );
    if ( mNoDataBitmap )
      mNoDataBitmap[index] = 1;
    return true;
  }
  // Complex cells, and cells of a block without a no-data value, keep their content and get only
  // the mark.
  if ( !ensureBitmap() )
    return false;
  mNoDataBitmap[index] = 1;
  return true;
}

bool OrvRasterBlock::setIsNoData()
{
  if ( !mData )
    return false;
  const quint64 n = cellCount();
  for ( quint64 i = 0; i < n; ++i )
    setIsNoData( i );
  return true;
}

bool OrvRasterBlock::setIsNoDataExcept( const QRect &exceptRect )
{
  if ( !mData )
    return false;
  for ( int row = 0; row < mHeight; ++row )
  {
    for ( int column = 0; column < mWidth; ++column )
    {
      // QRect takes x first, so the column comes before the row. A null rectangle contains no cell
      // and spares none.
      if ( !exceptRect.contains( column, row ) )
        setIsNoData( row, column );
    }
  }
  return true;
}

void OrvRasterBlock::setIsData( int row, int column )
{
  if ( row < 0 || column < 0 || row >= mHeight || column >= mWidth )
    return;
  setIsData( static_cast<quint64>( row ) * mWidth + column );
}

void OrvRasterBlock::setIsData( quint64 index )
{
  // Takes back only the mark. The value stays as it is, so a cell that holds the no-data value
  // needs setValue() to become data.
  if ( mNoDataBitmap && index < cellCount() )
    mNoDataBitmap[index] = 0;
}

// The pointer holds until the block is cleared, reset, converted or assigned to. Writing through
// it leaves the marks in the bitmap as they are.
char *OrvRasterBlock::bits()
{
  return mData;
}

char *OrvRasterBlock::bits( quint64 index )
{
  if ( !mData || index >= cellCount() )
    return nullptr;
  return mData + index * mTypeSize;
}

char *OrvRasterBlock::bits( int row, int column )
{
  if ( row < 0 || column < 0 || row >= mHeight || column >= mWidth )
    return nullptr;
  return bits( static_cast<quint64>( row ) * mWidth + column );
}

bool OrvRasterBlock::convert( Orvo::DataType destDataType )
{
  if ( destDataType == mDataType )
    return true;
  // Colours and complex cells have no single number to carry over, so they are refused in both
  // directions.
  if ( !typeIsNumeric( mDataType ) || typeIsComplex( mDataType ) || !typeIsNumeric( destDataType ) || typeIsComplex( destDataType ) )
    return false;
  const int size = typeSize( destDataType );
  const quint64 n = cellCount();
  char *data = nullptr;
  if ( n )
  {
    // A buffer of its own, as the cell size may differ; until the loop is done mData still serves
    // isNoData() and readValue().
    data = allocateZeroed( static_cast<size_t>( n ) * size );
    if ( !data )
      return false;
  }
  // Cells that were no-data by value stay no-data: mark them in the bitmap
  // when the new type cannot hold the no-data value.
  const bool keepValue = mHasNoDataValue && OrvRaster::representableValue( mNoDataValue, destDataType ) == mNoDataValue;
  for ( quint64 i = 0; i < n; ++i )
  {
    // Asked before this cell can be marked, and by the old type and no-data value, which stay in
    // place until the loop has ended. From Int16 to Byte, a no-data value of -9999 would be
    // clamped to 0, so such cells need the mark.
    const bool noData = isNoData( i );
    writeValue( data, destDataType, i, readValue( mData, mDataType, i ) );
    if ( noData && !keepValue )
    {
      if ( !ensureBitmap() )
      {
        release( data, static_cast<size_t>( n ) * size );
        return false;
      }
      mNoDataBitmap[i] = 1;
    }
  }
  // Released by the old cell size, hence before mTypeSize changes.
  release( mData, static_cast<size_t>( n ) * mTypeSize );
  mData = data;
  mDataType = destDataType;
  mTypeSize = size;
  // Dropped because the new cells cannot hold it; the marks set above replace it. NaN ends up here
  // too, as it never equals itself in the test for keepValue.
  if ( mHasNoDataValue && !keepValue )
    resetNoDataValue();
  return true;
}

void OrvRasterBlock::applyNoDataValues( const OrvRasterRangeList &rangeList )
{
  if ( rangeList.isEmpty() || !mData || !typeIsNumeric( mDataType ) || typeIsComplex( mDataType ) )
    return;
  const quint64 n = cellCount();
  for ( quint64 i = 0; i < n; ++i )
  {
    // Tests the stored number, whatever its no-data state. With a no-data value set, setIsNoData()
    // replaces the number; without one it stays readable under its mark.
    if ( OrvRasterRange::contains( readValue( mData, mDataType, i ), rangeList ) )
      setIsNoData( i );
  }
}

void OrvRasterBlock::applyScaleOffset( double scale, double offset )
{
  if ( !mData || !typeIsNumeric( mDataType ) || typeIsComplex( mDataType ) )
    return;
  if ( scale == 1.0 && offset == 0.0 )
    return;
  if ( mDataType != Orvo::Float32 && mDataType != Orvo::Float64 )
  {
    // Scaled values need fractions. A float holds 8 and 16 bit integers exactly, but not all 32
    // bit ones, which therefore go to Float64. This has to come before noData is computed, since
    // convert() may drop the no-data value.
    if ( !convert( mDataType == Orvo::UInt32 || mDataType == Orvo::Int32 ? Orvo::Float64 : Orvo::Float32 ) )
      return;
  }
  // No-data cells keep being no-data: they take the scaled no-data value.
  const double noData = mHasNoDataValue ? mNoDataValue * scale + offset : NaN;
  const quint64 n = cellCount();
  for ( quint64 i = 0; i < n; ++i )
  {
    if ( isNoData( i ) )
    {
      if ( mHasNoDataValue )
        writeValue( mData, mDataType, i, noData );
      continue;
    }
    // A Byte cell of 200 with scale 0.1 and offset 5 becomes 25.
    writeValue( mData, mDataType, i, readValue( mData, mDataType, i ) * scale + offset );
  }
  // Changed only after the loop, as isNoData() must compare the cells not yet visited with the old
  // value.
  if ( mHasNoDataValue )
    mNoDataValue = noData;
}

QImage OrvRasterBlock::image() const
{
  if ( !mData || !typeIsColor( mDataType ) )
    return QImage();
  const QImage::Format format = mDataType == Orvo::ARGB32 ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied;
  // A QImage built over foreign memory does not own it; copy() detaches the result, so it outlives
  // this block.
  return QImage( reinterpret_cast<const uchar *>( mData ), mWidth, mHeight, mWidth * 4, format ).copy();
}

bool OrvRasterBlock::setImage( const QImage *image )
{
  if ( !image || image->isNull() )
    return false;
  // ARGB32 is taken over as it is, and other formats are converted to premultiplied, so both have
  // 4 bytes per pixel.
  const QImage converted = image->format() == QImage::Format_ARGB32 ? *image : image->convertToFormat( QImage::Format_ARGB32_Premultiplied );
  const Orvo::DataType type = converted.format() == QImage::Format_ARGB32 ? Orvo::ARGB32 : Orvo::ARGB32_Premultiplied;
  if ( !reset( type, converted.width(), converted.height() ) )
    return false;
  // Copied by rows because the lines of a QImage may be longer than its pixels need, while the
  // block has no padding.
  for ( int row = 0; row < mHeight; ++row )
    std::memcpy( mData + static_cast<size_t>( row ) * mWidth * 4, converted.constScanLine( row ), static_cast<size_t>( mWidth ) * 4 );
  return true;
}

QString OrvRasterBlock::toString() const
{
  return QStringLiteral( "dataType = %1 width = %2 height = %3" ).arg( mDataType ).arg( mWidth ).arg( mHeight );
}

QString OrvRasterBlock::printValue( double value )
{
  if ( std::isnan( value ) )
    return QStringLiteral( "nan" );
  if ( std::isinf( value ) )
    return value > 0 ? QStringLiteral( "inf" ) : QStringLiteral( "-inf" );
  // Whole numbers print without exponent or decimals, 5.0 as "5". The limit keeps the cast well
  // within qint64.
  if ( value == std::trunc( value ) && std::fabs( value ) < 1e15 )
    return QString::number( static_cast<qint64>( value ) );
  // The shortest text that reads back as a float, else as a double.
  const QString s = QString::number( value, 'g', 7 );
  if ( static_cast<float>( s.toDouble() ) == static_cast<float>( value ) && s.toDouble() == static_cast<double>( static_cast<float>( value ) ) )
    return s;
  return QString::number( value, 'g', 15 );
}

// The bytes are those a cell has in memory, in the machine's byte order: UInt16 258 gives 2, 1 on
// a little-endian one.
QByteArray OrvRasterBlock::valueBytes( Orvo::DataType dataType, double value )
{
  const int size = typeSize( dataType );
  if ( size == 0 || typeIsComplex( dataType ) || typeIsColor( dataType ) )
    return QByteArray();
  QByteArray bytes( size, '\0' );
  writeValue( bytes.data(), dataType, 0, value );
  return bytes;
}

// Rows count down from yMaximum and columns rightwards from xMinimum. For 10 x 10 cells over 0 to
// 100 both ways, a sub-extent of x 20 to 50 and y 30 to 80 gives top 2, bottom 6, left 2 and right
// 4, so QRect( 2, 2, 3, 5 ).
QRect OrvRasterBlock::subRect( const OrvRectangle &extent, int width, int height, const OrvRectangle &subExtent )
{
  if ( width <= 0 || height <= 0 || extent.width() <= 0 || extent.height() <= 0 )
    return QRect();
  const double xRes = extent.width() / width;
  const double yRes = extent.height() / height;
  // Starts from the whole block; a side moves only where subExtent ends inside extent.
  int top = 0, bottom = height - 1, left = 0, right = width - 1;
  if ( subExtent.yMaximum() < extent.yMaximum() )
    top = static_cast<int>( std::round( ( extent.yMaximum() - subExtent.yMaximum() ) / yRes ) );
  if ( subExtent.yMinimum() > extent.yMinimum() )
    bottom = static_cast<int>( std::round( ( extent.yMaximum() - subExtent.yMinimum() ) / yRes ) ) - 1;
  if ( subExtent.xMinimum() > extent.xMinimum() )
    left = static_cast<int>( std::round( ( subExtent.xMinimum() - extent.xMinimum() ) / xRes ) );
  if ( subExtent.xMaximum() < extent.xMaximum() )
    right = static_cast<int>( std::round( ( subExtent.xMaximum() - extent.xMinimum() ) / xRes ) ) - 1;
  return QRect( left, top, right - left + 1, bottom - top + 1 );
}
