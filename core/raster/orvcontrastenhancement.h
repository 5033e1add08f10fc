#ifndef ORVCONTRASTENHANCEMENT_H
#define ORVCONTRASTENHANCEMENT_H

#include <QString>
#include <QVector>

#include "runtime/orvo_core_export.h"
#include "types/orvo.h"

class QDomDocument;
class QDomElement;
class OrvContrastEnhancementFunction;

/**
 * Turns cell values of one data type into display values from 0 to 255 by
 * one of the enhancement algorithms, over a minimum and maximum (at first
 * the whole range of the data type). The enhancement owns the function that
 * does the work: one of the algorithm's kind, or one handed over with
 * setContrastEnhancementFunction(). For the 8 and 16 bit integer types the
 * display values are kept in a table, built when asked (generateTable).
 */
class ORVO_CORE_EXPORT OrvContrastEnhancement
{
  public:
    enum ContrastEnhancementAlgorithm
    {
      NoEnhancement,
      StretchToMinimumMaximum,
      StretchAndClipToMinimumMaximum,
      ClipToMinimumMaximum,
      UserDefinedEnhancement
    };

    explicit OrvContrastEnhancement( Orvo::DataType dataType = Orvo::Byte );
    //! A copy with its own copy of the other's function (of the same kind for a built-in one).
    OrvContrastEnhancement( const OrvContrastEnhancement &other );
    OrvContrastEnhancement &operator=( const OrvContrastEnhancement & ) = delete;
    ~OrvContrastEnhancement();

    //! The largest value of the data type (255 for the colour and unknown types).
    static double maximumValuePossible( Orvo::DataType dataType );
    //! The smallest value of the data type (0 for the colour and unknown types).
    static double minimumValuePossible( Orvo::DataType dataType );

    //! The algorithm's name, as stored in XML.
    static QString contrastEnhancementAlgorithmString( ContrastEnhancementAlgorithm algorithm );
    //! The algorithm of a name; NoEnhancement for an unknown one.
    static ContrastEnhancementAlgorithm contrastEnhancementAlgorithmFromString( const QString &name );

    ContrastEnhancementAlgorithm contrastEnhancementAlgorithm() const { return mContrastEnhancementAlgorithm; }
    double minimumValue() const { return mMinimumValue; }
    double maximumValue() const { return mMaximumValue; }
    Orvo::DataType dataType() const { return mDataType; }
    OrvContrastEnhancementFunction *contrastEnhancementFunction() const { return mContrastEnhancementFunction; }

    //! The display value (0 to 255) of a cell value; 0 for NaN.
    int enhanceContrast( double value );
    //! Whether the value is displayed at all.
    bool isValueInDisplayableRange( double value );

    /**
     * Uses a new function of the algorithm's kind (UserDefinedEnhancement
     * keeps the function held); the table is rebuilt when generateTable.
     */
    void setContrastEnhancementAlgorithm( ContrastEnhancementAlgorithm algorithm, bool generateTable = true );

    /**
     * Takes the function and makes the algorithm UserDefinedEnhancement; the
     * function held before is deleted. Null goes back to NoEnhancement.
     */
    void setContrastEnhancementFunction( OrvContrastEnhancementFunction *function );
    //! Gives up the function (the caller owns it): no enhancement from then on.
    OrvContrastEnhancementFunction *takeContrastEnhancementFunction();

    void setMaximumValue( double value, bool generateTable = true );
    void setMinimumValue( double value, bool generateTable = true );

    //! Adds "minValue", "maxValue" and "algorithm" elements to parent.
    void writeXML( QDomDocument &doc, QDomElement &parent ) const;
    //! Reads what writeXML() wrote; missing or malformed values are left as they are.
    void readXML( const QDomElement &elem );

  private:
    //! Whether the data type's values fit a table.
    bool tableType() const;
    void generateLookupTable();
    void setFunction( OrvContrastEnhancementFunction *function );

    ContrastEnhancementAlgorithm mContrastEnhancementAlgorithm = NoEnhancement;
    OrvContrastEnhancementFunction *mContrastEnhancementFunction = nullptr;
    //! Display values from minimumValuePossible() on, when valid.
    QVector<int> mLookupTable;
    bool mLookupTableValid = false;
    double mMinimumValue;
    double mMaximumValue;
    Orvo::DataType mDataType;
};

#endif
