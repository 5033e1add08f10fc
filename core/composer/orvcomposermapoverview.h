#ifndef ORVCOMPOSERMAPOVERVIEW_H
#define ORVCOMPOSERMAPOVERVIEW_H

#include <QPainter>

#include <memory>

#include "composer/orvcomposermapitem.h"

class OrvFillSymbolV2;
class OrvComposerMapOverview;

/**
 * The overviews of a map, drawn bottom first.
 */
class ORVO_CORE_EXPORT OrvComposerMapOverviewStack : public OrvComposerMapItemStack
{
  public:
    explicit OrvComposerMapOverviewStack( OrvComposerMap *map );
    //! A stack of copies of \a other's overviews.
    OrvComposerMapOverviewStack( const OrvComposerMapOverviewStack &other );

    //! Adds \a overview on top; the stack owns it.
    void addOverview( OrvComposerMapOverview *overview );
    void removeOverview( const QString &overviewId );
    void moveOverviewUp( const QString &overviewId );
    void moveOverviewDown( const QString &overviewId );
    const OrvComposerMapOverview *constOverview( const QString &overviewId ) const;
    OrvComposerMapOverview *overview( const QString &overviewId ) const;
    //! The overview at \a index, null outside 0 .. size() - 1.
    OrvComposerMapOverview *overview( const int index ) const;
    OrvComposerMapOverview &operator[]( int idx );
    QList<OrvComposerMapOverview *> asList() const;
    bool readXML( const QDomElement &elem, const QDomDocument &doc ) override;

    //! Adds \a item when it is an overview (the stack owns it); other items are refused.
    void addItem( OrvComposerMapItem *item );
};

/**
 * The extent of another map of the composition (the frame map, by its
 * number) drawn over a map with a fill symbol: as it is, or inverted (the
 * map outside it filled). A centred overview keeps its map centred on the
 * frame map's extent as that moves.
 */
class ORVO_CORE_EXPORT OrvComposerMapOverview : public OrvComposerMapItem
{
    Q_OBJECT

  public:
    OrvComposerMapOverview( const QString &name, OrvComposerMap *map );
    ~OrvComposerMapOverview() override;

    void draw( QPainter *painter ) override;
    bool writeXML( QDomElement &elem, QDomDocument &doc ) const override;
    bool readXML( const QDomElement &itemElem, const QDomDocument &doc ) override;
    bool usesAdvancedEffects() const override;

    //! The number of the map whose extent is shown; -1 for none.
    void setFrameMap( const int mapId );
    int frameMapId() const { return mFrameMapId; }
    //! The overview draws with a copy of \a symbol (null: no frame is drawn).
    void setFrameSymbol( OrvFillSymbolV2 *symbol );
    OrvFillSymbolV2 *frameSymbol() const { return mFrameSymbol.get(); }
    void setBlendMode( const QPainter::CompositionMode blendMode );
    QPainter::CompositionMode blendMode() const { return mBlendMode; }
    void setInverted( const bool inverted );
    bool inverted() const { return mInverted; }
    void setCentered( const bool centered );
    bool centered() const { return mCentered; }
    //! Follows the frame map's extent changes.
    void connectSignals();

  public slots:
    //! The frame map's extent changed: a centred overview moves its map.
    void overviewExtentChanged();

  private:
    int mFrameMapId = -1;
    std::unique_ptr<OrvFillSymbolV2> mFrameSymbol;
    QPainter::CompositionMode mBlendMode = QPainter::CompositionMode_SourceOver;
    bool mInverted = false;
    bool mCentered = false;

    const OrvComposerMap *frameMap() const;
};

#endif
