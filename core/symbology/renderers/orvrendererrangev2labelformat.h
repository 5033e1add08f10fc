#ifndef ORVRENDERERRANGEV2LABELFORMAT_H
#define ORVRENDERERRANGEV2LABELFORMAT_H

#include <QDomElement>
#include <QString>

#include "runtime/orvo_core_export.h"

class OrvRendererRangeV2;

/**
 * How a graduated renderer writes the legend label of a class: a format
 * text in which %1 stands for the lower and %2 for the upper value, the
 * number of decimals (negative: rounded to tens, hundreds...) and whether
 * trailing zeros are dropped.
 */
class ORVO_CORE_EXPORT OrvRendererRangeV2LabelFormat
{
  public:
    OrvRendererRangeV2LabelFormat();
    OrvRendererRangeV2LabelFormat( const QString &format, int precision = 4, bool trimTrailingZeroes = false );

    bool operator==( const OrvRendererRangeV2LabelFormat &other ) const;
    bool operator!=( const OrvRendererRangeV2LabelFormat &other ) const;

    QString format() const { return mFormat; }
    void setFormat( const QString &format ) { mFormat = format; }
    int precision() const { return mPrecision; }
    //! Clamped to MinPrecision..MaxPrecision, and to the PrecisionBound.
    void setPrecision( int precision );
    bool trimTrailingZeroes() const { return mTrimTrailingZeroes; }
    void setTrimTrailingZeroes( bool trimTrailingZeroes ) { mTrimTrailingZeroes = trimTrailingZeroes; }

    QString labelForRange( double lower, double upper ) const;
    QString labelForRange( const OrvRendererRangeV2 &range ) const;
    QString formatNumber( double value ) const;

    void setFromDomElement( QDomElement &element );
    void saveToDomElement( QDomElement &element );

    static int MaxPrecision;
    static int MinPrecision;
    /**
     * How far either bound may go: a precision is clamped to
     * -PrecisionBound..PrecisionBound whatever the bounds say, so that a
     * label never holds more digits or padding zeros than that.
     */
    static constexpr int PrecisionBound = 20;

  protected:
    QString mFormat;
    int mPrecision = 4;
    bool mTrimTrailingZeroes = false;
    double mNumberScale = 1.0;
    QString mNumberSuffix;
};

#endif
