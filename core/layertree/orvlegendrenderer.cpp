/*
 * Turns the layer tree into a list of atoms, runs of items kept in one column, then measures or
 * paints that list. minimumSize() and drawLegend() both go through paintAndDetermineSize(), so
 * size and drawing come from the same layout. The order there is fixed: createAtomList() collects
 * and measures, setColumns() assigns columns, and widths and label offsets follow from both. No
 * layout is kept between calls; atoms hold plain pointers into the tree and model and live for one
 * pass.
 */
#include "layertree/orvlegendrenderer.h"

#include <QPainter>
#include <QVector>
#include <algorithm>

#include "layertree/orvlayertree.h"
#include "layertree/orvlayertreegroup.h"
#include "layertree/orvlayertreelayer.h"
#include "layertree/orvlayertreemodel.h"
#include "layertree/orvlayertreemodellegendnode.h"

namespace
{
  // Custom property key shared by setNodeLegendStyle() and nodeLegendStyle(); a style name stored
  // under another key is not found and the default applies.
  const QString STYLE_KEY = QStringLiteral( "legend/title-style" );
}

// The settings are copied, so later changes to the caller's object do not reach this renderer.
OrvLegendRenderer::OrvLegendRenderer( OrvLayerTreeModel *legendModel, const OrvLegendSettings &settings )
  : mLegendModel( legendModel )
  , mSettings( settings )
{
}

QSizeF OrvLegendRenderer::minimumSize()
{
  return paintAndDetermineSize( nullptr );
}

void OrvLegendRenderer::drawLegend( QPainter *painter )
{
  if ( !painter )
    return;
  // paintAndDetermineSize() changes the pen, so the caller's painter state is put back afterwards.
  painter->save();
  paintAndDetermineSize( painter );
  painter->restore();
}

// Height of wrapped text down to the descent of its last line. drawTitle() and drawItem() advance
// by the same h + line spacing + descent, so formula and loops must change together. With h 4,
// spacing 1 and descent 1, three lines give 3*4 + 2*2 + 1 = 17: baselines at 4, 10 and 16, plus
// the last descent.
double OrvLegendRenderer::textBlockHeight( const QFont &font, int lines ) const
{
  if ( lines <= 0 )
    return 0;
  const double h = mSettings.fontHeightCharacterMM( font, QChar( '0' ) );
  const double descent = mSettings.fontDescentMillimeters( font );
  return lines * h + ( lines - 1 ) * ( mSettings.lineSpacing() + descent ) + descent;
}

QSizeF OrvLegendRenderer::titleSize()
{
  // Wrapping an empty title would still give one empty line with a height, so it is ruled out
  // first.
  if ( mSettings.title().isEmpty() )
    return QSizeF( 0, 0 );
  const QFont font = mSettings.style( OrvComposerLegendStyle::Title ).font();
  const QStringList lines = mSettings.splitStringForWrapping( mSettings.title() );
  double width = 0;
  for ( const QString &line : lines )
    width = qMax( width, mSettings.textWidthMillimeters( font, line ) );
  return QSizeF( width, textBlockHeight( font, lines.count() ) );
}

QSizeF OrvLegendRenderer::drawTitle( QPainter *painter, QPointF point, Qt::AlignmentFlag halignment, double legendWidth )
{
  const QSizeF size = titleSize();
  if ( !painter || mSettings.title().isEmpty() )
    return size;

  const QFont font = mSettings.style( OrvComposerLegendStyle::Title ).font();
  const double h = mSettings.fontHeightCharacterMM( font, QChar( '0' ) );
  const double descent = mSettings.fontDescentMillimeters( font );
  const QStringList lines = mSettings.splitStringForWrapping( mSettings.title() );
  double y = point.y();
  for ( const QString &line : lines )
  {
    const double w = mSettings.textWidthMillimeters( font, line );
    double x = point.x();
    if ( halignment == Qt::AlignHCenter )
      x = point.x() + ( legendWidth - w ) / 2;
    else if ( halignment == Qt::AlignRight )
      x = point.x() + legendWidth - w;
    // drawText() takes the baseline, so the digit height is added to the top of the line.
    mSettings.drawText( painter, x, y + h, line, font );
    y += h + mSettings.lineSpacing() + descent;
  }
  return size;
}

// Walks the tree depth first and returns atoms in tree order. An atom's height is the sum of its
// items' top margins and heights; setColumns() and the column heights rely on that.
QList<OrvLegendRenderer::Atom> OrvLegendRenderer::createAtomList( OrvLayerTreeGroup *parentGroup, bool splitLayer )
{
  QList<Atom> atoms;
  if ( !parentGroup || !mLegendModel )
    return atoms;

  for ( OrvLayerTreeNode *node : parentGroup->children() )
  {
    if ( OrvLayerTreeGroup *group = qobject_cast<OrvLayerTreeGroup *>( node ) )
    {
      // The subgroup is collected before its title is placed, so nested titles pile up in front of
      // the first atom: group A holding group B holding a layer gives A, B, layer in one atom. A
      // hidden group drops only its title; its children still appear.
      QList<Atom> groupAtoms = createAtomList( group, splitLayer );
      const OrvComposerLegendStyle::Style style = nodeLegendStyle( group, mLegendModel );
      if ( style != OrvComposerLegendStyle::Hidden )
      {
        Item title;
        title.node = group;
        title.style = style;
        measureItem( title );
        // A title stays with what follows it.
        if ( groupAtoms.isEmpty() )
          groupAtoms.append( Atom() );
        groupAtoms[0].items.prepend( title );
        groupAtoms[0].height += title.topMargin + title.height;
      }
      atoms += groupAtoms;
    }
    else if ( OrvLayerTreeLayer *nodeLayer = qobject_cast<OrvLayerTreeLayer *>( node ) )
    {
      QList<Item> items;
      const OrvComposerLegendStyle::Style style = nodeLegendStyle( nodeLayer, mLegendModel );
      if ( style != OrvComposerLegendStyle::Hidden )
      {
        Item title;
        title.node = nodeLayer;
        title.style = style;
        measureItem( title );
        items << title;
      }
      const QList<OrvLayerTreeModelLegendNode *> legendNodes = mLegendModel->layerLegendNodes( nodeLayer );
      for ( OrvLayerTreeModelLegendNode *legendNode : legendNodes )
      {
        Item entry;
        entry.legendNode = legendNode;
        entry.style = OrvComposerLegendStyle::Symbol;
        measureItem( entry );
        items << entry;
      }
      // A layer with a hidden title and no entries must not leave an empty atom, which
      // setColumns() would count.
      if ( items.isEmpty() )
        continue;

      if ( !splitLayer )
      {
        Atom atom;
        for ( const Item &item : qAsConst( items ) )
        {
          atom.items << item;
          atom.height += item.topMargin + item.height;
        }
        atoms << atom;
      }
      else
      {
        // Each entry may start a column, but a title keeps its first entry.
        Atom atom;
        // The atom is closed after each entry, and after the last item so that a title without
        // entries is not lost. A title with entries a, b and c yields title+a, b, c.
        for ( int i = 0; i < items.count(); ++i )
        {
          atom.items << items.at( i );
          atom.height += items.at( i ).topMargin + items.at( i ).height;
          const bool isTitle = items.at( i ).node;
          if ( !isTitle || i == items.count() - 1 )
          {
            atoms << atom;
            atom = Atom();
          }
        }
      }
    }
  }
  return atoms;
}

// Entries get symbol and label widths apart, because the label offset is known only once the whole
// column is; titles get a single width.
void OrvLegendRenderer::measureItem( Item &item )
{
  if ( item.legendNode )
  {
    item.topMargin = mSettings.style( OrvComposerLegendStyle::Symbol ).margin( OrvComposerLegendStyle::Top );
    OrvLayerTreeModelLegendNode::ItemContext ctx;
    // Only sizes are wanted, so no painter is put into the context; drawItem() makes the same call
    // with one.
    const OrvLayerTreeModelLegendNode::ItemMetrics im = item.legendNode->draw( mSettings, &ctx );
    // An invalid size, such as a default QSizeF of -1 by -1, counts as zero and cannot reduce the
    // sums.
    const QSizeF symbolSize = im.symbolSize.isValid() ? im.symbolSize : QSizeF( 0, 0 );
    const QSizeF labelSize = im.labelSize.isValid() ? im.labelSize : QSizeF( 0, 0 );
    item.symbolWidth = symbolSize.width();
    item.labelWidth = labelSize.width();
    item.height = qMax( symbolSize.height(), labelSize.height() );
    return;
  }

  const OrvComposerLegendStyle style = mSettings.style( item.style );
  item.topMargin = style.margin( OrvComposerLegendStyle::Top );
  const QStringList lines = mSettings.splitStringForWrapping( item.node ? item.node->name() : QString() );
  double width = 0;
  for ( const QString &line : lines )
    width = qMax( width, mSettings.textWidthMillimeters( style.font(), line ) );
  // drawItem() indents the text by this left margin, so it belongs to the width.
  item.width = width + style.margin( OrvComposerLegendStyle::Left );
  item.height = textBlockHeight( style.font(), lines.count() );
}

// Column numbers never decrease along the list and no column up to the last used one is empty.
// With two columns and heights 10, 10, 10 the target is 15: the second atom would reach 20 and
// opens column 1, and the third stays there as no column is left.
void OrvLegendRenderer::setColumns( QList<Atom> &atomList )
{
  if ( atomList.isEmpty() )
    return;
  const int columnCount = qMax( 1, mSettings.columnCount() );

  double totalHeight = 0;
  for ( const Atom &atom : qAsConst( atomList ) )
    totalHeight += atom.height;
  // Columns are filled in turn up to an even share of the height; an atom
  // that does not fit opens the next column when the current one holds
  // something and columns are left.
  const double target = totalHeight / columnCount;
  int column = 0;
  double columnHeight = 0;
  int atomsInColumn = 0;
  for ( int i = 0; i < atomList.count(); ++i )
  {
    Atom &atom = atomList[i];
    const int atomsLeft = atomList.count() - i;
    const int columnsLeft = columnCount - column - 1;
    // The factor keeps rounding from pushing out an atom that fits exactly. The second test opens
    // a column once the remaining atoms just suffice to give each remaining column one: heights 1,
    // 1, 10 in three columns land in columns 0, 1 and 2.
    if ( atomsInColumn > 0 && columnsLeft > 0 &&
         ( columnHeight + atom.height > target * 1.0001 || atomsLeft <= columnsLeft ) )
    {
      ++column;
      columnHeight = 0;
      atomsInColumn = 0;
    }
    atom.column = column;
    columnHeight += atom.height;
    ++atomsInColumn;
  }
}

// point is the item's top left corner with the top margin already applied by the caller.
void OrvLegendRenderer::drawItem( QPainter *painter, const Item &item, QPointF point, double labelXOffset )
{
  if ( item.legendNode )
  {
    OrvLayerTreeModelLegendNode::ItemContext ctx;
    ctx.painter = painter;
    ctx.point = point;
    ctx.labelXOffset = labelXOffset;
    item.legendNode->draw( mSettings, &ctx );
    return;
  }

  const OrvComposerLegendStyle style = mSettings.style( item.style );
  const QFont font = style.font();
  const double h = mSettings.fontHeightCharacterMM( font, QChar( '0' ) );
  const double descent = mSettings.fontDescentMillimeters( font );
  const double x = point.x() + style.margin( OrvComposerLegendStyle::Left );
  double y = point.y();
  const QStringList lines = mSettings.splitStringForWrapping( item.node ? item.node->name() : QString() );
  for ( const QString &line : lines )
  {
    mSettings.drawText( painter, x, y + h, line, font );
    y += h + mSettings.lineSpacing() + descent;
  }
}

// Without a model or atoms there are no columns, and the size comes down to title and box space.
// The returned size leaves out mLegendSize, which can only widen the range the title is aligned
// in.
QSizeF OrvLegendRenderer::paintAndDetermineSize( QPainter *painter )
{
  QSizeF size( 0, 0 );
  OrvLayerTreeGroup *rootGroup = mLegendModel ? mLegendModel->rootGroup() : nullptr;

  QList<Atom> atomList = createAtomList( rootGroup, mSettings.splitLayer() );
  setColumns( atomList );

  const double boxSpace = mSettings.boxSpace();
  const QSizeF title = titleSize();
  const double titleHeight = mSettings.title().isEmpty() ? 0
                             : title.height() + mSettings.style( OrvComposerLegendStyle::Title ).margin( OrvComposerLegendStyle::Bottom );

  // Column widths and the label offset that aligns the labels of a column.
  const int columnCount = atomList.isEmpty() ? 0 : atomList.last().column + 1;
  // The last atom has the highest column number, so it gives the count, which may be lower than
  // the settings ask for.
  QVector<double> columnWidth( columnCount, 0.0 );
  QVector<double> labelOffset( columnCount, 0.0 );
  QVector<double> columnHeight( columnCount, 0.0 );
  const double labelMargin = mSettings.style( OrvComposerLegendStyle::SymbolLabel ).margin( OrvComposerLegendStyle::Left );
  for ( const Atom &atom : qAsConst( atomList ) )
  {
    for ( const Item &item : atom.items )
    {
      if ( item.legendNode )
        labelOffset[atom.column] = qMax( labelOffset[atom.column], item.symbolWidth + labelMargin );
    }
  }
  for ( const Atom &atom : qAsConst( atomList ) )
  {
    columnHeight[atom.column] += atom.height;
    for ( const Item &item : atom.items )
    {
      // labelOffset must be final here, hence the separate loop before. Symbols 7 and 10 wide with
      // a label margin of 2 put the labels at 12, so a label 20 wide needs 32.
      const double w = item.legendNode ? qMax( item.symbolWidth + labelMargin, labelOffset[atom.column] ) + item.labelWidth : item.width;
      columnWidth[atom.column] = qMax( columnWidth[atom.column], w );
    }
  }
  // Without columns max_element() would return the end iterator, which must not be dereferenced.
  if ( mSettings.equalColumnWidth() && columnCount > 0 )
  {
    const double maxWidth = *std::max_element( columnWidth.constBegin(), columnWidth.constEnd() );
    columnWidth.fill( maxWidth );
  }

  double columnsWidth = 0;
  double maxColumnHeight = 0;
  for ( int c = 0; c < columnCount; ++c )
  {
    columnsWidth += columnWidth.at( c ) + ( c > 0 ? mSettings.columnSpace() : 0 );
    maxColumnHeight = qMax( maxColumnHeight, columnHeight.at( c ) );
  }

  const double contentWidth = qMax( columnsWidth, title.width() );
  size.setWidth( contentWidth + 2 * boxSpace );
  size.setHeight( boxSpace + titleHeight + maxColumnHeight + boxSpace );

  if ( !painter )
    return size;

  // A legend drawn wider than it needs keeps its title aligned in the whole width.
  const double legendWidth = qMax( size.width(), mLegendSize.width() ) - 2 * boxSpace;
  painter->setPen( mSettings.fontColor() );
  drawTitle( painter, QPointF( boxSpace, boxSpace ), mSettings.titleAlignment(), legendWidth );

  double x = boxSpace;
  int currentColumn = -1;
  double y = 0;
  for ( const Atom &atom : qAsConst( atomList ) )
  {
    // Relies on atoms being in column order: x moves on by the column just left plus the gap, and
    // y starts over below the title.
    if ( atom.column != currentColumn )
    {
      if ( currentColumn >= 0 )
        x += columnWidth.at( currentColumn ) + mSettings.columnSpace();
      currentColumn = atom.column;
      y = boxSpace + titleHeight;
    }
    for ( const Item &item : atom.items )
    {
      y += item.topMargin;
      drawItem( painter, item, QPointF( x, y ), labelOffset.at( atom.column ) );
      y += item.height;
    }
  }
  return size;
}

// A style stored on the node wins over the defaults, even over hiding the title of a single
// embedded entry. A name that reads as Undefined falls through to them.
OrvComposerLegendStyle::Style OrvLegendRenderer::nodeLegendStyle( OrvLayerTreeNode *node, OrvLayerTreeModel *model )
{
  if ( !node )
    return OrvComposerLegendStyle::Undefined;
  const QString styleName = node->customProperty( STYLE_KEY ).toString();
  if ( !styleName.isEmpty() )
  {
    const OrvComposerLegendStyle::Style style = OrvComposerLegendStyle::styleFromName( styleName );
    if ( style != OrvComposerLegendStyle::Undefined )
      return style;
  }

  if ( OrvLayerTree::isGroup( node ) )
    return OrvComposerLegendStyle::Group;
  if ( OrvLayerTreeLayer *nodeLayer = qobject_cast<OrvLayerTreeLayer *>( node ) )
  {
    // A layer shown by a single entry in its own row needs no title: the entry carries its name.
    if ( model )
    {
      const QList<OrvLayerTreeModelLegendNode *> legendNodes = model->layerLegendNodes( nodeLayer );
      if ( legendNodes.count() == 1 && legendNodes.at( 0 )->isEmbeddedInParent() )
        return OrvComposerLegendStyle::Hidden;
    }
    return OrvComposerLegendStyle::Subgroup;
  }
  return OrvComposerLegendStyle::Undefined;
}

void OrvLegendRenderer::setNodeLegendStyle( OrvLayerTreeNode *node, OrvComposerLegendStyle::Style style )
{
  if ( !node )
    return;
  // With the stored name removed, nodeLegendStyle() picks the default again.
  if ( style == OrvComposerLegendStyle::Undefined )
    node->removeCustomProperty( STYLE_KEY );
  else
    node->setCustomProperty( STYLE_KEY, OrvComposerLegendStyle::styleName( style ) );
}
