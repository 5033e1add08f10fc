#ifndef ORVPOSTGRESCONNPOOL_H
#define ORVPOSTGRESCONNPOOL_H

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include "providers/postgres/orvpostgresconn.h"

class OrvPostgresConnPool;

/**
 * A connection borrowed from the pool for one user (an iterator, a
 * query, an edit): it goes back to the pool when the lease goes, unless it
 * broke or was left inside a transaction, in which case it is closed.
 */
class OrvPostgresConnLease
{
  public:
    OrvPostgresConnLease() = default;
    OrvPostgresConnLease( OrvPostgresConnLease &&other ) noexcept;
    OrvPostgresConnLease &operator=( OrvPostgresConnLease &&other ) noexcept;
    ~OrvPostgresConnLease();
    OrvPostgresConnLease( const OrvPostgresConnLease & ) = delete;
    OrvPostgresConnLease &operator=( const OrvPostgresConnLease & ) = delete;

    OrvPostgresConn *operator->() const { return mConn.get(); }
    OrvPostgresConn *get() const { return mConn.get(); }
    explicit operator bool() const { return bool( mConn ); }
    //! Gives the connection back now.
    void release();

  private:
    friend class OrvPostgresConnPool;
    OrvPostgresConnLease( OrvPostgresConnPool *pool, const QString &key, OrvPostgresConnPtr conn, quint64 generation );
    OrvPostgresConnPool *mPool = nullptr;
    QString mKey;
    OrvPostgresConnPtr mConn;
    quint64 mGeneration = 0;
};

/**
 * Idle connections kept per connection string, so that iterators and
 * queries do not pay for a new connection each. Safe across threads: a
 * connection is lent to one user at a time.
 */
class OrvPostgresConnPool
{
  public:
    static OrvPostgresConnPool *instance();

    //! A connection for \a connInfo (an idle one, else a new one); empty with \a error on failure.
    OrvPostgresConnLease acquire( const QString &connInfo, QString &error );
    //! Closes the idle connections of \a connInfo (all with an empty string).
    void invalidate( const QString &connInfo = QString() );

    //! How many idle connections are kept per connection string.
    static const int MaxIdle = 4;

    /**
     * Closes the idle connections made through an authentication
     * configuration, and those lent out when they come back: called when
     * the configurations change, so that no connection outlives the
     * credentials it was made with.
     */
    void forgetAuthenticated();

  private:
    friend class OrvPostgresConnLease;
    void giveBack( const QString &key, OrvPostgresConnPtr conn, quint64 generation );
    //! Has the authentication manager tell the pool of changes (once).
    void watchAuthentication();
    QMutex mMutex;
    QHash<QString, QList<OrvPostgresConnPtr>> mIdle;
    //! Counts forgetAuthenticated(): a lease of an older count is not kept.
    quint64 mAuthGeneration = 0;
    bool mWatchingAuthentication = false;
};

#endif
