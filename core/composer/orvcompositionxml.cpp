/*
 * Saves a composition as an XML element and rebuilds it from one. readXML restores settings,
 * guides, data defined properties and the page style, while addItemsFromXML creates items,
 * multi-frames and groups and also serves pasting. loadFromTemplate joins the two: it validates a
 * private copy of the document, optionally empties the composition and reads its settings, adds
 * the items, then resolves what refers to them, such as the world file map. That order matters,
 * because uuid lookups succeed only once the items exist. Reading and writing each hold a file
 * path context for their whole run, so relative paths resolve against one folder.
 */
#include "composer/orvcomposition.h"

#include <QGraphicsLineItem>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/orvfilepathcontext.h"
#include "composer/orvcomposerframe.h"
#include "composer/orvcomposeritemgroup.h"
#include "composer/orvcomposermap.h"
#include "composer/orvcomposermodel.h"
#include "composer/orvcomposermultiframe.h"
#include "composer/orvcomposerpicture.h"
#include "composer/orvcomposerutils.h"
#include "composer/orvpaperitem.h"
#include "expressions/orvdatadefined.h"
#include "layers/orvproject.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvsymbolv2.h"

// The XML form of a composition: its settings, guides, items, multi-frames
// and atlas in one "Composition" element, and templates made of it.

namespace
{
  double numberAttribute( const QDomElement &e, const char *name, double defaultValue )
  {
    return OrvComposerUtils::finiteAttribute( e, name, defaultValue );
  }

  // Accepts both spellings because writeXML uses both: "1" or "0" for most flags, "true" or
  // "false" through boolText. A missing or empty attribute gives the default, but other text
  // counts as false even where the default is true, so "yes" turns a default-on flag off.
  bool flagAttribute( const QDomElement &e, const char *name, bool defaultValue )
  {
    const QString v = e.attribute( QLatin1String( name ) );
    if ( v.isEmpty() )
      return defaultValue;
    return v == QLatin1String( "true" ) || v == QLatin1String( "1" );
  }

  const char *boolText( bool b )
  {
    return b ? "true" : "false";
  }

  // Text for an XML document: the characters that would end or open markup are escaped.
  QString escapedForXml( const QString &text )
  {
    // The apostrophe is replaced last. Done first, the ampersand of its entity would itself be
    // escaped by toHtmlEscaped and the text would come out garbled.
    return text.toHtmlEscaped().replace( '\'', QLatin1String( "&apos;" ) );
  }

  /**
   * The folder a layout's files (pictures, arrow markers, symbol files) are
   * written relative to and read against: that of the document being
   * written or read, else the project's.
   */
  QString layoutFolder()
  {
    const QString folder = OrvFilePathContext::baseDirectory();
    return folder.isEmpty() ? OrvProject::instance()->relativeBasePath() : folder;
  }
}

// Finds the composition by widening the search: the root itself, then a direct child, then the
// first match at any depth in document order. When several are nested deeper, the others are
// ignored. Returns a null element when there is none, which callers must test for.
QDomElement OrvComposition::compositionElement( const QDomDocument &doc )
{
  const QDomElement root = doc.documentElement();
  if ( root.isNull() )
    return QDomElement();
  if ( root.tagName() == QLatin1String( "Composition" ) )
    return root;
  // A template ("Composer") or a project holding one.
  QDomElement composition = root.firstChildElement( QStringLiteral( "Composition" ) );
  if ( !composition.isNull() )
    return composition;
  const QDomNodeList nested = root.elementsByTagName( QStringLiteral( "Composition" ) );
  return nested.isEmpty() ? QDomElement() : nested.at( 0 ).toElement();
}

// Appends one finished "Composition" element to composerElem. A null composerElem is the one case
// that returns false, and nothing is built then.
bool OrvComposition::writeXML( QDomElement &composerElem, QDomDocument &doc )
{
  if ( composerElem.isNull() )
    return false;
  // The argument is evaluated before the context exists, so layoutFolder still sees the folder of
  // an enclosing context. The variable is not used again; it has to stay a named local so that it
  // lives until the function returns.
  const OrvFilePathContext paths( layoutFolder() );
  QDomElement compositionElem = doc.createElement( QStringLiteral( "Composition" ) );
  // Seventeen significant digits let a double survive the trip through text unchanged. The default
  // of six would turn 1189.12345 into 1189.12, and sizes would drift with each save.
  compositionElem.setAttribute( QStringLiteral( "paperWidth" ), QString::number( mPageWidth, 'g', 17 ) );
  compositionElem.setAttribute( QStringLiteral( "paperHeight" ), QString::number( mPageHeight, 'g', 17 ) );
  // Only the number of pages is stored. The paper items are skipped in the item loop below, and
  // setNumPages brings the pages back on reading.
  compositionElem.setAttribute( QStringLiteral( "numPages" ), mPages.size() );
  compositionElem.setAttribute( QStringLiteral( "printResolution" ), mPrintResolution );
  compositionElem.setAttribute( QStringLiteral( "printAsRaster" ), mPrintAsRaster ? 1 : 0 );
  compositionElem.setAttribute( QStringLiteral( "generateWorldFile" ), mGenerateWorldFile ? 1 : 0 );
  // The map is stored by uuid, as a pointer means nothing in a file. loadFromTemplate looks it up
  // again after the items are read.
  if ( OrvComposerItem *map = worldFileMap() )
    compositionElem.setAttribute( QStringLiteral( "worldFileMap" ), map->uuid() );
  compositionElem.setAttribute( QStringLiteral( "useAdvancedEffects" ), boolText( mUseAdvancedEffects ) );
  compositionElem.setAttribute( QStringLiteral( "plotStyle" ), int( mPlotStyle ) );
  compositionElem.setAttribute( QStringLiteral( "snapping" ), mSnapToGrid ? 1 : 0 );
  compositionElem.setAttribute( QStringLiteral( "gridVisible" ), mGridVisible ? 1 : 0 );
  compositionElem.setAttribute( QStringLiteral( "snapGridResolution" ), QString::number( mSnapGridResolution, 'g', 17 ) );
  compositionElem.setAttribute( QStringLiteral( "snapGridOffsetX" ), QString::number( mSnapGridOffsetX, 'g', 17 ) );
  compositionElem.setAttribute( QStringLiteral( "snapGridOffsetY" ), QString::number( mSnapGridOffsetY, 'g', 17 ) );
  compositionElem.setAttribute( QStringLiteral( "gridStyle" ), int( mGridStyle ) );
  // The colour is written as an unsigned decimal with alpha in the top byte: opaque red,
  // 0xffff0000, becomes 4294901760. It must be read with toUInt, since that value does not fit a
  // signed int.
  compositionElem.setAttribute( QStringLiteral( "gridColor" ), QString::number( mGridPen.color().rgba() ) );
  compositionElem.setAttribute( QStringLiteral( "gridWidth" ), QString::number( mGridPen.widthF(), 'g', 17 ) );
  OrvComposerUtils::writePenStyle( compositionElem, QStringLiteral( "gridPen" ), mGridPen );
  compositionElem.setAttribute( QStringLiteral( "alignmentSnap" ), mAlignmentSnap ? 1 : 0 );
  compositionElem.setAttribute( QStringLiteral( "guidesVisible" ), mGuidesVisible ? 1 : 0 );
  compositionElem.setAttribute( QStringLiteral( "smartGuides" ), mSmartGuides ? 1 : 0 );
  compositionElem.setAttribute( QStringLiteral( "snapTolerancePixels" ), mSnapTolerance );
  compositionElem.setAttribute( QStringLiteral( "showPages" ), mPagesVisible ? 1 : 0 );
  compositionElem.setAttribute( QStringLiteral( "resizeToContentsMarginTop" ), QString::number( mResizeMarginTop, 'g', 17 ) );
  compositionElem.setAttribute( QStringLiteral( "resizeToContentsMarginRight" ), QString::number( mResizeMarginRight, 'g', 17 ) );
  compositionElem.setAttribute( QStringLiteral( "resizeToContentsMarginBottom" ), QString::number( mResizeMarginBottom, 'g', 17 ) );
  compositionElem.setAttribute( QStringLiteral( "resizeToContentsMarginLeft" ), QString::number( mResizeMarginLeft, 'g', 17 ) );

  for ( QGraphicsLineItem *line : qAsConst( mSnapLines ) )
  {
    QDomElement lineElem = doc.createElement( QStringLiteral( "SnapLine" ) );
    const QLineF l = line->line();
    lineElem.setAttribute( QStringLiteral( "x1" ), QString::number( l.x1(), 'g', 17 ) );
    lineElem.setAttribute( QStringLiteral( "y1" ), QString::number( l.y1(), 'g', 17 ) );
    lineElem.setAttribute( QStringLiteral( "x2" ), QString::number( l.x2(), 'g', 17 ) );
    lineElem.setAttribute( QStringLiteral( "y2" ), QString::number( l.y2(), 'g', 17 ) );
    compositionElem.appendChild( lineElem );
  }

  QDomElement ddElem = doc.createElement( QStringLiteral( "dataDefinedProperties" ) );
  for ( auto it = mDataDefinedProperties.constBegin(); it != mDataDefinedProperties.constEnd(); ++it )
  {
    // Unset properties and those still at their defaults are left out, so the element may be
    // empty; it is appended either way.
    if ( it.value() && !it.value()->hasDefaultValues() )
      ddElem.appendChild( it.value()->toXmlElement( doc, OrvComposerObject::propertyXmlName( it.key() ) ) );
  }
  compositionElem.appendChild( ddElem );
  mCustomProperties.writeXml( compositionElem, doc );
  if ( mPageStyleSymbol )
  {
    QDomElement pageStyleElem = doc.createElement( QStringLiteral( "PageStyle" ) );
    pageStyleElem.appendChild( OrvSymbolLayerV2Utils::saveSymbol( QString(), mPageStyleSymbol.get(), doc ) );
    compositionElem.appendChild( pageStyleElem );
  }

  // Items bottom first; frames are written by their multi-frames.
  QList<OrvComposerItem *> zList = *mItemsModel->zOrderList();
  // zList is a copy, so reversing it leaves the model's own order alone. Keep bottom first:
  // addItemsFromXML uses document order to settle equal z-values.
  std::reverse( zList.begin(), zList.end() );
  for ( OrvComposerItem *item : qAsConst( zList ) )
  {
    if ( item->isRemoved() || item->type() == OrvComposerItem::ComposerPaper || item->type() == OrvComposerItem::ComposerFrame )
      continue;
    item->writeXML( compositionElem, doc );
  }
  for ( OrvComposerMultiFrame *multiFrame : qAsConst( mMultiFrames ) )
    multiFrame->writeXML( compositionElem, doc, false );

  mAtlasComposition.writeXML( compositionElem, doc );
  // Attached last, so the caller's element receives the composition only when it is complete.
  composerElem.appendChild( compositionElem );
  return true;
}

// Missing attributes are handled in two ways. Paper size, print resolution, grid spacing, grid pen
// and snap tolerance keep their current values, whereas flags, styles, grid offsets and margins go
// back to fixed defaults. A new setting needs a deliberate choice between the two.
void OrvComposition::readCompositionSettings( const QDomElement &compositionElem )
{
  const double width = numberAttribute( compositionElem, "paperWidth", mPageWidth );
  const double height = numberAttribute( compositionElem, "paperHeight", mPageHeight );
  setPaperSize( width, height, false );
  const int pages = compositionElem.attribute( QStringLiteral( "numPages" ), "1" ).toInt();
  // Text that is not a number converts to 0, so both "abc" and "-3" end up as one page, and a huge
  // count stops at MAX_PAGES.
  setNumPages( std::max( 1, std::min( pages, MAX_PAGES ) ) );
  setPrintResolution( compositionElem.attribute( QStringLiteral( "printResolution" ), QString::number( mPrintResolution ) ).toInt() );
  mPrintAsRaster = flagAttribute( compositionElem, "printAsRaster", false );
  mGenerateWorldFile = flagAttribute( compositionElem, "generateWorldFile", false );
  mUseAdvancedEffects = flagAttribute( compositionElem, "useAdvancedEffects", true );
  // Clamped before the cast so that the enum never receives a number outside 0 to 2: "7" becomes 2
  // and unreadable text becomes 0. The grid style below is treated the same way.
  mPlotStyle = static_cast<PlotStyle>( std::max( 0, std::min( 2, compositionElem.attribute( QStringLiteral( "plotStyle" ), "0" ).toInt() ) ) );
  mSnapToGrid = flagAttribute( compositionElem, "snapping", false );
  mGridVisible = flagAttribute( compositionElem, "gridVisible", false );
  mSnapGridResolution = numberAttribute( compositionElem, "snapGridResolution", mSnapGridResolution );
  mSnapGridOffsetX = numberAttribute( compositionElem, "snapGridOffsetX", 0 );
  mSnapGridOffsetY = numberAttribute( compositionElem, "snapGridOffsetY", 0 );
  mGridStyle = static_cast<GridStyle>( std::max( 0, std::min( 2, compositionElem.attribute( QStringLiteral( "gridStyle" ), "0" ).toInt() ) ) );
  if ( compositionElem.hasAttribute( QStringLiteral( "gridColor" ) ) )
    mGridPen.setColor( QColor::fromRgba( compositionElem.attribute( QStringLiteral( "gridColor" ) ).toUInt() ) );
  mGridPen.setWidthF( std::max( 0.0, numberAttribute( compositionElem, "gridWidth", mGridPen.widthF() ) ) );
  OrvComposerUtils::readPenStyle( compositionElem, QStringLiteral( "gridPen" ), mGridPen );
  mAlignmentSnap = flagAttribute( compositionElem, "alignmentSnap", true );
  mGuidesVisible = flagAttribute( compositionElem, "guidesVisible", true );
  mSmartGuides = flagAttribute( compositionElem, "smartGuides", true );
  mSnapTolerance = compositionElem.attribute( QStringLiteral( "snapTolerancePixels" ), QString::number( mSnapTolerance ) ).toInt();
  mPagesVisible = flagAttribute( compositionElem, "showPages", true );
  mResizeMarginTop = numberAttribute( compositionElem, "resizeToContentsMarginTop", 0 );
  mResizeMarginRight = numberAttribute( compositionElem, "resizeToContentsMarginRight", 0 );
  mResizeMarginBottom = numberAttribute( compositionElem, "resizeToContentsMarginBottom", 0 );
  mResizeMarginLeft = numberAttribute( compositionElem, "resizeToContentsMarginLeft", 0 );
}

// Restores everything but the items, multi-frames, atlas and world file map, which
// loadFromTemplate handles afterwards. A null element or a wrong tag is refused before any setting
// is touched.
bool OrvComposition::readXML( const QDomElement &compositionElem, const QDomDocument &doc )
{
  const OrvFilePathContext paths( layoutFolder() );
  Q_UNUSED( doc )
  if ( compositionElem.isNull() || compositionElem.tagName() != QLatin1String( "Composition" ) )
    return false;
  readCompositionSettings( compositionElem );

  // Old guides go first; otherwise those read here would be added beside them.
  clearSnapLines();
  for ( QDomElement lineElem = compositionElem.firstChildElement( QStringLiteral( "SnapLine" ) ); !lineElem.isNull();
        lineElem = lineElem.nextSiblingElement( QStringLiteral( "SnapLine" ) ) )
  {
    QGraphicsLineItem *line = addSnapLine();
    line->setLine( numberAttribute( lineElem, "x1", 0 ), numberAttribute( lineElem, "y1", 0 ),
                   numberAttribute( lineElem, "x2", 0 ), numberAttribute( lineElem, "y2", 0 ) );
  }

  const QDomElement ddElem = compositionElem.firstChildElement( QStringLiteral( "dataDefinedProperties" ) );
  for ( QDomElement e = ddElem.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
  {
    const OrvComposerObject::DataDefinedProperty property = OrvComposerObject::propertyFromXmlName( e.tagName() );
    // Values up to AllProperties do not name a single property, so an element whose tag maps to
    // one of them is passed over.
    if ( property <= OrvComposerObject::AllProperties )
      continue;
    std::unique_ptr<OrvDataDefined> dd( new OrvDataDefined() );
    if ( !dd->setFromXmlElement( e ) )
      continue;
    // The container holds bare pointers and insert would merely overwrite the old one, so it is
    // deleted here. With no earlier entry, value gives null and the delete does nothing. The new
    // object is released to the container only after it has parsed; until then the unique_ptr
    // frees it on a skip.
    delete mDataDefinedProperties.value( property );
    mDataDefinedProperties.insert( property, dd.release() );
  }
  mCustomProperties.readXml( compositionElem );
  // Only a fill symbol styles the pages; a composition written without one keeps the plain sheet.
  const QDomElement pageSymbolElem = compositionElem.firstChildElement( QStringLiteral( "PageStyle" ) ).firstChildElement( QStringLiteral( "symbol" ) );
  std::unique_ptr<OrvSymbolV2> pageSymbol( pageSymbolElem.isNull() ? nullptr : OrvSymbolLayerV2Utils::loadSymbol( pageSymbolElem ) );
  // The cast yields null for a missing symbol and for one of another kind. The symbol still
  // belongs to pageSymbol and is destroyed when this function returns.
  setPageStyleSymbol( dynamic_cast<OrvFillSymbolV2 *>( pageSymbol.get() ) );
  updateBounds();
  emit paperSizeChanged();
  emit variablesChanged();
  return true;
}

// With clearComposition the template replaces the content and settings; without it only items are
// added, and the template's settings, guides, atlas and world file map are ignored. Malformed text
// after substitution, no composition element or an unusable paper size returns false with the
// composition unchanged.
bool OrvComposition::loadFromTemplate( const QDomDocument &doc, QMap<QString, QString> *substitutionMap, bool addUndoCommands, const bool clearComposition )
{
  const OrvFilePathContext paths( layoutFolder() );
  QDomDocument importDoc;
  if ( substitutionMap && !substitutionMap->isEmpty() )
  {
    // Each [key] of the text becomes its value, escaped: a value cannot change the markup.
    QString xmlString = doc.toString();
    // Keys are applied one after another in sorted order, and brackets are not escaped, so a value
    // may contain a later key: with a set to "[b]" and b set to "x", the text "[a]" ends as "x".
    for ( auto it = substitutionMap->constBegin(); it != substitutionMap->constEnd(); ++it )
      xmlString.replace( QLatin1Char( '[' ) + it.key() + QLatin1Char( ']' ), escapedForXml( it.value() ) );
    QString errorMsg;
    if ( !importDoc.setContent( xmlString, &errorMsg ) )
      return false;
  }
  else
  {
    // QDom objects share their nodes when copied, so a deep clone is needed to keep the caller's
    // document separate from the one read here.
    importDoc = doc.cloneNode( true ).toDocument();
  }

  // The template is checked before anything of the composition changes.
  const QDomElement compositionElem = compositionElement( importDoc );
  if ( compositionElem.isNull() )
    return false;
  const double width = numberAttribute( compositionElem, "paperWidth", mPageWidth );
  const double height = numberAttribute( compositionElem, "paperHeight", mPageHeight );
  // A missing size falls back to the current page size. The range is stated positively and
  // negated, so NaN, zero and negative sizes all fail it. The check applies even when items are
  // only added and the size is not used.
  if ( !( std::isfinite( width ) && std::isfinite( height ) && width > 0 && height > 0 && width <= MAX_PAPER_SIZE && height <= MAX_PAPER_SIZE ) )
    return false;

  if ( clearComposition )
  {
    // Undo history and the two open commands are dropped before any item is deleted, so none
    // remains that could refer to a deleted item.
    mUndoStack->clear();
    mActiveItemCommand.reset();
    mActiveMultiFrameCommand.reset();
    deleteAndRemoveMultiFrames();
    // Taken after the multi-frames are gone, and held as a separate list so that removing items
    // does not disturb the loop. Papers stay, because readXML adjusts the page count itself.
    const QList<OrvComposerItem *> all = composerItems();
    for ( OrvComposerItem *item : all )
    {
      if ( item->type() == OrvComposerItem::ComposerPaper )
        continue;
      mItemsModel->removeItem( item );
      // QGraphicsScene::removeItem hands ownership back to the caller, hence the delete that
      // follows.
      removeItem( item );
      delete item;
    }
    mItemsModel->clear();
    clearSnapLines();
    if ( !readXML( compositionElem, importDoc ) )
      return false;
  }

  addItemsFromXML( compositionElem, importDoc, nullptr, addUndoCommands );
  const QDomElement atlasElem = compositionElem.firstChildElement( QStringLiteral( "Atlas" ) );
  if ( clearComposition && !atlasElem.isNull() )
    mAtlasComposition.readXML( atlasElem, importDoc );
  if ( clearComposition )
  {
    // The lookup needs the new items in place. An unknown uuid, or one belonging to an item that
    // is not a map, leaves the world file map null.
    const QString mapUuid = compositionElem.attribute( QStringLiteral( "worldFileMap" ) );
    mWorldFileMap = mapUuid.isEmpty() ? nullptr : qobject_cast<OrvComposerMap *>( const_cast<OrvComposerItem *>( getComposerItemByUuid( mapUuid ) ) );
  }
  refreshDataDefinedProperty();
  updateBounds();
  return true;
}

// Chooses the class by tag, with the plain base item handled apart from the registered factories.
// An unknown tag returns null, which is how addItemsFromXML steps over siblings such as SnapLine
// or PageStyle. Placing the item in the z-order is left to the caller.
OrvComposerItem *OrvComposition::readItemElement( const QDomElement &elem, const QDomDocument &doc )
{
  const QString tag = elem.tagName();
  OrvComposerItem *item = nullptr;
  if ( tag == QLatin1String( "ComposerBaseItem" ) )
    item = new OrvComposerItem( this );
  else if ( itemFactories().contains( tag ) )
    item = itemFactories().value( tag )( this );
  if ( !item )
    return nullptr;
  item->readXML( elem, doc );
  return item;
}

// Works in passes whose order matters: create items and frames, stack them, build groups from
// them, link pictures, shift to pos if given, and finally record undo and notify. The returned
// list also contains the frames and groups. elem may be a composition, a parent of one, or any
// element whose children are items.
QList<OrvComposerItem *> OrvComposition::addItemsFromXML( const QDomElement &elem, const QDomDocument &doc, QMap<OrvComposerItem *, QString> *mapsToRestore,
    bool addUndoCommands, QPointF *pos, bool pasteInPlace )
{
  Q_UNUSED( mapsToRestore )
  Q_UNUSED( pasteInPlace )
  QList<OrvComposerItem *> newItems;
  if ( elem.isNull() )
    return newItems;
  const OrvFilePathContext paths( layoutFolder() );
  QDomElement parent = elem;
  if ( parent.tagName() != QLatin1String( "Composition" ) && !parent.firstChildElement( QStringLiteral( "Composition" ) ).isNull() )
    parent = parent.firstChildElement( QStringLiteral( "Composition" ) );

  // Pasted items beside the ones they copy get uuids of their own; groups follow.
  QMap<QString, QString> renamedUuids;
  QList<QDomElement> groupElems;
  for ( QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
  {
    const QString tag = e.tagName();
    if ( tag == QLatin1String( "ComposerItemGroup" ) )
    {
      // Groups wait until the other elements are read, because their members must exist and the
      // uuid renames must be known.
      groupElems << e;
      continue;
    }
    if ( multiFrameFactories().contains( tag ) )
    {
      OrvComposerMultiFrame *multiFrame = multiFrameFactories().value( tag )( this );
      if ( !multiFrame )
        continue;
      multiFrame->readXML( e, doc, false );
      addMultiFrame( multiFrame );
      for ( OrvComposerFrame *frame : multiFrame->frames() )
        newItems << frame;
      continue;
    }
    const QString oldUuid = e.firstChildElement( QStringLiteral( "ComposerItem" ) ).attribute( QStringLiteral( "uuid" ) );
    // Checked before the item is read; afterwards the lookup could find the new item itself. If
    // "a" is taken, the copy receives a fresh uuid, say "b", and the pair a to b is kept so that a
    // group listing "a" will point to the copy.
    const bool uuidTaken = !oldUuid.isEmpty() && getComposerItemByUuid( oldUuid );
    OrvComposerItem *item = readItemElement( e, doc );
    if ( !item )
      continue;
    if ( uuidTaken )
    {
      item->renewUuid();
      renamedUuids.insert( oldUuid, item->uuid() );
    }
    newItems << item;
  }

  // Items take their places by the z-values they were written with, above the items already there.
  std::stable_sort( newItems.begin(), newItems.end(), []( OrvComposerItem * a, OrvComposerItem * b ) { return a->zValue() < b->zValue(); } );
  for ( OrvComposerItem *item : qAsConst( newItems ) )
  {
    // An item may already be in this scene by now, and Qt warns when such an item is added again.
    if ( item->scene() != this )
      addItem( item );
    addItemToZList( item );
  }

  for ( const QDomElement &groupElem : qAsConst( groupElems ) )
  {
    // Member uuids are rewritten on a clone, since changing the shared node would alter the
    // caller's document and spoil a second paste from it.
    QDomElement e = groupElem.cloneNode( true ).toElement();
    for ( QDomElement member = e.firstChildElement( QStringLiteral( "ComposerItemGroupElement" ) ); !member.isNull();
          member = member.nextSiblingElement( QStringLiteral( "ComposerItemGroupElement" ) ) )
    {
      const QString uuid = member.attribute( QStringLiteral( "uuid" ) );
      if ( renamedUuids.contains( uuid ) )
        member.setAttribute( QStringLiteral( "uuid" ), renamedUuids.value( uuid ) );
    }
    const QString oldUuid = e.firstChildElement( QStringLiteral( "ComposerItem" ) ).attribute( QStringLiteral( "uuid" ) );
    const bool uuidTaken = !oldUuid.isEmpty() && getComposerItemByUuid( oldUuid );
    OrvComposerItemGroup *group = new OrvComposerItemGroup( this );
    group->readXML( e, doc );
    if ( uuidTaken )
      group->renewUuid();
    addItem( group );
    addItemToZList( group );
    newItems << group;
  }

  // Pictures follow the rotation of the maps read with them, before anything
  // draws (no event loop need run first).
  for ( OrvComposerItem *item : qAsConst( newItems ) )
  {
    if ( OrvComposerPicture *picture = dynamic_cast<OrvComposerPicture *>( item ) )
      picture->linkRotationMap();
  }

  // Worked example: items at (10, 20) and (30, 5) have the corner (10, 5). With pos at (100, 100)
  // the shift is (90, 95), so they land at (100, 115) and (120, 100) and keep their distance from
  // each other.
  if ( pos && !newItems.isEmpty() )
  {
    // The pasted items' top left corner goes to the given position.
    QPointF minPoint( std::numeric_limits<double>::max(), std::numeric_limits<double>::max() );
    for ( OrvComposerItem *item : qAsConst( newItems ) )
    {
      // Members do not count towards the corner; their group stands for them.
      if ( item->isGroupMember() )
        continue;
      minPoint.setX( std::min( minPoint.x(), item->pos().x() ) );
      minPoint.setY( std::min( minPoint.y(), item->pos().y() ) );
    }
    const QPointF shift = *pos - minPoint;
    for ( OrvComposerItem *item : qAsConst( newItems ) )
    {
      // Groups are left for the second loop, which moves them after the other items have been
      // shifted.
      if ( item->type() != OrvComposerItem::ComposerItemGroup )
        item->setPos( item->pos() + shift );
    }
    for ( OrvComposerItem *item : qAsConst( newItems ) )
    {
      if ( OrvComposerItemGroup *group = dynamic_cast<OrvComposerItemGroup *>( item ) )
        group->setPos( group->pos() + shift );
    }
  }

  for ( OrvComposerItem *item : qAsConst( newItems ) )
  {
    // Runs last so that commands and listeners see final uuids, grouping and positions. A group
    // member gets no command of its own, but the added signal is sent for it too.
    if ( addUndoCommands && !item->isGroupMember() )
      pushAddRemoveCommand( item, tr( "Item added" ) );
    sendItemAddedSignal( item );
  }
  return newItems;
}
