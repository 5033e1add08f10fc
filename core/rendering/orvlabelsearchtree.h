#ifndef ORVLABELSEARCHTREE_H
#define ORVLABELSEARCHTREE_H

#include <QHash>
#include <QList>
#include <QVector>

#include "rendering/orvlabelposition.h"
#include "runtime/orvo_core_export.h"

/**
 * The placed labels of one labeling run, indexed by a uniform grid over
 * their bounding rectangles, queried by a map point (the labels whose
 * rotated outline holds it) or by a rectangle (the labels whose bounding
 * rectangle meets it).
 */
class ORVO_CORE_EXPORT OrvLabelSearchTree
{
  public:
    OrvLabelSearchTree() = default;

    //! Removes every label.
    void clear();

    //! Adds a copy of \a position; false when it has no finite rectangle.
    bool insertLabel( const OrvLabelPosition &position );

    QList<OrvLabelPosition> labelsAtPosition( const OrvPoint &point ) const;
    QList<OrvLabelPosition> labelsWithinRect( const OrvRectangle &rect ) const;

    int count() const { return mLabels.size(); }

  private:
    OrvLabelSearchTree( const OrvLabelSearchTree & ) = delete;
    OrvLabelSearchTree &operator=( const OrvLabelSearchTree & ) = delete;

    void rebuild() const;
    QVector<int> candidates( const OrvRectangle &rect ) const;

    QVector<OrvLabelPosition> mLabels;
    // The grid, rebuilt lazily after inserts.
    mutable bool mDirty = false;
    mutable double mX0 = 0, mY0 = 0, mCell = 1;
    mutable int mCols = 0, mRows = 0;
    mutable QVector<QVector<int>> mCells;
};

#endif
