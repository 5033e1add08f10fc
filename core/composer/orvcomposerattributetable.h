#ifndef ORVCOMPOSERATTRIBUTETABLE_H
#define ORVCOMPOSERATTRIBUTETABLE_H

#include <QSet>

#include "composer/orvcomposertable.h"

class OrvComposerAttributeTableV2;
class OrvComposerMap;
class OrvVectorLayer;

//! Orders attribute maps by the value of one column (for sorting the rows of item attribute tables).
class ORVO_CORE_EXPORT OrvComposerAttributeTableCompare
{
  public:
    OrvComposerAttributeTableCompare() = default;
    //! True when \a m1 sorts before \a m2.
    bool operator()( const OrvAttributeMap &m1, const OrvAttributeMap &m2 ) const;
    void setSortColumn( int col ) { mCurrentSortColumn = col; }
    int sortColumn() const { return mCurrentSortColumn; }
    void setAscending( bool asc ) { mAscending = asc; }
    bool ascending() const { return mAscending; }

  private:
    int mCurrentSortColumn = 0;
    bool mAscending = true;
};

/**
 * A table item of the attributes of a vector layer's features: all of them,
 * those matching a filter expression, or those visible in a map item, up
 * to a maximum number. Its columns show fields or expressions and may sort
 * the rows. The features are read as the frame attribute tables read them.
 */
class ORVO_CORE_EXPORT OrvComposerAttributeTable : public OrvComposerTable
{
    Q_OBJECT

  public:
    explicit OrvComposerAttributeTable( OrvComposition *composition );
    ~OrvComposerAttributeTable() override;

    int type() const override { return ComposerAttributeTable; }
    void paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget ) override;
    bool writeXML( QDomElement &elem, QDomDocument &doc ) const override;
    bool readXML( const QDomElement &itemElem, const QDomDocument &doc ) override;
    void setSceneRect( const QRectF &rectangle ) override;
    QString displayName() const override;

    //! The layer's fields become the columns when the layer changes.
    void setVectorLayer( OrvVectorLayer *layer );
    OrvVectorLayer *vectorLayer() const;
    //! With displayOnlyVisibleFeatures(), only features that show in \a map; the link goes with the map.
    void setComposerMap( const OrvComposerMap *map );
    const OrvComposerMap *composerMap() const;
    //! At most this many features are read (0 or less: no limit).
    void setMaximumNumberOfFeatures( int features );
    int maximumNumberOfFeatures() const;
    void setDisplayOnlyVisibleFeatures( bool visibleOnly );
    bool displayOnlyVisibleFeatures() const;
    void setFilterFeatures( bool filter );
    bool filterFeatures() const;
    void setFeatureFilter( const QString &expression );
    QString featureFilter() const;

    //! Indexes of the layer's fields that columns show.
    QSet<int> displayAttributes() const;
    //! Columns for the fields of these indexes (all fields when empty).
    void setDisplayAttributes( const QSet<int> &attr, bool refresh = true );
    //! Headings of the columns that show fields, by field index.
    QMap<int, QString> fieldAliasMap() const;
    //! Columns showing a field of the map get its heading; the others show the field's name.
    void setFieldAliasMap( const QMap<int, QString> &map );
    //! One column per field of the layer.
    void resetColumns();

    //! The frame attribute table that reads this item's rows and keeps its columns.
    OrvComposerAttributeTableV2 *attributeTable() const;

  protected:
    bool getFeatureAttributes( QList<OrvAttributeMap> &attributeMaps ) override;
};

#endif
