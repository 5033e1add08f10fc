#ifndef ORVMULTIRENDERCHECKER_H
#define ORVMULTIRENDERCHECKER_H

#include <QString>

#include "rendering/orvmapsettings.h"
#include "runtime/orvo_core_export.h"

/**
 * A render check that passes when the rendered map matches any of several
 * control images: every sub-folder of the control folder holds one variant
 * (as OrvRenderChecker's control path suffix). The report gathers the
 * reports of the variants tried.
 */
class ORVO_CORE_EXPORT OrvMultiRenderChecker
{
  public:
    OrvMultiRenderChecker() = default;

    void setControlName( const QString &name ) { mControlName = name; }
    void setControlPathPrefix( const QString &prefix ) { mControlPathPrefix = prefix; }
    void setRenderedImage( const QString &renderedImagePath ) { mRenderedImage = renderedImagePath; }
    void setMapSettings( const OrvMapSettings &mapSettings ) { mMapSettings = mapSettings; }
    void setColorTolerance( unsigned int colorTolerance ) { mColorTolerance = colorTolerance; }

    bool runTest( const QString &testName, unsigned int mismatchCount = 0 );
    QString report() const { return mReport; }
    QString controlImagePath() const;

    static void drawBackground( QImage *image );

  private:
    QString mReport;
    QString mRenderedImage;
    QString mControlName;
    QString mControlPathPrefix;
    unsigned int mColorTolerance = 0;
    OrvMapSettings mMapSettings;
};

#endif
