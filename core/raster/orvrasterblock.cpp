#include "orvrasterblock.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <QObject>

#include "orvraster.h"

namespace
{
  const double NaN = std::numeric_limits<double>::quiet_NaN();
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
  if ( this == &other )
    return *this;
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
    mData = static_cast<char *>( std::malloc( bytes ) );
    if ( mData )
      std::memcpy( mData, other.mData, bytes );
  }
  if ( other.mNoDataBitmap && cellCount() )
  {
    mNoDataBitmap = static_cast<char *>( std::malloc( cellCount() ) );
    if ( mNoDataBitmap )
      std::memcpy( mNoDataBitmap, other.mNoDataBitmap, cellCount() );
  }
  if ( !mData )
  {
    mWidth = mHeight = 0;
    std::free( mNoDataBitmap );
    mNoDataBitmap = nullptr;
  }
  return *this;
}

OrvRasterBlock::~OrvRasterBlock()
{
  clear();
}

void OrvRasterBlock::clear()
{
  std::free( mData );
  mData = nullptr;
  std::free( mNoDataBitmap );
  mNoDataBitmap = nullptr;
}

bool OrvRasterBlock::reset( Orvo::DataType dataType, int width, int height, double noDataValue )
{
  if ( !reset( dataType, width, height ) )
    return false;
  mHasNoDataValue = true;
  mNoDataValue = noDataValue;
  return true;
}

bool OrvRasterBlock::reset( Orvo::DataType dataType, int width, int height )
{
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
  if ( cells > 0 )
  {
    mData = static_cast<char *>( std::calloc( cells, size ) );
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
    if ( std::isnan( v ) )
      return 0;
    const double lo = static_cast<double>( std::numeric_limits<T>::lowest() );
    const double hi = static_cast<double>( std::numeric_limits<T>::max() );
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
  if ( !mData || !typeIsColor( mDataType ) || index >= cellCount() )
    return 0;
  return reinterpret_cast<const QRgb *>( mData )[index];
}

bool OrvRasterBlock::isNoDataValue( double value ) const
{
  if ( std::isnan( value ) )
    return mDataType == Orvo::Float32 || mDataType == Orvo::Float64 || ( mHasNoDataValue && std::isnan( mNoDataValue ) );
  if ( !mHasNoDataValue )
    return false;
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
  if ( !mData || index >= cellCount() )
    return true;
  if ( mNoDataBitmap && mNoDataBitmap[index] )
    return true;
  if ( typeIsColor( mDataType ) )
    return false;
  if ( typeIsComplex( mDataType ) )
    return false;
  return isNoDataValue( readValue( mData, mDataType, index ) );
}

bool OrvRasterBlock::hasNoData() const
{
  const quint64 n = cellCount();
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

bool OrvRasterBlock::ensureBitmap()
{
  if ( mNoDataBitmap )
    return true;
  if ( !mData )
    return false;
  mNoDataBitmap = static_cast<char *>( std::calloc( cellCount(), 1 ) );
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
  if ( typeIsColor( mDataType ) )
    reinterpret_cast<QRgb *>( mData )[index] = 0;
  else if ( mHasNoDataValue && !typeIsComplex( mDataType ) )
  {
    writeValue( mData, mDataType, index, mNoDataValue );
    if ( mNoDataBitmap )
      mNoDataBitmap[index] = 1;
    return true;
  }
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
  if ( mNoDataBitmap && index < cellCount() )
    mNoDataBitmap[index] = 0;
}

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
  if ( !typeIsNumeric( mDataType ) || typeIsComplex( mDataType ) || !typeIsNumeric( destDataType ) || typeIsComplex( destDataType ) )
    return false;
  const int size = typeSize( destDataType );
  const quint64 n = cellCount();
  char *data = nullptr;
  if ( n )
  {
    data = static_cast<char *>( std::calloc( n, size ) );
    if ( !data )
      return false;
  }
  // Cells that were no-data by value stay no-data: mark them in the bitmap
  // when the new type cannot hold the no-data value.
  const bool keepValue = mHasNoDataValue && OrvRaster::representableValue( mNoDataValue, destDataType ) == mNoDataValue;
  for ( quint64 i = 0; i < n; ++i )
  {
    const bool noData = isNoData( i );
    writeValue( data, destDataType, i, readValue( mData, mDataType, i ) );
    if ( noData && !keepValue )
    {
      if ( !ensureBitmap() )
      {
        std::free( data );
        return false;
      }
      mNoDataBitmap[i] = 1;
    }
  }
  std::free( mData );
  mData = data;
  mDataType = destDataType;
  mTypeSize = size;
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
    writeValue( mData, mDataType, i, readValue( mData, mDataType, i ) * scale + offset );
  }
  if ( mHasNoDataValue )
    mNoDataValue = noData;
}

QImage OrvRasterBlock::image() const
{
  if ( !mData || !typeIsColor( mDataType ) )
    return QImage();
  const QImage::Format format = mDataType == Orvo::ARGB32 ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied;
  return QImage( reinterpret_cast<const uchar *>( mData ), mWidth, mHeight, mWidth * 4, format ).copy();
}

bool OrvRasterBlock::setImage( const QImage *image )
{
  if ( !image || image->isNull() )
    return false;
  const QImage converted = image->format() == QImage::Format_ARGB32 ? *image : image->convertToFormat( QImage::Format_ARGB32_Premultiplied );
  const Orvo::DataType type = converted.format() == QImage::Format_ARGB32 ? Orvo::ARGB32 : Orvo::ARGB32_Premultiplied;
  if ( !reset( type, converted.width(), converted.height() ) )
    return false;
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
  if ( value == std::trunc( value ) && std::fabs( value ) < 1e15 )
    return QString::number( static_cast<qint64>( value ) );
  // The shortest text that reads back as a float, else as a double.
  const QString s = QString::number( value, 'g', 7 );
  if ( static_cast<float>( s.toDouble() ) == static_cast<float>( value ) && s.toDouble() == static_cast<double>( static_cast<float>( value ) ) )
    return s;
  return QString::number( value, 'g', 15 );
}

QByteArray OrvRasterBlock::valueBytes( Orvo::DataType dataType, double value )
{
  const int size = typeSize( dataType );
  if ( size == 0 || typeIsComplex( dataType ) || typeIsColor( dataType ) )
    return QByteArray();
  QByteArray bytes( size, '\0' );
  writeValue( bytes.data(), dataType, 0, value );
  return bytes;
}

QRect OrvRasterBlock::subRect( const OrvRectangle &extent, int width, int height, const OrvRectangle &subExtent )
{
  if ( width <= 0 || height <= 0 || extent.width() <= 0 || extent.height() <= 0 )
    return QRect();
  const double xRes = extent.width() / width;
  const double yRes = extent.height() / height;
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
