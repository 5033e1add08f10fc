#include "server/orvconfigcache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "server/orvserverprojectparser.h"
#include "server/orvwcsprojectparser.h"
#include "server/orvwfsprojectparser.h"
#include "server/orvwmsprojectparser.h"

struct OrvConfigCache::Read
{
  //! Never null: an empty project while the file has not been read whole.
  std::shared_ptr<const OrvServerProjectParser::Version> project;
  //! The number the version goes by (see serverConfiguration()).
  quint64 number = 0;
  bool valid = false;
};

struct OrvConfigCache::Entry
{
  QDateTime modified;
  qint64 size = -1;
  bool loaded = false;
  QString error;
  //! The version read last: the one a request that looks at the file now reads, and what the parsers answer for outside requests.
  Read current;
  //! The parsers handed out: each answers for the version its caller reads.
  std::unique_ptr<OrvServerProjectParser> server;
  QHash<const OrvAccessControl *, OrvWMSProjectParser *> wms;
  QHash<const OrvAccessControl *, OrvWFSProjectParser *> wfs;
  QHash<const OrvAccessControl *, OrvWCSProjectParser *> wcs;
};

struct OrvConfigCache::RequestScope::Record
{
  //! The version of each file the request looked at, kept while the request lives. Read and written with the cache's lock held.
  QHash<QString, OrvConfigCache::Read> versions;
};

namespace
{
  //! The record of the request the thread works for.
  std::shared_ptr<OrvConfigCache::RequestScope::Record> &lookedAtHere()
  {
    thread_local std::shared_ptr<OrvConfigCache::RequestScope::Record> record;
    return record;
  }

  // Threads that work for a request see the files as the request does.
  [[maybe_unused]] const int sHandedLookedAt = OrvWorkHandOver::addKind( &lookedAtHere );

  QString normalised( const QString &filePath )
  {
    return QDir::cleanPath( QFileInfo( filePath ).absoluteFilePath() );
  }
}

/**
 * Holds the cache's lock. The versions let go meanwhile go once it is let
 * go (by the outermost holder): their layers leave the layer registry,
 * whose listeners may be scripts that wait for a thread that waits for the
 * cache.
 */
class OrvConfigCache::Locked
{
  public:
    explicit Locked( OrvConfigCache *cache )
      : mCache( cache )
    {
      mCache->mMutex.lock();
      ++mCache->mLockDepth;
    }

    ~Locked()
    {
      std::vector<std::shared_ptr<const OrvServerProjectParser::Version>> retired;
      if ( --mCache->mLockDepth == 0 )
        retired.swap( mCache->mRetired );
      mCache->mMutex.unlock();
    }

    Locked( const Locked & ) = delete;
    Locked &operator=( const Locked & ) = delete;

  private:
    OrvConfigCache *mCache;
};

OrvConfigCache *OrvConfigCache::instance()
{
  static OrvConfigCache *sInstance = new OrvConfigCache();
  return sInstance;
}

OrvConfigCache::Entry *OrvConfigCache::entry( const QString &filePath, Read *read )
{
  const QString path = normalised( filePath );
  // Within a request a file is looked at once, and read as it was then.
  OrvConfigCache::RequestScope::Record *record = lookedAtHere().get();
  if ( record )
  {
    const auto kept = record->versions.constFind( path );
    if ( kept != record->versions.constEnd() )
    {
      if ( read )
        *read = kept.value();
      return kept->valid ? mEntries.value( path ) : nullptr;
    }
  }
  Entry *&e = mEntries[path];
  if ( !e )
  {
    e = new Entry();
    e->current.project = OrvServerProjectParser( nullptr, path ).version();
    // The parser stays; the versions it answers for come and go.
    e->server.reset( new OrvServerProjectParser( path, [this, path] {
      const Locked lock( this );
      Read read;
      if ( lookedAtHere() )
        entry( path, &read );
      else
        read = mEntries.value( path )->current;
      return read.project;
    } ) );
  }
  Entry *const found = e;
  mOrder.removeOne( path );
  mOrder << path;
  while ( mOrder.size() > MAX_PROJECTS )
    unload( mOrder.takeFirst() );
  const QFileInfo info( path );
  if ( !found->loaded || !info.exists() || info.lastModified() != found->modified || info.size() != found->size )
    load( path, *found, info );
  if ( record )
    record->versions.insert( path, found->current );
  if ( read )
    *read = found->current;
  return found->current.valid ? found : nullptr;
}

void OrvConfigCache::load( const QString &path, Entry &e, const QFileInfo &info )
{
  e.loaded = true;
  e.modified = info.lastModified();
  e.size = info.size();
  // Read once, whole, and parsed from memory: the file may change meanwhile.
  QDomDocument doc;
  QFile file( path );
  QByteArray bytes;
  QString message;
  int line = 0;
  QString error;
  if ( !info.isFile() || !file.open( QIODevice::ReadOnly ) )
    error = QStringLiteral( "cannot open the project file" );
  else if ( bytes = file.readAll(), file.error() != QFileDevice::NoError )
    error = QStringLiteral( "cannot read the project file: %1" ).arg( file.errorString() );
  else if ( !doc.setContent( bytes, &message, &line ) )
    error = QStringLiteral( "the project file is not XML (line %1: %2)" ).arg( line ).arg( message );
  else if ( doc.documentElement().tagName() != QLatin1String( "orvo-project" ) )
    error = QStringLiteral( "the file is not a project" );
  e.error = error;
  // A project read whole stays until another one is read whole.
  if ( !error.isEmpty() && e.current.valid )
    return;
  // A new version: the versions that requests under way read stay theirs.
  Read next;
  next.valid = error.isEmpty();
  next.number = mNextVersion++;
  next.project = OrvServerProjectParser( next.valid ? &doc : nullptr, path ).version();
  mRetired.push_back( std::move( e.current.project ) );
  e.current = next;
}

OrvServerProjectParser *OrvConfigCache::serverConfiguration( const QString &filePath, quint64 *version )
{
  const Locked lock( this );
  Read read;
  Entry *e = entry( filePath, &read );
  if ( version )
    *version = e ? read.number : 0;
  return e ? e->server.get() : nullptr;
}

OrvWMSConfigParser *OrvConfigCache::wmsConfiguration( const QString &filePath, const OrvAccessControl *accessControl, const QMap<QString, QString> & )
{
  const Locked lock( this );
  Entry *e = entry( filePath );
  if ( !e )
    return nullptr;
  OrvWMSProjectParser *&p = e->wms[accessControl];
  if ( !p )
    p = new OrvWMSProjectParser( filePath, accessControl );
  return p;
}

OrvWFSProjectParser *OrvConfigCache::wfsConfiguration( const QString &filePath, const OrvAccessControl *accessControl )
{
  const Locked lock( this );
  Entry *e = entry( filePath );
  if ( !e )
    return nullptr;
  OrvWFSProjectParser *&p = e->wfs[accessControl];
  if ( !p )
    p = new OrvWFSProjectParser( filePath, accessControl );
  return p;
}

OrvWCSProjectParser *OrvConfigCache::wcsConfiguration( const QString &filePath, const OrvAccessControl *accessControl )
{
  const Locked lock( this );
  Entry *e = entry( filePath );
  if ( !e )
    return nullptr;
  OrvWCSProjectParser *&p = e->wcs[accessControl];
  if ( !p )
    p = new OrvWCSProjectParser( filePath, accessControl );
  return p;
}

void OrvConfigCache::removeEntry( const QString &filePath )
{
  const Locked lock( this );
  const QString path = normalised( filePath );
  mOrder.removeOne( path );
  unload( path );
}

void OrvConfigCache::unload( const QString &path )
{
  Entry *e = mEntries.value( path );
  if ( !e )
    return;
  e->loaded = false;
  // Its document and layers go once no request reads them.
  e->current.valid = false;
  mRetired.push_back( std::move( e->current.project ) );
  e->current.project = OrvServerProjectParser( nullptr, path ).version();
}

OrvConfigCache::RequestScope::RequestScope()
  : mCurrent( &lookedAtHere, std::make_shared<Record>() )
{
}

OrvConfigCache::RequestScope::~RequestScope() = default;

QString OrvConfigCache::error( const QString &filePath ) const
{
  QMutexLocker lock( &mMutex );
  const Entry *e = mEntries.value( normalised( filePath ) );
  return e ? e->error : QString();
}
