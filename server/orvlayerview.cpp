/*
 * Works out which rights, rows and fields the access control leaves a request on a layer, then
 * serves joined rows and extents from that result. The constructor asks the rules and settles the
 * fields, joined ones included; narrow() must then set the subset strings before rows are read.
 * Copies of a view share one Rows, so what one copy reads the others find. A failed read of joined
 * rows is noted there and becomes an exception only in checkJoinedRows(). OrvRequestAccess files
 * the views of a request and registers itself in a static pointer, through which viewOf() finds
 * them.
 */
#include "server/orvlayerview.h"

#include <QMutex>

#include "feature/orvfeature.h"
#include "expressions/orvexpressioncontext.h"
#include "expressions/orvexpressionwalk.h"
#include "geometry/orvgeometry.h"
#include "layers/orvmaplayerregistry.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "providers/orvjoinedrows.h"
#include "server/orvaccesscontrol.h"
#include "server/orvfeatureconditions.h"
#include "server/orvlayerstatekeeper.h"
#include "server/orvmapserviceexception.h"
#include "vector/orvjoinkey.h"
#include "vector/orvvectorlayer.h"
#include "vector/orvvectorlayerjoinbuffer.h"

struct OrvLayerView::Rows
{
  // Held for a whole read, not just for the lookup: a second thread asking for the same key waits
  // and then finds the row instead of reading the layer again.
  QMutex mutex;
  //! By field, then by key (as text): the row's attributes, none where the view shows no row.
  QHash<QString, QHash<QString, OrvAttributes>> byKey;
  //! The fields by which every row the view shows was read.
  QSet<QString> whole;
  // Needed beside the box, since an empty box is also a valid result and must not cause another
  // read.
  bool extentRead = false;
  OrvRectangle extent;
  //! How a read of the rows failed first, with the evaluation's message.
  enum class Failure
  {
    None,
    // The filter could not be prepared with the layer's fields; shownRow() reads nothing more
    // after this.
    Unfit,
    // The filter failed on a row or the rows could not be read. Other keys are still read, and the
    // first message stays.
    Evaluation
  } failure = Failure::None;
  QString failureMessage;
  bool fitChecked = false;
};

namespace
{
  //! The joined rows of a layer, each read through its join layer's view.
  class ViewJoinedRows : public OrvJoinedRows
  {
    public:
      explicit ViewJoinedRows( const QHash<QString, std::shared_ptr<const OrvLayerView>> &views )
        : mViews( views )
      {
      }

      OrvAttributes row( const QString &joinLayerId, const QString &joinFieldName, const QVariant &key, bool wholeLayer ) const override
      {
        // A join layer the registry did not know has no view here, and its rows come back without
        // attributes.
        const std::shared_ptr<const OrvLayerView> view = mViews.value( joinLayerId );
        return view ? view->shownRow( joinFieldName, key, wholeLayer ) : OrvAttributes();
      }

    private:
      QHash<QString, std::shared_ptr<const OrvLayerView>> mViews;
  };

  /**
   * The first function of \a expression that reads an attribute by a name
   * computed while it is evaluated; empty for none.
   */
  QString nameReadingFunction( const OrvExpression &expression )
  {
    using E = OrvExpression;
    const E::NodeFunction *found = OrvExpressionWalk::findFunction( expression.rootNode(), []( const E::NodeFunction * f )
    {
      const E::Function *fd = E::functionAt( f->fnIndex() );
      const QString name = ( fd ? fd->name() : f->name() ).toLower();
      // Preparing an expression checks only the field names written in it. One that eval() puts
      // together from pieces of text is not known until it runs, so such functions are found by
      // their own name, in lower case so that spelling makes no difference.
      return name == QLatin1String( "eval" ) || name == QLatin1String( "attribute" ) || name == QLatin1String( "$currentfeature" );
    } );
    return found ? found->name() : QString();
  }
}

OrvLayerView::OrvLayerView( const OrvAccessControl *accessControl, OrvMapLayer *layer, bool hidden, const JoinViews &joinViews )
  : mAccessControl( accessControl )
  , mLayer( layer )
  , mVector( qobject_cast<OrvVectorLayer *>( layer ) )
  , mRows( std::make_shared<Rows>() )
{
  if ( !layer )
    return;
  OrvAccessControlFilter::LayerPermissions permissions;
  // Everything is granted at first, so that a layer without access control stays readable. A
  // hidden view does not ask for permissions at all, as mCanRead is false for it anyway.
  permissions.canRead = permissions.canUpdate = permissions.canInsert = permissions.canDelete = true;
  if ( accessControl && !hidden )
    permissions = accessControl->layerPermissions( layer );
  mCanRead = !hidden && permissions.canRead;
  if ( mVector )
  {
    mAllFields = mVector->fields();
    if ( !mCanRead )
    {
      // Nothing of a layer the request may not read is seen.
      for ( int i = 0; i < mAllFields.count(); ++i )
        mWithheld.insert( mAllFields.at( i ).name() );
    }
    else if ( accessControl )
    {
      mCanInsert = permissions.canInsert;
      mCanUpdate = permissions.canUpdate;
      mCanDelete = permissions.canDelete;
      mSubset = accessControl->extraSubsetString( mVector );
      mExpression = accessControl->filterExpression( mVector );
      QStringList names;
      for ( int i = 0; i < mAllFields.count(); ++i )
        names << mAllFields.at( i ).name();
      const QStringList kept = accessControl->layerAttributes( mVector, names );
      // The loop goes over the layer's own names, so a name the rule returns that the layer does
      // not have is ignored.
      for ( const QString &name : qAsConst( names ) )
      {
        if ( !kept.contains( name ) )
          mWithheld.insert( name );
      }
      // Runs after the attribute rule and only adds to mWithheld: a joined field must pass both
      // this layer's rule and the join layer's view.
      withholdJoinedFields( joinViews );
    }
    else
      mCanInsert = mCanUpdate = mCanDelete = true;
    for ( int i = 0; i < mAllFields.count(); ++i )
    {
      // Origins are copied along, but positions shift: with fields a, b, c and b withheld, c is 2
      // in mAllFields and 1 in mShownFields. Features read from the layer must be indexed by
      // mAllFields.
      if ( !mWithheld.contains( mAllFields.at( i ).name() ) )
        mShownFields.append( mAllFields.at( i ), mAllFields.fieldOrigin( i ), mAllFields.fieldOriginIndex( i ) );
    }
  }
}

void OrvLayerView::withholdJoinedFields( const JoinViews &joinViews )
{
  OrvVectorLayerJoinBuffer *buffer = mVector->joinBuffer();
  if ( !buffer || !buffer->containsJoins() )
    return;
  for ( const OrvVectorJoinInfo &join : buffer->vectorJoins() )
  {
    OrvMapLayer *joined = OrvMapLayerRegistry::instance()->mapLayer( join.joinLayerId );
    // A layer joined twice gets one view. One missing from the registry gets none, and its fields
    // are withheld below.
    if ( !joined || mJoinViews.contains( join.joinLayerId ) )
      continue;
    mJoinViews.insert( join.joinLayerId, joinViews ? joinViews( joined ) : std::make_shared<const OrvLayerView>( mAccessControl, joined ) );
  }
  for ( int i = 0; i < mAllFields.count(); ++i )
  {
    if ( mAllFields.fieldOrigin( i ) != OrvFields::OriginJoin )
      continue;
    int source = -1;
    // source receives the field's position in the join layer, so it is checked against that view's
    // fields and not against mAllFields.
    const OrvVectorJoinInfo *join = buffer->joinForFieldIndex( i, mAllFields, source );
    const std::shared_ptr<const OrvLayerView> view = join ? mJoinViews.value( join->joinLayerId ) : nullptr;
    // The key too: a row that joins tells the key it has.
    const bool shown = view && view->canRead() && view->shows( join->joinFieldName ) && source >= 0
                       && source < view->layerFields().count() && view->shows( view->layerFields().at( source ).name() );
    if ( !shown )
      mWithheld.insert( mAllFields.at( i ).name() );
  }
  // Made last because it takes its own copy of mJoinViews, which must be complete by then.
  mJoinedRows = std::make_shared<ViewJoinedRows>( mJoinViews );
}

OrvAttributes OrvLayerView::shownRow( const QString &field, const QVariant &key, bool wholeLayer ) const
{
  if ( !mVector || !mCanRead || !mRows || key.isNull() || !key.isValid() || !shows( field ) )
    return OrvAttributes();
  const int index = mAllFields.indexFromName( field );
  const QVariant::Type type = index >= 0 ? mAllFields.at( index ).type() : QVariant::Invalid;
  // Rows are matched by the rule of every join.
  const QString text = OrvJoinKey::of( key, type );
  if ( text.isNull() )
    return OrvAttributes();
  QMutexLocker lock( &mRows->mutex );
  QHash<QString, OrvAttributes> &rows = mRows->byKey[field];
  const auto found = rows.constFind( text );
  // An entry without attributes counts as found too: it records a key already read for which the
  // view shows no row.
  if ( found != rows.constEnd() )
    return found.value();
  // Once every row was read by this field, a key that is not in the hash has no row to show.
  if ( mRows->whole.contains( field ) || mRows->failure == Rows::Failure::Unfit )
    return OrvAttributes();
  if ( mExpression.rootNode() && !mRows->fitChecked )
  {
    // As the layer's own reads do, the filter is prepared with the layer's fields first.
    mRows->fitChecked = true;
    // A copy is prepared, which leaves mExpression as the access control gave it. The check is
    // made once for all copies of the view.
    OrvExpression prepared( mExpression );
    OrvExpressionContext context;
    context.setFields( mAllFields );
    if ( !prepared.prepare( &context ) || prepared.hasEvalError() )
    {
      mRows->failure = Rows::Failure::Unfit;
      return OrvAttributes();
    }
  }
  // The layer's rows of the key (all of them with wholeLayer, or where the
  // provider cannot pick a key's rows of the field's type) that the access
  // control's filter lets through, the first of each key kept. A row the
  // filter fails on fails the request (checkJoinedRows()).
  OrvFeatureRequest request;
  const QString candidates = OrvJoinKey::candidates( field, type, text );
  const bool whole = wholeLayer || candidates.isEmpty();
  if ( !whole )
    request.setFilterExpression( candidates );
  if ( mExpression.rootNode() )
    request.combineFilterExpression( mExpression );
  // Must follow the combining above, as the access control's filter may need the geometry even
  // though the key condition does not.
  if ( !request.filterExpression() || !request.filterExpression()->needsGeometry() )
    request.setFlags( OrvFeatureRequest::NoGeometry );
  const std::shared_ptr<OrvFilterErrors> errors = std::make_shared<OrvFilterErrors>();
  request.setFilterErrors( errors );
  // A filter that uses joined fields thus sees them as the join layers' views show them.
  request.setJoinedRows( mJoinedRows );
  try
  {
    OrvFeatureIterator it = mVector->getFeatures( request );
    OrvFeature row;
    while ( it.nextFeature( row ) )
    {
      const QString rowKey = OrvJoinKey::of( row.attribute( index ), type );
      if ( !whole )
      {
        // The candidates are only a first choice by the provider; the key's text decides whether a
        // row matches.
        if ( rowKey != text )
          continue;
        rows.insert( text, row.attributes() );
        break;
      }
      // Of rows with the keys 7, 7 and 9, the first 7 and the 9 are kept. Rows without a key are
      // left out.
      if ( !rowKey.isNull() && !rows.contains( rowKey ) )
        rows.insert( rowKey, row.attributes() );
    }
  }
  catch ( ... )
  {
    // What cannot be read is not shown, and fails the request.
    errors->note( QStringLiteral( "the rows cannot be read" ) );
  }
  if ( errors->occurred() && mRows->failure == Rows::Failure::None )
  {
    mRows->failure = Rows::Failure::Evaluation;
    mRows->failureMessage = errors->first();
  }
  if ( whole )
    mRows->whole.insert( field );
  else if ( !rows.contains( text ) )
    rows.insert( text, OrvAttributes() );
  return rows.value( text );
}

void OrvLayerView::checkJoinedRows() const
{
  // Joins of joins too; each view once.
  QList<const OrvLayerView *> pending;
  QSet<const OrvLayerView *> passed;
  for ( const std::shared_ptr<const OrvLayerView> &join : mJoinViews )
    pending << join.get();
  while ( !pending.isEmpty() )
  {
    const OrvLayerView *view = pending.takeFirst();
    // A view can be reached by several joins; passed has each handled once and lets the walk end
    // even where joins lead back to a view.
    if ( !view || passed.contains( view ) )
      continue;
    passed.insert( view );
    Rows::Failure failure = Rows::Failure::None;
    QString message;
    if ( view->mRows )
    {
      // The failure is copied under the lock, which is released at the end of the block, before
      // anything is thrown.
      QMutexLocker lock( &view->mRows->mutex );
      failure = view->mRows->failure;
      message = view->mRows->failureMessage;
    }
    if ( failure == Rows::Failure::Unfit )
      throw OrvMapServiceException( QStringLiteral( "Forbidden" ), QStringLiteral( "The access control's filter does not fit layer \"%1\": the request is refused" ).arg( view->mLayer->name() ) );
    if ( failure == Rows::Failure::Evaluation )
      OrvFeatureConditions::evaluationFailed( message );
    for ( const std::shared_ptr<const OrvLayerView> &join : view->mJoinViews )
      pending << join.get();
  }
}

OrvRectangle OrvLayerView::shownExtent() const
{
  if ( !mLayer || !mCanRead )
    return OrvRectangle();
  if ( !mVector || !hidesRows() )
    return mLayer->extent();
  QMutexLocker lock( &mRows->mutex );
  if ( !mRows->extentRead )
  {
    // Declared before the iterator and so destroyed after it: the subset strings are put back only
    // when reading is over.
    OrvLayerStateKeeper keeper;
    narrow( keeper );
    OrvFeatureConditions conditions( *this );
    OrvFeatureRequest request = conditions.request();
    OrvFeatureIterator it = mVector->getFeatures( request );
    OrvFeature feature;
    OrvRectangle box;
    bool any = false;
    while ( it.nextFeature( feature ) )
    {
      const OrvGeometry *geometry = feature.constGeometry();
      if ( !conditions.accept( feature ) || !geometry || geometry->isEmpty() )
        continue;
      const OrvRectangle r = geometry->boundingBox();
      // The first box is taken as it is, so the result does not depend on what a default rectangle
      // holds.
      if ( any )
        box.combineExtentWith( r );
      else
        box = r;
      any = true;
    }
    // Comes before the box is stored: if it throws, extentRead stays false and no partial box is
    // kept.
    conditions.check();
    mRows->extent = box;
    mRows->extentRead = true;
  }
  return mRows->extent;
}

QStringList OrvLayerView::shownNames() const
{
  QStringList names;
  for ( int i = 0; i < mShownFields.count(); ++i )
    names << mShownFields.at( i ).name();
  return names;
}

void OrvLayerView::checkRequestExpression( const OrvExpression &expression, const QString &what ) const
{
  if ( !expression.rootNode() )
    return;
  const QString layerName = mLayer ? mLayer->name() : QString();
  if ( withholds() )
  {
    const QString function = nameReadingFunction( expression );
    if ( !function.isEmpty() )
      throw OrvMapServiceException::invalidParameter( QStringLiteral( "%1 does not fit layer \"%2\": function %3 reads fields by a computed name, which this layer does not take" ).arg( what, layerName, function ) );
  }
  // Preparing looks up every field and function the tree names, here among
  // the fields the request sees only.
  OrvExpression prepared( expression );
  OrvExpressionContext context;
  context.setFields( mShownFields );
  if ( !prepared.prepare( &context ) || prepared.hasEvalError() )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "%1 does not fit layer \"%2\": %3" ).arg( what, layerName, prepared.evalErrorString() ) );
}

bool OrvLayerView::allowToEdit( const OrvFeature &feature ) const
{
  // Looks at the feature rule alone; canInsert(), canUpdate() and canDelete() are separate answers
  // the caller has to ask for.
  return !mAccessControl || mAccessControl->allowToEdit( mVector, feature );
}

void OrvLayerView::narrow( OrvLayerStateKeeper &keeper ) const
{
  // The layers joined first: narrowing one has the layer read its fields again.
  for ( const std::shared_ptr<const OrvLayerView> &join : mJoinViews )
    join->narrow( keeper );
  // Comes after the loop, since a layer without a subset of its own may still join layers that
  // have one.
  if ( !mVector || mSubset.isEmpty() )
    return;
  if ( !keeper.narrowOnce( mVector, mSubset ) )
    throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "The access control's subset of layer \"%1\" was refused" ).arg( mLayer->name() ) );
}

namespace
{
  OrvRequestAccess *sServed = nullptr;
}

OrvRequestAccess::OrvRequestAccess( const OrvAccessControl *accessControl )
  : mAccessControl( accessControl )
{
  sServed = this;
}

OrvRequestAccess::~OrvRequestAccess()
{
  // Cleared only by the object it points to: when a second one was made meanwhile, the end of the
  // first leaves the second in place.
  if ( sServed == this )
    sServed = nullptr;
}

OrvLayerView OrvRequestAccess::viewOf( const OrvAccessControl *accessControl, OrvMapLayer *layer )
{
  // The view built here belongs to no request: it builds its own join views and files nothing.
  if ( !sServed || sServed->mAccessControl != accessControl || !layer )
    return OrvLayerView( accessControl, layer );
  if ( const OrvLayerView *view = sServed->built( layer ) )
    return *view;
  if ( !sServed->mConsulted.contains( layer ) )
  {
    // Built before it is filed: the views of the layers it joins are filed on the way.
    const std::shared_ptr<OrvLayerView> view = sServed->newView( layer );
    // Filed apart from mViews, so built() still returns null for a layer that was merely asked
    // about here.
    sServed->mConsulted.insert( layer, view );
  }
  return *sServed->mConsulted.value( layer );
}

std::shared_ptr<OrvLayerView> OrvRequestAccess::newView( OrvMapLayer *layer, bool hidden )
{
  // The callback captures this, but the view calls it only while it is being constructed and does
  // not keep it.
  return std::make_shared<OrvLayerView>( mAccessControl, layer, hidden, [this]( OrvMapLayer * joined ) { return joinView( joined ); } );
}

std::shared_ptr<const OrvLayerView> OrvRequestAccess::joinView( OrvMapLayer *layer )
{
  const auto it = mJoinViews.constFind( layer );
  if ( it != mJoinViews.constEnd() )
    return it.value();
  // Building may call joinView() again for further joins and change mJoinViews, so the iterator
  // from above is not used after this.
  const std::shared_ptr<const OrvLayerView> view = newView( layer );
  mJoinViews.insert( layer, view );
  return view;
}

const OrvLayerView &OrvRequestAccess::view( OrvMapLayer *layer )
{
  if ( !mViews.contains( layer ) )
  {
    // Moving the view over, instead of building another, keeps the rows and extent already read
    // through it.
    std::shared_ptr<OrvLayerView> consulted = mConsulted.take( layer );
    if ( !consulted )
      consulted = newView( layer );
    mViews.insert( layer, consulted );
  }
  // The reference stays valid while mViews grows, as the hash holds pointers, but not once hide()
  // replaces this layer's view.
  return *mViews.value( layer );
}

void OrvRequestAccess::hide( OrvMapLayer *layer )
{
  // Replaces a view already filed. The one in mJoinViews is separate and stays, so layers that
  // join this one still get its rows.
  mViews.insert( layer, newView( layer, true ) );
}

void OrvRequestAccess::checkJoinedRows() const
{
  for ( const std::shared_ptr<OrvLayerView> &view : mViews )
    view->checkJoinedRows();
}

const OrvLayerView *OrvRequestAccess::built( const OrvMapLayer *layer ) const
{
  // constFind() does not detach the hash, which lets several threads look up at once.
  const auto it = mViews.constFind( layer );
  return it == mViews.constEnd() ? nullptr : it.value().get();
}

QString OrvRequestAccess::cacheKey()
{
  // A flag tells whether the key was asked for, since an empty key is an answer too.
  if ( !mKeyAsked && mAccessControl )
    mKey = mAccessControl->cacheKey();
  mKeyAsked = true;
  return mKey;
}
