/*
 * Runs the life of a database transaction that layers share: the public methods check and update
 * the state, and virtual methods of a subclass do the database work. begin() hands the transaction
 * to the layers' providers, and commit() or rollback() takes it back from them. mTransactionActive
 * guards these steps, and mSavepoints follows the savepoints that the database accepted through
 * setSavepoint().
 */
#include "providers/orvtransaction.h"

#include "providers/orvproviderregistry.h"

#include <QRegularExpression>

OrvTransaction::OrvTransaction( const QString &connString, const QString &providerKey )
  : mConnString( connString )
  , mProviderKey( providerKey )
{
}

OrvTransaction::~OrvTransaction()
{
  // Its layers read and write on their own again. (A subclass rolls a
  // running transaction back in its own destructor: see detachLayers().)
  setProvidersTransaction( nullptr );
}

void OrvTransaction::detachLayers()
{
  setProvidersTransaction( nullptr );
}

OrvTransaction *OrvTransaction::create( const QString &connString, const QString &providerKey )
{
  void *fn = OrvProviderRegistry::instance()->function( providerKey, QStringLiteral( "createTransaction" ) );
  if ( !fn )
    return nullptr;
  // The looked-up pointer carries no type, so a library function with another signature would not
  // be noticed here.
  return reinterpret_cast<OrvProviderCreateTransactionFunction *>( fn )( connString );
}

bool OrvTransaction::begin( QString &errorMsg, int statementTimeout )
{
  if ( mTransactionActive )
  {
    errorMsg = tr( "The transaction has begun already" );
    return false;
  }
  if ( !beginTransaction( errorMsg, statementTimeout ) )
    return false;
  // Set before the providers get the transaction, so that isActive() is already true when they do.
  mTransactionActive = true;
  setProvidersTransaction( this );
  return true;
}

bool OrvTransaction::commit( QString &errorMsg )
{
  if ( !mTransactionActive )
  {
    errorMsg = tr( "No transaction has begun" );
    return false;
  }
  const bool ok = commitTransaction( errorMsg );
  // A refused commit ends the transaction too: the database rolled it back.
  mTransactionActive = false;
  mSavepoints.clear();
  setProvidersTransaction( nullptr );
  // The signal comes last, so a slot finds the transaction ended and its savepoints cleared.
  if ( !ok )
    emit afterRollback();
  return ok;
}

bool OrvTransaction::rollback( QString &errorMsg )
{
  if ( !mTransactionActive )
  {
    errorMsg = tr( "No transaction has begun" );
    return false;
  }
  // Unlike a refused commit, a failed rollback leaves the transaction active with its savepoints
  // and providers, so it can be tried again.
  if ( !rollbackTransaction( errorMsg ) )
    return false;
  mTransactionActive = false;
  mSavepoints.clear();
  setProvidersTransaction( nullptr );
  emit afterRollback();
  return true;
}

bool OrvTransaction::commitKeepingWork( QString &errorMsg )
{
  if ( !mTransactionActive )
  {
    errorMsg = tr( "No transaction has begun" );
    return false;
  }
  // The test has to come first, because commit() ends the transaction even when refused. Where a
  // subclass does not override it, this method does the same as commit().
  if ( !checkDeferredConstraints( errorMsg ) )
    return false;
  return commit( errorMsg );
}

namespace
{
  //! Whether a savepoint statement may run: a transaction has begun and
  //! the name is a plain identifier (it goes into the statement's text).
  bool savepointAllowed( bool transactionActive, const QString &name, QString &error )
  {
    // SQL cannot take a name as a bound parameter, hence the narrow pattern: "before_edit" passes,
    // "1st" and "a b" do not.
    static const QRegularExpression identifier( QStringLiteral( "^[A-Za-z_][A-Za-z0-9_]*$" ) );
    if ( !transactionActive )
    {
      error = OrvTransaction::tr( "No transaction has begun" );
      return false;
    }
    if ( !identifier.match( name ).hasMatch() )
    {
      error = OrvTransaction::tr( "Not a savepoint name: %1" ).arg( name );
      return false;
    }
    return true;
  }
}

bool OrvTransaction::setSavepoint( const QString &name, QString &error )
{
  if ( !savepointAllowed( mTransactionActive, name, error ) )
    return false;
  if ( !runOwnStatement( QStringLiteral( "SAVEPOINT %1" ).arg( name ), error ) )
    return false;
  // A name set again stands for its newest savepoint.
  mSavepoints.removeAll( name );
  // With a and b set, setting a again gives the order b, a.
  mSavepoints << name;
  return true;
}

bool OrvTransaction::rollbackToSavepoint( const QString &name, QString &error, QStringList *later )
{
  if ( !savepointAllowed( mTransactionActive, name, error ) )
    return false;
  if ( !runOwnStatement( QStringLiteral( "ROLLBACK TO SAVEPOINT %1" ).arg( name ), error ) )
    return false;
  const int at = mSavepoints.lastIndexOf( name );
  if ( at >= 0 )
  {
    // With a, b and c set and a rolled back to, at is 0, later gets b and c, and only a stays. The
    // names are copied before the erase removes them.
    if ( later )
      *later = mSavepoints.mid( at + 1 );
    mSavepoints.erase( mSavepoints.begin() + at + 1, mSavepoints.end() );
  }
  providersDataChanged();
  return true;
}

// Without an override in the subclass, setSavepoint() fails here before it records the name.
bool OrvTransaction::runOwnStatement( const QString &, QString &error )
{
  error = tr( "Savepoints are not supported by this transaction" );
  return false;
}

bool OrvTransaction::checkDeferredConstraints( QString & )
{
  return true;
}
