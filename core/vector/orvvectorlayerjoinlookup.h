#ifndef ORVVECTORLAYERJOINLOOKUP_H
#define ORVVECTORLAYERJOINLOOKUP_H

#include <QHash>
#include <QPointer>
#include <QVector>

#include "expressions/orvexpression.h"
#include "expressions/orvexpressioncontext.h"
#include "feature/orvfeature.h"
#include "feature/orvfield.h"

class OrvVectorLayer;

/**
 * The rows of a join layer by their join value, for a join without a memory
 * cache: read once, when the first key is asked for, and kept for one
 * iterator's run, so that each feature costs a look-up where it cost a scan
 * of the join layer. A key gets the row a request filtered by
 * "<join field> = <key>" gives first: candidates come from tables by
 * number and by text, in the layer's order, and each is checked with that
 * comparison.
 */
class OrvVectorLayerJoinLookup
{
  public:
    //! Rows of \a joinLayer matched on field \a joinField, giving the fields \a joinedIndices.
    OrvVectorLayerJoinLookup( OrvVectorLayer *joinLayer, int joinField, const QVector<int> &joinedIndices );

    //! The joined values of the first row whose join value equals \a key; empty when none does.
    OrvAttributes joined( const QVariant &key );

  private:
    void read();
    //! The value a filter's literal for \a key stands for.
    static QVariant literalOf( const QVariant &key );
    //! Whether row \a row's join value equals \a literal, as the filter compares them.
    bool matches( int row, const QVariant &literal );

    QPointer<OrvVectorLayer> mJoinLayer;
    int mJoinField = -1;
    QVector<int> mJoinedIndices;
    bool mRead = false;

    //! Per row, in the layer's order: its join value and its joined values.
    QVector<QVariant> mValues;
    QVector<OrvAttributes> mJoined;
    //! Rows whose join value is a number (or text of one), by that number.
    QHash<double, QVector<int>> mByNumber;
    //! Rows whose join value is text, by that text.
    QHash<QString, QVector<int>> mByText;
    //! Rows of other values (dates, times, intervals...), checked for every key.
    QVector<int> mOthers;

    OrvExpression mEquals;
    OrvExpressionContext mContext;
    OrvFeature mPair;
};

#endif
