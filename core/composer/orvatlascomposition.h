#ifndef ORVATLASCOMPOSITION_H
#define ORVATLASCOMPOSITION_H

#include <QDomDocument>
#include <QDomElement>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <memory>

#include "runtime/orvo_core_export.h"
#include "crs/orvcoordinatereferencesystem.h"
#include "feature/orvfeature.h"
#include "geometry/orvgeometry.h"

class OrvComposerItem;
class OrvComposerMap;
class OrvComposition;
class OrvExpression;
class OrvVectorLayer;

/**
 * The atlas of a composition: one page (or one file) per feature of a
 * coverage layer, filtered and sorted by expressions. Moving to a feature
 * sets it as the current feature of the composition's expression context
 * (@atlas_feature...) and tells the items (featureChanged()), so maps can
 * follow it.
 */
class ORVO_CORE_EXPORT OrvAtlasComposition : public QObject
{
    Q_OBJECT

  public:
    explicit OrvAtlasComposition( OrvComposition *composition );
    ~OrvAtlasComposition() override;

    bool enabled() const { return mEnabled; }
    void setEnabled( bool enabled );
    bool hideCoverage() const { return mHideCoverage; }
    void setHideCoverage( bool hide );
    QString filenamePattern() const { return mFilenamePattern; }
    //! False (the pattern kept) when \a pattern is not a valid expression.
    bool setFilenamePattern( const QString &pattern );
    QString filenamePatternErrorString() const { return mFilenamePatternErrorString; }
    OrvVectorLayer *coverageLayer() const;
    void setCoverageLayer( OrvVectorLayer *layer );
    QString pageNameExpression() const { return mPageNameExpression; }
    void setPageNameExpression( const QString &pageNameExpression ) { mPageNameExpression = pageNameExpression; }
    QString nameForPage( int pageNumber ) const;
    bool singleFile() const { return mSingleFile; }
    void setSingleFile( bool single ) { mSingleFile = single; }
    bool sortFeatures() const { return mSortFeatures; }
    void setSortFeatures( bool doSort ) { mSortFeatures = doSort; }
    bool sortAscending() const { return mSortAscending; }
    void setSortAscending( bool ascending ) { mSortAscending = ascending; }
    bool filterFeatures() const { return mFilterFeatures; }
    void setFilterFeatures( bool filter ) { mFilterFeatures = filter; }
    QString featureFilter() const { return mFeatureFilter; }
    void setFeatureFilter( const QString &expression ) { mFeatureFilter = expression; }
    QString featureFilterErrorString() const { return mFilterParserError; }
    //! The sort key: a field name or an expression.
    QString sortKeyAttributeName() const { return mSortKeyAttributeName; }
    void setSortKeyAttributeName( const QString &fieldName ) { mSortKeyAttributeName = fieldName; }
    int sortKeyAttributeIndex() const;
    void setSortKeyAttributeIndex( int idx );

    // Map settings (deprecated here: a map item keeps them).
    float margin() const { return mMargin; }
    void setMargin( float margin ) { mMargin = margin; }
    bool fixedScale() const { return mFixedScale; }
    void setFixedScale( bool fixed ) { mFixedScale = fixed; }
    QVector<qreal> predefinedScales() const { return mPredefinedScales; }
    void setPredefinedScales( const QVector<qreal> &scales );

    /**
     * Reads the features; false when the atlas is off, has no valid layer or
     * no feature. A caller that begins the render drives the atlas: the
     * composition's exports then give the pages of the feature the caller
     * prepared and leave the atlas where it is, until endRender().
     */
    bool beginRender();
    void endRender();
    //! Whether a caller began the render and has not ended it.
    bool isDrivenByCaller() const { return mDrivenByCaller; }
    int numFeatures() const { return mFeatureIds.size(); }
    void nextFeature();
    void prevFeature();
    void lastFeature();
    void firstFeature();
    /**
     * Moves to feature \a i (0-based); false when there is none. With
     * \a updateMaps the maps the atlas drives show the feature.
     */
    bool prepareForFeature( const int i, const bool updateMaps = true );
    bool prepareForFeature( const OrvFeature *feat );
    void refreshFeature();
    /**
     * Leads \a map (when the atlas drives it) to the current feature: centred
     * on it at the map's scale (Fixed), grown by the map's margin to fit it
     * (Auto), or at the first predefined scale that fits it (Predefined).
     */
    void prepareMap( OrvComposerMap *map );
    //! Deprecated: the first map the atlas drives, null when none.
    OrvComposerMap *composerMap() const;
    //! Deprecated: the atlas drives \a map with the atlas's own margin and fixed-scale flag.
    void setComposerMap( OrvComposerMap *map );
    //! The file name of the current feature (from the file name pattern).
    QString currentFilename() const { return mCurrentFilename; }
    QString currentPageName() const;
    int currentFeatureNumber() const { return mCurrentFeatureNo; }
    //! A copy of the current feature.
    OrvFeature feature() const { return mCurrentFeature; }
    //! The current feature's geometry, in \a projectedTo when that is valid.
    OrvGeometry currentGeometry( const OrvCoordinateReferenceSystem &projectedTo = OrvCoordinateReferenceSystem() ) const;
    //! Re-reads the coverage layer; the number of features.
    int updateFeatures();

    void writeXML( QDomElement &elem, QDomDocument &doc ) const;
    void readXML( const QDomElement &atlasElem, const QDomDocument &doc );
    void readXMLMapSettings( const QDomElement &elem, const QDomDocument &doc );
    OrvComposition *composition() { return mComposition; }

  signals:
    void parameterChanged();
    void toggled( bool );
    void statusMsgChanged( const QString &message );
    void coverageLayerChanged( OrvVectorLayer *layer );
    void renderBegun();
    void renderEnded();
    void featureChanged( OrvFeature *feature );
    void numberFeaturesChanged( int numFeatures );

  private:
    OrvComposition *mComposition = nullptr;
    bool mEnabled = false;
    bool mHideCoverage = false;
    QString mFilenamePattern;
    QString mFilenamePatternErrorString;
    QPointer<QObject> mCoverageLayer;
    bool mSingleFile = false;
    bool mSortFeatures = false;
    bool mSortAscending = true;
    QString mSortKeyAttributeName;
    bool mFilterFeatures = false;
    QString mFeatureFilter;
    QString mFilterParserError;
    QString mPageNameExpression;
    float mMargin = 0.1f;
    bool mFixedScale = false;
    QVector<qreal> mPredefinedScales;

    QVector<QPair<OrvFeatureId, QVariant>> mFeatureIds;
    QMap<OrvFeatureId, QString> mFeatureNames;
    int mCurrentFeatureNo = -1;
    OrvFeature mCurrentFeature;
    QString mCurrentFilename;
    bool mDrivenByCaller = false;

    friend class OrvComposition;
    //! Reads the features for the composition's own atlas mode (not a caller's render).
    bool beginCompositionRender();

    void evalFeatureFilename();
    void layerRemoved();
};

#endif
