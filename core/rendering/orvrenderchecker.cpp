/*
 * Renders a map or takes an image file, compares it pixel by pixel with a control image and
 * gathers an HTML report on the way. runTest() renders at the control's size, saves the result in
 * the temporary folder and hands over to compareImages(), which reads both images from disk. A
 * failed comparison gets a second chance through isKnownAnomaly(), and an elapsed-time target can
 * still turn a pass into a failure. setControlName() must come before either test, and after the
 * path prefix and suffix are set.
 */
#include "rendering/orvrenderchecker.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QPainter>
#include <cstdlib>

#include "rendering/orvmaprenderersequentialjob.h"
#include "rendering/orvpngwriter.h"
#include "runtime/orvfilewriter.h"

namespace
{
  //! A file name from a test name: path separators and parent steps cannot leave the folder.
  QString safeName( const QString &name )
  {
    // For example "../a b" becomes ".._a_b" and then "_.._a_b", so the name neither holds a
    // separator nor starts with a dot.
    QString safe = name;
    safe.replace( QRegularExpression( QStringLiteral( "[^A-Za-z0-9_.-]" ) ), QStringLiteral( "_" ) );
    if ( safe.startsWith( '.' ) )
      safe.prepend( '_' );
    return safe.isEmpty() ? QStringLiteral( "_" ) : safe;
  }
}

OrvRenderChecker::OrvRenderChecker()
  : mElapsedTimeTarget( 0 )
{
}

QString OrvRenderChecker::controlImagePath() const
{
  QString root = QString::fromLocal8Bit( qgetenv( "ORVO_CONTROL_IMAGES" ) );
  if ( root.isEmpty() )
    root = QDir::current().filePath( QStringLiteral( "control_images" ) );
  if ( !root.endsWith( '/' ) )
    root += '/';
  return root + mControlPathPrefix;
}

// The path is worked out here once, so a prefix, suffix or environment change made later has no
// effect until the next call. With root /c/, no prefix, suffix v2 and name roads it is
// /c/roads/v2/roads.png.
void OrvRenderChecker::setControlName( const QString &name )
{
  mControlName = name;
  mExpectedImageFile = controlImagePath() + name + '/' + mControlPathSuffix + name + ".png";
}

void OrvRenderChecker::setControlPathSuffix( const QString &name )
{
  mControlPathSuffix = name.isEmpty() ? QString() : name + '/';
}

QString OrvRenderChecker::imageToHash( const QString &imageFile )
{
  QImage image;
  if ( !image.load( imageFile ) )
    return QString();
  // One common format makes the hash depend on pixel values and not on how the PNG stores them. At
  // 4 bytes a pixel, width * 4 covers a whole row.
  image = image.convertToFormat( QImage::Format_ARGB32 );
  QCryptographicHash hash( QCryptographicHash::Md5 );
  for ( int y = 0; y < image.height(); ++y )
    hash.addData( reinterpret_cast<const char *>( image.constScanLine( y ) ), image.width() * 4 );
  return QString::fromLatin1( hash.result().toHex() );
}

void OrvRenderChecker::setMapRenderer( OrvMapRenderer *renderer )
{
  Q_UNUSED( renderer );
}

bool OrvRenderChecker::isKnownAnomaly( const QString &diffImageFile )
{
  // The other images beside the control image (in its variant's folder).
  const QString myControlImageDir = QFileInfo( mExpectedImageFile ).absolutePath() + '/';
  const QString hash = imageToHash( diffImageFile );
  // Unreadable files hash to an empty string, so without this return an unreadable image would
  // match any other unreadable PNG in the folder.
  if ( hash.isEmpty() )
    return false;
  const QFileInfo expected( mExpectedImageFile );
  const QStringList files = QDir( myControlImageDir ).entryList( { QStringLiteral( "*.png" ) }, QDir::Files );
  for ( const QString &file : files )
  {
    const QString path = myControlImageDir + file;
    if ( QFileInfo( path ) == expected )
      continue;
    if ( imageToHash( path ) == hash )
    {
      mReport += QStringLiteral( "<tr><td colspan=3>Anomaly found! %1</td></tr>" ).arg( file.toHtmlEscaped() );
      return true;
    }
  }
  return false;
}

void OrvRenderChecker::drawBackground( QImage *image )
{
  if ( !image || image->isNull() )
    return;
  // A checkerboard of two light greys, 10 pixels a square, under the image.
  QImage tile( 20, 20, QImage::Format_RGB32 );
  tile.fill( QColor( 150, 150, 150 ).rgb() );
  QPainter tp( &tile );
  tp.fillRect( 0, 0, 10, 10, QColor( 90, 90, 90 ) );
  tp.fillRect( 10, 10, 10, 10, QColor( 90, 90, 90 ) );
  tp.end();
  QPainter p( image );
  // Destination-over puts the fill beneath existing pixels: opaque ones stay as they are,
  // translucent ones blend with the checkerboard, transparent ones show it fully.
  p.setCompositionMode( QPainter::CompositionMode_DestinationOver );
  p.fillRect( image->rect(), QBrush( tile ) );
  p.end();
}

void OrvRenderChecker::emitDashMessage( const OrvDartMeasurement &m )
{
  // Buffered measurements wait in mDashMessages for dartMeasurements(); switching buffering off
  // later does not send them.
  if ( mBufferDashMessages )
    mDashMessages << m;
  else
    m.send();
}

void OrvRenderChecker::emitDashMessage( const QString &name, OrvDartMeasurement::Type type, const QString &value )
{
  emitDashMessage( OrvDartMeasurement( name, type, value ) );
}

bool OrvRenderChecker::runTest( const QString &testName, unsigned int mismatchCount )
{
  if ( mExpectedImageFile.isEmpty() )
  {
    mReport += QStringLiteral( "<tr><td>Test Result:</td><td>No control image set: call setControlName() first.</td></tr>" );
    return false;
  }
  QImage expected( mExpectedImageFile );
  if ( expected.isNull() )
  {
    mReport += QStringLiteral( "<tr><td>Test Result:</td><td>Expected image missing or unreadable: %1</td></tr>" ).arg( mExpectedImageFile.toHtmlEscaped() );
    return false;
  }
  mMatchTarget = static_cast<unsigned int>( expected.width() * expected.height() );

  OrvMapSettings settings = mMapSettings;
  settings.setOutputSize( expected.size() );
  OrvMapRendererSequentialJob job( settings );
  // Only the rendering is timed; saving and comparing do not count towards the elapsed-time
  // target.
  QElapsedTimer timer;
  timer.start();
  job.start();
  job.waitForFinished();
  mElapsedTime = static_cast<int>( timer.elapsed() );

  QImage rendered = job.renderedImage();
  // Painted before saving, so transparent areas of the map reach the comparison as checkerboard
  // and the control image must show the same.
  drawBackground( &rendered );
  mRenderedImageFile = QDir::temp().filePath( safeName( testName ) + "_result.png" );
  if ( !OrvPngWriter::save( rendered, mRenderedImageFile ) )
  {
    mReport += QStringLiteral( "<tr><td>Test Result:</td><td>The rendered image could not be written: %1</td></tr>" ).arg( mRenderedImageFile.toHtmlEscaped() );
    return false;
  }
  return compareImages( testName, mismatchCount );
}

bool OrvRenderChecker::compareImages( const QString &testName, unsigned int mismatchCount, const QString &renderedImageFile )
{
  if ( mExpectedImageFile.isEmpty() )
  {
    mReport += QStringLiteral( "<tr><td>Test Result:</td><td>No control image set: call setControlName() first.</td></tr>" );
    return false;
  }
  // A file given here replaces the remembered one and stays in use for later calls without an
  // argument.
  if ( !renderedImageFile.isEmpty() )
    mRenderedImageFile = renderedImageFile;
  if ( mRenderedImageFile.isEmpty() )
  {
    mReport += QStringLiteral( "<tr><td>Test Result:</td><td>No rendered image to compare.</td></tr>" );
    return false;
  }

  QImage expected( mExpectedImageFile );
  QImage rendered( mRenderedImageFile );
  if ( expected.isNull() || rendered.isNull() )
  {
    mReport += QStringLiteral( "<tr><td>Test Result:</td><td>%1 image missing or unreadable: %2</td></tr>" )
               .arg( expected.isNull() ? QStringLiteral( "Expected" ) : QStringLiteral( "Rendered" ),
                     ( expected.isNull() ? mExpectedImageFile : mRenderedImageFile ).toHtmlEscaped() );
    return false;
  }
  // Both images need 32-bit pixels in the same layout, since the loop below reads their rows as
  // QRgb.
  expected = expected.convertToFormat( QImage::Format_ARGB32 );
  rendered = rendered.convertToFormat( QImage::Format_ARGB32 );

  const QString diffFile = QDir::temp().filePath( safeName( testName ) + "_result_diff.png" );
  // This opens a table that the size failure and the final verdict each close, so any new return
  // after it must close it too.
  mReport += QStringLiteral( "<table><tr><td colspan=2>Test image and result image for %1<br>Expected size: %2 w x %3 h (%4 pixels)<br>"
                             "Actual size: %5 w x %6 h (%7 pixels)</td></tr>" )
             .arg( testName.toHtmlEscaped() )
             .arg( expected.width() ).arg( expected.height() ).arg( expected.width() * expected.height() )
             .arg( rendered.width() ).arg( rendered.height() ).arg( rendered.width() * rendered.height() );
  mReport += QStringLiteral( "<tr><td><img src=\"file://%1\"></td><td><img src=\"file://%2\"></td><td><img src=\"file://%3\"></td></tr>" )
             .arg( mRenderedImageFile.toHtmlEscaped(), mExpectedImageFile.toHtmlEscaped(), diffFile.toHtmlEscaped() );

  emitDashMessage( QStringLiteral( "Rendered Image " ) + testName, OrvDartMeasurement::ImagePng, mRenderedImageFile );
  emitDashMessage( QStringLiteral( "Expected Image " ) + testName, OrvDartMeasurement::ImagePng, mExpectedImageFile );

  mMatchTarget = static_cast<unsigned int>( expected.width() * expected.height() );

  if ( std::abs( expected.width() - rendered.width() ) > mMaxSizeDifferenceX
       || std::abs( expected.height() - rendered.height() ) > mMaxSizeDifferenceY )
  {
    mReport += QStringLiteral( "<tr><td colspan=3><font color=red>Expected image and result image for %1 are different dimensions: FAILING</font></td></tr></table>" ).arg( testName.toHtmlEscaped() );
    // Counting every control pixel as mismatched makes matchPercent() give 100 for images whose
    // pixels were not compared.
    mMismatchCount = mMatchTarget;
    emitDashMessage( QStringLiteral( "Image mismatch " ) + testName, OrvDartMeasurement::Text,
                     QStringLiteral( "Images have different dimensions" ) );
    return false;
  }

  // Differing pixels in red over the control image, dimmed.
  QImage diff( expected.size(), QImage::Format_ARGB32 );
  diff.fill( qRgba( 255, 255, 255, 255 ) );
  // Only the overlap can match. With size tolerance 2, a control of 100 x 100 and a rendering 98
  // wide, the two missing columns add 200 mismatches; rendered pixels beyond the control's edges
  // are not looked at.
  const int w = std::min( expected.width(), rendered.width() );
  const int h = std::min( expected.height(), rendered.height() );
  // Channel differences end at 255, so a larger tolerance means the same; the cap also keeps a
  // huge unsigned value from turning negative in the cast, which would make every pixel differ.
  const int tolerance = static_cast<int>( std::min( mColorTolerance, 255u ) );
  mMismatchCount = 0;
  for ( int y = 0; y < expected.height(); ++y )
  {
    const QRgb *e = reinterpret_cast<const QRgb *>( expected.constScanLine( y ) );
    const QRgb *r = y < h ? reinterpret_cast<const QRgb *>( rendered.constScanLine( y ) ) : nullptr;
    QRgb *d = reinterpret_cast<QRgb *>( diff.scanLine( y ) );
    for ( int x = 0; x < expected.width(); ++x )
    {
      bool differs = true;
      if ( r && x < w )
      {
        const QRgb a = e[x], b = r[x];
        differs = std::abs( qRed( a ) - qRed( b ) ) > tolerance || std::abs( qGreen( a ) - qGreen( b ) ) > tolerance
                  || std::abs( qBlue( a ) - qBlue( b ) ) > tolerance || std::abs( qAlpha( a ) - qAlpha( b ) ) > tolerance;
      }
      if ( differs )
      {
        ++mMismatchCount;
        d[x] = qRgb( 255, 0, 0 );
      }
      else
      {
        // A quarter of the distance from white is kept: black becomes 255 - 255 / 4 = 192 and
        // white stays 255, so red stands out.
        const int grey = 255 - ( 255 - qGray( e[x] ) ) / 4;
        d[x] = qRgb( grey, grey, grey );
      }
    }
  }
  OrvPngWriter::save( diff, diffFile );
  emitDashMessage( QStringLiteral( "Difference Image " ) + testName, OrvDartMeasurement::ImagePng, diffFile );
  emitDashMessage( QStringLiteral( "Mismatch Count " ) + testName, OrvDartMeasurement::Integer,
                   QStringLiteral( "%1/%2" ).arg( mMismatchCount ).arg( mMatchTarget ) );

  mReport += QStringLiteral( "<tr><td colspan=3>%1/%2 pixels mismatched (allowed threshold: %3, allowed color component tolerance: %4)</td></tr>" )
             .arg( mMismatchCount ).arg( mMatchTarget ).arg( mismatchCount ).arg( mColorTolerance );

  bool passed = mMismatchCount <= mismatchCount;
  // The lookup runs only after a failure, as it decodes and hashes PNG files in the control's
  // folder. It is given the rendered image, not the difference image, and needs identical pixels,
  // without tolerance.
  if ( !passed && isKnownAnomaly( mRenderedImageFile ) )
    passed = true;
  // A target of 0 means no limit. The time is that of the last runTest(), so it also applies when
  // compareImages() is called directly, and a known anomaly can still fail here.
  if ( passed && mElapsedTimeTarget != 0 && mElapsedTime > mElapsedTimeTarget )
  {
    mReport += QStringLiteral( "<tr><td colspan=3><font color=red>Test failed because the render took %1 ms, more than the target %2 ms</font></td></tr>" )
               .arg( mElapsedTime ).arg( mElapsedTimeTarget );
    passed = false;
  }
  mReport += passed ? QStringLiteral( "<tr><td colspan=3>Test image and result image for %1 are matched</td></tr></table>" ).arg( testName.toHtmlEscaped() )
             : QStringLiteral( "<tr><td colspan=3><font color=red>Test image and result image for %1 are mismatched</font></td></tr></table>" ).arg( testName.toHtmlEscaped() );
  return passed;
}
