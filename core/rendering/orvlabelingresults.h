#ifndef ORVLABELINGRESULTS_H
#define ORVLABELINGRESULTS_H

#include <QList>

#include "rendering/orvlabelposition.h"
#include "rendering/orvlabelsearchtree.h"
#include "runtime/orvo_core_export.h"

/**
 * What the labeling of one map render placed. A render job hands it over
 * once, through takeLabelingResults(); the caller owns it then.
 */
class ORVO_CORE_EXPORT OrvLabelingResults
{
  public:
    OrvLabelingResults() = default;
    virtual ~OrvLabelingResults() = default;

    //! The labels whose outline holds \a p (map coordinates).
    QList<OrvLabelPosition> labelsAtPosition( const OrvPoint &p ) const;
    //! The labels whose bounding rectangle meets \a r (map coordinates).
    QList<OrvLabelPosition> labelsWithinRect( const OrvRectangle &r ) const;

    //! Adds a placed label (for the engine that fills the results).
    void addLabel( const OrvLabelPosition &position ) { mTree.insertLabel( position ); }
    int count() const { return mTree.count(); }

  private:
    OrvLabelingResults( const OrvLabelingResults & ) = delete;
    OrvLabelingResults &operator=( const OrvLabelingResults & ) = delete;

    OrvLabelSearchTree mTree;
};

#endif
