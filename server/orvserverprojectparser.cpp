/*
 * Reads the settings, layers, groups and composers of a project from its XML and makes its map
 * layers on demand. A Version holds the parsed document, the indexes built from it once and the
 * store of layers made from it; the first constructor fills one, the second takes a source that
 * supplies them. Layers are made in createLayerFromElement(), which first makes the layers they
 * join, then enters each in the shared registry and keeps it in the store, which deletes it with
 * the version. The service methods build on these to fill capabilities documents and list what is
 * published.
 */
#include "server/orvserverprojectparser.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRecursiveMutex>

#include "crs/orvcoordinatetransform.h"
#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerfactory.h"
#include "layers/orvmaplayerregistry.h"
#include "vector/orvvectorlayer.h"
#include "server/orvwfsschema.h"
#include "server/orvwmsutils.h"

namespace
{
  //! The project (its path) and the version (its layer store) that made a layer.
  struct Maker
  {
    QString path;
    // Compared as an address to tell versions apart, never read through.
    const void *store = nullptr;
  };

  //! The makers of the layers the stores hold now, guarded by madeMutex().
  QHash<const OrvMapLayer *, Maker> &made()
  {
    // Made on the heap and not deleted, so that a store released while the process ends can still
    // take its layers out.
    static auto *sMade = new QHash<const OrvMapLayer *, Maker>();
    return *sMade;
  }

  QMutex &madeMutex()
  {
    static auto *sMutex = new QMutex();
    return *sMutex;
  }

  //! True when \a layer was made by another version (store) of the project \a path than \a store.
  bool ofAnotherVersion( const OrvMapLayer *layer, const QString &path, const void *store )
  {
    // A layer with no entry here gives false, so it keeps its place in the registry and the
    // project's layer has to take another id.
    QMutexLocker lock( &madeMutex() );
    const auto it = made().constFind( layer );
    return it != made().constEnd() && it->path == path && it->store != store;
  }
}

// The layers made from the project's elements. They are put in the layer
// registry (which the render jobs read) without handing it ownership, and
// leave it when the store goes. A layer whose id another layer of the
// registry already has (the same project file served from two paths) is
// registered under an id of its own; one of another version of the same
// project (kept for a request still under way) gives way instead, and is
// registered again when its own version is used again: the services find
// a layer's settings by its id.
struct OrvServerProjectParser::LayerStore
{
  //! Held while layers are looked up or made: requests and scripts outside them share a version.
  QRecursiveMutex mutex;
  // Keyed by the id in the project file, which differs from the layer's own id when that was
  // taken. Layers made without the cache are here too, under the id with "#uncached" added.
  QHash<QString, OrvMapLayer *> layers;
  //! The ids of the layers being made: a layer that joins itself through others is not made twice.
  QSet<QString> making;

  ~LayerStore()
  {
    OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
    for ( OrvMapLayer *layer : qAsConst( layers ) )
    {
      if ( !layer )
        continue;
      {
        // The entry goes before the layer is deleted: a new layer could get the same address and
        // would be taken for this one.
        QMutexLocker lock( &madeMutex() );
        made().remove( layer );
      }
      // Another layer may hold the id by now, such as that of a newer version, and must stay
      // registered.
      if ( registry->mapLayer( layer->id() ) == layer )
        registry->removeMapLayer( layer );
      delete layer;
    }
  }

  //! Registers \a layer of the project \a path under its id, where a layer of another version of it may be.
  void enter( OrvMapLayer *layer, const QString &path )
  {
    OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
    OrvMapLayer *there = registry->mapLayer( layer->id() );
    // A layer that is not from another version of the project keeps the id, and this one stays out
    // of the registry.
    if ( there == layer || ( there && !ofAnotherVersion( there, path, this ) ) )
      return;
    if ( there )
      registry->removeMapLayer( there );
    registry->addMapLayer( layer, false, false );
  }
};

// One reading of the project. Once the constructor has filled it, the indexes stay as they are;
// what still changes is the layer store and whatever callers do to the document's nodes. Whoever
// holds a shared pointer to it keeps its layers alive too.
struct OrvServerProjectParser::Version
{
  //! Mutable for xmlDocument(): its nodes are the caller's to change, as before.
  mutable QDomDocument doc;
  bool hasDocument = false;
  QList<QDomElement> elements;
  // The two maps keep one element for each key: where layers share an id or a name, the later one
  // in the document wins, while the list above has both.
  QHash<QString, QDomElement> elementsById;
  QHash<QString, QDomElement> elementsByName;
  QList<QDomElement> legendGroups;
  QSet<QString> restricted;
  QDomNode datumTransforms;
  bool useLayerIds = false;
  //! The layers made from the elements, released with the version.
  mutable LayerStore layers;
};

OrvServerProjectParser::OrvServerProjectParser( QDomDocument *xmlDoc, const QString &filePath )
  : mProjectPath( filePath )
{
  const std::shared_ptr<Version> v = std::make_shared<Version>();
  // Set before the version is filled, because serverBoolEntry(), layerName() and other calls below
  // read it through version(). Without a document it stays an empty version, so the getters need
  // no null check.
  mFixed = v;
  if ( !xmlDoc )
    return;
  // The version is filled before anyone else sees it; the calls below read what is filled so far.
  v->doc = *xmlDoc;
  v->hasDocument = true;
  // Read before the loop, since layerName() depends on it: elementsByName would otherwise get
  // names where ids are wanted.
  v->useLayerIds = serverBoolEntry( QStringLiteral( "WMS/UseLayerIDs" ), false );
  const QDomNodeList layers = v->doc.documentElement().firstChildElement( QStringLiteral( "projectlayers" ) ).elementsByTagName( QStringLiteral( "maplayer" ) );
  for ( int i = 0; i < layers.size(); ++i )
  {
    const QDomElement e = layers.at( i ).toElement();
    v->elements << e;
    v->elementsById.insert( layerId( e ), e );
    v->elementsByName.insert( layerName( e ), e );
  }
  // Taken from the whole document, so the root of the layer tree and the groups in layout legends
  // are among them; publishedGroupElement() searches the layer tree alone.
  const QDomNodeList groups = v->doc.documentElement().elementsByTagName( QStringLiteral( "layer-tree-group" ) );
  for ( int i = 0; i < groups.size(); ++i )
    v->legendGroups << groups.at( i ).toElement();
  const QStringList restricted = serverListEntry( QStringLiteral( "WMS/RestrictedLayers" ) );
  v->restricted = QSet<QString>( restricted.begin(), restricted.end() );
  // Found once: every map drawn applies them.
  const QDomNodeList transforms = v->doc.documentElement().elementsByTagName( QStringLiteral( "layer_coordinate_transform_info" ) );
  if ( !transforms.isEmpty() )
    v->datumTransforms = transforms.at( 0 ).parentNode();
}

OrvServerProjectParser::OrvServerProjectParser( const QString &filePath, Source source )
  : mProjectPath( filePath )
  , mSource( std::move( source ) )
{
}

// The result is used without a null check, so a source has to give a version each time. It may
// give another one at the next call: methods that need several things from a version hold it in a
// local variable, and those that call other getters get matching answers as long as the source
// stays with one version.
std::shared_ptr<const OrvServerProjectParser::Version> OrvServerProjectParser::version() const
{
  return mSource ? mSource() : mFixed;
}

QDomDocument *OrvServerProjectParser::xmlDocument() const
{
  // The pointer does not keep the version alive: it is valid while the parser or its source still
  // holds that version.
  const std::shared_ptr<const Version> v = version();
  return v->hasDocument ? &v->doc : nullptr;
}

std::unique_ptr<QDomDocument> OrvServerProjectParser::sharedDocument() const
{
  // A QDomDocument copy shares its nodes with the original, so they outlive the version, and a
  // change made through the copy shows in the version's document too.
  const std::shared_ptr<const Version> v = version();
  return v->hasDocument ? std::make_unique<QDomDocument>( v->doc ) : nullptr;
}

QDomNode OrvServerProjectParser::datumTransformsNode() const
{
  return version()->datumTransforms;
}

bool OrvServerProjectParser::useLayerIDs() const
{
  return version()->useLayerIds;
}

int OrvServerProjectParser::numberOfLayers() const
{
  return version()->elements.size();
}

QList<QDomElement> OrvServerProjectParser::projectLayerElements() const
{
  return version()->elements;
}

QHash<QString, QDomElement> OrvServerProjectParser::projectLayerElementsById() const
{
  return version()->elementsById;
}

QHash<QString, QDomElement> OrvServerProjectParser::projectLayerElementsByName() const
{
  return version()->elementsByName;
}

QList<QDomElement> OrvServerProjectParser::legendGroupElements() const
{
  return version()->legendGroups;
}

QSet<QString> OrvServerProjectParser::restrictedLayers() const
{
  return version()->restricted;
}

OrvServerProjectParser::~OrvServerProjectParser() = default;

// Walks from properties into the scope and then down the parts of the key: scope "Server" with key
// "WMS/Title" reads properties/Server/WMS/Title. A missing step gives a null element.
QDomElement OrvServerProjectParser::entryElement( const QString &scope, const QString &key ) const
{
  const std::shared_ptr<const Version> v = version();
  if ( !v->hasDocument )
    return QDomElement();
  QDomElement e = v->doc.documentElement().firstChildElement( QStringLiteral( "properties" ) ).firstChildElement( scope );
  const QStringList path = key.split( QLatin1Char( '/' ), Qt::SkipEmptyParts );
  for ( const QString &part : path )
  {
    if ( e.isNull() )
      break;
    e = e.firstChildElement( part );
  }
  return e;
}

QString OrvServerProjectParser::entry( const QString &scope, const QString &key, const QString &def ) const
{
  const QDomElement e = entryElement( scope, key );
  // An element without a type is a step on the way to other entries, whose joined text is no
  // value. An entry that is there but empty gives an empty string, not def.
  if ( e.isNull() || !e.hasAttribute( QStringLiteral( "type" ) ) )
    return def;
  return e.text();
}

QStringList OrvServerProjectParser::listEntry( const QString &scope, const QString &key ) const
{
  const QDomElement e = entryElement( scope, key );
  QStringList values;
  if ( e.isNull() )
    return values;
  // A single value is taken as a list of one, and an empty one as an empty list.
  if ( e.attribute( QStringLiteral( "type" ) ) != QLatin1String( "QStringList" ) )
  {
    if ( !e.text().isEmpty() )
      values << e.text();
    return values;
  }
  for ( QDomElement v = e.firstChildElement( QStringLiteral( "value" ) ); !v.isNull(); v = v.nextSiblingElement( QStringLiteral( "value" ) ) )
    values << v.text();
  return values;
}

QString OrvServerProjectParser::serverEntry( const QString &key, const QString &def ) const
{
  return entry( QStringLiteral( "Server" ), key, def );
}

QStringList OrvServerProjectParser::serverListEntry( const QString &key ) const
{
  return listEntry( QStringLiteral( "Server" ), key );
}

int OrvServerProjectParser::serverNumEntry( const QString &key, int def ) const
{
  bool ok = false;
  const int v = serverEntry( key ).toInt( &ok );
  // "12" gives 12, while "12.5", "12px" and empty text give def.
  return ok ? v : def;
}

bool OrvServerProjectParser::serverBoolEntry( const QString &key, bool def ) const
{
  // Case and surrounding blanks do not matter, so " TRUE " is true; any other word, "yes" for one,
  // gives def.
  const QString v = serverEntry( key ).trimmed().toLower();
  if ( v == QLatin1String( "true" ) || v == QLatin1String( "1" ) )
    return true;
  if ( v == QLatin1String( "false" ) || v == QLatin1String( "0" ) )
    return false;
  return def;
}

QString OrvServerProjectParser::projectTitle() const
{
  const std::shared_ptr<const Version> v = version();
  if ( !v->hasDocument )
    return QString();
  const QString title = serverEntry( QStringLiteral( "WMS/Title" ) );
  if ( !title.isEmpty() )
    return title;
  const QString projectTitle = v->doc.documentElement().firstChildElement( QStringLiteral( "title" ) ).text();
  // With no title at all the file's name serves, cut at its last dot: /srv/town.v2.xml gives
  // "town.v2".
  return projectTitle.isEmpty() ? QFileInfo( mProjectPath ).completeBaseName() : projectTitle;
}

// Takes the project's CRS, else that of the first layer whose authid is recognised, else
// EPSG:4326. It reads elements and makes no layers, so layerBoundingBoxInProjectCRS() can call it
// while it works on one.
OrvCoordinateReferenceSystem OrvServerProjectParser::projectCRS() const
{
  const std::shared_ptr<const Version> v = version();
  const QString authid = entry( QStringLiteral( "SpatialRefSys" ), QStringLiteral( "ProjectCrs" ) );
  OrvCoordinateReferenceSystem crs;
  if ( !authid.isEmpty() && crs.createFromOgcWmsCrs( authid ) )
    return crs;
  for ( const QDomElement &e : v->elements )
  {
    const QString layerCrs = e.firstChildElement( QStringLiteral( "srs" ) ).firstChildElement( QStringLiteral( "spatialrefsys" ) ).firstChildElement( QStringLiteral( "authid" ) ).text();
    if ( !layerCrs.isEmpty() && crs.createFromOgcWmsCrs( layerCrs ) )
      return crs;
  }
  crs.createFromOgcWmsCrs( QStringLiteral( "EPSG:4326" ) );
  return crs;
}

OrvRectangle OrvServerProjectParser::mapRectangle() const
{
  const QStringList values = serverListEntry( QStringLiteral( "WMS/Extent" ) );
  // The numbers are west, south, east and north. One that is missing or unreadable drops the whole
  // extent: with 0, 0, 10, x, projectExtent() works it out from the layers instead.
  if ( values.size() != 4 )
    return OrvRectangle();
  bool ok[4];
  const OrvRectangle r( values[0].toDouble( &ok[0] ), values[1].toDouble( &ok[1] ), values[2].toDouble( &ok[2] ), values[3].toDouble( &ok[3] ) );
  return ok[0] && ok[1] && ok[2] && ok[3] ? r : OrvRectangle();
}

OrvRectangle OrvServerProjectParser::projectExtent() const
{
  const std::shared_ptr<const Version> v = version();
  const OrvRectangle set = mapRectangle();
  // A configured extent spares the loop below, which makes every layer of the project to learn its
  // extent.
  if ( !set.isEmpty() )
    return set;
  OrvRectangle extent;
  bool first = true;
  for ( const QDomElement &e : v->elements )
  {
    const OrvRectangle r = layerBoundingBoxInProjectCRS( e, v->doc );
    if ( r.isEmpty() || !r.isFinite() )
      continue;
    // The first usable box replaces the default rectangle instead of being combined with it, so
    // the default adds nothing to the result.
    if ( first )
      extent = r;
    else
      extent.combineExtentWith( r );
    first = false;
  }
  return extent;
}

QDomElement OrvServerProjectParser::propertiesElem() const
{
  const std::shared_ptr<const Version> v = version();
  return v->hasDocument ? v->doc.documentElement().firstChildElement( QStringLiteral( "properties" ) ) : QDomElement();
}

// Relative names are taken from the project file's folder: with /srv/p/town.xml, "../data/a.tif"
// becomes /srv/data/a.tif. Empty and absolute names come back unchanged.
QString OrvServerProjectParser::convertToAbsolutePath( const QString &file ) const
{
  if ( file.isEmpty() || QFileInfo( file ).isAbsolute() )
    return file;
  return QDir::cleanPath( QFileInfo( mProjectPath ).absoluteDir().absoluteFilePath( file ) );
}

QStringList OrvServerProjectParser::supportedOutputCrsList() const
{
  QStringList crsList = serverListEntry( QStringLiteral( "WMS/CrsList" ) );
  // A configured list is used as it stands. Without one the project's CRS comes first and
  // EPSG:4326 follows, unless they are the same.
  if ( crsList.isEmpty() )
  {
    crsList << projectCRS().authid();
    if ( !crsList.contains( QStringLiteral( "EPSG:4326" ) ) )
      crsList << QStringLiteral( "EPSG:4326" );
  }
  return crsList;
}

QString OrvServerProjectParser::serviceUrl() const
{
  return serverEntry( QStringLiteral( "WMS/Url" ) );
}

QString OrvServerProjectParser::wfsServiceUrl() const
{
  return serverEntry( QStringLiteral( "WFS/Url" ) );
}

QString OrvServerProjectParser::wcsServiceUrl() const
{
  return serverEntry( QStringLiteral( "WCS/Url" ) );
}

// Appends the elements in the order the WMS schema sets, so moving a block can make the document
// invalid. The texts come from the project's WMS entries whatever service is named, and the last
// argument has no effect.
void OrvServerProjectParser::serviceCapabilities( QDomElement &parentElement, QDomDocument &doc, const QString &service, bool ) const
{
  QDomElement serviceElem = doc.createElement( QStringLiteral( "Service" ) );
  auto addText = [&]( const QString &name, const QString &text ) {
    QDomElement e = doc.createElement( name );
    e.appendChild( doc.createTextNode( text ) );
    serviceElem.appendChild( e );
  };
  addText( QStringLiteral( "Name" ), service == QLatin1String( "WMS" ) ? QStringLiteral( "WMS" ) : service );
  addText( QStringLiteral( "Title" ), projectTitle() );
  const QString abstract = serverEntry( QStringLiteral( "WMS/Abstract" ) );
  if ( !abstract.isEmpty() )
    addText( QStringLiteral( "Abstract" ), abstract );
  const QStringList keywords = serverListEntry( QStringLiteral( "WMS/Keywords" ) );
  if ( !keywords.isEmpty() )
  {
    QDomElement list = doc.createElement( QStringLiteral( "KeywordList" ) );
    for ( const QString &k : keywords )
    {
      QDomElement e = doc.createElement( QStringLiteral( "Keyword" ) );
      e.appendChild( doc.createTextNode( k ) );
      list.appendChild( e );
    }
    serviceElem.appendChild( list );
  }
  QDomElement online = doc.createElement( QStringLiteral( "OnlineResource" ) );
  online.setAttribute( QStringLiteral( "xmlns:xlink" ), QStringLiteral( "http://www.w3.org/1999/xlink" ) );
  online.setAttribute( QStringLiteral( "xlink:type" ), QStringLiteral( "simple" ) );
  online.setAttribute( QStringLiteral( "xlink:href" ), serviceUrl() );
  serviceElem.appendChild( online );
  QString organization, person, mail;
  serviceContact( organization, person, mail );
  if ( !organization.isEmpty() || !person.isEmpty() || !mail.isEmpty() )
  {
    QDomElement contact = doc.createElement( QStringLiteral( "ContactInformation" ) );
    QDomElement primary = doc.createElement( QStringLiteral( "ContactPersonPrimary" ) );
    QDomElement p = doc.createElement( QStringLiteral( "ContactPerson" ) );
    p.appendChild( doc.createTextNode( person ) );
    QDomElement o = doc.createElement( QStringLiteral( "ContactOrganization" ) );
    o.appendChild( doc.createTextNode( organization ) );
    primary.appendChild( p );
    primary.appendChild( o );
    contact.appendChild( primary );
    if ( !mail.isEmpty() )
    {
      QDomElement m = doc.createElement( QStringLiteral( "ContactElectronicMailAddress" ) );
      m.appendChild( doc.createTextNode( mail ) );
      contact.appendChild( m );
    }
    serviceElem.appendChild( contact );
  }
  // "none" stands in for an entry that is absent; one that is set but empty is written empty.
  addText( QStringLiteral( "Fees" ), serverEntry( QStringLiteral( "WMS/Fees" ), QStringLiteral( "none" ) ) );
  addText( QStringLiteral( "AccessConstraints" ), serverEntry( QStringLiteral( "WMS/AccessConstraints" ), QStringLiteral( "none" ) ) );
  parentElement.appendChild( serviceElem );
}

void OrvServerProjectParser::serviceContact( QString &organization, QString &person, QString &mail ) const
{
  organization = serverEntry( QStringLiteral( "WMS/ContactOrganization" ) );
  person = serverEntry( QStringLiteral( "WMS/ContactPerson" ) );
  mail = serverEntry( QStringLiteral( "WMS/ContactMail" ) );
}

void OrvServerProjectParser::owsServiceProvider( QDomElement &parentElement, QDomDocument &doc ) const
{
  QString organization, person, mail;
  serviceContact( organization, person, mail );
  // Returns the new child so that others can be put in it: a QDomElement is a handle to the node
  // in the tree. With the text left out no text node is made.
  const auto append = [&doc]( QDomElement &parent, const QString &name, const QString &text = QString() )
  {
    QDomElement e = doc.createElement( name );
    if ( !text.isNull() )
      e.appendChild( doc.createTextNode( text ) );
    parent.appendChild( e );
    return e;
  };
  QDomElement provider = append( parentElement, QStringLiteral( "ows:ServiceProvider" ) );
  // A provider needs a name: without an organization it is the person, and without either the
  // project's title.
  append( provider, QStringLiteral( "ows:ProviderName" ), !organization.isEmpty() ? organization : !person.isEmpty() ? person : projectTitle() );
  QDomElement contact = append( provider, QStringLiteral( "ows:ServiceContact" ) );
  if ( !person.isEmpty() )
    append( contact, QStringLiteral( "ows:IndividualName" ), person );
  if ( !mail.isEmpty() )
  {
    QDomElement info = append( contact, QStringLiteral( "ows:ContactInfo" ) );
    QDomElement address = append( info, QStringLiteral( "ows:Address" ) );
    append( address, QStringLiteral( "ows:ElectronicMailAddress" ), mail );
  }
}

QString OrvServerProjectParser::layerId( const QDomElement &layerElem ) const
{
  return layerElem.firstChildElement( QStringLiteral( "id" ) ).text();
}

// The name a layer is published under: its id if the project asks for that, else its short name,
// else its layer name. Restrictions are compared with this same name, so a change here also
// changes which layers are withheld.
QString OrvServerProjectParser::layerName( const QDomElement &layerElem ) const
{
  const std::shared_ptr<const Version> v = version();
  if ( v->useLayerIds )
    return layerId( layerElem );
  const QString shortName = layerElem.firstChildElement( QStringLiteral( "shortname" ) ).text();
  if ( !shortName.isEmpty() )
    return shortName;
  return layerElem.firstChildElement( QStringLiteral( "layername" ) ).text();
}

QString OrvServerProjectParser::layerIdFromLegendLayer( const QDomElement &legendLayer ) const
{
  return legendLayer.attribute( QStringLiteral( "id" ) );
}

QDomElement OrvServerProjectParser::publishedLayerElement( const QString &name ) const
{
  const std::shared_ptr<const Version> v = version();
  // A restricted layer gives the same null element as an unknown one, so a caller cannot tell them
  // apart.
  if ( v->restricted.contains( name ) )
    return QDomElement();
  return v->elementsByName.value( name );
}

QDomElement OrvServerProjectParser::publishedGroupElement( const QString &name ) const
{
  const std::shared_ptr<const Version> v = version();
  if ( name.isEmpty() || v->restricted.contains( name ) )
    return QDomElement();
  // The groups of the project's layer tree (not those of its layouts' legends), below its root.
  const QDomNodeList groups = legendElem().elementsByTagName( QStringLiteral( "layer-tree-group" ) );
  for ( int i = 0; i < groups.size(); ++i )
  {
    const QDomElement group = groups.at( i ).toElement();
    if ( group.attribute( QStringLiteral( "name" ) ) == name )
      return group;
  }
  return QDomElement();
}

// Takes the id of the project file. Restrictions are not looked at, so a restricted layer can
// still be made for another that joins it.
OrvMapLayer *OrvServerProjectParser::mapLayerFromLayerId( const QString &lId, bool useCache ) const
{
  const std::shared_ptr<const Version> v = version();
  const auto it = v->elementsById.constFind( lId );
  if ( it == v->elementsById.constEnd() )
    return nullptr;
  return createLayerFromElement( it.value(), useCache );
}

// Returns the layer of a project element, from the store if useCache is set and it is there, else
// newly made. The store owns it either way, so the caller must not delete it. The result is null
// for a null element, for a layer the factory cannot make and for one whose joined layers are
// still being made further up the stack.
OrvMapLayer *OrvServerProjectParser::createLayerFromElement( const QDomElement &elem, bool useCache ) const
{
  if ( elem.isNull() )
    return nullptr;
  const std::shared_ptr<const Version> v = version();
  // Recursive, since joins and value relations come back here on the same thread. v is declared
  // first, so the mutex outlives the lock on it.
  const QMutexLocker lock( &v->layers.mutex );
  const QString id = layerId( elem );
  if ( useCache && v->layers.layers.contains( id ) )
  {
    // The render jobs and the joins find layers in the registry, which a
    // script may have emptied (a project cleared in the same process): the
    // layer is registered again, with the layers it joins and those its
    // value relations name (each once, however they name each other).
    OrvMapLayer *layer = v->layers.layers.value( id );
    // A layer already being registered further up is returned at once; going on would follow
    // layers that name each other without end.
    if ( !layer || v->layers.making.contains( id ) )
      return layer;
    v->layers.making.insert( id );
    addJoinLayersForElement( elem );
    v->layers.enter( layer, mProjectPath );
    addValueRelationLayersForLayer( qobject_cast<OrvVectorLayer *>( layer ) );
    v->layers.making.remove( id );
    return layer;
  }

  // Two layers that join each other end here: while A is made, B is made for it, and B's own join
  // finds A in the set and gets null.
  if ( v->layers.making.contains( id ) )
    return nullptr;
  // The layers joined to this one are made first, and its joins name them by the ids they are registered under.
  QDomElement element = elem.cloneNode( true ).toElement();
  v->layers.making.insert( id );
  addJoinLayersForElement( elem );
  const QDomElement joins = element.firstChildElement( QStringLiteral( "vectorjoins" ) );
  for ( QDomElement join = joins.firstChildElement( QStringLiteral( "join" ) ); !join.isNull(); join = join.nextSiblingElement( QStringLiteral( "join" ) ) )
  {
    // If the joined layer "roads" had to be registered as "roads_1", the join is changed to
    // "roads_1". This is done on the copied element, so the project's document keeps the ids by
    // which the indexes and the store find layers.
    const auto joined = v->layers.layers.constFind( join.attribute( QStringLiteral( "joinLayerId" ) ) );
    if ( joined != v->layers.layers.constEnd() && joined.value() )
      join.setAttribute( QStringLiteral( "joinLayerId" ), joined.value()->id() );
  }
  v->layers.making.remove( id );
  OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
  QString registeredId = id;
  // Tries id, id_1, id_2 and so on until one is free: with "roads" and "roads_1" held by layers of
  // other projects, this one becomes "roads_2". An id held by another version of this project
  // counts as free, for enter() takes that layer out of the registry below.
  for ( int n = 1; registry->mapLayer( registeredId ) && !ofAnotherVersion( registry->mapLayer( registeredId ), mProjectPath, &v->layers ); ++n )
    registeredId = QStringLiteral( "%1_%2" ).arg( id ).arg( n );
  if ( registeredId != id )
  {
    QDomElement idElem = element.firstChildElement( QStringLiteral( "id" ) );
    // Emptied first: text() joins all text nodes, and the old id would stay in front of the new
    // one.
    while ( idElem.hasChildNodes() )
      idElem.removeChild( idElem.firstChild() );
    idElem.appendChild( element.ownerDocument().createTextNode( registeredId ) );
  }
  QString error;
  OrvMapLayer *layer = OrvMapLayerFactory::createFromXml( element, QFileInfo( mProjectPath ).absolutePath(), error );
  // Nothing is stored for a layer that fails, so the next call tries again.
  if ( !layer )
    return nullptr;
  // The extent saved in the project may be stale (or never computed): serve the data's own.
  OrvVectorLayer *vector = qobject_cast<OrvVectorLayer *>( layer );
  if ( vector )
    vector->updateExtents();
  {
    // Recorded before the layer is registered, so that whoever meets it in the registry can tell
    // which version it belongs to.
    QMutexLocker lock( &madeMutex() );
    made().insert( layer, Maker { mProjectPath, &v->layers } );
  }
  v->layers.enter( layer, mProjectPath );
  if ( useCache )
  {
    delete v->layers.layers.value( id );
    // In the store before its value relations are followed, so that a relation leading back to
    // this layer can find it.
    v->layers.layers.insert( id, layer );
  }
  else
  {
    // Kept with the others all the same, so that it is released with the project.
    v->layers.layers.insertMulti( id + QStringLiteral( "#uncached" ), layer );
  }
  addValueRelationLayersForLayer( vector );
  return layer;
}

// Reads the joins from the element, since the layer itself may not exist yet. An id that the
// project lacks is passed over.
void OrvServerProjectParser::addJoinLayersForElement( const QDomElement &layerElem ) const
{
  const QDomElement joins = layerElem.firstChildElement( QStringLiteral( "vectorjoins" ) );
  for ( QDomElement join = joins.firstChildElement( QStringLiteral( "join" ) ); !join.isNull(); join = join.nextSiblingElement( QStringLiteral( "join" ) ) )
    mapLayerFromLayerId( join.attribute( QStringLiteral( "joinLayerId" ) ) );
}

// Works on the made layer, which has the widget settings of its fields. Null, which a cast gives
// for other kinds of layer, does nothing.
void OrvServerProjectParser::addValueRelationLayersForLayer( const OrvVectorLayer *vl ) const
{
  if ( !vl )
    return;
  for ( int i = 0; i < vl->fields().count(); ++i )
  {
    if ( vl->editorWidgetV2( i ) == QLatin1String( "ValueRelation" ) )
      mapLayerFromLayerId( vl->editorWidgetV2Config( i ).value( QStringLiteral( "Layer" ) ).toString() );
  }
}

void OrvServerProjectParser::projectLayerMap( QMap<QString, OrvMapLayer *> &layerMap ) const
{
  const std::shared_ptr<const Version> v = version();
  for ( const QDomElement &e : v->elements )
  {
    // Keyed by the project's id, which can differ from layer->id(). The layers still belong to the
    // store, and those that cannot be made are left out.
    if ( OrvMapLayer *layer = createLayerFromElement( e ) )
      layerMap.insert( layerId( e ), layer );
  }
}

OrvRectangle OrvServerProjectParser::layerBoundingBoxInProjectCRS( const QDomElement &layerElem, const QDomDocument & ) const
{
  OrvMapLayer *layer = createLayerFromElement( layerElem );
  if ( !layer )
    return OrvRectangle();
  const OrvRectangle extent = layer->extent();
  const OrvCoordinateReferenceSystem projectCrs = projectCRS();
  // Without two valid and different CRSs nothing is transformed, and the extent stays in the
  // layer's own coordinates.
  if ( !layer->crs().isValid() || !projectCrs.isValid() || layer->crs() == projectCrs )
    return extent;
  try
  {
    OrvCoordinateTransform ct( layer->crs(), projectCrs );
    return ct.transformBoundingBox( extent );
  }
  catch ( ... )
  {
    // A failed transform is no error for the caller: projectExtent() passes over an empty box.
    return OrvRectangle();
  }
}

bool OrvServerProjectParser::crsSetForLayer( const QDomElement &layerElement, QSet<QString> &crsSet ) const
{
  if ( layerElement.isNull() )
    return false;
  // Each layer gets the project's list, whatever its own CRS is, added to what the set already
  // holds.
  const QStringList crsList = supportedOutputCrsList();
  for ( const QString &crs : crsList )
    crsSet.insert( crs );
  return !crsList.isEmpty();
}

void OrvServerProjectParser::addLayerProjectSettings( QDomElement &layerElem, QDomDocument &doc, OrvMapLayer *currentLayer ) const
{
  if ( !currentLayer )
    return;
  layerElem.setAttribute( QStringLiteral( "visible" ), QStringLiteral( "1" ) );
}

// Gives a group the CRSs that all its child layers share and a box around their boxes, clipped to
// the project's extent if considerMapExtent is set. It reads the Layer elements already under the
// group, so nested groups have to be combined before the group that holds them.
void OrvServerProjectParser::combineExtentAndCrsOfGroupChildren( QDomElement &groupElement, QDomDocument &doc, bool considerMapExtent ) const
{
  // The children's CRSs and geographic boxes, as the capabilities of either
  // version write them.
  bool v130 = true;
  bool first = true;
  QStringList crsList;
  OrvRectangle geographic;
  for ( QDomElement child = groupElement.firstChildElement( QStringLiteral( "Layer" ) ); !child.isNull(); child = child.nextSiblingElement( QStringLiteral( "Layer" ) ) )
  {
    QStringList childCrs;
    for ( QDomElement e = child.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
    {
      if ( e.tagName() == QLatin1String( "CRS" ) || e.tagName() == QLatin1String( "SRS" ) )
        childCrs << e.text();
    }
    OrvRectangle box;
    const QDomElement box130 = child.firstChildElement( QStringLiteral( "EX_GeographicBoundingBox" ) );
    const QDomElement box111 = child.firstChildElement( QStringLiteral( "LatLonBoundingBox" ) );
    if ( !box130.isNull() )
      box = OrvRectangle( box130.firstChildElement( QStringLiteral( "westBoundLongitude" ) ).text().toDouble(), box130.firstChildElement( QStringLiteral( "southBoundLatitude" ) ).text().toDouble(),
                          box130.firstChildElement( QStringLiteral( "eastBoundLongitude" ) ).text().toDouble(), box130.firstChildElement( QStringLiteral( "northBoundLatitude" ) ).text().toDouble() );
    else if ( !box111.isNull() )
    {
      // The form of the children's boxes decides the version in which the group's own is written.
      v130 = false;
      box = OrvRectangle( box111.attribute( QStringLiteral( "minx" ) ).toDouble(), box111.attribute( QStringLiteral( "miny" ) ).toDouble(),
                          box111.attribute( QStringLiteral( "maxx" ) ).toDouble(), box111.attribute( QStringLiteral( "maxy" ) ).toDouble() );
    }
    // The flag, not an empty list, marks the first child: once two children share no CRS the list
    // has to stay empty, and a third must not fill it again. Children with 4326, 3857 and with
    // 4326, 2056 leave 4326.
    if ( first )
      crsList = childCrs;
    else
    {
      QStringList common;
      for ( const QString &crs : qAsConst( crsList ) )
      {
        if ( childCrs.contains( crs ) )
          common << crs;
      }
      crsList = common;
    }
    first = false;
    if ( !box.isEmpty() && box.isFinite() )
    {
      // Boxes from 5 to 7 and from 6 to 10 degrees east make one from 5 to 10.
      if ( geographic.isEmpty() )
        geographic = box;
      else
        geographic.combineExtentWith( box );
    }
  }
  if ( first )
    return;

  OrvCoordinateReferenceSystem wgs84;
  wgs84.createFromOgcWmsCrs( QStringLiteral( "EPSG:4326" ) );
  if ( considerMapExtent )
  {
    const OrvRectangle map = OrvWmsUtils::transformed( projectExtent(), projectCRS(), wgs84 );
    if ( !map.isEmpty() )
      geographic = geographic.intersect( &map );
  }
  // Written before the child layers, where the schema of both versions wants them.
  QDomElement scratch = doc.createElement( QStringLiteral( "scratch" ) );
  OrvWmsUtils::appendCrsAndBoxes( doc, scratch, v130 ? QStringLiteral( "1.3.0" ) : QStringLiteral( "1.1.1" ), crsList, wgs84, geographic );
  const QDomElement firstChild = groupElement.firstChildElement( QStringLiteral( "Layer" ) );
  // insertBefore() moves a node out of the scratch element, so the loop ends when that is empty;
  // inserting each before the same child keeps their order.
  while ( !scratch.firstChild().isNull() )
    groupElement.insertBefore( scratch.firstChild(), firstChild );
  if ( !considerMapExtent )
    OrvWmsUtils::holdChildBoxes( doc, groupElement );
}

// Keeps the order of the project's list, and drops ids that no layer has and layers whose
// published name is restricted.
QStringList OrvServerProjectParser::wfsLayers() const
{
  const std::shared_ptr<const Version> v = version();
  QStringList ids;
  for ( const QString &id : serverListEntry( QStringLiteral( "WFS/Layers" ) ) )
  {
    if ( v->elementsById.contains( id ) && !v->restricted.contains( layerName( v->elementsById.value( id ) ) ) )
      ids << id;
  }
  return ids;
}

// One name for each id of wfsLayers(), in the same order: the type name lookups pair the two lists
// by position.
QStringList OrvServerProjectParser::wfsLayerNames() const
{
  const std::shared_ptr<const Version> v = version();
  QStringList names;
  for ( const QString &id : wfsLayers() )
    names << layerName( v->elementsById.value( id ) );
  return names;
}

QHash<QString, QString> OrvServerProjectParser::wfsTypeNames() const
{
  const QStringList ids = wfsLayers();
  const QStringList names = OrvWfsSchema::xmlNames( wfsLayerNames() );
  QHash<QString, QString> byId;
  for ( int i = 0; i < ids.size(); ++i )
    byId.insert( ids.at( i ), names.at( i ) );
  return byId;
}

QString OrvServerProjectParser::wfsLayerIdFromTypeName( const QString &typeName ) const
{
  const QStringList names = wfsLayerNames();
  // An index outside the list, such as -1, makes value() return an empty id.
  return wfsLayers().value( OrvWfsSchema::indexOfName( names, OrvWfsSchema::xmlNames( names ), typeName ) );
}

// Works as wfsLayers() does, from a list of its own, so a layer can be in one service and not in
// the other.
QStringList OrvServerProjectParser::wcsLayers() const
{
  const std::shared_ptr<const Version> v = version();
  QStringList ids;
  for ( const QString &id : serverListEntry( QStringLiteral( "WCS/Layers" ) ) )
  {
    if ( v->elementsById.contains( id ) && !v->restricted.contains( layerName( v->elementsById.value( id ) ) ) )
      ids << id;
  }
  return ids;
}

QStringList OrvServerProjectParser::wcsLayerNames() const
{
  const std::shared_ptr<const Version> v = version();
  QStringList names;
  for ( const QString &id : wcsLayers() )
    names << layerName( v->elementsById.value( id ) );
  return names;
}

QDomElement OrvServerProjectParser::legendElem() const
{
  const std::shared_ptr<const Version> v = version();
  return v->hasDocument ? v->doc.documentElement().firstChildElement( QStringLiteral( "layer-tree-group" ) ) : QDomElement();
}

QList<QDomElement> OrvServerProjectParser::publishedComposerElements() const
{
  const std::shared_ptr<const Version> v = version();
  QList<QDomElement> composers;
  if ( !v->hasDocument )
    return composers;
  const QStringList restricted = serverListEntry( QStringLiteral( "WMS/RestrictedComposers" ) );
  for ( QDomElement e = v->doc.documentElement().firstChildElement( QStringLiteral( "Composer" ) ); !e.isNull();
        e = e.nextSiblingElement( QStringLiteral( "Composer" ) ) )
  {
    // A composer without a Composition element is passed over, as is one whose title is
    // restricted.
    if ( !e.firstChildElement( QStringLiteral( "Composition" ) ).isNull() && !restricted.contains( e.attribute( QStringLiteral( "title" ) ) ) )
      composers << e;
  }
  return composers;
}

QDomElement OrvServerProjectParser::firstComposerLegendElement() const
{
  // Goes through published composers alone, so the legend of a restricted one is not used.
  for ( const QDomElement &composer : publishedComposerElements() )
  {
    const QDomElement legend = composer.firstChildElement( QStringLiteral( "Composition" ) ).firstChildElement( QStringLiteral( "ComposerLegend" ) );
    if ( !legend.isNull() )
      return legend;
  }
  return QDomElement();
}
