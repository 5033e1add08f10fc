#ifndef ORVFEATURESOURCE_H
#define ORVFEATURESOURCE_H

#include <memory>

#include <QSet>

#include "providers/orvfeatureiterator.h"
#include "runtime/orvo_core_export.h"

/**
 * Base of the objects that open feature iterators. The source keeps a
 * record of the iterators it has open, which they report.
 *
 * An iterator may outlive the source that opened it (a source used as a
 * temporary, dropped before its iterator is read): iterators keep what they
 * read from, and report their closing to the record, which outlives the
 * source, rather than to the source itself.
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
    //! Records \a it as open; it reports its closing itself (OrvAbstractFeatureIterator::reportClosed()).
    void iteratorOpened( OrvAbstractFeatureIterator *it );
    void iteratorClosed( OrvAbstractFeatureIterator *it );

  private:
    std::shared_ptr<OrvFeatureSourceIterators> mIterators;
};

#endif
