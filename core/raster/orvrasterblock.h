#ifndef ORVRASTERBLOCK_H
#define ORVRASTERBLOCK_H

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include "types/orverror.h"
#include "types/orvo.h"
#include "runtime/orvo_core_export.h"
#include "raster/orvrasterrange.h"
#include "types/orvrectangle.h"

/**
 * A rectangle of raster cells of one data type, row by row from the top
 * left cell. A cell is no-data when it equals the block's no-data value
 * (when the block has one) or when it is marked in the block's no-data
 * bitmap; NaN cells of floating point blocks are always no-data. Colour
 * blocks (ARGB32, ARGB32_Premultiplied) hold one QRgb per cell, laid out
 * as a QImage of that format.
 *
 * Copies own their own buffers.
 */
class ORVO_CORE_EXPORT OrvRasterBlock
{
  public:
    OrvRasterBlock();
    //! A block of \a width x \a height cells with \a noDataValue as no-data value.
    OrvRasterBlock( Orvo::DataType dataType, int width, int height, double noDataValue );
    //! A block of \a width x \a height cells without a no-data value.
    OrvRasterBlock( Orvo::DataType dataType, int width, int height );
    OrvRasterBlock( const OrvRasterBlock &other );
    OrvRasterBlock &operator=( const OrvRasterBlock &other );
    virtual ~OrvRasterBlock();

    //! Reallocates the block; the cells are zero. False (and an empty block) for a bad type or size.
    bool reset( Orvo::DataType dataType, int width, int height, double noDataValue );
    bool reset( Orvo::DataType dataType, int width, int height );

    bool isValid() const { return mValid; }
    void setValid( bool valid ) { mValid = valid; }
    //! True when the block has no cells or no buffer.
    bool isEmpty() const;

    static int typeSize( int dataType );
    int dataTypeSize() const { return typeSize( mDataType ); }
    static bool typeIsNumeric( Orvo::DataType dataType );
    static bool typeIsColor( Orvo::DataType dataType );
    static bool typeIsComplex( Orvo::DataType dataType );
    /**
     * The type in which cells of \a dataType can be held together with a
     * no-data value that none of them takes, and that value.
     */
    static Orvo::DataType typeWithNoDataValue( Orvo::DataType dataType, double *noDataValue );

    Orvo::DataType dataType() const { return mDataType; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    bool hasNoDataValue() const { return mHasNoDataValue; }
    double noDataValue() const { return mNoDataValue; }
    //! Gives the block a no-data value.
    void setNoDataValue( double noDataValue );
    void resetNoDataValue();
    //! True when any cell is no-data.
    bool hasNoData() const;

    //! The value of a cell; NaN for colour and complex types and outside the block.
    double value( int row, int column ) const;
    double value( quint64 index ) const;
    //! The colour of a cell of a colour block; 0 otherwise.
    QRgb color( int row, int column ) const;
    QRgb color( quint64 index ) const;

    bool isNoData( int row, int column ) const;
    bool isNoData( quint64 index ) const;

    bool setValue( int row, int column, double value );
    bool setValue( quint64 index, double value );
    bool setColor( int row, int column, QRgb color );
    bool setColor( quint64 index, QRgb color );

    bool setIsNoData( int row, int column );
    bool setIsNoData( quint64 index );
    //! Makes every cell no-data.
    bool setIsNoData();
    //! Makes every cell outside \a exceptRect (in cells) no-data.
    bool setIsNoDataExcept( const QRect &exceptRect );
    void setIsData( int row, int column );
    void setIsData( quint64 index );

    //! The cell buffer; null for an empty block.
    char *bits();
    //! The address of a cell; null outside the block.
    char *bits( quint64 index );
    char *bits( int row, int column );
    const char *constBits() const { return mData; }
    quint64 cellCount() const { return static_cast<quint64>( mWidth ) * static_cast<quint64>( mHeight ); }

    /**
     * Cells \a index to \a index + \a count - 1 (in row order) as floats
     * into \a out, NaN for no-data cells: value() and isNoData() of many
     * cells at once. False for colour and complex blocks and for cells
     * outside the block.
     */
    bool valuesAsFloats( quint64 index, quint64 count, float *out ) const;

    //! Converts every cell to \a destDataType (numeric types only), keeping no-data cells no-data.
    bool convert( Orvo::DataType destDataType );
    //! Makes the cells that lie in one of \a rangeList no-data.
    void applyNoDataValues( const OrvRasterRangeList &rangeList );
    //! value * scale + offset for every data cell (the block becomes Float32 or Float64 first).
    void applyScaleOffset( double scale, double offset );

    //! A copy of a colour block as an image; a null image for other types.
    QImage image() const;
    //! Makes the block a colour block holding \a image; false for a null image.
    bool setImage( const QImage *image );

    OrvError error() const { return mError; }
    void setError( const OrvError &error ) { mError = error; }

    QString toString() const;
    //! A cell value as text: integral values without decimals, others with up to 15 significant digits.
    static QString printValue( double value );
    //! The bytes of \a value stored as \a dataType (native byte order); empty for other types.
    static QByteArray valueBytes( Orvo::DataType dataType, double value );
    //! The cells of \a extent (of a \a width x \a height block) that \a subExtent covers.
    static QRect subRect( const OrvRectangle &extent, int width, int height, const OrvRectangle &subExtent );

    //! The value of cell \a index of \a data stored as \a type.
    static double readValue( const void *data, Orvo::DataType type, quint64 index );
    static void writeValue( void *data, Orvo::DataType type, quint64 index, double value );

  private:
    bool isNoDataValue( double value ) const;
    bool ensureBitmap();
    void clear();

    bool mValid = true;
    Orvo::DataType mDataType = Orvo::UnknownDataType;
    int mTypeSize = 0;
    int mWidth = 0;
    int mHeight = 0;
    bool mHasNoDataValue = false;
    double mNoDataValue;
    char *mData = nullptr;
    //! One byte per cell, 1 where the cell is marked no-data; null until needed.
    char *mNoDataBitmap = nullptr;
    OrvError mError;
};

#endif
