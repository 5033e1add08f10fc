/*
 * Builds the tree of folders, selections and ramps from an archive's files and keeps it up to
 * date. populate() asks createChildren() once for an item's children; refresh() asks again and
 * merges the answer by equal(). An item owns the children in its list and deletes them with
 * itself. The base folder is taken from the parent when an item is constructed, so for items
 * without a parent it must be set beforehand. Ramp items are made without reading their gradient;
 * init() does that once, on first need.
 */
#include "symbology/symbols/orvcptcitydataitem.h"

#include "symbology/symbols/orvcptcityarchive.h"
#include "runtime/orvguiapplication.h"
#include "runtime/orvxmlutils.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <algorithm>

namespace
{
  // Consulted whenever an item without a parent is constructed on this thread. It stays in force
  // until it is set again, and an empty value selects the default archive's folder.
  thread_local QString tParentlessBaseDir;

  QString parentlessBaseDir()
  {
    return tParentlessBaseDir.isEmpty() ? OrvCptCityArchive::defaultBaseDir() : tParentlessBaseDir;
  }

  // Items the archive's tree reads from disk are kept small: a folder with
  // more entries than this is cut short rather than slowing everything.
  const int MAX_ENTRIES = 10000;

  QIcon rampIcon( OrvCptCityColorRampV2 &ramp, QSize size )
  {
    // Pixmaps and icons need a GUI application; without one there is no preview.
    if ( !OrvGuiApplication::isRunning() )
      return QIcon();
    // A size outside 1 to 4096 in either direction falls back to 100 by 15, which also bounds the
    // memory of the pixmap.
    if ( size.width() <= 0 || size.height() <= 0 || size.width() > 4096 || size.height() > 4096 )
      size = QSize( 100, 15 );
    QPixmap pixmap( size );
    pixmap.fill( Qt::transparent );
    QPainter p( &pixmap );
    QLinearGradient gradient( 0, 0, size.width(), 0 );
    ramp.addStopsToGradient( &gradient );
    p.fillRect( QRect( QPoint( 0, 0 ), size ), QBrush( gradient ) );
    // Painting has to be finished before the pixmap is handed to the icon.
    p.end();
    return QIcon( pixmap );
  }
}

// ---- OrvCptCityDataItem

OrvCptCityDataItem::OrvCptCityDataItem( OrvCptCityDataItem::Type type, OrvCptCityDataItem *parent, const QString &name, const QString &path )
  : mType( type )
  , mParent( parent )
  , mName( name )
  , mPath( path )
  , mBaseDir( parent ? parent->mBaseDir : parentlessBaseDir() )
{
}

// Refuses null, the item itself and its ancestors. If A holds B and B were given A as a child, the
// tree would be a circle, and deleting it or walking down it would not end properly.
bool OrvCptCityDataItem::mayHold( const OrvCptCityDataItem *child ) const
{
  if ( !child )
    return false;
  // Parents set from outside may run in a circle: each item is passed once.
  QSet<const OrvCptCityDataItem *> passed;
  for ( const OrvCptCityDataItem *above = this; above && !passed.contains( above ); above = above->mParent )
  {
    if ( above == child )
      return false;
    passed.insert( above );
  }
  return true;
}

void OrvCptCityDataItem::setParentlessBaseDir( const QString &dir )
{
  tParentlessBaseDir = dir;
}

// The list is emptied before the children are deleted, so none of them can be reached through this
// item while they go. The parent is not told: an item that sits in a parent's list is to be
// deleted through deleteChildItem(), or the list keeps a dangling pointer.
OrvCptCityDataItem::~OrvCptCityDataItem()
{
  const QVector<OrvCptCityDataItem *> children = mChildren;
  mChildren.clear();
  qDeleteAll( children );
}

// These four pass a child's signals on with the arguments unchanged, so a listener higher up still
// learns which item has changed.
void OrvCptCityDataItem::emitBeginInsertItems( OrvCptCityDataItem *parent, int first, int last ) { emit beginInsertItems( parent, first, last ); }
void OrvCptCityDataItem::emitEndInsertItems() { emit endInsertItems(); }
void OrvCptCityDataItem::emitBeginRemoveItems( OrvCptCityDataItem *parent, int first, int last ) { emit beginRemoveItems( parent, first, last ); }
void OrvCptCityDataItem::emitEndRemoveItems() { emit endRemoveItems(); }

QVector<OrvCptCityDataItem *> OrvCptCityDataItem::createChildren()
{
  return QVector<OrvCptCityDataItem *>();
}

// Children are appended in the order createChildren() gives them and no signal is sent, unlike in
// addChildItem(); whoever shows the item announces the rows.
void OrvCptCityDataItem::populate()
{
  if ( mPopulated )
    return;
  const QVector<OrvCptCityDataItem *> children = createChildren();
  for ( OrvCptCityDataItem *child : children )
  {
    // Children made by a folder are theirs and not shown as they come.
    if ( !mayHold( child ) || mChildren.contains( child ) )
      continue;
    child->setParent( this );
    mChildren.append( child );
  }
  // Set even when nothing was found, so that an empty folder is not read again at each request.
  mPopulated = true;
}

int OrvCptCityDataItem::rowCount()
{
  return mChildren.size();
}

// Counts only what is loaded: an item not yet populated gives 0 and is not read for the count.
int OrvCptCityDataItem::leafCount() const
{
  if ( !mPopulated )
    return 0;
  int count = 0;
  for ( OrvCptCityDataItem *child : mChildren )
    if ( child )
      count += child->leafCount();
  return count;
}

bool OrvCptCityDataItem::hasChildren()
{
  return mPopulated ? !mChildren.isEmpty() : true;
}

// Takes ownership of child and inserts it before the first name that does not sort below its own.
// Adding "b" to "a", "c" passes "a", stops at "c" and inserts at position 1; an equal name ends up
// behind the new one. The position is meaningful only while the list is sorted by name.
void OrvCptCityDataItem::addChildItem( OrvCptCityDataItem *child, bool refresh )
{
  if ( !mayHold( child ) || mChildren.contains( child ) )
    return;
  int i = 0;
  for ( ; i < mChildren.size(); ++i )
    if ( mChildren.at( i )->mName.localeAwareCompare( child->mName ) >= 0 )
      break;
  // The begin signal must precede the change and carry the final position, because a model has to
  // announce rows before they appear.
  if ( refresh )
    emit beginInsertItems( this, i, i );
  mChildren.insert( i, child );
  child->setParent( this );
  connect( child, &OrvCptCityDataItem::beginInsertItems, this, &OrvCptCityDataItem::emitBeginInsertItems );
  connect( child, &OrvCptCityDataItem::endInsertItems, this, &OrvCptCityDataItem::emitEndInsertItems );
  connect( child, &OrvCptCityDataItem::beginRemoveItems, this, &OrvCptCityDataItem::emitBeginRemoveItems );
  connect( child, &OrvCptCityDataItem::endRemoveItems, this, &OrvCptCityDataItem::emitEndRemoveItems );
  if ( refresh )
    emit endInsertItems();
}

void OrvCptCityDataItem::deleteChildItem( OrvCptCityDataItem *child )
{
  const int i = mChildren.indexOf( child );
  if ( i < 0 )
    return;
  // The child leaves the list before it is deleted, so listeners to the end signal find neither
  // the row nor the pointer.
  emit beginRemoveItems( this, i, i );
  mChildren.remove( i );
  delete child;
  emit endRemoveItems();
}

// Hands the child over to the caller, who then has to delete it. Null means that it was not in the
// list and nothing has changed.
OrvCptCityDataItem *OrvCptCityDataItem::removeChildItem( OrvCptCityDataItem *child )
{
  const int i = mChildren.indexOf( child );
  if ( i < 0 )
    return nullptr;
  emit beginRemoveItems( this, i, i );
  mChildren.remove( i );
  emit endRemoveItems();
  // Without this, later changes inside the detached child would still be reported through this
  // item.
  disconnect( child, nullptr, this, nullptr );
  child->setParent( nullptr );
  return child;
}

void OrvCptCityDataItem::refresh()
{
  // Children that are gone are removed, new ones added; kept ones stay.
  const QVector<OrvCptCityDataItem *> fresh = createChildren();
  // A copy is walked because deleteChildItem() shortens mChildren. With children A and B and a
  // fresh set B', C', A is deleted, B stays with all it has loaded, B' is deleted as a duplicate
  // and C' is inserted.
  const QVector<OrvCptCityDataItem *> current = mChildren;
  for ( OrvCptCityDataItem *child : current )
    if ( findItem( fresh, child ) < 0 )
      deleteChildItem( child );
  for ( OrvCptCityDataItem *item : fresh )
  {
    // A child made again is the item's already (a maker that keeps its
    // children, or names one twice): it stays, once.
    if ( !mayHold( item ) || mChildren.contains( item ) )
      continue;
    if ( findItem( mChildren, item ) >= 0 )
      delete item;
    else
      addChildItem( item, true );
  }
}

bool OrvCptCityDataItem::equal( const OrvCptCityDataItem *other )
{
  return other && metaObject()->className() == other->metaObject()->className() && mPath == other->path();
}

// Returns the first position whose element is equal() to item, or -1 when there is none or item is
// null. Null elements are passed over.
int OrvCptCityDataItem::findItem( QVector<OrvCptCityDataItem *> items, OrvCptCityDataItem *item )
{
  if ( !item )
    return -1;
  for ( int i = 0; i < items.size(); ++i )
    if ( items.at( i ) && items.at( i )->equal( item ) )
      return i;
  return -1;
}

// ---- OrvCptCityColorRampItem

OrvCptCityColorRampItem::OrvCptCityColorRampItem( OrvCptCityDataItem *parent, const QString &name, const QString &path, const QString &variantName, bool initialize )
  : OrvCptCityDataItem( ColorRamp, parent, name, path )
  , mRamp( path, variantName, false )
{
  // A ramp is a leaf: marked as populated with no children, it offers nothing to fetch or expand.
  mPopulated = true;
  // The folder must be set before init(), since loadFile() builds its path from it. For the same
  // reason the ramp is constructed with loading switched off.
  mRamp.setArchiveBaseDir( mBaseDir );
  if ( initialize )
    init();
}

OrvCptCityColorRampItem::OrvCptCityColorRampItem( OrvCptCityDataItem *parent, const QString &name, const QString &path, const QStringList &variantList, bool initialize )
  : OrvCptCityDataItem( ColorRamp, parent, name, path )
  , mRamp( path, variantList, QString(), false )
{
  mPopulated = true;
  mRamp.setArchiveBaseDir( mBaseDir );
  if ( initialize )
    init();
}

// Runs once, and a failure is remembered as well: the file is not tried again for this item, which
// then shows the error text instead.
void OrvCptCityColorRampItem::init()
{
  if ( mInitialised )
    return;
  mInitialised = true;
  mValid = mRamp.loadFile();
  if ( !mValid )
  {
    mInfo = tr( "Could not read the gradient %1" ).arg( mRamp.fileName() );
    mToolTip = mInfo;
    return;
  }
  const QStringList variants = mRamp.variantList();
  // Name "BrBG" with variants 05 and 06 gives "BrBG (05,06)" here, and the path "cb/div/BrBG_"
  // gives "cb/div/BrBG_ [05,06]" below. Both texts go into one arg() call, so a percent sign in
  // the name is not taken for a placeholder.
  mShortInfo = variants.isEmpty() ? mName : QStringLiteral( "%1 (%2)" ).arg( mName, variants.join( ',' ) );
  mInfo = mPath + ( variants.isEmpty() ? QString() : QStringLiteral( " [%1]" ).arg( variants.join( ',' ) ) );
  const OrvStringMap copying = mRamp.copyingInfo();
  mToolTip = mInfo;
  if ( copying.contains( QStringLiteral( "authors" ) ) )
    mToolTip += '\n' + copying.value( QStringLiteral( "authors" ) );
}

bool OrvCptCityColorRampItem::equal( const OrvCptCityDataItem *other )
{
  if ( !other || other->type() != ColorRamp || other->path() != mPath )
    return false;
  const OrvCptCityColorRampItem *o = qobject_cast<const OrvCptCityColorRampItem *>( other );
  // The variants count too: a scheme whose variant list has changed is a different item, so
  // refresh() replaces it instead of keeping the old list.
  return o && o->mRamp.variantName() == mRamp.variantName() && o->mRamp.variantList() == mRamp.variantList();
}

QIcon OrvCptCityColorRampItem::icon()
{
  return icon( QSize( 100, 15 ) );
}

QIcon OrvCptCityColorRampItem::icon( QSize size )
{
  for ( const QIcon &i : qAsConst( mIcons ) )
    if ( i.availableSizes().contains( size ) )
      return i;
  init();
  if ( !mValid )
    return QIcon();
  // Previews are kept by size. The oldest is dropped once 17 are held, so there are never more
  // than that.
  if ( mIcons.size() > 16 )
    mIcons.removeFirst();
  mIcons << rampIcon( mRamp, size );
  return mIcons.last();
}

// ---- OrvCptCityCollectionItem

OrvCptCityCollectionItem::OrvCptCityCollectionItem( OrvCptCityDataItem *parent, const QString &name, const QString &path )
  : OrvCptCityDataItem( Collection, parent, name, path )
{
}

OrvCptCityCollectionItem::~OrvCptCityCollectionItem() = default;

// Appends without signals or sorting. The item is deleted together with this one.
void OrvCptCityCollectionItem::addChild( OrvCptCityDataItem *item )
{
  if ( !mayHold( item ) || mChildren.contains( item ) )
    return;
  mChildren.append( item );
}

// Populates this item and, when recursive, every collection below it, so the first call on a large
// folder can read much from disk. The ramps returned still belong to the tree.
QVector<OrvCptCityColorRampItem *> OrvCptCityCollectionItem::childrenRamps( bool recursive )
{
  QVector<OrvCptCityColorRampItem *> ramps;
  populate();
  for ( OrvCptCityDataItem *child : qAsConst( mChildren ) )
  {
    if ( OrvCptCityColorRampItem *r = qobject_cast<OrvCptCityColorRampItem *>( child ) )
      ramps << r;
    else if ( recursive )
      if ( OrvCptCityCollectionItem *c = qobject_cast<OrvCptCityCollectionItem *>( child ) )
        ramps << c->childrenRamps( true );
  }
  return ramps;
}

// ---- OrvCptCityDirectoryItem

OrvCptCityDirectoryItem::OrvCptCityDirectoryItem( OrvCptCityDataItem *parent, const QString &name, const QString &path )
  : OrvCptCityCollectionItem( parent, name, path )
{
  mType = Directory;
  // dataItem() relies on this flag to discard items whose folder does not exist.
  mValid = QFileInfo( mBaseDir + '/' + mPath ).isDir();
  if ( !mValid )
    return;
  const OrvStringMap desc = OrvCptCityArchive::description( mBaseDir + '/' + mPath + QStringLiteral( "/DESC.xml" ) );
  mInfo = desc.value( QStringLiteral( "name" ) );
  // Without DESC.xml entries, the folder's name and path stand in.
  mShortInfo = desc.value( QStringLiteral( "full" ), mName );
  mToolTip = desc.value( QStringLiteral( "description" ), mPath );
}

// Groups the folder's gradient files by scheme and keeps the result for later calls; while it is
// empty, the folder is listed again each time.
QMap<QString, QStringList> OrvCptCityDirectoryItem::rampsMap()
{
  if ( !mRampsMap.isEmpty() )
    return mRampsMap;
  const QDir dir( mBaseDir + '/' + mPath );
  const QStringList files = dir.entryList( { QStringLiteral( "*.svg" ) }, QDir::Files | QDir::Readable, QDir::Name );
  int n = 0;
  for ( const QString &file : files )
  {
    if ( ++n > MAX_ENTRIES )
      break;
    const QString base = file.chopped( 4 );
    // "name_05": scheme "name_" in variant "05"; a name without trailing
    // digits is a scheme of its own without variants.
    int digits = 0;
    while ( digits < base.size() && base.at( base.size() - 1 - digits ).isDigit() )
      ++digits;
    // "BrBG_05" and "BrBG_06" go under "BrBG_" with variants 05 and 06. "jet", "map12" and "05"
    // have no underscore before trailing digits, so each is a key of its own. There the bare
    // operator[] creates an empty list, which createChildren() reads as a scheme without variants.
    if ( digits > 0 && digits < base.size() && base.at( base.size() - 1 - digits ) == '_' )
      mRampsMap[ base.left( base.size() - digits ) ] << base.right( digits );
    else
      mRampsMap[ base ];
  }
  return mRampsMap;
}

QStringList OrvCptCityDirectoryItem::dirEntries() const
{
  const QDir dir( mBaseDir + '/' + mPath );
  QStringList entries;
  // Sub-folders without a DESC.xml are left out of the tree.
  for ( const QString &sub : dir.entryList( QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name ) )
    if ( QFileInfo::exists( dir.filePath( sub ) + QStringLiteral( "/DESC.xml" ) ) )
      entries << sub;
  return entries.mid( 0, MAX_ENTRIES );
}

QVector<OrvCptCityDataItem *> OrvCptCityDirectoryItem::createChildren()
{
  QVector<OrvCptCityDataItem *> children;
  for ( const QString &sub : dirEntries() )
    if ( OrvCptCityDataItem *item = dataItem( this, sub, mPath + '/' + sub ) )
      children << item;
  const QMap<QString, QStringList> ramps = rampsMap();
  for ( auto it = ramps.constBegin(); it != ramps.constEnd(); ++it )
  {
    // Only the displayed name loses the underscore. The path keeps it, because it is also the
    // scheme name from which the file name is put together.
    QString name = it.key();
    if ( name.endsWith( '_' ) )
      name.chop( 1 );
    OrvCptCityColorRampItem *item = it.value().isEmpty()
                                    ? new OrvCptCityColorRampItem( this, name, mPath + '/' + it.key(), QString(), false )
                                    : new OrvCptCityColorRampItem( this, name, mPath + '/' + it.key(), it.value(), false );
    children << item;
  }
  return children;
}

bool OrvCptCityDirectoryItem::equal( const OrvCptCityDataItem *other )
{
  return other && other->type() == Directory && other->path() == mPath;
}

// Makes the item for a folder, or returns null when there is nothing to show: no such folder, a
// path with "..", or neither gradients nor described sub-folders. If "a" holds only the sub-folder
// "b", the result has name and path ending in "a/b", and so on downwards, so its path can be
// longer than the one asked for.
OrvCptCityDataItem *OrvCptCityDirectoryItem::dataItem( OrvCptCityDataItem *parent, const QString &name, const QString &path )
{
  if ( path.contains( QLatin1String( ".." ) ) )
    return nullptr;
  // Constructing an item with a parent does not enter it in the parent's list, so it can be
  // deleted below without further steps.
  OrvCptCityDirectoryItem *item = new OrvCptCityDirectoryItem( parent, name, path );
  if ( !item->isValid() )
  {
    delete item;
    return nullptr;
  }
  // A folder whose only content is one sub-folder is shown as that folder.
  const QStringList subs = item->dirEntries();
  if ( item->rampsMap().isEmpty() && subs.size() == 1 )
  {
    delete item;
    return dataItem( parent, name + '/' + subs.first(), path + '/' + subs.first() );
  }
  if ( item->rampsMap().isEmpty() && subs.isEmpty() )
  {
    delete item;
    return nullptr;
  }
  return item;
}

// ---- OrvCptCitySelectionItem

OrvCptCitySelectionItem::OrvCptCitySelectionItem( OrvCptCityDataItem *parent, const QString &name, const QString &path )
  : OrvCptCityCollectionItem( parent, name, path )
{
  mType = Selection;
  mValid = !path.contains( QLatin1String( ".." ) );
  if ( mValid )
    parseXML();
}

// A file that is missing, over 4 MiB, malformed or of another root element makes the item invalid.
// Single entries without a usable dir are just skipped.
void OrvCptCitySelectionItem::parseXML()
{
  mSelectionsList.clear();
  QFile file( mBaseDir + '/' + mPath + QStringLiteral( ".xml" ) );
  if ( file.size() > ( 4 << 20 ) || !file.open( QIODevice::ReadOnly ) )
  {
    mValid = false;
    return;
  }
  QDomDocument doc;
  if ( !OrvXmlUtils::setContent( doc, file.readAll(), false ) || doc.documentElement().tagName() != QLatin1String( "selection" ) )
  {
    mValid = false;
    return;
  }
  const QDomElement root = doc.documentElement();
  const QString name = root.firstChildElement( QStringLiteral( "name" ) ).text().simplified();
  if ( !name.isEmpty() )
    mName = name;
  mInfo = root.firstChildElement( QStringLiteral( "synopsis" ) ).text().simplified();
  mToolTip = mInfo;
  const QDomElement gradients = root.firstChildElement( QStringLiteral( "gradients" ) );
  for ( QDomElement e = gradients.firstChildElement(); !e.isNull() && mSelectionsList.size() < MAX_ENTRIES; e = e.nextSiblingElement() )
  {
    // <gradient dir="cb/div" file="BrBG_"/> names one scheme, <folder dir="cb/seq"/> a whole folder.
    const QString dir = e.attribute( QStringLiteral( "dir" ) ).trimmed();
    if ( dir.isEmpty() || dir.contains( QLatin1String( ".." ) ) )
      continue;
    // The trailing slash is the mark by which createChildren() tells a folder from a scheme:
    // "cb/seq/" against "cb/div/BrBG_".
    if ( e.tagName() == QLatin1String( "gradient" ) && !e.attribute( QStringLiteral( "file" ) ).isEmpty() )
      mSelectionsList << dir + '/' + e.attribute( QStringLiteral( "file" ) ).trimmed();
    else if ( e.tagName() == QLatin1String( "folder" ) )
      mSelectionsList << dir + '/';
  }
}

QVector<OrvCptCityDataItem *> OrvCptCitySelectionItem::createChildren()
{
  QVector<OrvCptCityDataItem *> children;
  for ( const QString &entry : qAsConst( mSelectionsList ) )
  {
    if ( entry.endsWith( '/' ) )
    {
      const QString dir = entry.chopped( 1 );
      if ( OrvCptCityDataItem *item = OrvCptCityDirectoryItem::dataItem( this, dir, dir ) )
        children << item;
      continue;
    }
    // The variants of a scheme are the files of its folder.
    const QFileInfo info( mBaseDir + '/' + entry );
    const QString schemeFile = info.fileName();
    QStringList variants;
    const QStringList files = info.dir().entryList( { schemeFile + QStringLiteral( "*.svg" ) }, QDir::Files, QDir::Name );
    for ( const QString &f : files )
    {
      // For scheme "BrBG_", the file "BrBG_05.svg" leaves "05", a variant. "BrBG_05_x.svg" leaves
      // "05_x", which is not all digits and so belongs to some other scheme.
      const QString v = f.mid( schemeFile.size() ).chopped( 4 );
      if ( !v.isEmpty() && std::all_of( v.begin(), v.end(), []( QChar c ) { return c.isDigit(); } ) )
        variants << v;
    }
    // An entry for which the archive has neither variants nor a plain file is left out.
    if ( variants.isEmpty() && !QFileInfo::exists( info.filePath() + QStringLiteral( ".svg" ) ) )
      continue;
    QString name = entry;
    if ( name.endsWith( '_' ) )
      name.chop( 1 );
    children << ( variants.isEmpty() ? new OrvCptCityColorRampItem( this, name, entry, QString(), false )
                                     : new OrvCptCityColorRampItem( this, name, entry, variants, false ) );
  }
  return children;
}

bool OrvCptCitySelectionItem::equal( const OrvCptCityDataItem *other )
{
  return other && other->type() == Selection && other->path() == mPath;
}

// ---- OrvCptCityAllRampsItem

OrvCptCityAllRampsItem::OrvCptCityAllRampsItem( OrvCptCityDataItem *parent, const QString &name, const QVector<OrvCptCityDataItem *> &items )
  : OrvCptCityCollectionItem( parent, name, QString() )
{
  mType = AllRamps;
  // The listed items are not put into mChildren, so this item does not delete them.
  for ( OrvCptCityDataItem *item : items )
    mItems << item;
}

QVector<OrvCptCityDataItem *> OrvCptCityAllRampsItem::createChildren()
{
  // New leaves, one per ramp found: the listed items keep their own.
  QVector<OrvCptCityDataItem *> children;
  QVector<OrvCptCityColorRampItem *> found;
  for ( OrvCptCityDataItem *item : qAsConst( mItems ) )
  {
    if ( !item )
      continue;
    if ( OrvCptCityColorRampItem *r = qobject_cast<OrvCptCityColorRampItem *>( item ) )
      found << r;
    else if ( OrvCptCityCollectionItem *c = qobject_cast<OrvCptCityCollectionItem *>( item ) )
      found << c->childrenRamps( true );
  }
  for ( OrvCptCityColorRampItem *r : qAsConst( found ) )
  {
    const OrvCptCityColorRampV2 &ramp = r->ramp();
    // The path serves as the name too, since no folder above the ramp is shown to tell equal names
    // apart.
    OrvCptCityColorRampItem *copy = ramp.variantList().isEmpty()
                                    ? new OrvCptCityColorRampItem( this, r->path(), r->path(), ramp.variantName(), false )
                                    : new OrvCptCityColorRampItem( this, r->path(), r->path(), ramp.variantList(), false );
    // A ramp that is reached through several of the listed items appears once.
    if ( findItem( children, copy ) >= 0 )
      delete copy;
    else
      children << copy;
  }
  return children;
}
