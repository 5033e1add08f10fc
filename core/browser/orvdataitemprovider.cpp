/*
 * Keeps the process-wide list of item providers behind one mutex. providers() hands out a copy, so
 * a listing can go through it without the lock while another thread adds or removes. A removed
 * provider moves to a second list instead of being deleted, so the pointers in such copies stay
 * valid.
 */
#include "browser/orvdataitemprovider.h"

#include <QMutexLocker>

#include "browser/orvfiledataitemproviders.h"

OrvDataItemProviderRegistry *OrvDataItemProviderRegistry::instance()
{
  static OrvDataItemProviderRegistry registry;
  return &registry;
}

OrvDataItemProviderRegistry::OrvDataItemProviderRegistry()
{
  mProviders << new OrvOgrDataItemProvider << new OrvGdalDataItemProvider;
}

OrvDataItemProviderRegistry::~OrvDataItemProviderRegistry()
{
  // Providers made in Python are gone with the interpreter by now; only
  // the library's own are deleted.
  for ( OrvDataItemProvider *p : qAsConst( mProviders ) + mRemoved )
  {
    if ( p && p->worksOnAnyThread() )
      delete p;
  }
}

void OrvDataItemProviderRegistry::addProvider( OrvDataItemProvider *provider )
{
  QMutexLocker locker( &mMutex );
  if ( !provider || mProviders.contains( provider ) )
    return;
  // A provider that is added again leaves the removed list; held in both, the destructor would
  // delete it twice.
  mRemoved.removeAll( provider );
  mProviders << provider;
}

void OrvDataItemProviderRegistry::removeProvider( OrvDataItemProvider *provider )
{
  QMutexLocker locker( &mMutex );
  if ( provider && mProviders.removeAll( provider ) && !mRemoved.contains( provider ) )
    mRemoved << provider;
}

QList<OrvDataItemProvider *> OrvDataItemProviderRegistry::providers() const
{
  QMutexLocker locker( &mMutex );
  return mProviders;
}
