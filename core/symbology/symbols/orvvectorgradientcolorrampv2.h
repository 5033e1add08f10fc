#ifndef ORVVECTORGRADIENTCOLORRAMPV2_H
#define ORVVECTORGRADIENTCOLORRAMPV2_H

#include <QColor>
#include <QList>

#include "symbology/symbols/orvvectorcolorrampv2.h"

class QGradient;

#define DEFAULT_GRADIENT_COLOR1 QColor( 0, 0, 255 )
#define DEFAULT_GRADIENT_COLOR2 QColor( 0, 255, 0 )

//! One intermediate stop of a gradient: a position from 0 to 1 and a colour.
class ORVO_CORE_EXPORT OrvGradientStop
{
  public:
    OrvGradientStop( double o, const QColor &c ) : offset( o ), color( c ) {}

    double offset;
    QColor color;

    //! Same colour, and offsets within four double epsilons (other - this in (-e, e]).
    bool operator==( const OrvGradientStop &other ) const;
    bool operator!=( const OrvGradientStop &other ) const { return !( *this == other ); }
};

typedef QList<OrvGradientStop> OrvGradientStopsList;

/**
 * A gradient from a start colour to an end colour through optional stops.
 * A continuous gradient interpolates red, green, blue and alpha linearly
 * between neighbouring stops; a discrete one gives each interval the colour
 * of the stop at its start (the end colour from position 1 on).
 */
class ORVO_CORE_EXPORT OrvVectorGradientColorRampV2 : public OrvVectorColorRampV2
{
  public:
    OrvVectorGradientColorRampV2( const QColor &color1 = DEFAULT_GRADIENT_COLOR1,
                                  const QColor &color2 = DEFAULT_GRADIENT_COLOR2,
                                  bool discrete = false,
                                  const OrvGradientStopsList &stops = OrvGradientStopsList() );

    //! A ramp from properties() of a gradient; missing or malformed values take the defaults.
    static OrvVectorColorRampV2 *create( const OrvStringMap &properties = OrvStringMap() );

    int count() const override { return mStops.count() + 2; }
    double value( int index ) const override;
    QColor color( double value ) const override;
    QString type() const override { return QStringLiteral( "gradient" ); }
    OrvVectorGradientColorRampV2 *clone() const override;
    OrvStringMap properties() const override;

    QColor color1() const { return mColor1; }
    QColor color2() const { return mColor2; }
    void setColor1( const QColor &color ) { mColor1 = color; }
    void setColor2( const QColor &color ) { mColor2 = color; }
    bool isDiscrete() const { return mDiscrete; }
    void setDiscrete( bool discrete ) { mDiscrete = discrete; }
    //! Stops sorted by offset; offsets outside 0..1 are clamped.
    void setStops( const OrvGradientStopsList &stops );
    OrvGradientStopsList stops() const { return mStops; }
    OrvStringMap info() const { return mInfo; }
    void setInfo( const OrvStringMap &info ) { mInfo = info; }

    /**
     * Turns a continuous gradient into a discrete one that gives each
     * interval the continuous colour at its middle, or a discrete one into
     * a continuous one through the same stops.
     */
    void convertToDiscrete( bool discrete );

    //! Adds the ramp's stops to gradient (nothing for null), alpha scaling their opacity.
    void addStopsToGradient( QGradient *gradient, double alpha = 1 );

  protected:
    QColor mColor1;
    QColor mColor2;
    bool mDiscrete;
    OrvGradientStopsList mStops;
    OrvStringMap mInfo;
};

#endif
