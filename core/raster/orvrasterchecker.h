#ifndef ORVRASTERCHECKER_H
#define ORVRASTERCHECKER_H

#include <QString>

#include "runtime/orvo_core_export.h"

/**
 * Compares a raster with an expected one, through the gdal provider: size,
 * band count, data types, no-data values, extent, CRS and every cell. The
 * verdict comes back from runTest(); report() holds an HTML account.
 */
class ORVO_CORE_EXPORT OrvRasterChecker
{
  public:
    OrvRasterChecker();

    //! The HTML report of the last test (empty before the first).
    QString report() const { return mReport; }

    /**
     * Compares \a theTestedRasterFileName with \a theExpectedRasterFileName;
     * \a theVerifiedTestName titles the report. When cells differ and
     * \a theDifferenceImageFileName is not empty, an image of the differing
     * cells (red) is written there.
     */
    bool runTest( const QString &theVerifiedTestName, QString theExpectedRasterFileName,
                  const QString &theTestedRasterFileName, QString theDifferenceImageFileName );

  private:
    void error( const QString &header, const QString &message );
    bool compare( double verifiedVal, double expectedVal, double theTolerance = 0 ) const;
    void compare( const QString &paramName, int verifiedVal, int expectedVal, QString &report, bool &ok );
    void compare( const QString &paramName, double verifiedVal, double expectedVal, QString &report, bool &ok, double theTolerance = 0 );
    void compareRow( const QString &paramName, const QString &verifiedVal, const QString &expectedVal, QString &report, bool ok,
                     const QString &difference = QString(), const QString &tolerance = QString() );

    QString mReport;
    QString mExpectedUri;
    QString mCheckedUri;
    QString mTabStyle;
    QString mCellStyle;
    QString mOkStyle;
    QString mErrStyle;
    QString mErrMsgStyle;
};

#endif
