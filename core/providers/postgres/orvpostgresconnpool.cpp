/*
 * Lends server connections out and keeps the idle ones in lists, one list per connection string.
 * acquire() takes an idle connection or makes a new one, and the lease hands it back through
 * giveBack() when it is released, assigned over or destroyed. One mutex guards the lists, the
 * watch flag and a count that goes up when authentication configurations change. A lease carries
 * the count it was taken at, so giveBack() can turn away connections borrowed before a change.
 */
#include "providers/postgres/orvpostgresconnpool.h"

#include "auth/orvauthmanager.h"

OrvPostgresConnLease::OrvPostgresConnLease( OrvPostgresConnPool *pool, const QString &key, OrvPostgresConnPtr conn, quint64 generation )
  : mPool( pool )
  , mKey( key )
  , mConn( std::move( conn ) )
  , mGeneration( generation )
{
}

OrvPostgresConnLease::OrvPostgresConnLease( OrvPostgresConnLease &&other ) noexcept
  : mPool( other.mPool )
  , mKey( std::move( other.mKey ) )
  , mConn( std::move( other.mConn ) )
  , mGeneration( other.mGeneration )
{
  other.mPool = nullptr;
}

OrvPostgresConnLease &OrvPostgresConnLease::operator=( OrvPostgresConnLease &&other ) noexcept
{
  if ( this != &other )
  {
    // The connection held so far goes back first; overwriting mConn would drop it instead of
    // returning it to the pool.
    release();
    mPool = other.mPool;
    mKey = std::move( other.mKey );
    mConn = std::move( other.mConn );
    mGeneration = other.mGeneration;
    other.mPool = nullptr;
  }
  return *this;
}

OrvPostgresConnLease::~OrvPostgresConnLease()
{
  release();
}

void OrvPostgresConnLease::release()
{
  if ( mConn && mPool )
    mPool->giveBack( mKey, std::move( mConn ), mGeneration );
  mConn.reset();
  mPool = nullptr;
}

OrvPostgresConnPool *OrvPostgresConnPool::instance()
{
  static OrvPostgresConnPool pool;
  return &pool;
}

namespace
{
  bool viaAuthentication( const QString &connInfo )
  {
    return connInfo.contains( QLatin1String( "authcfg=" ) );
  }
}

OrvPostgresConnLease OrvPostgresConnPool::acquire( const QString &connInfo, QString &error )
{
  const bool authenticated = viaAuthentication( connInfo );
  if ( authenticated )
    watchAuthentication();
  quint64 generation = 0;
  {
    QMutexLocker locker( &mMutex );
    generation = mAuthGeneration;
    QList<OrvPostgresConnPtr> &idle = mIdle[connInfo];
    while ( !idle.isEmpty() )
    {
      // The connection returned last is tried first; broken ones are dropped on the way.
      OrvPostgresConnPtr conn = idle.takeLast();
      if ( conn->isOk() )
        return OrvPostgresConnLease( this, connInfo, conn, generation );
    }
  }
  // Made from the configuration as it is now; should it change meanwhile,
  // the older count keeps the connection out of the pool.
  OrvPostgresConnPtr conn = OrvPostgresConn::connect( connInfo, error );
  if ( !conn )
    return OrvPostgresConnLease();
  return OrvPostgresConnLease( this, connInfo, conn, generation );
}

void OrvPostgresConnPool::giveBack( const QString &key, OrvPostgresConnPtr conn, quint64 generation )
{
  // A broken connection, or one a user left in a transaction, is closed.
  if ( !conn->isOk() || !conn->isIdle() )
    return;
  QMutexLocker locker( &mMutex );
  // A lease taken at count 3 and returned at count 4 is dropped if its string names an
  // authentication configuration; with any other string it is still kept.
  if ( generation != mAuthGeneration && viaAuthentication( key ) )
    return;
  QList<OrvPostgresConnPtr> &idle = mIdle[key];
  if ( idle.size() < MaxIdle )
    idle.append( std::move( conn ) );
}

void OrvPostgresConnPool::forgetAuthenticated()
{
  QList<OrvPostgresConnPtr> closing;  // closed outside the lock
  QMutexLocker locker( &mMutex );
  // Raised under the same lock as the sweep, so a connection is either in the lists now or comes
  // back with an older count.
  ++mAuthGeneration;
  for ( auto it = mIdle.begin(); it != mIdle.end(); )
  {
    if ( viaAuthentication( it.key() ) )
    {
      closing << it.value();
      it = mIdle.erase( it );
    }
    else
      ++it;
  }
  locker.unlock();
  closing.clear();
}

void OrvPostgresConnPool::watchAuthentication()
{
  {
    QMutexLocker locker( &mMutex );
    if ( mWatchingAuthentication )
      return;
    mWatchingAuthentication = true;
  }
  OrvAuthManager *manager = OrvAuthManager::instance();
  // A direct connection runs the sweep in the emitting thread, before the emit returns.
  QObject::connect( manager, &OrvAuthManager::authDatabaseChanged, manager, [this] { forgetAuthenticated(); }, Qt::DirectConnection );
}

void OrvPostgresConnPool::invalidate( const QString &connInfo )
{
  QMutexLocker locker( &mMutex );
  if ( connInfo.isEmpty() )
    mIdle.clear();
  else
    mIdle.remove( connInfo );
}
