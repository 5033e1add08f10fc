#ifndef ORVRASTERIDENTIFYRESULT_H
#define ORVRASTERIDENTIFYRESULT_H

#include <QMap>
#include <QVariant>

#include "types/orverror.h"
#include "runtime/orvo_core_export.h"
#include "raster/orvraster.h"

/**
 * What a raster data provider found at a point: values by band number (a
 * null variant for no-data) or formatted text, in one identify format,
 * with the request's parameters and an error for a failed request.
 */
class ORVO_CORE_EXPORT OrvRasterIdentifyResult
{
  public:
    OrvRasterIdentifyResult();
    OrvRasterIdentifyResult( OrvRaster::IdentifyFormat format, const QMap<int, QVariant> &results );
    //! An invalid result carrying \a error.
    explicit OrvRasterIdentifyResult( const OrvError &error );
    virtual ~OrvRasterIdentifyResult();

    bool isValid() const { return mValid; }
    OrvRaster::IdentifyFormat format() const { return mFormat; }
    QMap<int, QVariant> results() const { return mResults; }
    void setParams( const QMap<QString, QVariant> &params ) { mParams = params; }
    QMap<QString, QVariant> params() const { return mParams; }
    OrvError error() const { return mError; }
    void setError( const OrvError &error ) { mError = error; }

  private:
    bool mValid = false;
    OrvRaster::IdentifyFormat mFormat = OrvRaster::IdentifyFormatUndefined;
    QMap<int, QVariant> mResults;
    QMap<QString, QVariant> mParams;
    OrvError mError;
};

#endif
