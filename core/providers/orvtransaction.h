#ifndef ORVTRANSACTION_H
#define ORVTRANSACTION_H

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "runtime/orvo_core_export.h"

class OrvVectorLayer;
class OrvVectorDataProvider;

/**
 * A database transaction that layers of one connection share: once begun,
 * their providers read and write through it, so that their edits are seen
 * by each other and go in, or are rolled back, together.
 *
 * A provider library makes the transactions of its kind through the
 * function it exports as "createTransaction" (see create()).
 */
class ORVO_CORE_EXPORT OrvTransaction : public QObject
{
    Q_OBJECT

  public:
    /**
     * A new transaction on the connection \a connString of the provider
     * \a providerKey, owned by the caller; null when the provider has no
     * transactions.
     */
    static OrvTransaction *create( const QString &connString, const QString &providerKey );
    //! A new transaction holding the layers \a layerIds (all of one connection); null when they cannot share one.
    static OrvTransaction *create( const QStringList &layerIds );

    ~OrvTransaction() override;

    //! Adds the layer of the registry with id \a layerId; false when it is not of this connection.
    bool addLayer( const QString &layerId );
    //! Adds \a layer; false when it is not of this transaction's connection and provider.
    bool addLayer( OrvVectorLayer *layer );

    /**
     * Begins the transaction: statements that run longer than
     * \a statementTimeout seconds are cancelled. False with \a errorMsg
     * when it could not begin (or is running already).
     */
    bool begin( QString &errorMsg, int statementTimeout = 20 );
    /**
     * Commits; false with \a errorMsg when the database refused. Either way
     * the transaction has ended (a refused one was rolled back by the
     * database, and afterRollback() is emitted); layers keep their edits.
     */
    bool commit( QString &errorMsg );
    //! Rolls back; emits afterRollback() when done.
    bool rollback( QString &errorMsg );
    //! Runs \a sql inside the transaction (which must have begun).
    virtual bool executeSql( const QString &sql, QString &error ) = 0;

    /**
     * Commits as commit() does, except when the database would refuse the
     * commit for the work the transaction holds (a deferred constraint
     * that it breaks): then nothing ends, the transaction keeps running
     * with all its work, and false comes back with \a errorMsg.
     */
    bool commitKeepingWork( QString &errorMsg );

    /**
     * Sets the savepoint \a name (a plain identifier of ours) in the
     * running transaction; false with \a error when it cannot.
     */
    bool setSavepoint( const QString &name, QString &error );
    /**
     * Takes the running transaction back to the savepoint \a name, which
     * stays set. The savepoints set after it are gone: their names, oldest
     * first, go into \a later.
     */
    bool rollbackToSavepoint( const QString &name, QString &error, QStringList *later = nullptr );

    //! Whether \a layer's provider can take part in a transaction.
    static bool supportsTransaction( const OrvVectorLayer *layer );

    /**
     * What tells the connection of the data source \a source of the
     * provider \a providerKey: the database file of a file-based provider
     * ("ogr", "spatialite"), else the connection part of the data source
     * URI. Layers whose keys are equal can share a transaction.
     */
    static QString connectionKey( const QString &providerKey, const QString &source );

    //! The connection string it was made for.
    QString connectionString() const { return mConnString; }
    //! The provider key of its layers.
    QString providerKey() const { return mProviderKey; }
    //! The savepoints set through setSavepoint() and still set, oldest first.
    QStringList savepoints() const { return mSavepoints; }
    //! True between a successful begin() and the end of the transaction.
    bool isActive() const { return mTransactionActive; }

  signals:
    void afterRollback();

  protected:
    OrvTransaction( const QString &connString, const QString &providerKey );
    /**
     * Hands the layers back to their providers' own connections. A
     * subclass's destructor calls it before it rolls back a running
     * transaction (the base cannot: its subclass is gone by then).
     */
    void detachLayers();
    /**
     * Tells the providers of the layers that their data changed inside the
     * transaction (SQL of the caller's ran, or a savepoint was rolled back
     * to): what they cached of it is read again.
     */
    void providersDataChanged();

  private:
    /**
     * Runs one statement of ours (never outside input) on the
     * transaction's connection, as it is.
     */
    virtual bool runOwnStatement( const QString &sql, QString &error );
    /**
     * Whether the database would accept the commit of the work: false with
     * \a error when a deferred constraint fails. Leaves the transaction
     * as it was either way.
     */
    virtual bool checkDeferredConstraints( QString &error );

    virtual bool beginTransaction( QString &error, int statementTimeout ) = 0;
    virtual bool commitTransaction( QString &error ) = 0;
    virtual bool rollbackTransaction( QString &error ) = 0;

    //! Hands \a transaction (or none) to the providers of the layers.
    void setProvidersTransaction( OrvTransaction *transaction );
    void layerDestroyed( QObject *layer );

    QString mConnString;
    QString mProviderKey;
    bool mTransactionActive = false;
    QSet<OrvVectorLayer *> mLayers;
    //! The savepoints set through setSavepoint(), oldest first.
    QStringList mSavepoints;
};

//! The signature of a provider library's "createTransaction" function.
typedef OrvTransaction *OrvProviderCreateTransactionFunction( const QString &connString );

#endif
