#ifndef ORVDELIMITEDTEXTCOLUMNTYPE_H
#define ORVDELIMITEDTEXTCOLUMNTYPE_H

#include <QString>
#include <QVariant>

/**
 * Detects the type of a text column from its values: the narrowest of
 * integer, 64-bit integer, double, date (YYYY-MM-DD) and date-time
 * (YYYY-MM-DDThh:mm[:ss[.zzz]]) that takes every non-empty value, else
 * string. Numbers are written with the decimal point given (a point by
 * default; with another one, a number holding a point is no number, as
 * the point may group thousands there); surrounding blanks are ignored. A
 * whole number too large for 64 bits makes the column text, not a double
 * that would round it.
 */
class OrvDelimitedTextColumnType
{
  public:
    explicit OrvDelimitedTextColumnType( QChar decimalPoint = QLatin1Char( '.' ) );

    //! Takes one value of the column into account; empty values count for nothing.
    void add( const QString &value );
    //! The detected type; string when the column had no value.
    QVariant::Type type() const;

    /**
     * \a text as a value of \a type, decimals written with \a decimalPoint;
     * a null of \a type for empty text or text that does not convert.
     */
    static QVariant convert( const QString &text, QVariant::Type type, QChar decimalPoint = QLatin1Char( '.' ) );
    /**
     * \a text with \a decimalPoint written as a point, as the C-locale
     * parsers read it; null when it holds a point that is not the decimal point.
     */
    static QString withPoint( const QString &text, QChar decimalPoint );

  private:
    QChar mDecimalPoint;
    bool mSeen = false;
    bool mInt = true;
    bool mLongLong = true;
    bool mDouble = true;
    bool mDate = true;
    bool mDateTime = true;
};

#endif
