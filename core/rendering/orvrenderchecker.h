#ifndef ORVRENDERCHECKER_H
#define ORVRENDERCHECKER_H

#include <QImage>
#include <QString>
#include <QVector>

#include "rendering/orvdartmeasurement.h"
#include "rendering/orvmapsettings.h"
#include "runtime/orvo_core_export.h"

class OrvMapRenderer;

/**
 * Checks a rendered map against a control image: the images match when
 * their sizes differ by no more than the size tolerance and at most the
 * allowed number of pixels differ by more than the colour tolerance in a
 * channel. The comparison writes the rendered image and a difference image
 * (differing pixels red on the dimmed control image) beside each other in
 * the temporary folder, keeps an HTML report, and sends (or buffers) the
 * dashboard measurements.
 *
 * Control images live in controlImagePath() + control name + "/" + suffix,
 * named after the control: "<name>.png". The control image root is the
 * folder named by the environment variable ORVO_CONTROL_IMAGES, else
 * "control_images" in the current folder. Other PNG images beside the
 * control image are known anomalies: a rendered image with the same pixels
 * passes.
 */
class ORVO_CORE_EXPORT OrvRenderChecker
{
  public:
    OrvRenderChecker();

    QString controlImagePath() const;

    QString report() const { return mReport; }
    //! The share of mismatched pixels, in percent.
    float matchPercent() const { return static_cast<float>( mMismatchCount ) / static_cast<float>( mMatchTarget ) * 100.0f; }
    unsigned int mismatchCount() const { return mMismatchCount; }
    unsigned int matchTarget() const { return mMatchTarget; }
    int elapsedTime() const { return mElapsedTime; }
    void setElapsedTimeTarget( int target ) { mElapsedTimeTarget = target; }

    void setControlName( const QString &name );
    void setControlPathPrefix( const QString &name ) { mControlPathPrefix = name + '/'; }
    void setControlPathSuffix( const QString &name );

    //! The hash of the pixels of the image in \a imageFile (empty when it cannot be read).
    QString imageToHash( const QString &imageFile );

    void setRenderedImage( const QString &imageFileName ) { mRenderedImageFile = imageFileName; }
    QString renderedImage() const { return mRenderedImageFile; }
    QString expectedImageFile() const { return mExpectedImageFile; }

    void setMapSettings( const OrvMapSettings &mapSettings ) { mMapSettings = mapSettings; }
    //! Deprecated: takes the older renderer's settings.
    void setMapRenderer( OrvMapRenderer *renderer );

    void setColorTolerance( unsigned int colorTolerance ) { mColorTolerance = colorTolerance; }
    void setSizeTolerance( int xTolerance, int yTolerance )
    {
      mMaxSizeDifferenceX = xTolerance;
      mMaxSizeDifferenceY = yTolerance;
    }

    /**
     * Renders the map settings at the control image's size and compares the
     * result with the control image (compareImages()).
     */
    bool runTest( const QString &testName, unsigned int mismatchCount = 0 );

    /**
     * Compares the rendered image (\a renderedImageFile, else the one set
     * before) with the control image; true when at most \a mismatchCount
     * pixels differ.
     */
    bool compareImages( const QString &testName, unsigned int mismatchCount = 0, const QString &renderedImageFile = QString() );

    //! Whether the rendered image has the pixels of one of the known anomalies of the control.
    bool isKnownAnomaly( const QString &diffImageFile );

    //! Paints a grey checkerboard over \a image, behind what is drawn on it.
    static void drawBackground( QImage *image );

    void enableDashBuffering( bool enable ) { mBufferDashMessages = enable; }
    QVector<OrvDartMeasurement> dartMeasurements() const { return mDashMessages; }

  protected:
    //! Sends \a m, or keeps it while buffering.
    void emitDashMessage( const OrvDartMeasurement &m );
    void emitDashMessage( const QString &name, OrvDartMeasurement::Type type, const QString &value );

    QString mReport;
    unsigned int mMatchTarget = 0;
    int mElapsedTime = 0;
    QString mRenderedImageFile;
    QString mExpectedImageFile;
    QString mControlName;
    unsigned int mMismatchCount = 0;
    unsigned int mColorTolerance = 0;
    int mMaxSizeDifferenceX = 0;
    int mMaxSizeDifferenceY = 0;
    int mElapsedTimeTarget = 0;
    OrvMapSettings mMapSettings;
    QString mControlPathPrefix;
    QString mControlPathSuffix;
    QVector<OrvDartMeasurement> mDashMessages;
    bool mBufferDashMessages = false;
};

#endif
