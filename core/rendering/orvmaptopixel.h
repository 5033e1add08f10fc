#ifndef ORVMAPTOPIXEL_H
#define ORVMAPTOPIXEL_H

#include <QPoint>
#include <QString>
#include <QTransform>

#include "runtime/orvo_core_export.h"
#include "types/orvpoint.h"

/**
 * The affine transform from map coordinates to output pixels: a resolution
 * (map units per pixel), an output size, the map point at the centre of the
 * output and a rotation in degrees (clockwise on the output). Pixel rows run
 * downwards, so the top left pixel shows the largest y.
 *
 * The deprecated form built from a resolution, a height and the lower left
 * map corner has no width; its transform starts at that corner.
 */
class ORVO_CORE_EXPORT OrvMapToPixel
{
  public:
    OrvMapToPixel();
    //! Deprecated: a transform with its lower left corner at (\a xmin, \a ymin) and no rotation.
    OrvMapToPixel( double mapUnitsPerPixel, double height = 0, double ymin = 0, double xmin = 0 );

    double mapUnitsPerPixel() const { return mMapUnitsPerPixel; }
    void setMapUnitsPerPixel( double mapUnitsPerPixel );
    int mapWidth() const { return mWidth; }
    int mapHeight() const { return mHeight; }
    double mapRotation() const { return mRotation; }
    //! Sets the rotation in degrees about the map point (\a cx, \a cy), which becomes the centre.
    void setMapRotation( double degrees, double cx, double cy );
    void setParameters( double mapUnitsPerPixel, double xc, double yc, int width, int height, double rotation );

    //! Deprecated: moves the transform so that its left edge shows \a xmin.
    void setXMinimum( double xmin );
    //! Deprecated: moves the transform so that its bottom edge shows \a ymin.
    void setYMinimum( double ymin );
    //! Deprecated: moves the transform so that its top edge shows \a ymax.
    void setYMaximum( double ymax );

    QString showParameters() const;

    OrvPoint toMapCoordinates( int x, int y ) const;
    OrvPoint toMapCoordinates( QPoint p ) const;
    OrvPoint toMapCoordinatesF( double x, double y ) const;
    //! The map point at the device position (\a x, \a y).
    OrvPoint toMapPoint( double x, double y ) const;

    OrvPoint transform( const OrvPoint &p ) const;
    void transform( OrvPoint *p ) const;
    OrvPoint transform( double x, double y ) const;
    //! Replaces the map coordinates (\a x, \a y) by device coordinates.
    void transformInPlace( double &x, double &y ) const;
    void transformInPlace( float &x, float &y ) const;
    //! The map-to-device matrix.
    QTransform transform() const { return mMatrix; }

  private:
    void updateMatrix();

    double mMapUnitsPerPixel = 1;
    int mWidth = 1;
    int mHeight = 1;
    double mRotation = 0;
    double mXCenter = 0.5;
    double mYCenter = 0.5;
    double mXMin = 0;
    double mYMin = 0;
    QTransform mMatrix;
    QTransform mInverse;
};

#endif
