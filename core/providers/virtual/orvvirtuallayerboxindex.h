#ifndef ORVVIRTUALLAYERBOXINDEX_H
#define ORVVIRTUALLAYERBOXINDEX_H

#include <vector>

#include <QVector>

class OrvRectangle;

/**
 * An index of the boxes of a table's rows, built once from all of them and
 * then only asked: a tree packed bottom up (rows sorted into vertical
 * slices, each slice sorted upwards, groups of a few boxes under one),
 * kept in flat arrays. Built in n log n; a look-up visits only the groups
 * whose boxes meet the one asked about.
 */
class OrvVirtualLayerBoxIndex
{
  public:
    //! Adds the box of \a row (before build()); a box with a coordinate that is not finite is refused.
    bool add( int row, const OrvRectangle &box );
    //! Packs the boxes added into the tree.
    void build();
    //! Appends to \a rows the rows whose boxes meet \a box, edges included, in no order.
    void intersecting( const OrvRectangle &box, QVector<int> &rows ) const;

  private:
    //! A box and what it holds: a row (in the lowest level), or a run of the level below.
    struct Item
    {
      double xmin, ymin, xmax, ymax;
      int ref;
      int count;
    };

    //! Levels from the rows' boxes up to the root's.
    std::vector<std::vector<Item>> mLevels;

    void visit( size_t level, int first, int count, const Item &box, QVector<int> &rows ) const;
};

#endif
