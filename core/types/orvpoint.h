#ifndef ORVPOINT_H
#define ORVPOINT_H

#include <QPoint>
#include <QPointF>
#include <QString>

#include <cfloat>

#include "runtime/orvo_core_export.h"
#include "types/orvvector.h"

/**
 * A position in the plane: x then y, two doubles and nothing else.
 */
class ORVO_CORE_EXPORT OrvPoint
{
  public:
    OrvPoint() = default;
    OrvPoint( const OrvPoint &p ) = default;
    OrvPoint &operator=( const OrvPoint &p ) = default;
    OrvPoint( double x, double y ) : mX( x ), mY( y ) {}
    explicit OrvPoint( QPointF point ) : mX( point.x() ), mY( point.y() ) {}
    explicit OrvPoint( QPoint point ) : mX( point.x() ), mY( point.y() ) {}

    double x() const { return mX; }
    double y() const { return mY; }
    void setX( double x ) { mX = x; }
    void setY( double y ) { mY = y; }
    void set( double x, double y ) { mX = x; mY = y; }

    QPointF toQPointF() const;

    //! "x, y" with the shortest exact decimal texts.
    QString toString() const;
    //! "x,y" with \a precision decimals.
    QString toString( int precision ) const;

    /**
     * Degrees and decimal minutes, "D°M.MMM'E,D°M.MMM'N" (x as longitude,
     * wrapped into [-180, 180], y as latitude). Without suffix the hemisphere
     * is given by a leading minus sign; \a padded pads degrees and minutes
     * with leading zeros.
     */
    QString toDegreesMinutes( int precision, bool useSuffix = true, bool padded = false ) const;
    //! Degrees, minutes and decimal seconds, as toDegreesMinutes().
    QString toDegreesMinutesSeconds( int precision, bool useSuffix = true, bool padded = false ) const;

    //! "POINT(x y)".
    QString wellKnownText() const;

    double sqrDist( double x, double y ) const;
    double sqrDist( const OrvPoint &other ) const;
    double distance( double x, double y ) const;
    double distance( const OrvPoint &other ) const;

    /**
     * Squared distance from this point to the segment (x1, y1)-(x2, y2);
     * \a minDistPoint receives the nearest point of the segment. Distances
     * below \a epsilon count as 0.
     */
    double sqrDistToSegment( double x1, double y1, double x2, double y2, OrvPoint &minDistPoint, double epsilon = 1e-8 ) const;

    //! Bearing to \a other in degrees, clockwise from north (the +y axis), in (-180, 180].
    double azimuth( const OrvPoint &other ) const;

    //! The point \a distance away along \a bearing (degrees clockwise from north).
    OrvPoint project( double distance, double bearing ) const;

    //! True when both coordinates are within \a epsilon of the other's.
    bool compare( const OrvPoint &other, double epsilon = 4 * DBL_EPSILON ) const;

    /**
     * Where this point lies with respect to the line through \a a and \a b:
     * 0 not on the line, 1 on the line before \a a, 2 on the segment,
     * 3 on the line beyond \a b.
     */
    int onSegment( const OrvPoint &a, const OrvPoint &b ) const;

    //! Multiplies both coordinates by \a scalar.
    void multiply( double scalar );

    bool operator==( const OrvPoint &other ) const;
    bool operator!=( const OrvPoint &other ) const;

    OrvVector operator-( const OrvPoint &p ) const { return OrvVector( mX - p.mX, mY - p.mY ); }
    OrvPoint operator+( const OrvVector &v ) const { return OrvPoint( mX + v.x(), mY + v.y() ); }
    OrvPoint operator-( const OrvVector &v ) const { return OrvPoint( mX - v.x(), mY - v.y() ); }
    OrvPoint operator*( double s ) const { return OrvPoint( mX * s, mY * s ); }
    OrvPoint operator/( double s ) const { return OrvPoint( mX / s, mY / s ); }
    OrvPoint &operator+=( const OrvVector &v ) { mX += v.x(); mY += v.y(); return *this; }
    OrvPoint &operator-=( const OrvVector &v ) { mX -= v.x(); mY -= v.y(); return *this; }
    OrvPoint &operator*=( double s ) { mX *= s; mY *= s; return *this; }
    OrvPoint &operator/=( double s ) { mX /= s; mY /= s; return *this; }

  private:
    double mX = 0.0;
    double mY = 0.0;
};

#endif
