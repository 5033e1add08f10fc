#ifndef ORVRECTANGLE_H
#define ORVRECTANGLE_H

#include <QRectF>
#include <QString>

#include "runtime/orvo_core_export.h"
#include "runtime/orvwatchedvalue.h"
#include "types/orvpoint.h"

/**
 * An axis-aligned rectangle: xmin, ymin, xmax, ymax.
 *
 * The constructors and set() normalise the bounds; the single-bound
 * setters store what they are given.
 */
class ORVO_CORE_EXPORT OrvRectangle : public OrvWatchedValue
{
  public:
    OrvRectangle( double xmin = 0, double ymin = 0, double xmax = 0, double ymax = 0 );
    OrvRectangle( const OrvPoint &p1, const OrvPoint &p2 );
    explicit OrvRectangle( const QRectF &rect );
    OrvRectangle( const OrvRectangle &other ) = default;
    OrvRectangle &operator=( const OrvRectangle &other ) = default;

    void set( const OrvPoint &p1, const OrvPoint &p2 );
    void set( double xmin, double ymin, double xmax, double ymax );

    void setXMinimum( double x ) { mXmin = x; }
    void setXMaximum( double x ) { mXmax = x; }
    void setYMinimum( double y ) { mYmin = y; }
    void setYMaximum( double y ) { mYmax = y; }

    //! Makes the rectangle the neutral element of combineExtentWith().
    void setMinimal();

    double xMinimum() const { return mXmin; }
    double xMaximum() const { return mXmax; }
    double yMinimum() const { return mYmin; }
    double yMaximum() const { return mYmax; }
    double width() const { return mXmax - mXmin; }
    double height() const { return mYmax - mYmin; }
    OrvPoint center() const { return OrvPoint( mXmin + ( mXmax - mXmin ) * 0.5, mYmin + ( mYmax - mYmin ) * 0.5 ); }

    //! Swaps the bounds where a minimum exceeds its maximum.
    void normalize();

    //! Scales about \a c (the centre when null).
    void scale( double scaleFactor, const OrvPoint *c = nullptr );
    void scale( double scaleFactor, double centerX, double centerY );

    //! Moves every side outwards by \a delta.
    void grow( double delta );
    //! Extends the rectangle to hold \a p.
    void include( const OrvPoint &p );
    //! A copy with every side moved outwards by \a width.
    OrvRectangle buffer( double width ) const;

    /**
     * The common part of both rectangles; an all-zero rectangle when they do
     * not meet or \a rect is null.
     */
    OrvRectangle intersect( const OrvRectangle *rect ) const;
    bool intersects( const OrvRectangle &rect ) const;
    bool contains( const OrvRectangle &rect ) const;
    bool contains( const OrvPoint &p ) const;

    void combineExtentWith( const OrvRectangle &rect );
    void combineExtentWith( double x, double y );
    //! As combineExtentWith(), but a null rectangle is replaced by \a rect.
    void unionRect( const OrvRectangle &rect );

    //! True when the rectangle has no area (or is inverted).
    bool isEmpty() const;
    //! True for the all-zero rectangle and the one setMinimal() makes.
    bool isNull() const;
    //! True when no bound is infinite or NaN.
    bool isFinite() const;

    //! Swaps the x and y axes.
    void invert();

    QString asWktCoordinates() const;
    QString asWktPolygon() const;
    QRectF toRectF() const;

    /**
     * "xmin,ymin : xmax,ymax". With \a automaticPrecision the number of
     * decimals follows the size of the rectangle, else 16 are used.
     */
    QString toString( bool automaticPrecision = false ) const;
    QString toString( int precision ) const;
    //! The corners as "xmin ymin, xmin ymax, xmax ymax, xmax ymin, xmin ymin" (8 decimals).
    QString asPolygon() const;

    bool operator==( const OrvRectangle &r ) const;
    bool operator!=( const OrvRectangle &r ) const;

  private:
    double mXmin = 0.0;
    double mYmin = 0.0;
    double mXmax = 0.0;
    double mYmax = 0.0;
};

#endif
