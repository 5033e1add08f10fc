#ifndef ORVFEATURESOURCE_H
#define ORVFEATURESOURCE_H

#include <QSet>

#include "providers/orvfeatureiterator.h"
#include "runtime/orvo_core_export.h"

/**
 * Base of the objects that open feature iterators. The source keeps a
 * record of the iterators it has open, which they report.
 */
class ORVO_CORE_EXPORT OrvAbstractFeatureSource
{
  public:
    OrvAbstractFeatureSource();
    OrvAbstractFeatureSource( const OrvAbstractFeatureSource &other );
    virtual ~OrvAbstractFeatureSource();

    //! An iterator over the features that \a request asks for.
    virtual OrvFeatureIterator getFeatures( const OrvFeatureRequest &request = OrvFeatureRequest() ) = 0;

  protected:
    void iteratorOpened( OrvAbstractFeatureIterator *it );
    void iteratorClosed( OrvAbstractFeatureIterator *it );

    QSet<OrvAbstractFeatureIterator *> mActiveIterators;
};

#endif
