/*
 * Holds the process-wide project and moves it between memory and its XML file. Reading checks and
 * updates the document, clears the old contents, then restores properties, variables, layers and
 * the layer tree in that order; writing builds a fresh document from the current state and the
 * layers in OrvMapLayerRegistry. Settings such as units and editing options are entries in the
 * property tree under mProperties, reached by scope and key. Signals let other objects read from
 * the document or add to it.
 */
#include "layers/orvproject.h"

#include <QDir>
#include <QDomElement>
#include <QFile>

#include "expressions/orvexpressioncontext.h"
#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerfactory.h"
#include "layers/orvlayerfiles_p.h"
#include "layers/orvmaplayerregistry.h"
#include "layers/orvprojectbadlayerhandler.h"
#include "layers/orvprojectfiletransform.h"
#include "layers/orvprojectproperty.h"
#include "layers/orvprojectversion.h"
#include "layers/orvrelationmanager.h"
#include "layers/orvvisibilitypresetcollection.h"
#include "providers/orvproviderregistry.h"
#include "runtime/orvfilewriter.h"
#include "runtime/orvxmlutils.h"

namespace
{
  //! A key path ("/a/b" or "a/b") as its names, empty names dropped.
  QStringList keyPath( const QString &key )
  {
    return key.split( QLatin1Char( '/' ), Qt::SkipEmptyParts );
  }

  //! Whether \a path names a local file (no URL, no connection string).
  bool isLocalFile( const QString &path )
  {
    // An equals sign is taken as the mark of a connection string, such as "dbname=roads", so
    // readPath() and writePath() return such text unchanged.
    return !path.isEmpty() && !path.contains( QLatin1String( "://" ) ) && !path.contains( QLatin1Char( '=' ) );
  }
}

OrvProject *OrvProject::instance()
{
  // Never deleted: layers, handlers and Python objects hang off it until the process ends.
  static OrvProject *sInstance = new OrvProject();
  return sInstance;
}

OrvProject::OrvProject()
  : mProperties( new OrvPropertyKey( QStringLiteral( "properties" ) ) )
  , mBadLayerHandler( new OrvProjectBadLayerDefaultHandler() )
{
  mRelationManager = new OrvRelationManager( this );
  mRelationManager->setParent( this );
  mVisibilityPresetCollection = new OrvVisibilityPresetCollection();
  mVisibilityPresetCollection->setParent( this );
  connect( this, &OrvProject::readProject, mVisibilityPresetCollection, &OrvVisibilityPresetCollection::readXML );
  // A copy of a document shares its nodes: the presets are written into the project's document.
  connect( this, &OrvProject::writeProject, mVisibilityPresetCollection, [this]( QDomDocument doc ) { mVisibilityPresetCollection->writeXML( doc ); } );
  initLayerTree();

  OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
  // Loading and clearing also add and remove layers, so they raise the dirty flag through these
  // connections; read() and clear() therefore reset it as a last step.
  connect( registry, &OrvMapLayerRegistry::layersAdded, this, [this] { setDirty( true ); } );
  connect( registry, &OrvMapLayerRegistry::layersRemoved, this, [this] { setDirty( true ); } );
}

OrvProject::~OrvProject() = default;

void OrvProject::setTitle( const QString &title )
{
  if ( title == mTitle )
    return;
  mTitle = title;
  setDirty( true );
}

void OrvProject::setDirty( bool b )
{
  mDirty = b;
}

// The old folder is noted before mFile changes, so that homePathChanged goes out only for a real
// move: /a/x to /a/y changes the name alone. The project is marked dirty even when the name is the
// same.
void OrvProject::setFileName( const QString &name )
{
  const QString oldHome = homePath();
  mFile.setFile( name );
  emit fileNameChanged();
  if ( homePath() != oldHome )
    emit homePathChanged();
  setDirty( true );
}

QString OrvProject::homePath() const
{
  // Without this test an unnamed project would report the working directory as its home.
  if ( mFile.filePath().isEmpty() )
    return QString();
  return mFile.absoluteDir().absolutePath();
}

// Empties what a project file fills in, for both clear() and read(). The file name, the error
// message and the final state of the dirty flag are left to the caller.
void OrvProject::clearContents()
{
  OrvMapLayerRegistry::instance()->removeAllMapLayers();
  clearLayerTree();
  mEmbeddedLayers.clear();
  mUnreadLayers.clear();
  mUnreadLayersInTree.clear();
  mUnreadLayerDocument = QDomDocument();
  mTitle.clear();
  mProperties->clearKeys();
  mRelationManager->clear();
  mVisibilityPresetCollection->clear();
  OrvExpressionContextUtils::setProjectVariables( QMap<QString, QString>() );
}

void OrvProject::clear()
{
  clearContents();
  // The properties are gone by now, so autoTransaction() gives its default and the handler is told
  // false.
  applyAutoTransaction();
  mErrorMessage.clear();
  const bool hadFile = !mFile.filePath().isEmpty();
  mFile = QFileInfo();
  if ( hadFile )
  {
    emit fileNameChanged();
    emit homePathChanged();
  }
  setDirty( false );
}

bool OrvProject::read( const QFileInfo &file )
{
  mErrorMessage.clear();
  QFile f( file.filePath() );
  if ( !f.open( QIODevice::ReadOnly ) )
  {
    mErrorMessage = QStringLiteral( "Unable to open %1: %2" ).arg( file.filePath(), f.errorString() );
    return false;
  }
  const QByteArray text = f.readAll();
  f.close();

  // The whole document is parsed and checked before anything is cleared.
  QDomDocument doc;
  QString parseError;
  int line = 0;
  int column = 0;
  if ( !OrvXmlUtils::setContent( doc, text, false, &parseError, &line, &column ) )
  {
    mErrorMessage = QStringLiteral( "%1 is not a readable project file: %2 at line %3 column %4" )
                    .arg( file.filePath(), parseError ).arg( line ).arg( column );
    return false;
  }
  if ( doc.documentElement().tagName() != OrvLayerFiles::projectTag() )
  {
    mErrorMessage = QStringLiteral( "%1 is not a project file (its root element is \"%2\")" )
                    .arg( file.filePath(), doc.documentElement().tagName() );
    return false;
  }

  const OrvProjectVersion fileVersion( doc.documentElement().attribute( QStringLiteral( "version" ) ) );
  const OrvProjectVersion thisVersion = OrvProjectFileTransform::currentVersion();
  // Only an older document is transformed, and only in memory; the file itself changes at the next
  // save. A document of the same or a newer version is read as it stands.
  if ( fileVersion < thisVersion )
  {
    emit oldProjectVersionWarning( fileVersion.text() );
    OrvProjectFileTransform transform( doc, fileVersion );
    transform.updateRevision( thisVersion );
  }

  const QString oldHome = homePath();
  // This must not become clear(): read() without arguments passes mFile itself as file, and
  // clear() would empty it before the next line copies it.
  clearContents();
  mFile = file;
  // A relative name is fixed against the current directory now, so that homePath() and later saves
  // do not follow a change of the working directory.
  if ( !mFile.isAbsolute() )
    mFile.setFile( mFile.absoluteFilePath() );
  emit fileNameChanged();
  if ( homePath() != oldHome )
    emit homePathChanged();

  const QDomElement root = doc.documentElement();
  mTitle = root.firstChildElement( QStringLiteral( "title" ) ).text();

  // The properties must be in place before loadLayers(), because relativeBase() looks up
  // Paths/Absolute in them to decide how the layer sources are read.
  const QDomElement properties = root.firstChildElement( QStringLiteral( "properties" ) );
  if ( !properties.isNull() )
  {
    QDomNode node = properties;
    mProperties->readXML( node );
    mProperties->setName( QStringLiteral( "properties" ) );
  }

  // The project's expression variables.
  QMap<QString, QString> variables;
  const QDomElement variablesElement = root.firstChildElement( QStringLiteral( "variables" ) );
  for ( QDomElement v = variablesElement.firstChildElement( QStringLiteral( "variable" ) ); !v.isNull();
        v = v.nextSiblingElement( QStringLiteral( "variable" ) ) )
    variables.insert( v.attribute( QStringLiteral( "name" ) ), v.text() );
  OrvExpressionContextUtils::setProjectVariables( variables );

  // The tree comes from the file, not from the order the layers load in.
  setLayerTreeBridgeEnabled( false );
  loadLayers( doc, homePath() );
  readLayerTree( doc );
  setLayerTreeBridgeEnabled( true );
  applyAutoTransaction();
  emit readProject( doc );
  setDirty( false );
  // Layers that failed do not make the read fail: the result is still true, and mErrorMessage
  // holds their errors.
  return true;
}

bool OrvProject::read()
{
  if ( mFile.filePath().isEmpty() )
  {
    mErrorMessage = QStringLiteral( "The project has no file name" );
    return false;
  }
  return read( mFile );
}

bool OrvProject::read( QDomNode &layerNode )
{
  QString error;
  const QDomElement element = layerNode.toElement();
  OrvMapLayer *layer = element.tagName() == QLatin1String( "maplayer" )
                       ? OrvMapLayerFactory::createFromXml( element, relativeBase( homePath() ), error ) : nullptr;
  if ( !layer )
  {
    mErrorMessage = error.isEmpty() ? QStringLiteral( "Not a map layer element" ) : error;
    return false;
  }
  emit readMapLayer( layer, element );
  // An empty result means the registry refused the layer, so it is still owned here. The message
  // is built first because it needs the id of the layer about to be deleted.
  if ( OrvMapLayerRegistry::instance()->addMapLayers( QList<OrvMapLayer *>() << layer ).isEmpty() )
  {
    mErrorMessage = QStringLiteral( "A layer with the id %1 is loaded already" ).arg( layer->id() );
    delete layer;
    return false;
  }
  return true;
}

// Creates the layers in file order and registers them one by one. A layer that cannot be created,
// or whose id is taken, is collected with its error and does not stop the rest.
void OrvProject::loadLayers( const QDomDocument &doc, const QString &projectDir )
{
  const QDomElement layersElement = doc.documentElement().firstChildElement( QStringLiteral( "projectlayers" ) );
  QList<QDomElement> elements;
  for ( QDomElement e = layersElement.firstChildElement( QStringLiteral( "maplayer" ) ); !e.isNull();
        e = e.nextSiblingElement( QStringLiteral( "maplayer" ) ) )
    elements << e;

  QList<QDomNode> badLayers;
  QStringList errors;
  const QString base = relativeBase( projectDir );
  for ( int i = 0; i < elements.size(); ++i )
  {
    const QDomElement &element = elements.at( i );
    emit loadingLayer( element.firstChildElement( QStringLiteral( "layername" ) ).text() );
    QString error;
    OrvMapLayer *layer = OrvMapLayerFactory::createFromXml( element, base, error );
    if ( layer )
    {
      readEmbeddedLayer( layer->id(), element );
      emit readMapLayer( layer, element );
      if ( OrvMapLayerRegistry::instance()->addMapLayers( QList<OrvMapLayer *>() << layer ).isEmpty() )
      {
        error = QStringLiteral( "The layer id %1 is used twice" ).arg( layer->id() );
        delete layer;
        layer = nullptr;
      }
    }
    if ( !layer )
    {
      badLayers << element;
      errors << error;
    }
    // Failed layers count as well, so with three elements the signal reports 1, 2 and 3 of 3
    // whatever happened to each.
    emit layerLoaded( i + 1, elements.size() );
  }

  if ( !badLayers.isEmpty() )
  {
    mErrorMessage = QStringLiteral( "%1 of %2 layers could not be loaded: %3" )
                    .arg( badLayers.size() ).arg( elements.size() ).arg( errors.join( QStringLiteral( "; " ) ) );
    // The handler goes first, as it may load some of these layers itself; keepUnreadLayers() then
    // stores those whose id is still unknown to the registry.
    mBadLayerHandler->handleBadLayers( badLayers, doc );
    keepUnreadLayers( badLayers, base );
  }
}

void OrvProject::keepUnreadLayers( const QList<QDomNode> &elements, const QString &projectDir )
{
  OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
  for ( const QDomNode &node : elements )
  {
    // An element without an id has no key to be stored under and is not kept; one whose id repeats
    // that of a loaded layer is skipped as well.
    const QString id = node.firstChildElement( QStringLiteral( "id" ) ).text();
    // A layer the handler loaded is written as any other.
    if ( id.isEmpty() || registry->mapLayer( id ) )
      continue;
    QDomElement element = mUnreadLayerDocument.importNode( node, true ).toElement();
    // Held in absolute form, so that a later save into another folder can make the source relative
    // to that folder.
    convertUnreadSource( element, false, projectDir );
    mUnreadLayers.insert( id, element );
  }
}

// Rewrites the datasource text in place, relative to projectDir when relative is true and absolute
// otherwise. The provider named in the element decides how its uri is converted; an element
// without a datasource is left alone.
void OrvProject::convertUnreadSource( QDomElement &element, bool relative, const QString &projectDir )
{
  QDomElement source = element.firstChildElement( QStringLiteral( "datasource" ) );
  if ( source.isNull() )
    return;
  const QString provider = element.firstChildElement( QStringLiteral( "provider" ) ).text();
  OrvProviderRegistry *registry = OrvProviderRegistry::instance();
  const QString text = relative ? registry->relativeUri( provider, source.text(), projectDir )
                       : registry->absoluteUri( provider, source.text(), projectDir );
  // The new text was computed from the old one above, so the children can go now; all of them,
  // because the text may be spread over several nodes.
  while ( source.hasChildNodes() )
    source.removeChild( source.firstChild() );
  source.appendChild( element.ownerDocument().createTextNode( text ) );
}

// The name has to change before write(), which takes both the target and the base for relative
// paths from mFile.
bool OrvProject::write( const QFileInfo &file )
{
  const QString oldHome = homePath();
  mFile = file;
  if ( !mFile.isAbsolute() )
    mFile.setFile( mFile.absoluteFilePath() );
  emit fileNameChanged();
  if ( homePath() != oldHome )
    emit homePathChanged();
  return write();
}

// Builds the whole document in memory and touches the disk only at the end. The dirty flag is
// cleared and projectSaved sent only after a successful commit, so a failed save leaves the flag
// as it was.
bool OrvProject::write()
{
  mErrorMessage.clear();
  if ( mFile.filePath().isEmpty() )
  {
    mErrorMessage = QStringLiteral( "The project has no file name" );
    return false;
  }

  QDomDocument doc( OrvLayerFiles::projectTag() );
  QDomElement root = doc.createElement( OrvLayerFiles::projectTag() );
  root.setAttribute( QStringLiteral( "version" ), OrvProjectFileTransform::currentVersion().text() );
  doc.appendChild( root );

  QDomElement titleElement = doc.createElement( QStringLiteral( "title" ) );
  titleElement.appendChild( doc.createTextNode( mTitle ) );
  root.appendChild( titleElement );

  const QString base = relativeBase( homePath() );
  QDomElement layersElement = doc.createElement( QStringLiteral( "projectlayers" ) );
  const QMap<QString, OrvMapLayer *> layers = OrvMapLayerRegistry::instance()->mapLayers();
  for ( OrvMapLayer *layer : layers )
  {
    QDomElement element = OrvMapLayerFactory::writeToXml( layer, doc, base );
    writeEmbeddedLayer( layer->id(), element );
    emit writeMapLayer( layer, element, doc );
    layersElement.appendChild( element );
  }
  writeUnreadLayers( layersElement, base );
  root.appendChild( layersElement );
  writeLayerTree( root );

  mProperties->writeXML( QStringLiteral( "properties" ), root, doc );

  QDomElement variablesElement = doc.createElement( QStringLiteral( "variables" ) );
  const QScopedPointer<OrvExpressionContextScope> variables( OrvExpressionContextUtils::projectScope() );
  for ( const QString &name : variables->variableNames() )
  {
    QDomElement v = doc.createElement( QStringLiteral( "variable" ) );
    v.setAttribute( QStringLiteral( "name" ), name );
    v.appendChild( doc.createTextNode( variables->variable( name ).toString() ) );
    variablesElement.appendChild( v );
  }
  root.appendChild( variablesElement );

  // The last point at which others can add to the document, before it is turned into text below;
  // the visibility presets are written through this signal.
  emit writeProject( doc );

  // Written beside the old file under a temporary name and renamed over it:
  // a failure at any point leaves the old file whole.
  OrvFileWriter out( mFile.filePath() );
  const QByteArray text = OrvXmlUtils::toByteArray( doc, 2 );
  if ( !out.open() || !out.write( text ) || !out.commit() )
  {
    mErrorMessage = QStringLiteral( "Unable to save to %1: %2" ).arg( mFile.filePath(), out.errorString() );
    out.cancelWriting();
    return false;
  }
  setDirty( false );
  emit projectSaved();
  return true;
}

// Walks from the root key through scope and then the names of path; an empty path gives the key of
// the scope itself. With create, missing keys are added on the way; without it, the first name
// that is missing or holds a value gives null.
OrvPropertyKey *OrvProject::keyFor( const QString &scope, const QStringList &path, bool create ) const
{
  OrvPropertyKey *key = mProperties.data();
  QStringList names = path;
  names.prepend( scope );
  for ( const QString &name : names )
  {
    OrvProperty *child = key->find( name );
    if ( child && child->isKey() )
    {
      key = static_cast<OrvPropertyKey *>( child );
    }
    else if ( create )
    {
      key = key->addKey( name );
    }
    else
    {
      return nullptr;
    }
  }
  return key;
}

// Stores value under scope and key, making the parent keys as needed: scope Paths with key
// /Absolute puts the value Absolute into the key Paths.
bool OrvProject::writeEntryValue( const QString &scope, const QString &key, const QVariant &value )
{
  QStringList path = keyPath( key );
  if ( scope.isEmpty() || path.isEmpty() )
    return false;
  const QString name = path.takeLast();
  OrvPropertyKey *parent = keyFor( scope, path, true );
  OrvProperty *old = parent->find( name );
  // The types are compared too, because QVariant finds 1 and true equal, and replacing an int by a
  // bool has to be stored. Writing the same value again leaves the dirty flag alone.
  if ( old && old->isValue() && old->value() == value && old->value().type() == value.type() )
    return true;
  parent->setValue( name, value );
  setDirty( true );
  return true;
}

bool OrvProject::writeEntry( const QString &scope, const QString &key, bool value ) { return writeEntryValue( scope, key, value ); }
bool OrvProject::writeEntry( const QString &scope, const QString &key, double value ) { return writeEntryValue( scope, key, value ); }
bool OrvProject::writeEntry( const QString &scope, const QString &key, int value ) { return writeEntryValue( scope, key, value ); }
bool OrvProject::writeEntry( const QString &scope, const QString &key, const QString &value ) { return writeEntryValue( scope, key, value ); }
bool OrvProject::writeEntry( const QString &scope, const QString &key, const QStringList &value ) { return writeEntryValue( scope, key, value ); }

// Common lookup of the typed read methods. found must not be null, and becomes true only when the
// last name of the path holds a value; a key of that name does not count.
QVariant OrvProject::entryValue( const QString &scope, const QString &key, bool *found ) const
{
  QStringList path = keyPath( key );
  *found = false;
  if ( path.isEmpty() )
    return QVariant();
  const QString name = path.takeLast();
  const OrvPropertyKey *parent = keyFor( scope, path, false );
  const OrvProperty *node = parent ? parent->find( name ) : nullptr;
  if ( !node || !node->isValue() )
    return QVariant();
  *found = true;
  return node->value();
}

QStringList OrvProject::readListEntry( const QString &scope, const QString &key, const QStringList &def, bool *ok ) const
{
  bool found = false;
  const QVariant value = entryValue( scope, key, &found );
  found = found && value.canConvert<QStringList>();
  if ( ok )
    *ok = found;
  return found ? value.toStringList() : def;
}

QString OrvProject::readEntry( const QString &scope, const QString &key, const QString &def, bool *ok ) const
{
  bool found = false;
  const QVariant value = entryValue( scope, key, &found );
  found = found && value.canConvert<QString>();
  if ( ok )
    *ok = found;
  return found ? value.toString() : def;
}

int OrvProject::readNumEntry( const QString &scope, const QString &key, int def, bool *ok ) const
{
  bool found = false;
  const QVariant value = entryValue( scope, key, &found );
  // toInt() overwrites found, so a stored "12" gives 12, while "abc" clears found and the default
  // is returned.
  const int number = found ? value.toInt( &found ) : def;
  if ( ok )
    *ok = found;
  return found ? number : def;
}

double OrvProject::readDoubleEntry( const QString &scope, const QString &key, double def, bool *ok ) const
{
  bool found = false;
  const QVariant value = entryValue( scope, key, &found );
  const double number = found ? value.toDouble( &found ) : def;
  if ( ok )
    *ok = found;
  return found ? number : def;
}

bool OrvProject::readBoolEntry( const QString &scope, const QString &key, bool def, bool *ok ) const
{
  bool found = false;
  const QVariant value = entryValue( scope, key, &found );
  bool result = def;
  if ( found )
  {
    // Strings are matched by hand because QVariant takes any text other than an empty one, "0" or
    // "false" as true. Here " TRUE " is accepted after trimming, and "yes" counts as not found, so
    // def is returned.
    if ( value.type() == QVariant::String )
    {
      const QString text = value.toString().trimmed().toLower();
      found = text == QLatin1String( "true" ) || text == QLatin1String( "false" ) || text == QLatin1String( "1" ) || text == QLatin1String( "0" );
      result = text == QLatin1String( "true" ) || text == QLatin1String( "1" );
    }
    else
    {
      found = value.canConvert<bool>();
      result = value.toBool();
    }
  }
  if ( ok )
    *ok = found;
  return found ? result : def;
}

// The result tells whether the entry is absent afterwards, so removing one that never existed
// gives true without marking the project dirty. A key without names is refused, which keeps a
// whole scope from being removed this way.
bool OrvProject::removeEntry( const QString &scope, const QString &key )
{
  QStringList path = keyPath( key );
  if ( path.isEmpty() )
    return false;
  const QString name = path.takeLast();
  OrvPropertyKey *parent = keyFor( scope, path, false );
  if ( parent && parent->find( name ) )
  {
    parent->removeKey( name );
    setDirty( true );
  }
  return !parent || !parent->find( name );
}

QStringList OrvProject::entryList( const QString &scope, const QString &key ) const
{
  QStringList entries;
  if ( const OrvPropertyKey *k = keyFor( scope, keyPath( key ), false ) )
    k->entryList( entries );
  return entries;
}

QStringList OrvProject::subkeyList( const QString &scope, const QString &key ) const
{
  QStringList entries;
  if ( const OrvPropertyKey *k = keyFor( scope, keyPath( key ), false ) )
    k->subkeyList( entries );
  return entries;
}

void OrvProject::dumpProperties() const
{
  mProperties->dump();
}

void OrvProject::clearProperties()
{
  mProperties->clearKeys();
  setDirty( true );
}

// Gives an empty base when the project is set to absolute paths, and projectDir otherwise. Loading
// and saving both take their base from here, so they agree on the form of the sources.
QString OrvProject::relativeBase( const QString &projectDir ) const
{
  return readBoolEntry( QStringLiteral( "Paths" ), QStringLiteral( "/Absolute" ), false ) ? QString() : projectDir;
}

// Makes a relative local path absolute against the given base, or against the project's folder
// when none is given. From /data/city, ../roads.shp becomes /data/roads.shp. URLs, connection
// strings and absolute paths come back unchanged.
QString OrvProject::readPath( QString filename, const QString &relativeBasePath ) const
{
  const QString base = relativeBasePath.isEmpty() ? homePath() : relativeBasePath;
  const QString path = OrvMapLayer::sourcePath( filename );
  if ( base.isEmpty() || !isLocalFile( path ) || !QFileInfo( path ).isRelative() )
    return filename;
  // What follows the path in filename is put back behind it, so sourcePath() has to return a
  // leading part of filename.
  return QDir::cleanPath( QDir( base ).absoluteFilePath( path ) ) + filename.mid( path.size() );
}

QString OrvProject::writePath( const QString &filename, const QString &relativeBasePath ) const
{
  if ( readBoolEntry( QStringLiteral( "Paths" ), QStringLiteral( "/Absolute" ), false ) )
    return filename;
  const QString base = relativeBasePath.isEmpty() ? homePath() : relativeBasePath;
  const QString path = OrvMapLayer::sourcePath( filename );
  if ( base.isEmpty() || !isLocalFile( path ) || !QFileInfo( path ).isAbsolute() )
    return filename;
  QString rel = QDir( base ).relativeFilePath( path );
  // Paths below the base get a leading ./ and those outside keep their ../: from /data/city,
  // /data/city/a.shp becomes ./a.shp and /data/roads.shp becomes ../roads.shp.
  if ( !rel.startsWith( QLatin1String( "../" ) ) && rel != QLatin1String( ".." ) )
    rel.prepend( QStringLiteral( "./" ) );
  return rel + filename.mid( path.size() );
}

void OrvProject::setBadLayerHandler( OrvProjectBadLayerHandler *handler )
{
  // The project owns the handler from here on. Null brings back the default one, so loadLayers()
  // can call the handler without a test.
  mBadLayerHandler.reset( handler ? handler : new OrvProjectBadLayerDefaultHandler() );
}

void OrvProject::setTopologicalEditing( bool enabled )
{
  writeEntry( QStringLiteral( "Digitizing" ), QStringLiteral( "/TopologicalEditing" ), enabled ? 1 : 0 );
}

bool OrvProject::topologicalEditing() const
{
  return readNumEntry( QStringLiteral( "Digitizing" ), QStringLiteral( "/TopologicalEditing" ), 0 ) != 0;
}

Orvo::UnitType OrvProject::distanceUnits() const
{
  bool ok = false;
  // An entry that cannot be decoded falls back to metres without an error; areaUnits() does the
  // same with square metres.
  const Orvo::UnitType unit = OrvUnitTypes::decodeDistanceUnit( readEntry( QStringLiteral( "Measurement" ), QStringLiteral( "/DistanceUnits" ) ), &ok );
  return ok ? unit : Orvo::Meters;
}

OrvUnitTypes::AreaUnit OrvProject::areaUnits() const
{
  bool ok = false;
  const OrvUnitTypes::AreaUnit unit = OrvUnitTypes::decodeAreaUnit( readEntry( QStringLiteral( "Measurement" ), QStringLiteral( "/AreaUnits" ) ), &ok );
  return ok ? unit : OrvUnitTypes::SquareMeters;
}

bool OrvProject::evaluateDefaultValues() const
{
  return readBoolEntry( QStringLiteral( "Editing" ), QStringLiteral( "/EvaluateDefaultValues" ), false );
}

void OrvProject::setEvaluateDefaultValues( bool evaluateDefaultValues )
{
  writeEntry( QStringLiteral( "Editing" ), QStringLiteral( "/EvaluateDefaultValues" ), evaluateDefaultValues );
}

bool OrvProject::autoTransaction() const
{
  return readBoolEntry( QStringLiteral( "Editing" ), QStringLiteral( "/AutoTransaction" ), false );
}

void OrvProject::setAutoTransaction( bool autoTransaction )
{
  // The entry goes in first, because applyAutoTransaction() reads the setting back from it.
  writeEntry( QStringLiteral( "Editing" ), QStringLiteral( "/AutoTransaction" ), autoTransaction );
  applyAutoTransaction();
}

namespace
{
  // One handler for the process, not one per project; while it is null the setting is only stored.
  OrvProject::AutoTransactionHandler sAutoTransactionHandler = nullptr;
}

void OrvProject::setAutoTransactionHandler( AutoTransactionHandler handler )
{
  sAutoTransactionHandler = handler;
}

void OrvProject::applyAutoTransaction()
{
  if ( sAutoTransactionHandler )
    sAutoTransactionHandler( this, autoTransaction() );
}

QStringList OrvProject::nonIdentifiableLayers() const
{
  return readListEntry( QStringLiteral( "Identify" ), QStringLiteral( "/disabledLayers" ) );
}

void OrvProject::setNonIdentifiableLayers( const QList<OrvMapLayer *> &layers )
{
  QStringList ids;
  for ( const OrvMapLayer *layer : layers )
  {
    if ( layer )
      ids << layer->id();
  }
  setNonIdentifiableLayers( ids );
}

void OrvProject::setNonIdentifiableLayers( const QStringList &layerIds )
{
  writeEntry( QStringLiteral( "Identify" ), QStringLiteral( "/disabledLayers" ), layerIds );
  // The signal goes out even when the list is unchanged, although writeEntry() marks the project
  // dirty only for a real change.
  emit nonIdentifiableLayersChanged( layerIds );
}
