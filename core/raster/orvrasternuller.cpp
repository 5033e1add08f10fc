/*
 * Turns chosen cell values into no data on their way through the pipe. The setters store value
 * ranges and an optional output no data value per band, and block2() applies them to each block it
 * gets from the input. Bands count from 1 and are stored at bandNo - 1.
 */
#include "raster/orvrasternuller.h"

#include <memory>

OrvRasterNuller::OrvRasterNuller( OrvRasterInterface *input )
  : OrvRasterInterface( input )
{
}

OrvRasterNuller *OrvRasterNuller::clone() const
{
  return new OrvRasterNuller( *this );
}

int OrvRasterNuller::bandCount() const
{
  return mInput ? mInput->bandCount() : 0;
}

Orvo::DataType OrvRasterNuller::dataType( int bandNo ) const
{
  return mInput ? mInput->dataType( bandNo ) : Orvo::UnknownDataType;
}

void OrvRasterNuller::setNoData( int bandNo, const OrvRasterRangeList &noData )
{
  if ( bandNo < 1 )
    return;
  // Grows on demand: setting band 3 first leaves bands 1 and 2 with empty range lists.
  if ( mNoData.size() < bandNo )
    mNoData.resize( bandNo );
  mNoData[bandNo - 1] = noData;
}

OrvRasterRangeList OrvRasterNuller::noData( int bandNo ) const
{
  return bandNo >= 1 && bandNo <= mNoData.size() ? mNoData.at( bandNo - 1 ) : OrvRasterRangeList();
}

void OrvRasterNuller::setOutputNoDataValue( int bandNo, double noData )
{
  if ( bandNo < 1 )
    return;
  if ( mOutputNoData.size() < bandNo )
  {
    mOutputNoData.resize( bandNo );
    mHasOutputNoData.resize( bandNo );
  }
  mOutputNoData[bandNo - 1] = noData;
  // A separate flag is needed because any double, 0 included, may be the output value.
  mHasOutputNoData[bandNo - 1] = true;
}

OrvRasterBlock *OrvRasterNuller::block( int bandNo, const OrvRectangle &extent, int width, int height )
{
  return block2( bandNo, extent, width, height, nullptr );
}

// The caller owns the returned block, which is empty when there is no input or the input gives
// none.
OrvRasterBlock *OrvRasterNuller::block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback )
{
  if ( !mInput )
    return new OrvRasterBlock();
  std::unique_ptr<OrvRasterBlock> in( mInput->block2( bandNo, extent, width, height, feedback ) );
  if ( !in )
    return new OrvRasterBlock();
  const OrvRasterRangeList ranges = noData( bandNo );
  const bool hasOutput = bandNo >= 1 && bandNo <= mHasOutputNoData.size() && mHasOutputNoData.at( bandNo - 1 );
  if ( in->isEmpty() || ( ranges.isEmpty() && !hasOutput ) || !OrvRasterBlock::typeIsNumeric( in->dataType() ) )
    return in.release();

  const quint64 n = in->cellCount();
  // A block with a new no data value starts without the input's cells, so the loop must copy those
  // that are kept; a plain copy already has them and only needs marking.
  std::unique_ptr<OrvRasterBlock> out( hasOutput
                                       ? new OrvRasterBlock( in->dataType(), in->width(), in->height(), mOutputNoData.at( bandNo - 1 ) )
                                       : new OrvRasterBlock( *in ) );
  if ( out->isEmpty() )
    return in.release();
  for ( quint64 i = 0; i < n; ++i )
  {
    const double v = in->value( i );
    // The input's own no data cells are marked too. With a range of 0 to 10, a cell of 5 becomes
    // no data and one of 20 keeps its value.
    if ( in->isNoData( i ) || OrvRasterRange::contains( v, ranges ) )
      out->setIsNoData( i );
    else if ( hasOutput )
      out->setValue( i, v );
  }
  return out.release();
}
