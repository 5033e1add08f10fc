/*
 * Opens two rasters through the gdal provider and compares them, building an HTML report on the
 * way. runTest() compares size, extent and CRS first and goes on to the cells only when these
 * agree, because the cell loop uses one grid for both rasters. The compare() overloads that take a
 * parameter name add a table row and lower a shared flag on a mismatch, so verdict and report come
 * from the same tests.
 */
#include "raster/orvrasterchecker.h"

#include <cmath>
#include <memory>

#include <QColor>
#include <QImage>

#include "providers/orvproviderregistry.h"
#include "rendering/orvpngwriter.h"
#include "raster/orvrasterdataprovider.h"

// The table draws its top and right borders and the cells their left and bottom ones, so
// neighbouring cells share single lines; the two styles have to change together.
OrvRasterChecker::OrvRasterChecker()
  : mTabStyle( QStringLiteral( "border-spacing: 0px; border-width: 1px 1px 0 0; border-style: solid;" ) )
  , mCellStyle( QStringLiteral( "border-width: 0 0 1px 1px; border-style: solid; font-size: smaller; text-align: center;" ) )
  , mOkStyle( QStringLiteral( "background: #00ff00;" ) )
  , mErrStyle( QStringLiteral( "background: #ff0000;" ) )
  , mErrMsgStyle( QStringLiteral( "color: #ff0000;" ) )
{
}

void OrvRasterChecker::error( const QString &header, const QString &message )
{
  // All values go into one arg() call, so a percent sign followed by a digit in a file name or
  // provider message is not taken for a place marker.
  mReport += QStringLiteral( "<p style=\"%1\">%2: %3</p>\n" ).arg( mErrMsgStyle, header.toHtmlEscaped(), message.toHtmlEscaped() );
}

bool OrvRasterChecker::compare( double verifiedVal, double expectedVal, double theTolerance ) const
{
  // NaN compares false with everything, itself included, so without this test two NaN cells would
  // count as different.
  if ( std::isnan( verifiedVal ) || std::isnan( expectedVal ) )
    return std::isnan( verifiedVal ) && std::isnan( expectedVal );
  return std::fabs( verifiedVal - expectedVal ) <= theTolerance;
}

void OrvRasterChecker::compareRow( const QString &paramName, const QString &verifiedVal, const QString &expectedVal, QString &report,
                                   bool ok, const QString &difference, const QString &tolerance )
{
  report += QStringLiteral( "<tr><td style=\"%1\">%2</td><td style=\"%1 %3\">%4</td><td style=\"%1\">%5</td>" )
            .arg( mCellStyle, paramName.toHtmlEscaped(), ok ? mOkStyle : mErrStyle, verifiedVal.toHtmlEscaped(), expectedVal.toHtmlEscaped() );
  report += QStringLiteral( "<td style=\"%1\">%2</td><td style=\"%1\">%3</td></tr>\n" ).arg( mCellStyle, difference.toHtmlEscaped(), tolerance.toHtmlEscaped() );
}

void OrvRasterChecker::compare( const QString &paramName, int verifiedVal, int expectedVal, QString &report, bool &ok )
{
  const bool equal = verifiedVal == expectedVal;
  // The flag is only ever lowered, so an earlier mismatch survives later matches. The difference
  // is signed, tested minus expected: 98 against 100 gives -2.
  ok &= equal;
  compareRow( paramName, QString::number( verifiedVal ), QString::number( expectedVal ), report, equal,
              QString::number( verifiedVal - expectedVal ) );
}

void OrvRasterChecker::compare( const QString &paramName, double verifiedVal, double expectedVal, QString &report, bool &ok, double theTolerance )
{
  const bool equal = compare( verifiedVal, expectedVal, theTolerance );
  ok &= equal;
  compareRow( paramName, QString::number( verifiedVal, 'g', 17 ), QString::number( expectedVal, 'g', 17 ), report, equal,
              QString::number( std::fabs( verifiedVal - expectedVal ), 'g', 17 ), QString::number( theTolerance ) );
}

bool OrvRasterChecker::runTest( const QString &theVerifiedTestName, QString theExpectedRasterFileName,
                                const QString &theTestedRasterFileName, QString theDifferenceImageFileName )
{
  mReport.clear();
  mExpectedUri = theExpectedRasterFileName;
  mCheckedUri = theTestedRasterFileName;
  mReport += QStringLiteral( "<h1>%1</h1>\n" ).arg( theVerifiedTestName.toHtmlEscaped() );
  mReport += QStringLiteral( "<p>%1: %2<br>%3: %4</p>\n" ).arg( QObject::tr( "Tested" ), mCheckedUri.toHtmlEscaped(),
             QObject::tr( "Expected" ), mExpectedUri.toHtmlEscaped() );

  // The object stays with p until it is known to be a valid raster provider: on failure p deletes
  // it after lastError() has been read, on success release() gives it up to the returned pointer.
  auto open = [this]( const QString &uri, const QString &what ) -> std::unique_ptr<OrvRasterDataProvider> {
    std::unique_ptr<OrvDataProvider> p( OrvProviderRegistry::instance()->provider( QStringLiteral( "gdal" ), uri ) );
    auto *raster = qobject_cast<OrvRasterDataProvider *>( p.get() );
    if ( !raster || !raster->isValid() )
    {
      error( what, raster ? raster->lastError() : QObject::tr( "the gdal provider is not available" ) );
      return nullptr;
    }
    p.release();
    return std::unique_ptr<OrvRasterDataProvider>( raster );
  };
  std::unique_ptr<OrvRasterDataProvider> verified = open( mCheckedUri, QObject::tr( "Cannot open the tested raster" ) );
  std::unique_ptr<OrvRasterDataProvider> expected = open( mExpectedUri, QObject::tr( "Cannot open the expected raster" ) );
  if ( !verified || !expected )
    return false;

  bool ok = true;
  QString table = QStringLiteral( "<table style=\"%1\">\n" ).arg( mTabStyle );
  table += QStringLiteral( "<tr><th>%1</th><th>%2</th><th>%3</th><th>%4</th><th>%5</th></tr>\n" )
           .arg( QObject::tr( "Parameter" ), QObject::tr( "Tested" ), QObject::tr( "Expected" ), QObject::tr( "Difference" ), QObject::tr( "Tolerance" ) );
  compare( QObject::tr( "Width" ), verified->xSize(), expected->xSize(), table, ok );
  compare( QObject::tr( "Height" ), verified->ySize(), expected->ySize(), table, ok );
  compare( QObject::tr( "Bands" ), verified->bandCount(), expected->bandCount(), table, ok );
  const OrvRectangle ve = verified->extent();
  const OrvRectangle ee = expected->extent();
  // Edges may differ by a millionth of a cell of the tested raster. An extent 1000 wide over 500
  // columns has cells of 2, so tolX is 0.000002.
  const double tolX = verified->xSize() > 0 ? ve.width() / verified->xSize() / 1e6 : 0;
  const double tolY = verified->ySize() > 0 ? ve.height() / verified->ySize() / 1e6 : 0;
  compare( QObject::tr( "Extent xMinimum" ), ve.xMinimum(), ee.xMinimum(), table, ok, tolX );
  compare( QObject::tr( "Extent yMinimum" ), ve.yMinimum(), ee.yMinimum(), table, ok, tolY );
  compare( QObject::tr( "Extent xMaximum" ), ve.xMaximum(), ee.xMaximum(), table, ok, tolX );
  compare( QObject::tr( "Extent yMaximum" ), ve.yMaximum(), ee.yMaximum(), table, ok, tolY );
  const bool sameCrs = verified->crs() == expected->crs();
  ok &= sameCrs;
  compareRow( QObject::tr( "CRS" ), verified->crs().authid(), expected->crs().authid(), table, sameCrs );
  table += QStringLiteral( "</table>\n" );
  mReport += table;
  // The cell loop reads both rasters with the size, extent and band count of the tested one, so it
  // must not start unless they agree.
  if ( !ok || verified->bandCount() != expected->bandCount() )
  {
    error( QObject::tr( "Result" ), QObject::tr( "The rasters differ in size, bands, extent or CRS" ) );
    return false;
  }

  const int width = verified->xSize();
  const int height = verified->ySize();
  // Shared by all bands: a red pixel means the cell differs in at least one of them. While nothing
  // differs it stays null and no file is written.
  QImage diff;
  for ( int band = 1; band <= verified->bandCount(); ++band )
  {
    bool bandOk = true;
    QString bandTable = QStringLiteral( "<h2>%1</h2>\n<table style=\"%2\">\n" ).arg( QObject::tr( "Band %1" ).arg( band ), mTabStyle );
    compare( QObject::tr( "Data type" ), verified->dataType( band ), expected->dataType( band ), bandTable, bandOk );
    const bool vHas = verified->srcHasNoDataValue( band );
    const bool eHas = expected->srcHasNoDataValue( band );
    compare( QObject::tr( "No data value set" ), vHas ? 1 : 0, eHas ? 1 : 0, bandTable, bandOk );
    if ( vHas && eHas )
      compare( QObject::tr( "No data value" ), verified->srcNoDataValue( band ), expected->srcNoDataValue( band ), bandTable, bandOk );

    // Cells, a strip of rows at a time.
    quint64 differing = 0;
    double maxDifference = 0;
    // Holds about a million cells per raster at a time: a width of 1000 gives strips of 1048 rows.
    // The outer max keeps the step at one row for very wide rasters, or the loop would not
    // advance.
    const int strip = std::max( 1, ( 1 << 20 ) / std::max( 1, width ) );
    for ( int row = 0; row < height; row += strip )
    {
      const int rows = std::min( strip, height - row );
      // Rows count down from the top while y grows upwards. With 100 rows over y 0 to 100, rows 20
      // to 29 span y 70 to 80.
      const OrvRectangle part( ve.xMinimum(), ve.yMaximum() - ( row + rows ) * ve.height() / height,
                               ve.xMaximum(), ve.yMaximum() - row * ve.height() / height );
      std::unique_ptr<OrvRasterBlock> vb( verified->block( band, part, width, rows ) );
      std::unique_ptr<OrvRasterBlock> eb( expected->block( band, part, width, rows ) );
      for ( quint64 i = 0; i < vb->cellCount() && i < eb->cellCount(); ++i )
      {
        const bool vNull = vb->isNoData( i );
        const bool eNull = eb->isNoData( i );
        const double v = vb->value( i );
        const double e = eb->value( i );
        // Two no-data cells match whatever values they hold; one against a data cell differs. Data
        // cells must be exactly equal, as the tolerance defaults to 0.
        if ( vNull == eNull && ( vNull || compare( v, e ) ) )
          continue;
        ++differing;
        if ( !vNull && !eNull )
          maxDifference = std::max( maxDifference, std::fabs( v - e ) );
        if ( !theDifferenceImageFileName.isEmpty() )
        {
          if ( diff.isNull() )
          {
            diff = QImage( width, height, QImage::Format_ARGB32 );
            diff.fill( Qt::white );
          }
          // i counts from the start of the strip, so the strip's first row is added: with width
          // 100, row 200 and i 350 the pixel is 50, 203.
          diff.setPixel( static_cast<int>( i % width ), row + static_cast<int>( i / width ), qRgb( 255, 0, 0 ) );
        }
      }
    }
    const bool cellsOk = differing == 0;
    bandOk &= cellsOk;
    compareRow( QObject::tr( "Differing cells" ), QString::number( differing ), QStringLiteral( "0" ), bandTable, cellsOk,
                QString::number( maxDifference, 'g', 17 ) );
    bandTable += QStringLiteral( "</table>\n" );
    mReport += bandTable;
    // A failed band does not end the loop, so the report covers every band.
    ok &= bandOk;
  }
  if ( !diff.isNull() )
    OrvPngWriter::save( diff, theDifferenceImageFileName );
  mReport += ok ? QStringLiteral( "<p style=\"%1\">%2</p>\n" ).arg( mOkStyle, QObject::tr( "Test passed" ) )
             : QStringLiteral( "<p style=\"%1\">%2</p>\n" ).arg( mErrMsgStyle, QObject::tr( "Test failed" ) );
  return ok;
}
