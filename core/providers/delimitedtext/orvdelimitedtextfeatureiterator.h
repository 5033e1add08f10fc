#ifndef ORVDELIMITEDTEXTFEATUREITERATOR_H
#define ORVDELIMITEDTEXTFEATUREITERATOR_H

#include <memory>

#include "providers/delimitedtext/orvdelimitedtextfile.h"
#include "expressions/orvexpression.h"
#include "expressions/orvexpressioncontext.h"
#include "providers/orvfeaturesource.h"
#include "providers/orvproviderfeaturefilter.h"

class OrvDelimitedTextSource;

//! The features of a delimited text file as the provider was when the source was made.
class OrvDelimitedTextFeatureSource : public OrvAbstractFeatureSource
{
  public:
    OrvDelimitedTextFeatureSource( std::shared_ptr<OrvDelimitedTextSource> source, const QString &subset );

    OrvFeatureIterator getFeatures( const OrvFeatureRequest &request = OrvFeatureRequest() ) override;

  private:
    friend class OrvDelimitedTextFeatureIterator;
    std::shared_ptr<OrvDelimitedTextSource> mSource;
    QString mSubset;
};

/**
 * Reads features from its own handle on the file: in file order, or by
 * seeking to the records that an id request names or that the spatial
 * index finds for a rectangle.
 */
class OrvDelimitedTextFeatureIterator : public OrvAbstractFeatureIterator
{
  public:
    /**
     * \a owner (may be null) is told when the iterator opens and closes;
     * \a useIndex lets a rectangle request build and use the spatial index.
     */
    OrvDelimitedTextFeatureIterator( std::shared_ptr<OrvDelimitedTextSource> source, const QString &subset,
                                     const OrvFeatureRequest &request, OrvDelimitedTextFeatureSource *owner,
                                     bool useIndex = true );
    ~OrvDelimitedTextFeatureIterator() override;

    bool rewind() override;
    bool close() override;

  protected:
    bool fetchFeature( OrvFeature &f ) override;
    bool nextFeatureFilterExpression( OrvFeature &f ) override { return fetchFeature( f ); }
    bool nextFeatureFilterFids( OrvFeature &f ) override { return fetchFeature( f ); }

  private:
    //! Reads the next candidate record; false at the end.
    bool readCandidate( QStringList &record, OrvFeatureId &id );
    bool acceptSubset( const OrvFeature &f );

    std::shared_ptr<OrvDelimitedTextSource> mSource;
    OrvProviderFeatureFilter mFilter;
    OrvDelimitedTextFile mFile;
    //! Ids to visit in this order; all records in file order when not used.
    QVector<OrvFeatureId> mCandidates;
    bool mUseCandidates = false;
    int mCandidateIndex = 0;
    OrvFeatureId mNextId = 1;
    std::unique_ptr<OrvExpression> mSubset;
    OrvExpressionContext mSubsetContext;
    OrvAttributeList mFetchAttributes;
    bool mFetchGeometry = true;
};

#endif
