#include "raster/orvrasteridentifyresult.h"

OrvRasterIdentifyResult::OrvRasterIdentifyResult() = default;

OrvRasterIdentifyResult::OrvRasterIdentifyResult( OrvRaster::IdentifyFormat format, const QMap<int, QVariant> &results )
  : mValid( true )
  , mFormat( format )
  , mResults( results )
{
}

OrvRasterIdentifyResult::OrvRasterIdentifyResult( const OrvError &error )
  : mError( error )
{
}

OrvRasterIdentifyResult::~OrvRasterIdentifyResult() = default;
