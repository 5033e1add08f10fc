#ifndef ORVPOSTGRESTRANSACTION_H
#define ORVPOSTGRESTRANSACTION_H

#include "providers/postgres/orvpostgresconn.h"
#include "providers/orvtransaction.h"

/**
 * A transaction of the "postgres" provider: one connection of its own,
 * opened on begin(), on which the layers of the transaction read (seeing
 * their uncommitted edits) and write (each edit in a savepoint, so a
 * failed edit leaves the others in place).
 */
class OrvPostgresTransaction : public OrvTransaction
{
    Q_OBJECT

  public:
    explicit OrvPostgresTransaction( const QString &connString );
    ~OrvPostgresTransaction() override;

    bool executeSql( const QString &sql, QString &error ) override;
    //! The transaction's connection; null before begin() and after its end.
    OrvPostgresConnPtr connection() const { return mConn; }

  private:
    bool runOwnStatement( const QString &sql, QString &error ) override;
    bool checkDeferredConstraints( QString &error ) override;
    bool beginTransaction( QString &error, int statementTimeout ) override;
    bool commitTransaction( QString &error ) override;
    bool rollbackTransaction( QString &error ) override;

    OrvPostgresConnPtr mConn;
};

#endif
