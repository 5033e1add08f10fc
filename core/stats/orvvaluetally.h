#ifndef ORVVALUETALLY_H
#define ORVVALUETALLY_H

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

/**
 * The figures that the summaries of ordered values share: how many values
 * and missing values were seen, the distinct values (when they are kept),
 * and the smallest and largest value. Used by value; not part of the
 * scripting interface.
 */
template <class T> class OrvValueTally
{
  public:
    void reset()
    {
      count = 0;
      missing = 0;
      distinct.clear();
      min = T();
      max = T();
    }

    void addMissing() { ++missing; }

    void add( const T &value, bool keepDistinct )
    {
      ++count;
      if ( keepDistinct )
        distinct.insert( value );
      if ( count == 1 || value < min )
        min = value;
      if ( count == 1 || value > max )
        max = value;
    }

    //! The figure of a shared statistic (Count 1, CountDistinct 2,
    //! CountMissing 4, Min 8, Max 16); invalid for others.
    QVariant figure( int statistic ) const
    {
      switch ( statistic )
      {
        case 1: return count;
        case 2: return distinct.count();
        case 4: return missing;
        case 8: return QVariant::fromValue( min );
        case 16: return QVariant::fromValue( max );
        default: return QVariant();
      }
    }

    //! Display names of the counts (statistic values 1, 2 and 4); empty for others.
    static QString countName( int statistic )
    {
      switch ( statistic )
      {
        case 1: return QObject::tr( "Count" );
        case 2: return QObject::tr( "Count (distinct)" );
        case 4: return QObject::tr( "Count (missing)" );
        default: return QString();
      }
    }

    int count = 0;
    int missing = 0;
    QSet<T> distinct;
    T min = T();
    T max = T();
};

#endif
