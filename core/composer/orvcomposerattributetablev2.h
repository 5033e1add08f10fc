#ifndef ORVCOMPOSERATTRIBUTETABLEV2_H
#define ORVCOMPOSERATTRIBUTETABLEV2_H

#include <QPointer>
#include <QSet>

#include "composer/orvcomposertablev2.h"

class OrvComposerMap;
class OrvVectorLayer;

//! Orders table rows by the value of one column (for sorting the rows of attribute tables).
class ORVO_CORE_EXPORT OrvComposerAttributeTableCompareV2
{
  public:
    OrvComposerAttributeTableCompareV2() = default;
    //! True when \a m1 sorts before \a m2; false when either row has no sort column.
    bool operator()( const OrvComposerTableRow &m1, const OrvComposerTableRow &m2 ) const;
    void setSortColumn( int col ) { mCurrentSortColumn = col; }
    int sortColumn() const { return mCurrentSortColumn; }
    void setAscending( bool asc ) { mAscending = asc; }
    bool ascending() const { return mAscending; }

  private:
    int mCurrentSortColumn = 0;
    bool mAscending = true;
};

/**
 * A layout table of the attributes of features: those of a vector layer
 * (filtered by an expression, by the atlas feature's geometry, limited in
 * number, unique rows only), the current atlas feature, or the children of
 * the atlas feature through a relation. Columns show fields or expressions
 * and may sort the rows.
 */
class ORVO_CORE_EXPORT OrvComposerAttributeTableV2 : public OrvComposerTableV2
{
    Q_OBJECT

  public:
    enum ContentSource
    {
      LayerAttributes = 0,
      AtlasFeature,
      RelationChildren,
    };

    OrvComposerAttributeTableV2( OrvComposition *composition, bool createUndoCommands );
    ~OrvComposerAttributeTableV2() override;

    void addFrame( OrvComposerFrame *frame, bool recalcFrameSizes = true ) override;
    QString displayName() const override;
    OrvExpressionContext *createExpressionContext() const override;
    bool getTableContents( OrvComposerTableContents &contents ) override;
    bool writeXML( QDomElement &elem, QDomDocument &doc, bool ignoreFrames = false ) const override;
    bool readXML( const QDomElement &itemElem, const QDomDocument &doc, bool ignoreFrames = false ) override;

    void setSource( const ContentSource source );
    ContentSource source() const { return mSource; }
    //! The layer the rows come from for the current source (null when there is none).
    OrvVectorLayer *sourceLayer() const;
    //! The layer of the LayerAttributes source; its fields become the columns when it changes.
    void setVectorLayer( OrvVectorLayer *layer );
    OrvVectorLayer *vectorLayer() const;
    void setRelationId( const QString &relationId );
    QString relationId() const { return mRelationId; }
    //! At most this many features are read (0 or less: no limit).
    void setMaximumNumberOfFeatures( const int features );
    int maximumNumberOfFeatures() const { return mMaximumNumberOfFeatures; }
    void setUniqueRowsOnly( const bool uniqueOnly );
    bool uniqueRowsOnly() const { return mShowUniqueRowsOnly; }
    //! With displayOnlyVisibleFeatures(), only features that show in \a map's visible extent; the link goes with the map.
    void setComposerMap( const OrvComposerMap *map );
    const OrvComposerMap *composerMap() const;
    void setDisplayOnlyVisibleFeatures( const bool visibleOnly );
    bool displayOnlyVisibleFeatures() const { return mShowOnlyVisibleFeatures; }
    //! Only features whose geometry meets the atlas feature's.
    void setFilterToAtlasFeature( const bool filterToAtlas );
    bool filterToAtlasFeature() const { return mFilterToAtlasIntersection; }
    void setFilterFeatures( const bool filter );
    bool filterFeatures() const { return mFilterFeatures; }
    void setFeatureFilter( const QString &expression );
    QString featureFilter() const { return mFeatureFilter; }
    //! Text values show a line break in place of this string.
    void setWrapString( const QString &wrapString );
    QString wrapString() const { return mWrapString; }
    //! Deprecated: columns for the fields of these indexes (all fields when empty).
    void setDisplayAttributes( const QSet<int> &attr, bool refresh = true );
    //! Columns for these fields, in this order (all fields when empty).
    void setDisplayedFields( const QStringList &fields, bool refresh = true );
    //! One column per field of the source layer.
    void resetColumns();

    //! The messages of the last reading of the rows that failed (an expression that does not parse, a layer that cannot be read).
    QStringList errors() const { return mErrors; }

  private:
    ContentSource mSource = LayerAttributes;
    QPointer<OrvVectorLayer> mVectorLayer;
    QString mRelationId;
    QPointer<OrvComposerMap> mComposerMap;
    // The map named in XML, found when the rows are first read (maps may be read after tables).
    int mComposerMapId = -1;
    int mMaximumNumberOfFeatures = 30;
    bool mShowUniqueRowsOnly = false;
    bool mShowOnlyVisibleFeatures = false;
    bool mFilterToAtlasIntersection = false;
    bool mFilterFeatures = false;
    QString mFeatureFilter;
    QString mWrapString;
    QStringList mErrors;

    void connectLayer( OrvVectorLayer *layer );
    void linkMap( OrvComposerMap *map );
    void reportError( const QString &message );
    QVariant replaceWrapChar( const QVariant &value ) const;
};

#endif
