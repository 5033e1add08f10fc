/*
 * Packs row boxes into a tree of flat arrays and finds the rows whose boxes meet a given one.
 * Boxes are gathered by add() into the lowest level, build() stacks parent levels on it until one
 * box is left, and intersecting() walks down from the top through visit(). A parent refers to its
 * children by position, so a level must not be reordered once its parents exist.
 */
#include "providers/virtual/orvvirtuallayerboxindex.h"

#include <algorithm>
#include <cmath>

#include "types/orvrectangle.h"

namespace
{
  //! Boxes under one box of the level above.
  const int GROUP = 16;
}

bool OrvVirtualLayerBoxIndex::add( int row, const OrvRectangle &box )
{
  const Item item { box.xMinimum(), box.yMinimum(), box.xMaximum(), box.yMaximum(), row, 0 };
  // NaN would leave the sorts below without an order.
  if ( !std::isfinite( item.xmin ) || !std::isfinite( item.ymin ) || !std::isfinite( item.xmax ) || !std::isfinite( item.ymax ) )
    return false;
  if ( mLevels.empty() )
    mLevels.emplace_back();
  mLevels.front().push_back( item );
  return true;
}

void OrvVirtualLayerBoxIndex::build()
{
  if ( mLevels.empty() )
    return;
  // Drops the parent levels of an earlier build, whose positions the sorting below would make
  // wrong.
  mLevels.resize( 1 );
  while ( mLevels.back().size() > 1 )
  {
    std::vector<Item> &items = mLevels.back();
    const size_t n = items.size();
    // With 1000 boxes there are 63 groups, 8 slices and 8 groups, or 128 boxes, per slice. As a
    // slice is a whole number of groups, only the very last group can be short, and exactly 63
    // parents result. The next rounds give 4 and then 1.
    const size_t groups = ( n + GROUP - 1 ) / GROUP;
    const size_t slices = static_cast<size_t>( std::ceil( std::sqrt( static_cast<double>( groups ) ) ) );
    const size_t perSlice = ( ( groups + slices - 1 ) / slices ) * GROUP;
    // Comparing the sums of the two edges orders by centre without halving them.
    const auto centreX = []( const Item & a, const Item & b ) { return a.xmin + a.xmax < b.xmin + b.xmax; };
    const auto centreY = []( const Item & a, const Item & b ) { return a.ymin + a.ymax < b.ymin + b.ymax; };
    std::sort( items.begin(), items.end(), centreX );
    for ( size_t start = 0; start < n; start += perSlice )
      std::sort( items.begin() + static_cast<std::ptrdiff_t>( start ),
                 items.begin() + static_cast<std::ptrdiff_t>( std::min( n, start + perSlice ) ), centreY );
    std::vector<Item> parents;
    parents.reserve( groups );
    // Groups do not straddle slices: each slice is cut into its own.
    for ( size_t start = 0; start < n; start += perSlice )
    {
      const size_t end = std::min( n, start + perSlice );
      for ( size_t first = start; first < end; first += GROUP )
      {
        const size_t last = std::min( end, first + GROUP );
        Item p { items[first].xmin, items[first].ymin, items[first].xmax, items[first].ymax,
                 static_cast<int>( first ), static_cast<int>( last - first ) };
        for ( size_t i = first + 1; i < last; ++i )
        {
          p.xmin = std::min( p.xmin, items[i].xmin );
          p.ymin = std::min( p.ymin, items[i].ymin );
          p.xmax = std::max( p.xmax, items[i].xmax );
          p.ymax = std::max( p.ymax, items[i].ymax );
        }
        parents.push_back( p );
      }
    }
    // This may move the level vectors, so the items reference must not be used after it.
    mLevels.push_back( std::move( parents ) );
  }
}

void OrvVirtualLayerBoxIndex::visit( size_t level, int first, int count, const Item &box, QVector<int> &rows ) const
{
  const std::vector<Item> &items = mLevels[level];
  for ( int i = first; i < first + count; ++i )
  {
    const Item &it = items[static_cast<size_t>( i )];
    // The comparisons are strict, so boxes that merely touch count as meeting. A parent that fails
    // here rules out its whole run of children.
    if ( it.xmin > box.xmax || it.xmax < box.xmin || it.ymin > box.ymax || it.ymax < box.ymin )
      continue;
    if ( level == 0 )
      rows << it.ref;
    else
      visit( level - 1, it.ref, it.count, box, rows );
  }
}

void OrvVirtualLayerBoxIndex::intersecting( const OrvRectangle &box, QVector<int> &rows ) const
{
  if ( mLevels.empty() || mLevels.front().empty() )
    return;
  const Item query { box.xMinimum(), box.yMinimum(), box.xMaximum(), box.yMaximum(), 0, 0 };
  // Starts with all boxes of the top level. Without a build() that is the rows' own level, which
  // is then scanned box by box.
  visit( mLevels.size() - 1, 0, static_cast<int>( mLevels.back().size() ), query, rows );
}
