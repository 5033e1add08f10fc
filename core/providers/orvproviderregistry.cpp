/*
 * Loads the provider plug-ins of a directory and passes calls on to the functions they export.
 * init() fills a table from provider key to metadata and open library, and most calls then look up
 * a symbol by key and name through function(), with a default answer when it is missing. The mutex
 * guards the table and the directory. Source URIs are made relative or absolute by having the
 * provider split them into parts, converting the paths and joining the parts again.
 */
#include "providers/orvproviderregistry.h"
#include "providers/orvdataprovider.h"
#include "app/orvfilepathcontext.h"
#include "app/orvlogger.h"
#include "providers/orvprovidermetadata.h"

#include <QFileInfo>
#include <QLibrary>
#include <QWidget>

#include <dlfcn.h>

// The path counts only on the first call, which creates the registry; later calls get the same
// object whatever they pass.
OrvProviderRegistry *OrvProviderRegistry::instance( const QString &pluginPath )
{
  static OrvProviderRegistry *sInstance = new OrvProviderRegistry( pluginPath );
  return sInstance;
}

OrvProviderRegistry::OrvProviderRegistry( const QString &pluginPath )
  : mLibraryDirectory( pluginPath.isEmpty() ? defaultLibraryDirectory() : pluginPath )
{
  init();
}

OrvProviderRegistry::~OrvProviderRegistry()
{
  // The libraries stay loaded: providers they made may outlive the registry.
  for ( Entry &e : mProviders )
    delete e.metadata;
}

QString OrvProviderRegistry::defaultLibraryDirectory()
{
  // Asks the dynamic linker which file holds this very function, so the directory follows the core
  // library wherever it is installed: a library in /opt/lib gives /opt/lib/orvo/providers.
  Dl_info info;
  if ( dladdr( reinterpret_cast<void *>( &OrvProviderRegistry::defaultLibraryDirectory ), &info ) && info.dli_fname )
    return QFileInfo( QString::fromLocal8Bit( info.dli_fname ) ).absolutePath() + QStringLiteral( "/orvo/providers" );
  return QString();
}

// Takes no lock itself: the constructor needs none and setLibraryDirectory() holds it already. A
// library that fails a check is logged and skipped, and the others still load.
void OrvProviderRegistry::init()
{
  QDir dir( mLibraryDirectory );
  dir.setFilter( QDir::Files | QDir::NoSymLinks | QDir::Readable );
  // Sorting by name fixes the load order, and with it which library wins when two have the same
  // key: the first.
  dir.setSorting( QDir::Name );
  dir.setNameFilters( QStringList() << QStringLiteral( "*.so" ) );
  if ( !dir.exists() )
  {
    OrvLogger::warning( QStringLiteral( "Provider directory %1 does not exist" ).arg( dir.path() ) );
    return;
  }

  for ( const QFileInfo &fi : dir.entryInfoList() )
  {
    auto *lib = new QLibrary( fi.absoluteFilePath() );
    // Providers use the core library's symbols; their own stay to themselves.
    if ( !lib->load() )
    {
      OrvLogger::warning( QStringLiteral( "Cannot load provider library %1: %2" ).arg( fi.absoluteFilePath(), lib->errorString() ) );
      delete lib;
      continue;
    }
    auto isProvider = reinterpret_cast<OrvProviderIsProviderFunction *>( lib->resolve( "isProvider" ) );
    auto keyFn = reinterpret_cast<OrvProviderKeyFunction *>( lib->resolve( "providerKey" ) );
    auto descFn = reinterpret_cast<OrvProviderDescriptionFunction *>( lib->resolve( "description" ) );
    auto factory = lib->resolve( "classFactory" );
    // isProvider() is called last, once all four required symbols are known to exist.
    if ( !isProvider || !keyFn || !descFn || !factory || !isProvider() )
    {
      OrvLogger::warning( QStringLiteral( "%1 is not a provider library" ).arg( fi.absoluteFilePath() ) );
      // Unloading has to be explicit, because deleting a QLibrary leaves its library loaded.
      lib->unload();
      delete lib;
      continue;
    }
    const QString key = keyFn();
    if ( key.isEmpty() || mProviders.contains( key ) )
    {
      OrvLogger::warning( QStringLiteral( "Provider library %1: key '%2' is empty or taken already" ).arg( fi.absoluteFilePath(), key ) );
      continue;  // stays loaded: another library may share its code
    }
    // The table owns the metadata until the registry is destroyed, so pointers from
    // providerMetadata() are valid no longer than that.
    mProviders.insert( key, Entry { new OrvProviderMetadata( key, descFn(), fi.absoluteFilePath() ), lib } );
  }
}

QString OrvProviderRegistry::library( const QString &providerKey ) const
{
  QMutexLocker locker( &mMutex );
  auto it = mProviders.constFind( providerKey );
  return it == mProviders.constEnd() ? QString() : it->metadata->library();
}

QString OrvProviderRegistry::pluginList( bool asHtml ) const
{
  QMutexLocker locker( &mMutex );
  if ( mProviders.isEmpty() )
    return QObject::tr( "No data provider plugins are available. No vector layers can be loaded" );
  QString list;
  if ( asHtml )
    list += QLatin1String( "<ol>" );
  for ( const Entry &e : mProviders )
  {
    if ( asHtml )
      list += QLatin1String( "<li>" ) + e.metadata->description().toHtmlEscaped() + QLatin1String( "<br></li>" );
    else
      list += e.metadata->description() + QLatin1Char( '\n' );
  }
  if ( asHtml )
    list += QLatin1String( "</ol>" );
  return list;
}

QDir OrvProviderRegistry::libraryDirectory() const
{
  QMutexLocker locker( &mMutex );
  return mLibraryDirectory;
}

// Adds to the table rather than replacing it: providers loaded before stay, and a library in the
// new directory whose key is taken is skipped with a warning.
void OrvProviderRegistry::setLibraryDirectory( const QDir &path )
{
  QMutexLocker locker( &mMutex );
  mLibraryDirectory = path;
  init();
}

// The lock is held only during the lookup in function(), not while the factory runs. The caller
// owns the new provider.
OrvDataProvider *OrvProviderRegistry::provider( const QString &providerKey, const QString &dataSource )
{
  auto factory = reinterpret_cast<OrvProviderClassFactoryFunction *>( function( providerKey, QStringLiteral( "classFactory" ) ) );
  if ( !factory )
  {
    OrvLogger::warning( QStringLiteral( "Unknown data provider '%1'" ).arg( providerKey ) );
    return nullptr;
  }
  return factory( &dataSource );
}

int OrvProviderRegistry::providerCapabilities( const QString &providerKey ) const
{
  // The cast is needed because function() is not const, though it leaves the table as it is.
  auto fn = reinterpret_cast<OrvProviderDataCapabilitiesFunction *>(
              const_cast<OrvProviderRegistry *>( this )->function( providerKey, QStringLiteral( "dataCapabilities" ) ) );
  return fn ? fn() : OrvDataProvider::NoDataCapabilities;
}

QWidget *OrvProviderRegistry::selectWidget( const QString &providerKey, QWidget *parent, Qt::WindowFlags fl )
{
  // The signature must match the plug-in's function exactly: a symbol looked up by name carries no
  // type to check.
  typedef QWidget *SelectFactory( QWidget *, Qt::WindowFlags );
  auto fn = reinterpret_cast<SelectFactory *>( function( providerKey, QStringLiteral( "selectWidget" ) ) );
  return fn ? fn( parent, fl ) : nullptr;
}

// Null means either an unknown key or a library without that symbol; callers treat both alike. The
// address stays good after the lock is released, since registered libraries are not unloaded.
void *OrvProviderRegistry::function( const QString &providerKey, const QString &functionName )
{
  QMutexLocker locker( &mMutex );
  auto it = mProviders.constFind( providerKey );
  if ( it == mProviders.constEnd() )
    return nullptr;
  return reinterpret_cast<void *>( it->library->resolve( functionName.toLatin1().constData() ) );
}

QLibrary *OrvProviderRegistry::providerLibrary( const QString &providerKey ) const
{
  QMutexLocker locker( &mMutex );
  auto it = mProviders.constFind( providerKey );
  return it == mProviders.constEnd() ? nullptr : it->library;
}

QStringList OrvProviderRegistry::providerList() const
{
  QMutexLocker locker( &mMutex );
  return mProviders.keys();
}

const OrvProviderMetadata *OrvProviderRegistry::providerMetadata( const QString &providerKey ) const
{
  QMutexLocker locker( &mMutex );
  auto it = mProviders.constFind( providerKey );
  return it == mProviders.constEnd() ? nullptr : it->metadata;
}

// Asks every provider in turn with the lock held, leaving out those without the function or with
// an empty answer, so no stray separators appear. "A (*.a)" and "B (*.b)" joined by ";;" give "A
// (*.a);;B (*.b)".
QString OrvProviderRegistry::joinedFilters( const char *functionName, const QString &separator ) const
{
  QMutexLocker locker( &mMutex );
  QStringList parts;
  for ( const Entry &e : mProviders )
  {
    if ( auto fn = reinterpret_cast<OrvProviderFiltersFunction *>( e.library->resolve( functionName ) ) )
    {
      const QString f = fn();
      if ( !f.isEmpty() )
        parts << f;
    }
  }
  return parts.join( separator );
}

QString OrvProviderRegistry::fileVectorFilters() const
{
  return joinedFilters( "fileVectorFilters", QStringLiteral( ";;" ) );
}

QString OrvProviderRegistry::fileRasterFilters() const
{
  return joinedFilters( "fileRasterFilters", QStringLiteral( ";;" ) );
}

QString OrvProviderRegistry::databaseDrivers() const
{
  return joinedFilters( "databaseDrivers", QStringLiteral( ";" ) );
}

QString OrvProviderRegistry::directoryDrivers() const
{
  return joinedFilters( "directoryDrivers", QStringLiteral( ";" ) );
}

QString OrvProviderRegistry::protocolDrivers() const
{
  return joinedFilters( "protocolDrivers", QStringLiteral( ";" ) );
}

void OrvProviderRegistry::registerGuis( QWidget *widget )
{
  typedef void RegisterGui( QWidget * );
  // Works on a copy of the keys and looks each function up separately, so the plug-in's code runs
  // without the lock.
  for ( const QString &key : providerList() )
  {
    if ( auto fn = reinterpret_cast<RegisterGui *>( function( key, QStringLiteral( "registerGui" ) ) ) )
      fn( widget );
  }
}

QVariantMap OrvProviderRegistry::decodeUri( const QString &providerKey, const QString &uri )
{
  auto fn = reinterpret_cast<OrvProviderDecodeUriFunction *>( function( providerKey, QStringLiteral( "decodeUri" ) ) );
  return fn ? fn( uri ) : QVariantMap();
}

QString OrvProviderRegistry::encodeUri( const QString &providerKey, const QVariantMap &parts )
{
  auto fn = reinterpret_cast<OrvProviderEncodeUriFunction *>( function( providerKey, QStringLiteral( "encodeUri" ) ) );
  return fn ? fn( parts ) : QString();
}

// Shared by relativeUri() and absoluteUri(), which differ only in the convert function they pass.
// Whenever nothing can or need be converted, the URI comes back exactly as given.
QString OrvProviderRegistry::convertedUri( const QString &providerKey, const QString &uri,
    QString ( *convert )( const QString &, const QString & ), const QString &baseDirectory )
{
  if ( baseDirectory.isEmpty() || uri.isEmpty() )
    return uri;
  if ( providerKey.isEmpty() )
  {
    // A source no provider reads (a plug-in layer's) is a path, optionally followed by "|" and options.
    const int bar = uri.indexOf( QLatin1Char( '|' ) );
    // For "/data/a.txt|x=1" the bar is at 11: "/data/a.txt" is converted and "|x=1" is appended
    // untouched.
    const QString path = bar < 0 ? uri : uri.left( bar );
    return convert( path, baseDirectory ) + uri.mid( path.size() );
  }
  // A provider without decodeUri gives no parts, so neither lookup below finds anything and the
  // URI is returned unchanged.
  QVariantMap parts = decodeUri( providerKey, uri );
  bool changed = false;
  const auto path = parts.find( QStringLiteral( "path" ) );
  if ( path != parts.end() )
  {
    const QString converted = convert( path->toString(), baseDirectory );
    changed = converted != path->toString();
    *path = converted;
  }
  // The sources a source embeds (a virtual layer's) go through their own providers.
  const auto layers = parts.find( QStringLiteral( "layers" ) );
  if ( layers != parts.end() )
  {
    QVariantList list = layers->toList();
    for ( QVariant &item : list )
    {
      QVariantMap layer = item.toMap();
      const QString source = layer.value( QStringLiteral( "source" ) ).toString();
      // Recurses with the embedded source's own provider key, so nested sources are converted at
      // any depth, and one without a key is handled as a plain path.
      const QString converted = convertedUri( layer.value( QStringLiteral( "provider" ) ).toString(), source, convert, baseDirectory );
      if ( converted == source )
        continue;
      layer.insert( QStringLiteral( "source" ), converted );
      // The map is a copy, so it must be put back into the list, and the list into the parts, for
      // the change to reach encodeUri().
      item = layer;
      changed = true;
    }
    *layers = list;
  }
  // Skips encoding when no path changed, as decoding and encoding again might spell the same
  // source differently.
  if ( !changed )
    return uri;
  const QString encoded = encodeUri( providerKey, parts );
  // An empty result, as from a provider without encodeUri, must not wipe out the source, so the
  // original is kept.
  return encoded.isEmpty() ? uri : encoded;
}

QString OrvProviderRegistry::relativeUri( const QString &providerKey, const QString &uri, const QString &baseDirectory )
{
  return convertedUri( providerKey, uri, &OrvFilePathContext::writePath, baseDirectory );
}

QString OrvProviderRegistry::absoluteUri( const QString &providerKey, const QString &uri, const QString &baseDirectory )
{
  return convertedUri( providerKey, uri, &OrvFilePathContext::readPath, baseDirectory );
}

int OrvProviderRegistry::createEmptyLayer( const QString &providerKey, const QString &uri, const OrvFields &fields, Orvo::WkbType wkbType,
    const OrvCoordinateReferenceSystem &srs, bool overwrite, QMap<int, int> *oldToNewAttrIdxMap,
    QString *errorMessage, const QMap<QString, QVariant> *options )
{
  auto fn = reinterpret_cast<OrvProviderCreateEmptyLayerFunction *>( function( providerKey, QStringLiteral( "createEmptyLayer" ) ) );
  if ( !fn )
  {
    if ( errorMessage )
      *errorMessage = QObject::tr( "Provider %1 cannot create layers" ).arg( providerKey );
    // Distinct from the CreateError codes, which start at 0, so a provider that cannot create
    // layers differs from one that failed to.
    return -1;
  }
  return fn( uri, fields, wkbType, srs, overwrite, oldToNewAttrIdxMap, errorMessage, options );
}
