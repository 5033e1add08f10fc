#ifndef ORVSCALEEXPRESSION_H
#define ORVSCALEEXPRESSION_H

#include "expressions/orvexpression.h"
#include "runtime/orvo_core_export.h"

/**
 * An expression that maps the value of a base expression to a size: one of
 * a fixed set of scalings between a value range and a size range, with a
 * size for null values.
 */
class ORVO_CORE_EXPORT OrvScaleExpression : public OrvExpression
{
  public:
    enum Type
    {
      Linear,
      Area,
      Flannery,
      Exponential,
      Unknown
    };

    /**
     * Reads the scaling from an expression text of the form
     * coalesce(scale_linear(base, minValue, maxValue, minSize, maxSize), nullSize)
     * (or scale_exp with an exponent); any other text gives type Unknown.
     */
    explicit OrvScaleExpression( const QString &expression );
    //! Builds the expression text of a scaling of \a baseExpression.
    OrvScaleExpression( Type type, const QString &baseExpression, double minValue, double maxValue,
                        double minSize, double maxSize, double nullSize = 0, double exponent = 1 );

    //! The size for \a value, clamped to the size range.
    double size( double value ) const;

    double minSize() const { return mMinSize; }
    double maxSize() const { return mMaxSize; }
    double minValue() const { return mMinValue; }
    double maxValue() const { return mMaxValue; }
    double nullSize() const { return mNullSize; }
    double exponent() const { return mExponent; }
    QString baseExpression() const { return mExpression; }
    Type type() const { return mType; }

    // Read directly by the bindings' copy.
    QString mExpression;
    Type mType = Unknown;
    double mMinSize = 0;
    double mMaxSize = 0;
    double mMinValue = 0;
    double mMaxValue = 0;
    double mNullSize = 0;
    double mExponent = 1;

  private:
    void init();
    static QString createExpression( Type type, const QString &baseExpr, double minValue, double maxValue,
                                     double minSize, double maxSize, double nullSize, double exponent );
};

#endif
