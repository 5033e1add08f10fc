#include "server/orvlayerview.h"

#include "feature/orvfeature.h"
#include "expressions/orvexpressioncontext.h"
#include "expressions/orvexpressionwalk.h"
#include "server/orvaccesscontrol.h"
#include "server/orvlayerstatekeeper.h"
#include "server/orvmapserviceexception.h"
#include "vector/orvvectorlayer.h"

namespace
{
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
      return name == QLatin1String( "eval" ) || name == QLatin1String( "attribute" ) || name == QLatin1String( "$currentfeature" );
    } );
    return found ? found->name() : QString();
  }
}

OrvLayerView::OrvLayerView( const OrvAccessControl *accessControl, OrvMapLayer *layer, bool hidden )
  : mAccessControl( accessControl )
  , mLayer( layer )
  , mVector( qobject_cast<OrvVectorLayer *>( layer ) )
{
  if ( !layer )
    return;
  OrvAccessControlFilter::LayerPermissions permissions;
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
      for ( const QString &name : qAsConst( names ) )
      {
        if ( !kept.contains( name ) )
          mWithheld.insert( name );
      }
    }
    else
      mCanInsert = mCanUpdate = mCanDelete = true;
    for ( int i = 0; i < mAllFields.count(); ++i )
    {
      if ( !mWithheld.contains( mAllFields.at( i ).name() ) )
        mShownFields.append( mAllFields.at( i ), mAllFields.fieldOrigin( i ), mAllFields.fieldOriginIndex( i ) );
    }
  }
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
  return !mAccessControl || mAccessControl->allowToEdit( mVector, feature );
}

void OrvLayerView::narrow( OrvLayerStateKeeper &keeper ) const
{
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
  if ( sServed == this )
    sServed = nullptr;
}

OrvLayerView OrvRequestAccess::viewOf( const OrvAccessControl *accessControl, OrvMapLayer *layer )
{
  if ( !sServed || sServed->mAccessControl != accessControl || !layer )
    return OrvLayerView( accessControl, layer );
  if ( const OrvLayerView *view = sServed->built( layer ) )
    return *view;
  std::shared_ptr<OrvLayerView> &consulted = sServed->mConsulted[layer];
  if ( !consulted )
    consulted = std::make_shared<OrvLayerView>( accessControl, layer );
  return *consulted;
}

const OrvLayerView &OrvRequestAccess::view( OrvMapLayer *layer )
{
  auto it = mViews.find( layer );
  if ( it == mViews.end() )
  {
    std::shared_ptr<OrvLayerView> consulted = mConsulted.take( layer );
    it = mViews.insert( layer, consulted ? consulted : std::make_shared<OrvLayerView>( mAccessControl, layer ) );
  }
  return *it.value();
}

void OrvRequestAccess::hide( OrvMapLayer *layer )
{
  mViews.insert( layer, std::make_shared<OrvLayerView>( mAccessControl, layer, true ) );
}

const OrvLayerView *OrvRequestAccess::built( const OrvMapLayer *layer ) const
{
  const auto it = mViews.constFind( layer );
  return it == mViews.constEnd() ? nullptr : it.value().get();
}

QString OrvRequestAccess::cacheKey()
{
  if ( !mKeyAsked && mAccessControl )
    mKey = mAccessControl->cacheKey();
  mKeyAsked = true;
  return mKey;
}
