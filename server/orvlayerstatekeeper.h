#ifndef ORVLAYERSTATEKEEPER_H
#define ORVLAYERSTATEKEEPER_H

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "runtime/orvtypes.h"

class OrvMapLayer;
class OrvVectorLayer;

/**
 * Changes a request makes to the project's layers for the time it is
 * served (style, selection, opacity, the access control's subset strings),
 * undone when the keeper goes, so that no request sees another's changes.
 */
class OrvLayerStateKeeper
{
  public:
    OrvLayerStateKeeper() = default;
    ~OrvLayerStateKeeper();
    OrvLayerStateKeeper( const OrvLayerStateKeeper & ) = delete;
    OrvLayerStateKeeper &operator=( const OrvLayerStateKeeper & ) = delete;

    //! Draws \a layer with its style \a xmlStyle (a style of its style manager).
    void setStyle( OrvMapLayer *layer, const QString &xmlStyle );
    void setSelection( OrvVectorLayer *layer, const OrvFeatureIds &ids );
    //! \a opacity from 0 (transparent) to 255.
    void setOpacity( OrvMapLayer *layer, int opacity );
    //! Narrows \a layer by \a subset (joined with AND to its own subset string); false when the provider refuses it.
    bool addSubset( OrvVectorLayer *layer, const QString &subset );
    //! addSubset() the first time it is called for \a layer; true later on.
    bool narrowOnce( OrvVectorLayer *layer, const QString &subset );

    /**
     * Two subset strings (conditions in a provider's language) joined with
     * AND; either may be empty. Each stands in its own parentheses, closed on
     * a line of its own, so that a comment at the end of one ("--") cannot
     * take in the other.
     */
    static QString joinedSubsets( const QString &first, const QString &second );

  private:
    QList<OrvMapLayer *> mStyled;
    QHash<OrvVectorLayer *, OrvFeatureIds> mSelections;
    QHash<OrvVectorLayer *, int> mTransparencies;
    QHash<OrvMapLayer *, double> mOpacities;
    QHash<OrvVectorLayer *, QString> mSubsets;
    QSet<OrvVectorLayer *> mNarrowed;
};

#endif
