#ifndef ORVLABELINGRESULTS_H
#define ORVLABELINGRESULTS_H

#include "orvo_core_export.h"

/**
 * What the labeling of one map render placed. A render job hands it over
 * once, through takeLabelingResults(); the caller owns it then.
 */
class ORVO_CORE_EXPORT OrvLabelingResults
{
  public:
    OrvLabelingResults() = default;
    virtual ~OrvLabelingResults() = default;

  private:
    OrvLabelingResults( const OrvLabelingResults & ) = delete;
    OrvLabelingResults &operator=( const OrvLabelingResults & ) = delete;
};

#endif
