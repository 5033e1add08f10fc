#ifndef ORVLAYERVIEW_H
#define ORVLAYERVIEW_H

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

#include "expressions/orvexpression.h"
#include "feature/orvfeature.h"
#include "feature/orvfields.h"
#include "types/orvrectangle.h"

class OrvAccessControl;
class OrvJoinedRows;
class OrvLayerStateKeeper;
class OrvMapLayer;
class OrvVectorLayer;

/**
 * What one request may see of a layer and do to it, built once from every
 * rule of the access control: whether it may read, insert, update and
 * delete, the rows it sees (subset string and filter expression) and the
 * attributes it sees. Every service reads and writes a layer through its
 * view: feature conditions are made from one (OrvFeatureConditions), the
 * drawing's feature filter answers from them (OrvRequestFeatureFilter), and
 * a name the request gives is looked up among the view's fields, so that a
 * withheld attribute is an unknown field to the request.
 *
 * A joined field is what the join layer's view shows of the row it joins:
 * withheld (an unknown field) where that view may not read its layer or
 * withholds the field or the join's key, and NULL where it hides the row.
 * The view holds the views of its join layers, narrows them with its own
 * layer and gives the requests that read the layer the joined rows as those
 * views show them (joinedRows()).
 *
 * Without an access control a view allows everything.
 */
class OrvLayerView
{
  public:
    //! The view the request gives of a layer that another layer joins.
    using JoinViews = std::function<std::shared_ptr<const OrvLayerView>( OrvMapLayer * )>;

    //! A view of nothing: no layer, nothing allowed.
    OrvLayerView() = default;
    /**
     * The view \a accessControl (null for none) gives of \a layer; a failing
     * rule refuses the request. \a hidden makes it a view that shows
     * nothing, whatever the access control says. The views of the layers
     * \a layer joins come from \a joinViews (views of their own, built
     * here, when it is empty).
     */
    OrvLayerView( const OrvAccessControl *accessControl, OrvMapLayer *layer, bool hidden = false, const JoinViews &joinViews = JoinViews() );

    OrvMapLayer *mapLayer() const { return mLayer; }
    //! The layer as a vector layer; null for another kind.
    OrvVectorLayer *layer() const { return mVector; }

    bool canRead() const { return mCanRead; }
    bool canInsert() const { return mCanInsert; }
    bool canUpdate() const { return mCanUpdate; }
    bool canDelete() const { return mCanDelete; }

    //! The access control's subset string; empty for none.
    const QString &subsetString() const { return mSubset; }
    //! The access control's row filter; no root node for none.
    const OrvExpression &filterExpression() const { return mExpression; }
    //! Whether the access control hides rows of the layer: it may not read it, or narrows it by a subset string or an expression.
    bool hidesRows() const { return !mCanRead || !mSubset.isEmpty() || mExpression.rootNode(); }

    //! Whether the request sees the attribute \a name.
    bool shows( const QString &name ) const { return mVector && !mWithheld.contains( name ) && mAllFields.indexFromName( name ) >= 0; }
    //! Whether some attribute of the layer is withheld.
    bool withholds() const { return !mWithheld.isEmpty(); }
    const QSet<QString> &withheld() const { return mWithheld; }
    //! The names of the attributes the request sees, in the layer's order.
    QStringList shownNames() const;
    //! The layer's fields (indexes of features read from the layer).
    const OrvFields &layerFields() const { return mAllFields; }

    /**
     * Throws an "InvalidParameterValue" service exception when \a expression
     * (of the request, named \a what) names a field the request does not see
     * or a function that does not exist, as one naming an unknown field. Where
     * attributes are withheld, functions that read attributes by a name
     * computed at run time (eval, attribute) are refused as well.
     */
    void checkRequestExpression( const OrvExpression &expression, const QString &what ) const;

    //! Whether the access control lets \a feature be written (it calls the rule each time).
    bool allowToEdit( const OrvFeature &feature ) const;

    /**
     * Narrows the layer, and the layers it joins, by their subset strings
     * through \a keeper, while it lives (once per keeper). Must be done
     * before the layer is read or edited.
     */
    void narrow( OrvLayerStateKeeper &keeper ) const;

    /**
     * The one lookup of a row of the layer by a key (a join's, a value
     * relation's): the attributes of the first row the view shows whose
     * field \a field holds \a key; none where the view shows no such row, or
     * does not show \a field. Each key is read once per view; with
     * \a wholeLayer the first call reads every row the view shows, and the
     * others look them up. It reads the layer as narrow() left it, throws
     * nothing and may be called from the threads that draw: where the
     * access control's filter does not fit the layer or fails on a row, it
     * shows no row and keeps the failure for checkJoinedRows().
     */
    OrvAttributes shownRow( const QString &field, const QVariant &key, bool wholeLayer = false ) const;

    /**
     * Throws the service exception that ends a request whose read of the
     * layer's joined rows failed: where the access control's filter of a
     * layer it joins (or one that layer joins) does not fit that layer, or
     * failed on one of its rows (shownRow()), the exception that filter
     * gives the layer's own reads ("Forbidden", or that of a filter that
     * cannot be evaluated). A request calls it once it read the features.
     */
    void checkJoinedRows() const;

    /**
     * The joined rows of the layer as the join layers' views show them
     * (through their shownRow()), for every request that reads the layer;
     * null where no access control rules or the layer has no joins.
     */
    const std::shared_ptr<const OrvJoinedRows> &joinedRows() const { return mJoinedRows; }

    /**
     * The box (in the layer's CRS) of what the request sees of the layer:
     * the layer's extent where the access control hides none of its rows,
     * else the box of the rows the view shows, read once per view; empty
     * where the request sees nothing of it.
     */
    OrvRectangle shownExtent() const;

  private:
    //! Withholds the joined fields whose join layer's view does not show them.
    void withholdJoinedFields( const JoinViews &joinViews );

    //! The rows shownRow() read, shared by the copies of the view.
    struct Rows;

    const OrvAccessControl *mAccessControl = nullptr;
    OrvMapLayer *mLayer = nullptr;
    OrvVectorLayer *mVector = nullptr;
    bool mCanRead = false;
    bool mCanInsert = false;
    bool mCanUpdate = false;
    bool mCanDelete = false;
    QString mSubset;
    OrvExpression mExpression;
    QSet<QString> mWithheld;
    OrvFields mAllFields;
    OrvFields mShownFields;
    //! The views of the layers joined, by layer id.
    QHash<QString, std::shared_ptr<const OrvLayerView>> mJoinViews;
    std::shared_ptr<const OrvJoinedRows> mJoinedRows;
    std::shared_ptr<Rows> mRows;
};

/**
 * The views of the layers one request reaches, each built once, on first
 * use, from the server's access control (null for none). While it lives it
 * is the request being served (requests are served one at a time), whose
 * views the cached project parsers answer from.
 */
class OrvRequestAccess
{
  public:
    explicit OrvRequestAccess( const OrvAccessControl *accessControl = nullptr );
    ~OrvRequestAccess();
    OrvRequestAccess( const OrvRequestAccess & ) = delete;
    OrvRequestAccess &operator=( const OrvRequestAccess & ) = delete;

    /**
     * The view \a accessControl gives of \a layer: the one of the request
     * being served when that request is ruled by \a accessControl, else (a
     * parser used outside a request) one built for the call.
     */
    static OrvLayerView viewOf( const OrvAccessControl *accessControl, OrvMapLayer *layer );

    //! The view of \a layer, built on its first use.
    const OrvLayerView &view( OrvMapLayer *layer );
    //! Makes the view of \a layer one that shows nothing of it (a layer the request reaches without publishing it).
    void hide( OrvMapLayer *layer );
    /**
     * The view of \a layer when it was built already; null else. Reads only,
     * so the threads that draw may call it while nothing builds views.
     */
    const OrvLayerView *built( const OrvMapLayer *layer ) const;
    //! The access control's cache key (of documents that depend on it), asked once.
    QString cacheKey();
    //! Whether an access control rules this request.
    bool isActive() const { return mAccessControl; }
    //! OrvLayerView::checkJoinedRows() of every view built.
    void checkJoinedRows() const;

  private:
    //! The view of \a layer as a layer another joins, built on its first use.
    std::shared_ptr<const OrvLayerView> joinView( OrvMapLayer *layer );
    //! A new view of \a layer, whose join layers' views are the request's.
    std::shared_ptr<OrvLayerView> newView( OrvMapLayer *layer, bool hidden = false );

    const OrvAccessControl *mAccessControl = nullptr;
    QHash<const OrvMapLayer *, std::shared_ptr<OrvLayerView>> mViews;
    //! The views of the layers joined to others (a join does not publish a layer, nor lets it be drawn).
    QHash<const OrvMapLayer *, std::shared_ptr<const OrvLayerView>> mJoinViews;
    //! Views the project parsers asked for, not yet taken by a service (the drawing does not read through them).
    QHash<const OrvMapLayer *, std::shared_ptr<OrvLayerView>> mConsulted;
    bool mKeyAsked = false;
    QString mKey;
};

#endif
