#ifndef ORVPOSTGRESFEATUREITERATOR_H
#define ORVPOSTGRESFEATUREITERATOR_H

#include <memory>

#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturesource.h"
#include "providers/postgres/orvpostgresconnpool.h"
#include "providers/postgres/orvpostgrescursor.h"
#include "providers/postgres/orvpostgresshareddata.h"

class OrvPostgresProvider;

//! The features of a table as they are on the server, for iterators on any thread.
class OrvPostgresFeatureSource : public OrvAbstractFeatureSource
{
  public:
    explicit OrvPostgresFeatureSource( const OrvPostgresSharedDataPtr &shared );
    OrvFeatureIterator getFeatures( const OrvFeatureRequest &request = OrvFeatureRequest() ) override;

  private:
    friend class OrvPostgresFeatureIterator;
    OrvPostgresSharedDataPtr mShared;
};

/**
 * Streams the features of one request through a binary cursor, a block
 * of rows at a time. The request's rectangle, ids and (what compiles of)
 * its expression filter are part of the query; the rest of the expression
 * is checked here. Outside a transaction the iterator reads on a pooled
 * connection of its own, in a read-only transaction.
 */
class OrvPostgresFeatureIterator : public OrvAbstractFeatureIterator
{
  public:
    OrvPostgresFeatureIterator( OrvPostgresFeatureSource *source, bool ownSource, const OrvFeatureRequest &request );
    ~OrvPostgresFeatureIterator() override;

    bool rewind() override;
    bool close() override;

    //! Rows fetched per round trip.
    static const int BlockSize = 2000;

  protected:
    bool fetchFeature( OrvFeature &feature ) override;
    bool nextFeatureFilterExpression( OrvFeature &f ) override;

  private:
    bool open();
    //! Ends the iteration for \a cause, the table named and any password masked.
    void readFailed( const QString &cause );
    void closeCursor();
    bool buildQuery( QString &sql, OrvPostgresParams &params );
    void readRow( int row, OrvFeature &feature );

    OrvPostgresFeatureSource *mSource;
    bool mOwnSource;
    OrvPostgresSharedDataPtr mShared;
    OrvPostgresConnLease mLease;
    OrvPostgresConnPtr mTransactionConn;
    OrvPostgresConn *mConn = nullptr;
    std::unique_ptr<OrvPostgresCursor> mCursor;
    OrvPostgresResult mBlock;
    int mBlockRow = 0;
    bool mAtEnd = false;
    bool mOwnTransaction = false;
    //! The expression filter compiled whole into the query.
    bool mExpressionCompiled = false;
    bool mFetchGeometry = true;
    //! Field indexes fetched, in the order of the selected columns after key and geometry.
    QVector<int> mAttrs;
    //! Field type and column type of each fetched attribute.
    QVector<QVariant::Type> mAttrTypes;
    QVector<Oid> mAttrOids;
    int mKeyColumns = 0;
    qint64 mRowNumber = 0;
};

#endif
