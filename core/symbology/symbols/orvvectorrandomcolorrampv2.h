#ifndef ORVVECTORRANDOMCOLORRAMPV2_H
#define ORVVECTORRANDOMCOLORRAMPV2_H

#include <QColor>
#include <QList>

#include "symbology/symbols/orvvectorcolorrampv2.h"

#define DEFAULT_RANDOM_COUNT 10
#define DEFAULT_RANDOM_HUE_MIN 0
#define DEFAULT_RANDOM_HUE_MAX 359
#define DEFAULT_RANDOM_VAL_MIN 200
#define DEFAULT_RANDOM_VAL_MAX 240
#define DEFAULT_RANDOM_SAT_MIN 100
#define DEFAULT_RANDOM_SAT_MAX 240

/**
 * A fixed number of colours drawn at random within hue, saturation and
 * value ranges (hues spread around the given range so that neighbouring
 * colours differ), kept until updateColors() draws them again.
 */
class ORVO_CORE_EXPORT OrvVectorRandomColorRampV2 : public OrvVectorColorRampV2
{
  public:
    OrvVectorRandomColorRampV2( int count = DEFAULT_RANDOM_COUNT,
                                int hueMin = DEFAULT_RANDOM_HUE_MIN, int hueMax = DEFAULT_RANDOM_HUE_MAX,
                                int satMin = DEFAULT_RANDOM_SAT_MIN, int satMax = DEFAULT_RANDOM_SAT_MAX,
                                int valMin = DEFAULT_RANDOM_VAL_MIN, int valMax = DEFAULT_RANDOM_VAL_MAX );

    static OrvVectorColorRampV2 *create( const OrvStringMap &properties = OrvStringMap() );

    //! count colours (none for count below 1; at most 100000), in the given ranges (swapped bounds are taken in order, clamped to 0..359 and 0..255).
    static QList<QColor> randomColors( int count,
                                       int hueMax = DEFAULT_RANDOM_HUE_MAX, int hueMin = DEFAULT_RANDOM_HUE_MIN,
                                       int satMax = DEFAULT_RANDOM_SAT_MAX, int satMin = DEFAULT_RANDOM_SAT_MIN,
                                       int valMax = DEFAULT_RANDOM_VAL_MAX, int valMin = DEFAULT_RANDOM_VAL_MIN );

    double value( int index ) const override;
    QColor color( double value ) const override;
    QString type() const override { return QStringLiteral( "random" ); }
    OrvVectorRandomColorRampV2 *clone() const override;
    OrvStringMap properties() const override;
    //! The colour count setting (the colours held change with updateColors()).
    int count() const override { return mCount; }

    void updateColors();

    int hueMin() const { return mHueMin; }
    int hueMax() const { return mHueMax; }
    int satMin() const { return mSatMin; }
    int satMax() const { return mSatMax; }
    int valMin() const { return mValMin; }
    int valMax() const { return mValMax; }
    void setCount( int val ) { mCount = val; }
    void setHueMin( int val ) { mHueMin = val; }
    void setHueMax( int val ) { mHueMax = val; }
    void setSatMin( int val ) { mSatMin = val; }
    void setSatMax( int val ) { mSatMax = val; }
    void setValMin( int val ) { mValMin = val; }
    void setValMax( int val ) { mValMax = val; }

  protected:
    int mCount;
    int mHueMin, mHueMax, mSatMin, mSatMax, mValMin, mValMax;
    QList<QColor> mColors;
};

#endif
