/*
 * Renders parametrised SVG files and keeps the results, one entry for each combination of file,
 * size, colours, widths and scale factors. A request goes to cacheEntry(), which finds an entry or
 * has insertSVG() fill in the parameters; the image or picture is added when first asked for.
 * mEntryLookup owns the entries, while a linked list orders them from least to most recently used.
 * mTotalSize follows the dataSize() of the held entries, so code that changes a held entry
 * subtracts its size before and adds it after. Methods lock mMutex and call each other while
 * holding it, so the mutex has to be recursive.
 */
#include "symbology/symbols/orvsvgcache.h"

#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "runtime/orvxmlutils.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <limits>

namespace
{
  // 10 * 1048576 = 10485760 bytes. getImageData() applies it to files and, converted to a base64
  // length, to embedded data.
  const qint64 MAX_SVG_BYTES = 10 << 20;
  // Largest side of a rendering, in pixels.
  const int MAX_IMAGE_SIDE = 4096;

  // It holds no parameter references, so it looks the same whatever colours an entry asks for.
  const char *PLACEHOLDER_SVG =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">"
    "<rect x=\"2\" y=\"2\" width=\"96\" height=\"96\" fill=\"#c8c8c8\" stroke=\"#505050\" stroke-width=\"4\"/>"
    "<path d=\"M 20,20 L 80,80 M 80,20 L 20,80\" stroke=\"#e00000\" stroke-width=\"10\"/>"
    "</svg>";

  QString cleanNumber( double v )
  {
    // NaN and infinity become 0 because neither is a valid SVG number. QString::number() ignores
    // the user's locale, so the decimal separator is a point.
    return QString::number( std::isfinite( v ) ? v : 0.0, 'g', 10 );
  }

  // Value of a parameter reference "param(name) default" for an entry.
  QString paramValue( const QString &name, const OrvSvgCacheEntry *entry, double strokeWidth, bool &known )
  {
    known = true;
    // QColor::name() gives #rrggbb without alpha, which is why opacity has a parameter of its own.
    if ( name == QLatin1String( "fill" ) )
      return entry->fill.name();
    if ( name == QLatin1String( "fill-opacity" ) )
      return cleanNumber( entry->fill.alphaF() );
    if ( name == QLatin1String( "outline" ) )
      return entry->outline.name();
    if ( name == QLatin1String( "outline-opacity" ) )
      return cleanNumber( entry->outline.alphaF() );
    if ( name == QLatin1String( "outline-width" ) )
      return cleanNumber( strokeWidth );
    // An unknown name is reported to the caller, which then leaves the reference in the document
    // as it was.
    known = false;
    return QString();
  }

  // "param(name)" at the start of value: the name, and what follows.
  bool parseParam( const QString &value, QString &name, QString &rest )
  {
    const QString v = value.trimmed();
    if ( !v.startsWith( QLatin1String( "param(" ) ) )
      return false;
    const int close = v.indexOf( ')' );
    if ( close < 0 )
      return false;
    // 6 is the length of "param(". For "param(fill) #ff0000" the bracket closes at 10, so the name
    // is the 4 characters "fill" and the rest is "#ff0000".
    name = v.mid( 6, close - 6 ).trimmed();
    rest = v.mid( close + 1 ).trimmed();
    return true;
  }

  // Visits an element before its children, and ignores whatever lies deeper than the limit so that
  // recursion stays bounded.
  template<typename F>
  void walkElements( QDomElement elem, F visit, int depth = 0 )
  {
    if ( elem.isNull() || depth > OrvXmlUtils::MAX_ELEMENT_DEPTH )
      return;
    visit( elem );
    for ( QDomElement c = elem.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
      walkElements( c, visit, depth + 1 );
  }

  // Each parameter reference of a document: attribute values and the
  // declarations of style attributes.
  template<typename F>
  void forEachParam( QDomDocument &doc, F onParam )
  {
    // The callback receives the name, the text after the reference and a string to fill. The
    // document changes only where it returns true, so the same walk serves both replacing and mere
    // reading.
    walkElements( doc.documentElement(), [&]( QDomElement &e ) {
      const QDomNamedNodeMap attrs = e.attributes();
      for ( int i = 0; i < attrs.count(); ++i )
      {
        // A QDomAttr refers to the node inside the document, so setValue() on this local variable
        // edits the document itself.
        QDomAttr attr = attrs.item( i ).toAttr();
        if ( attr.name() == QLatin1String( "style" ) )
        {
          // Each declaration is handled on its own: in "fill:param(fill) red;stroke:none" only the
          // text after the first colon is replaced, and "stroke:none" is joined back unchanged.
          QStringList decls = attr.value().split( ';' );
          bool changed = false;
          for ( QString &decl : decls )
          {
            const int colon = decl.indexOf( ':' );
            if ( colon < 0 )
              continue;
            QString name, rest;
            if ( !parseParam( decl.mid( colon + 1 ), name, rest ) )
              continue;
            QString replacement;
            if ( onParam( name, rest, replacement ) )
            {
              decl = decl.left( colon + 1 ) + replacement;
              changed = true;
            }
          }
          if ( changed )
            attr.setValue( decls.join( ';' ) );
          continue;
        }
        QString name, rest;
        if ( !parseParam( attr.value(), name, rest ) )
          continue;
        QString replacement;
        if ( onParam( name, rest, replacement ) )
          attr.setValue( replacement );
      }
    } );
  }

  // The tolerance is relative for large values and 1e-8 for those up to 1: 1000000 and 1000000.005
  // count as equal, since the allowed difference there is 0.01.
  bool sameValue( double a, double b )
  {
    return a == b || std::fabs( a - b ) <= 1e-8 * std::max( 1.0, std::max( std::fabs( a ), std::fabs( b ) ) );
  }

  // Succeeds only for content that parses as XML and has svg as its root element; other XML counts
  // as unreadable.
  bool readDocument( const QByteArray &content, QDomDocument &doc )
  {
    return !content.isEmpty() && OrvXmlUtils::setContent( doc, content, true ) && doc.documentElement().tagName() == QLatin1String( "svg" );
  }
}

// ---- OrvSvgCacheEntry

OrvSvgCacheEntry::OrvSvgCacheEntry() = default;

// Without a key of its own the entry is filed under its file name. cacheEntry() searches by file
// name, so an entry stored under a different key would not be found there.
OrvSvgCacheEntry::OrvSvgCacheEntry( const QString &f, double s, double ow, double wsf, double rsf, const QColor &fi, const QColor &ou, const QString &lk )
  : file( f )
  , lookupKey( lk.isEmpty() ? f : lk )
  , size( s )
  , outlineWidth( ow )
  , widthScaleFactor( wsf )
  , rasterScaleFactor( rsf )
  , fill( fi )
  , outline( ou )
{
}

// The image and picture are duplicated because each entry deletes its own. The list links are
// deliberately absent: a copy is not part of the cache's list.
OrvSvgCacheEntry::OrvSvgCacheEntry( const OrvSvgCacheEntry &o )
  : file( o.file )
  , lookupKey( o.lookupKey )
  , size( o.size )
  , outlineWidth( o.outlineWidth )
  , widthScaleFactor( o.widthScaleFactor )
  , rasterScaleFactor( o.rasterScaleFactor )
  , viewboxSize( o.viewboxSize )
  , fill( o.fill )
  , outline( o.outline )
  , image( o.image ? new QImage( *o.image ) : nullptr )
  , picture( o.picture ? new QPicture( *o.picture ) : nullptr )
  , svgContent( o.svgContent )
{
}

OrvSvgCacheEntry::~OrvSvgCacheEntry()
{
  delete image;
  delete picture;
}

// Compares the request values only. The rendered data and lookupKey play no part, so a bare entry
// built from a request can be matched against a filled one.
bool OrvSvgCacheEntry::operator==( const OrvSvgCacheEntry &other ) const
{
  return other.file == file && sameValue( other.size, size ) && sameValue( other.outlineWidth, outlineWidth )
         && sameValue( other.widthScaleFactor, widthScaleFactor ) && sameValue( other.rasterScaleFactor, rasterScaleFactor )
         && other.fill == fill && other.outline == outline;
}

// Summed in 64 bits and capped at the largest int. The result changes whenever content, image or
// picture does, so a held entry's old size must be subtracted before such a change.
int OrvSvgCacheEntry::dataSize() const
{
  qint64 s = svgContent.size();
  if ( image )
    s += image->sizeInBytes();
  if ( picture )
    s += picture->size();
  return static_cast<int>( std::min<qint64>( s, std::numeric_limits<int>::max() ) );
}

// ---- OrvSvgCache

OrvSvgCache *OrvSvgCache::instance()
{
  // Created on first use, which C++ makes thread-safe for a local static. Only the pointer is
  // static, so no destructor runs at program exit.
  static OrvSvgCache *sInstance = new OrvSvgCache();
  return sInstance;
}

OrvSvgCache::OrvSvgCache( QObject *parent )
  : QObject( parent )
{
}

OrvSvgCache::~OrvSvgCache()
{
  // Deleting through the lookup is enough, as the linked list merely points at the same entries.
  qDeleteAll( mEntryLookup );
}

// Tells entries held by the cache from copies and from entries still being built. It compares
// addresses among all entries with the same key, since one file can have many. Size accounting and
// unlinking depend on the answer.
bool OrvSvgCache::owns( const OrvSvgCacheEntry *entry ) const
{
  if ( !entry )
    return false;
  for ( auto it = mEntryLookup.constFind( entry->lookupKey ); it != mEntryLookup.constEnd() && it.key() == entry->lookupKey; ++it )
    if ( it.value() == entry )
      return true;
  return false;
}

QImage OrvSvgCache::svgAsImage( const QString &file, double size, const QColor &fill, const QColor &outline, double outlineWidth,
                                double widthScaleFactor, double rasterScaleFactor, bool &fitsInCache )
{
  QMutexLocker locker( &mMutex );
  fitsInCache = true;
  OrvSvgCacheEntry *entry = cacheEntry( file, size, fill, outline, outlineWidth, widthScaleFactor, rasterScaleFactor );
  if ( !entry->image )
  {
    // Rendered here; an image too large for the cache is handed out without being kept.
    cacheImage( entry );
    // cacheImage() has already added the image to mTotalSize, so its bytes are taken off again
    // before it is deleted. The entry keeps its SVG content, and the next request renders the
    // image anew.
    if ( entry->image && entry->image->sizeInBytes() > MAXIMUM_SIZE / 4 )
    {
      fitsInCache = false;
      // QImage shares its pixels by reference count, so this copy keeps them alive after the
      // entry's image is deleted.
      QImage result = *entry->image;
      mTotalSize -= entry->image->sizeInBytes();
      delete entry->image;
      entry->image = nullptr;
      return result;
    }
  }
  // Copied before trimming. The entry itself survives the trim, because cacheEntry() has just made
  // it the most recent one.
  const QImage result = entry->image ? *entry->image : QImage();
  trimToMaximumSize();
  return result;
}

QPicture OrvSvgCache::svgAsPicture( const QString &file, double size, const QColor &fill, const QColor &outline, double outlineWidth,
                                    double widthScaleFactor, double rasterScaleFactor, bool forceVectorOutput )
{
  QMutexLocker locker( &mMutex );
  OrvSvgCacheEntry *entry = cacheEntry( file, size, fill, outline, outlineWidth, widthScaleFactor, rasterScaleFactor );
  if ( !entry->picture )
    cachePicture( entry, forceVectorOutput );
  const QPicture result = entry->picture ? *entry->picture : QPicture();
  trimToMaximumSize();
  return result;
}

QByteArray OrvSvgCache::svgContent( const QString &file, double size, const QColor &fill, const QColor &outline, double outlineWidth,
                                    double widthScaleFactor, double rasterScaleFactor )
{
  QMutexLocker locker( &mMutex );
  // The entry belongs to the cache and may go at a later trim, so its content is returned by
  // value, copied while the lock is still held.
  return cacheEntry( file, size, fill, outline, outlineWidth, widthScaleFactor, rasterScaleFactor )->svgContent;
}

QSizeF OrvSvgCache::svgViewboxSize( const QString &file, double size, const QColor &fill, const QColor &outline, double outlineWidth,
                                    double widthScaleFactor, double rasterScaleFactor )
{
  QMutexLocker locker( &mMutex );
  return cacheEntry( file, size, fill, outline, outlineWidth, widthScaleFactor, rasterScaleFactor )->viewboxSize;
}

QByteArray OrvSvgCache::getImageData( const QString &path ) const
{
  if ( path.startsWith( QLatin1String( "base64:" ), Qt::CaseInsensitive ) )
  {
    const QByteArray encoded = path.mid( 7 ).toLatin1();
    // Checked before decoding: 4 base64 characters carry 3 bytes, so the limit is 10485760 * 4 / 3
    // + 4 = 13981017 characters.
    if ( encoded.size() > MAX_SVG_BYTES * 4 / 3 + 4 )
      return QByteArray();
    return QByteArray::fromBase64( encoded );
  }
  QFile file( path );
  // Directories, missing files and files above the limit give an empty array, which readDocument()
  // rejects. The limit on read() also covers a file that grows after its size was checked.
  if ( path.isEmpty() || !QFileInfo( path ).isFile() || file.size() > MAX_SVG_BYTES || !file.open( QIODevice::ReadOnly ) )
    return QByteArray();
  return file.read( MAX_SVG_BYTES );
}

// Adds an entry without looking for an equal one; cacheEntry() does that search first. The
// returned pointer stays owned by the cache and is valid only until the entry is trimmed.
OrvSvgCacheEntry *OrvSvgCache::insertSVG( const QString &file, double size, const QColor &fill, const QColor &outline, double outlineWidth,
                                          double widthScaleFactor, double rasterScaleFactor )
{
  QMutexLocker locker( &mMutex );
  OrvSvgCacheEntry *entry = new OrvSvgCacheEntry( file, size, outlineWidth, widthScaleFactor, rasterScaleFactor, fill, outline );
  // The entry is not in the lookup yet, so this call leaves mTotalSize alone and the full size is
  // added once, below.
  replaceParamsAndCacheSvg( entry );
  mEntryLookup.insert( entry->lookupKey, entry );

  // Newest at the end of the list.
  entry->previousEntry = mMostRecentEntry;
  entry->nextEntry = nullptr;
  if ( mMostRecentEntry )
    mMostRecentEntry->nextEntry = entry;
  else
    mLeastRecentEntry = entry;
  mMostRecentEntry = entry;
  mTotalSize += entry->dataSize();
  trimToMaximumSize();
  return entry;
}

// Builds the entry's final SVG text and discards renderings made from the previous text. Works for
// entries outside the cache too; for those mTotalSize is not touched.
void OrvSvgCache::replaceParamsAndCacheSvg( OrvSvgCacheEntry *entry )
{
  if ( !entry )
    return;
  QMutexLocker locker( &mMutex );
  const bool held = owns( entry );
  if ( held )
    mTotalSize -= entry->dataSize();

  QDomDocument doc;
  const QByteArray raw = getImageData( OrvSymbolLayerV2Utils::symbolNameToPath( entry->file ) );
  // Being well-formed is not enough: Qt's renderer must accept the data as well. Otherwise the
  // placeholder is loaded, so the entry gets drawable content even for a missing file.
  if ( !readDocument( raw, doc ) || !QSvgRenderer( raw ).isValid() )
    readDocument( QByteArray( PLACEHOLDER_SVG ), doc );

  // The viewbox decides the stroke width in the document's units.
  QSvgRenderer probe( OrvXmlUtils::toByteArray( doc ) );
  QSizeF viewbox = probe.viewBoxF().size();
  // A size counts as empty when either side is zero or less. After both fallbacks the width is
  // positive, which the later divisions by it need.
  if ( viewbox.isEmpty() )
    viewbox = probe.defaultSize();
  if ( viewbox.isEmpty() )
    viewbox = QSizeF( 100, 100 );
  entry->viewboxSize = viewbox;
  // The drawing is scaled by size / viewbox width, so the stroke is scaled the opposite way first.
  // With width 1, factor 1, size 20 and a viewbox 100 wide this gives 5 units, which are drawn as
  // 5 * 20 / 100 = 1.
  const double widthUnits = entry->size > 0 ? entry->outlineWidth * entry->widthScaleFactor * viewbox.width() / entry->size : 0.0;

  // The default written after a reference is ignored here, because the entry supplies a value for
  // every known name.
  forEachParam( doc, [&]( const QString &name, const QString &, QString &replacement ) {
    bool known = false;
    replacement = paramValue( name, entry, widthUnits, known );
    return known;
  } );
  entry->svgContent = OrvXmlUtils::toByteArray( doc, 0 );
  delete entry->image;
  entry->image = nullptr;
  delete entry->picture;
  entry->picture = nullptr;
  if ( held )
    mTotalSize += entry->dataSize();
}

void OrvSvgCache::cacheImage( OrvSvgCacheEntry *entry )
{
  if ( !entry )
    return;
  QMutexLocker locker( &mMutex );
  const bool held = owns( entry );
  // This call does its own size accounting, so it has to come before the subtraction below; the
  // size taken off then includes the new content.
  if ( entry->svgContent.isEmpty() )
    replaceParamsAndCacheSvg( entry );
  if ( held )
    mTotalSize -= entry->dataSize();
  delete entry->image;
  entry->image = nullptr;

  QSvgRenderer renderer( entry->svgContent );
  const double aspect = entry->viewboxSize.width() > 0 ? entry->viewboxSize.height() / entry->viewboxSize.width() : 1.0;
  // A raster factor of zero or less counts as 1.
  const double scaled = entry->size * ( entry->rasterScaleFactor > 0 ? entry->rasterScaleFactor : 1.0 );
  const double w = std::isfinite( scaled ) ? std::ceil( scaled ) : 1;
  const double h = std::isfinite( scaled * aspect ) ? std::ceil( scaled * aspect ) : 1;
  // Rounded up and kept within 1 to 4096. Size 10.2 with a 100 by 50 viewbox gives 11 by 6 pixels;
  // a result that is not finite gives 1.
  const int width = static_cast<int>( qBound( 1.0, w, double( MAX_IMAGE_SIDE ) ) );
  const int height = static_cast<int>( qBound( 1.0, h, double( MAX_IMAGE_SIDE ) ) );
  QImage *image = new QImage( width, height, QImage::Format_ARGB32_Premultiplied );
  // A new QImage has uninitialised pixels; zero makes them transparent, so the areas the SVG
  // leaves open stay clear.
  image->fill( 0 );
  if ( !image->isNull() )
  {
    QPainter p( image );
    renderer.render( &p, QRectF( 0, 0, width, height ) );
    p.end();
  }
  entry->image = image;
  if ( held )
    mTotalSize += entry->dataSize();
}

// Works like cacheImage() but records drawing commands, so there is no rounding to whole pixels
// and the raster factor is not applied.
void OrvSvgCache::cachePicture( OrvSvgCacheEntry *entry, bool forceVectorOutput )
{
  Q_UNUSED( forceVectorOutput );
  if ( !entry )
    return;
  QMutexLocker locker( &mMutex );
  const bool held = owns( entry );
  if ( entry->svgContent.isEmpty() )
    replaceParamsAndCacheSvg( entry );
  if ( held )
    mTotalSize -= entry->dataSize();
  delete entry->picture;
  entry->picture = nullptr;

  // The picture is centred on the origin, as markers draw it.
  QSvgRenderer renderer( entry->svgContent );
  const double aspect = entry->viewboxSize.width() > 0 ? entry->viewboxSize.height() / entry->viewboxSize.width() : 1.0;
  const double width = std::isfinite( entry->size ) ? qBound( 0.0, entry->size, double( MAX_IMAGE_SIDE ) ) : 0.0;
  // Size 20 with a 100 by 50 viewbox gives 20 by 10, recorded in the rectangle from (-10, -5) to
  // (10, 5).
  const double height = width * aspect;
  QPicture *picture = new QPicture();
  {
    // The inner block ends the painter, which completes the recording before dataSize() reads the
    // picture's size.
    QPainter p( picture );
    renderer.render( &p, QRectF( -width / 2.0, -height / 2.0, width, height ) );
  }
  entry->picture = picture;
  if ( held )
    mTotalSize += entry->dataSize();
}

// Finds or creates the entry for a request and leaves it as the most recent one, which protects it
// from the trim that follows in the callers.
OrvSvgCacheEntry *OrvSvgCache::cacheEntry( const QString &file, double size, const QColor &fill, const QColor &outline, double outlineWidth,
                                           double widthScaleFactor, double rasterScaleFactor )
{
  QMutexLocker locker( &mMutex );
  const OrvSvgCacheEntry wanted( file, size, outlineWidth, widthScaleFactor, rasterScaleFactor, fill, outline );
  // Entries for one file lie next to each other in the lookup, so the loop stops at the first
  // different key.
  for ( auto it = mEntryLookup.find( file ); it != mEntryLookup.end() && it.key() == file; ++it )
  {
    if ( *it.value() == wanted )
    {
      touch( it.value() );
      return it.value();
    }
  }
  return insertSVG( file, size, fill, outline, outlineWidth, widthScaleFactor, rasterScaleFactor );
}

// Moves a held entry to the recent end. It takes no lock itself and relies on the caller's.
void OrvSvgCache::touch( OrvSvgCacheEntry *entry )
{
  if ( entry == mMostRecentEntry )
    return;
  takeEntryFromList( entry );
  entry->previousEntry = mMostRecentEntry;
  entry->nextEntry = nullptr;
  if ( mMostRecentEntry )
    mMostRecentEntry->nextEntry = entry;
  else
    mLeastRecentEntry = entry;
  mMostRecentEntry = entry;
}

// Drops entries from the least recently used end until the total fits. Pointers to entries other
// than the newest may be dangling afterwards.
void OrvSvgCache::trimToMaximumSize()
{
  QMutexLocker locker( &mMutex );
  // The newest entry always stays, whatever its size.
  OrvSvgCacheEntry *entry = mLeastRecentEntry;
  while ( entry && mTotalSize > MAXIMUM_SIZE && entry != mMostRecentEntry )
  {
    // Read first, because takeEntryFromList() clears the links.
    OrvSvgCacheEntry *next = entry->nextEntry;
    // Unlinking must precede removal from the lookup: takeEntryFromList() does nothing for an
    // entry that owns() no longer finds.
    takeEntryFromList( entry );
    mEntryLookup.remove( entry->lookupKey, entry );
    mTotalSize -= entry->dataSize();
    delete entry;
    entry = next;
  }
}

// Unlinks only; the entry stays in the lookup, is still counted in mTotalSize and is not deleted.
// Without a neighbour on one side, the matching end pointer of the list moves instead.
void OrvSvgCache::takeEntryFromList( OrvSvgCacheEntry *entry )
{
  QMutexLocker locker( &mMutex );
  if ( !owns( entry ) )
    return;
  if ( entry->previousEntry )
    entry->previousEntry->nextEntry = entry->nextEntry;
  else if ( mLeastRecentEntry == entry )
    mLeastRecentEntry = entry->nextEntry;
  if ( entry->nextEntry )
    entry->nextEntry->previousEntry = entry->previousEntry;
  else if ( mMostRecentEntry == entry )
    mMostRecentEntry = entry->previousEntry;
  entry->previousEntry = nullptr;
  entry->nextEntry = nullptr;
}

namespace
{
  // Default written after a parameter reference: "param(fill) #ff0000".
  void readDefaults( const QString &name, const QString &rest, bool &has, bool &hasDefault, QColor *color, double *number )
  {
    // The parameter counts as present even when no default follows or the default cannot be read.
    has = true;
    if ( rest.isEmpty() )
      return;
    if ( color )
    {
      const QColor c = OrvSymbolLayerV2Utils::parseColor( rest );
      if ( c.isValid() )
      {
        *color = c;
        hasDefault = true;
      }
    }
    else if ( number )
    {
      bool ok = false;
      const double v = rest.toDouble( &ok );
      // The whole text must be a number: "0.5" is taken, "0.5mm" is not and leaves the number as
      // it was.
      if ( ok && std::isfinite( v ) )
      {
        *number = v;
        hasDefault = true;
      }
    }
    Q_UNUSED( name );
  }
}

// The two shorter overloads pass on to the longest one and drop the flags their callers did not
// ask for. Here that includes whether a default was found.
void OrvSvgCache::containsParams( const QString &path, bool &hasFillParam, QColor &defaultFillColor, bool &hasOutlineParam, QColor &defaultOutlineColor,
                                  bool &hasOutlineWidthParam, double &defaultOutlineWidth ) const
{
  bool hasDefaultFill = false, hasDefaultOutline = false, hasDefaultWidth = false;
  containsParams( path, hasFillParam, hasDefaultFill, defaultFillColor, hasOutlineParam, hasDefaultOutline, defaultOutlineColor,
                  hasOutlineWidthParam, hasDefaultWidth, defaultOutlineWidth );
}

void OrvSvgCache::containsParams( const QString &path, bool &hasFillParam, bool &hasDefaultFillParam, QColor &defaultFillColor,
                                  bool &hasOutlineParam, bool &hasDefaultOutlineColor, QColor &defaultOutlineColor,
                                  bool &hasOutlineWidthParam, bool &hasDefaultOutlineWidth, double &defaultOutlineWidth ) const
{
  bool hasFillOpacity = false, hasDefaultFillOpacity = false, hasOutlineOpacity = false, hasDefaultOutlineOpacity = false;
  double fillOpacity = 1.0, outlineOpacity = 1.0;
  containsParams( path, hasFillParam, hasDefaultFillParam, defaultFillColor, hasFillOpacity, hasDefaultFillOpacity, fillOpacity,
                  hasOutlineParam, hasDefaultOutlineColor, defaultOutlineColor, hasOutlineWidthParam, hasDefaultOutlineWidth, defaultOutlineWidth,
                  hasOutlineOpacity, hasDefaultOutlineOpacity, outlineOpacity );
}

void OrvSvgCache::containsParams( const QString &path, bool &hasFillParam, bool &hasDefaultFillParam, QColor &defaultFillColor,
                                  bool &hasFillOpacityParam, bool &hasDefaultFillOpacity, double &defaultFillOpacity,
                                  bool &hasOutlineParam, bool &hasDefaultOutlineColor, QColor &defaultOutlineColor,
                                  bool &hasOutlineWidthParam, bool &hasDefaultOutlineWidth, double &defaultOutlineWidth,
                                  bool &hasOutlineOpacityParam, bool &hasDefaultOutlineOpacity, double &defaultOutlineOpacity ) const
{
  // Flags and numbers are reset, but the two colours are not: without a readable default they keep
  // what the caller put in.
  hasFillParam = hasDefaultFillParam = hasFillOpacityParam = hasDefaultFillOpacity = false;
  hasOutlineParam = hasDefaultOutlineColor = hasOutlineWidthParam = hasDefaultOutlineWidth = false;
  hasOutlineOpacityParam = hasDefaultOutlineOpacity = false;
  defaultFillOpacity = defaultOutlineOpacity = 1.0;
  defaultOutlineWidth = 0.0;

  QDomDocument doc;
  // No placeholder is used here, so an unreadable file reports no parameters. The cache's entries
  // are not touched, hence no lock.
  if ( !readDocument( getImageData( OrvSymbolLayerV2Utils::symbolNameToPath( path ) ), doc ) )
    return;
  forEachParam( doc, [&]( const QString &name, const QString &rest, QString & ) {
    if ( name == QLatin1String( "fill" ) )
      readDefaults( name, rest, hasFillParam, hasDefaultFillParam, &defaultFillColor, nullptr );
    else if ( name == QLatin1String( "fill-opacity" ) )
      readDefaults( name, rest, hasFillOpacityParam, hasDefaultFillOpacity, nullptr, &defaultFillOpacity );
    else if ( name == QLatin1String( "outline" ) )
      readDefaults( name, rest, hasOutlineParam, hasDefaultOutlineColor, &defaultOutlineColor, nullptr );
    else if ( name == QLatin1String( "outline-width" ) )
      readDefaults( name, rest, hasOutlineWidthParam, hasDefaultOutlineWidth, nullptr, &defaultOutlineWidth );
    else if ( name == QLatin1String( "outline-opacity" ) )
      readDefaults( name, rest, hasOutlineOpacityParam, hasDefaultOutlineOpacity, nullptr, &defaultOutlineOpacity );
    // Returning false leaves the document unchanged. If a parameter occurs several times, the last
    // readable default wins.
    return false;
  } );
}

// The caller owns the copy and must delete it. Trimming cannot affect it, and the lock is held
// until copying is done.
OrvSvgCacheEntry *OrvSvgCache::cacheEntryCopy( const QString &file, double size, const QColor &fill, const QColor &outline, double outlineWidth,
                                               double widthScaleFactor, double rasterScaleFactor )
{
  QMutexLocker locker( &mMutex );
  return new OrvSvgCacheEntry( *cacheEntry( file, size, fill, outline, outlineWidth, widthScaleFactor, rasterScaleFactor ) );
}

OrvSvgCacheEntry *OrvSvgCache::insertSVGCopy( const QString &file, double size, const QColor &fill, const QColor &outline, double outlineWidth,
                                              double widthScaleFactor, double rasterScaleFactor )
{
  QMutexLocker locker( &mMutex );
  // As with insertSVG(), a new entry is added to the cache even if an equal one exists; the caller
  // receives a separate copy to delete.
  return new OrvSvgCacheEntry( *insertSVG( file, size, fill, outline, outlineWidth, widthScaleFactor, rasterScaleFactor ) );
}
