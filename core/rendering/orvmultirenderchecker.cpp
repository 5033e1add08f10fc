/*
 * Runs one render check per variant folder, in name order, until one passes. The map is rendered
 * by the first check when no image was given, and the image path is then handed on, so the later
 * variants compare the same picture.
 */
#include "rendering/orvmultirenderchecker.h"

#include <QDir>

#include "rendering/orvrenderchecker.h"

QString OrvMultiRenderChecker::controlImagePath() const
{
  // A throwaway checker resolves the prefix, so this folder follows the same path rules as the
  // checks in runTest().
  OrvRenderChecker checker;
  checker.setControlPathPrefix( mControlPathPrefix );
  return checker.controlImagePath() + mControlName + '/';
}

bool OrvMultiRenderChecker::runTest( const QString &testName, unsigned int mismatchCount )
{
  mReport.clear();
  QStringList variants = QDir( controlImagePath() ).entryList( QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name );
  if ( variants.isEmpty() )
    variants << QString();   // the control image itself, without variants

  bool passed = false;
  for ( const QString &suffix : variants )
  {
    OrvRenderChecker checker;
    checker.enableDashBuffering( true );
    checker.setColorTolerance( mColorTolerance );
    checker.setControlPathPrefix( mControlPathPrefix );
    checker.setControlPathSuffix( suffix );
    checker.setControlName( mControlName );
    checker.setMapSettings( mMapSettings );
    if ( !mRenderedImage.isNull() )
    {
      checker.setRenderedImage( mRenderedImage );
      passed = checker.compareImages( testName, mismatchCount, mRenderedImage );
    }
    else
    {
      passed = checker.runTest( testName, mismatchCount );
      mRenderedImage = checker.renderedImage();
    }
    // Added before the loop can stop, so the report also covers the variant that matched.
    mReport += checker.report();
    if ( passed )
      break;
  }
  return passed;
}

void OrvMultiRenderChecker::drawBackground( QImage *image )
{
  OrvRenderChecker::drawBackground( image );
}
