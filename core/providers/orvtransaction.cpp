#include "orvtransaction.h"

#include "orvproviderregistry.h"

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
  setProvidersTransaction( nullptr );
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
  if ( !rollbackTransaction( errorMsg ) )
    return false;
  mTransactionActive = false;
  setProvidersTransaction( nullptr );
  emit afterRollback();
  return true;
}
