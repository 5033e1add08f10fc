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
 * cache, kept for one iterator's run. A key gets the row a request filtered
 * by "<join field> = <key>" gives first. Read whole (ReadWhole), the join
 * layer is read once, when the first key is asked for, so that each feature
 * costs a look-up where it cost a scan of the join layer: candidates come
 * from tables by number and by text, in the layer's order, and each is
 * checked with that comparison. For an iterator of a few features (ByKey),
 * each key is asked of the join layer with that request, which its provider
 * answers through its own filter and indexes; each answer is kept.
 */
class OrvVectorLayerJoinLookup
{
  public:
    enum Mode
    {
      ReadWhole,
      ByKey,
    };

    //! Rows of \a joinLayer matched on field \a joinField, giving the fields \a joinedIndices.
    OrvVectorLayerJoinLookup( OrvVectorLayer *joinLayer, int joinField, const QVector<int> &joinedIndices, Mode mode = ReadWhole );

    //! The joined values of the first row whose join value equals \a key; empty when none does (or the join layer could not be read).
    OrvAttributes joined( const QVariant &key );

    //! Why the join layer could not be read, from its iterator; empty when it could.
    QString readError() const { return mReadError; }

    //! Why \a joinLayer has no rows to give (its source could not be opened); empty when it has.
    static QString unreadable( OrvVectorLayer *joinLayer );

  private:
    void read();
    //! The value a filter's literal for \a key stands for.
    static QVariant literalOf( const QVariant &key );
    //! Whether row \a row's join value equals \a literal, as the filter compares them.
    bool matches( int row, const QVariant &literal );

    //! The answer of the join layer to the request for \a literal (ByKey).
    OrvAttributes askJoinLayer( const QVariant &literal );

    QPointer<OrvVectorLayer> mJoinLayer;
    int mJoinField = -1;
    QVector<int> mJoinedIndices;
    Mode mMode = ReadWhole;
    bool mRead = false;
    QString mReadError;
    //! ByKey: the answers so far, by the literal's text.
    QHash<QString, OrvAttributes> mAsked;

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
