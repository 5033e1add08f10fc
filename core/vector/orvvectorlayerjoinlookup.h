#ifndef ORVVECTORLAYERJOINLOOKUP_H
#define ORVVECTORLAYERJOINLOOKUP_H

#include <QHash>
#include <QPointer>
#include <QVector>

#include "feature/orvfeature.h"
#include "feature/orvfield.h"

class OrvVectorLayer;

/**
 * The rows of a join layer by their join value, for a join without a memory
 * cache, kept for one iterator's run. A key gets the first row, in the join
 * layer's order, whose join value it matches (OrvJoinKey). Read whole
 * (ReadWhole), the join layer is read once, when the first key is asked
 * for, so that each feature costs a look-up where it cost a scan of the
 * join layer. For an iterator of a few features (ByKey), each key is asked
 * of the join layer with a filter its provider answers through its own
 * indexes, and the rows it gives are checked by the same rule; each answer
 * is kept.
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

    //! The joined values of the first row whose join value \a key matches; empty when none does (or the join layer could not be read).
    OrvAttributes joined( const QVariant &key );

    //! Why the join layer could not be read, from its iterator; empty when it could.
    QString readError() const { return mReadError; }

    //! Why \a joinLayer has no rows to give (its source could not be opened); empty when it has.
    static QString unreadable( OrvVectorLayer *joinLayer );

    /**
     * Reads into \a rows the joined values (\a joinedIndices) of the first
     * row of each key (OrvJoinKey::of()) of field \a joinField of \a
     * joinLayer; false, and the reason in \a error, when the layer could
     * not be read to its end.
     */
    static bool readRows( OrvVectorLayer *joinLayer, int joinField, const QVector<int> &joinedIndices, QHash<QString, OrvAttributes> &rows,
                          QString &error );

  private:
    //! The answer of the join layer for \a key (ByKey).
    OrvAttributes askJoinLayer( const QString &key );

    QPointer<OrvVectorLayer> mJoinLayer;
    int mJoinField = -1;
    QVariant::Type mJoinType = QVariant::Invalid;
    QVector<int> mJoinedIndices;
    Mode mMode = ReadWhole;
    bool mRead = false;
    QString mReadError;
    //! The joined values by key: every key's (ReadWhole), or the answers so far (ByKey).
    QHash<QString, OrvAttributes> mRows;
};

#endif
