#include "providers/postgres/orvpostgresconnpool.h"

OrvPostgresConnLease::OrvPostgresConnLease( OrvPostgresConnPool *pool, const QString &key, OrvPostgresConnPtr conn )
  : mPool( pool )
  , mKey( key )
  , mConn( std::move( conn ) )
{
}

OrvPostgresConnLease::OrvPostgresConnLease( OrvPostgresConnLease &&other ) noexcept
  : mPool( other.mPool )
  , mKey( std::move( other.mKey ) )
  , mConn( std::move( other.mConn ) )
{
  other.mPool = nullptr;
}

OrvPostgresConnLease &OrvPostgresConnLease::operator=( OrvPostgresConnLease &&other ) noexcept
{
  if ( this != &other )
  {
    release();
    mPool = other.mPool;
    mKey = std::move( other.mKey );
    mConn = std::move( other.mConn );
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
    mPool->giveBack( mKey, std::move( mConn ) );
  mConn.reset();
  mPool = nullptr;
}

OrvPostgresConnPool *OrvPostgresConnPool::instance()
{
  static OrvPostgresConnPool pool;
  return &pool;
}

OrvPostgresConnLease OrvPostgresConnPool::acquire( const QString &connInfo, QString &error )
{
  {
    QMutexLocker locker( &mMutex );
    QList<OrvPostgresConnPtr> &idle = mIdle[connInfo];
    while ( !idle.isEmpty() )
    {
      OrvPostgresConnPtr conn = idle.takeLast();
      if ( conn->isOk() )
        return OrvPostgresConnLease( this, connInfo, conn );
    }
  }
  OrvPostgresConnPtr conn = OrvPostgresConn::connect( connInfo, error );
  if ( !conn )
    return OrvPostgresConnLease();
  return OrvPostgresConnLease( this, connInfo, conn );
}

void OrvPostgresConnPool::giveBack( const QString &key, OrvPostgresConnPtr conn )
{
  // A broken connection, or one a user left in a transaction, is closed.
  if ( !conn->isOk() || !conn->isIdle() )
    return;
  QMutexLocker locker( &mMutex );
  QList<OrvPostgresConnPtr> &idle = mIdle[key];
  if ( idle.size() < MaxIdle )
    idle.append( std::move( conn ) );
}

void OrvPostgresConnPool::invalidate( const QString &connInfo )
{
  QMutexLocker locker( &mMutex );
  if ( connInfo.isEmpty() )
    mIdle.clear();
  else
    mIdle.remove( connInfo );
}
