/*
 * Answers the server's access questions by asking each registered filter and combining what they
 * say: a permission needs a yes from all of them, expressions and subset strings are joined, and
 * attribute lists are cut down step by step. Calls to filters go through ask(), which turns a
 * failing rule into a logged Forbidden exception, so that a failure never passes as an answer.
 * With no filters, permissions are granted and nothing is filtered.
 */
#include "server/orvaccesscontrol.h"

#include <exception>

#include "app/orvmessagelog.h"
#include "providers/orvfeaturerequest.h"
#include "runtime/orvoverridefailures.h"
#include "server/orvlayerstatekeeper.h"
#include "server/orvmapserviceexception.h"
#include "vector/orvvectorlayer.h"

namespace
{
  [[noreturn]] void refuse( const char *rule, const QString &why )
  {
    // The exception names only the rule; the reason goes to the log alone.
    const QString message = QStringLiteral( "The access control failed (%1): the request is refused" ).arg( QLatin1String( rule ) );
    OrvMessageLog::logMessage( QStringLiteral( "%1. %2" ).arg( message, why ), QStringLiteral( "Server" ), OrvMessageLog::CRITICAL );
    throw OrvMapServiceException( QStringLiteral( "Forbidden" ), message );
  }

  //! The answer of one rule of a filter; a rule that fails refuses the request.
  template<typename Rule>
  auto ask( const char *rule, Rule call ) -> decltype( call() )
  {
    // Created before the call so that it covers failures during it. A script override can fail
    // without an exception arriving here, and the value returned then must not count as the rule's
    // answer.
    const OrvOverrideFailures watch;
    try
    {
      auto answer = call();
      if ( watch.occurred() )
        refuse( rule, QStringLiteral( "Its script override failed." ) );
      return answer;
    }
    catch ( const OrvMapServiceException & )
    {
      // A refusal from the check above, or one the filter threw itself, passes on unchanged;
      // without this clause a handler below would catch it and refuse a second time.
      throw;
    }
    catch ( const std::exception &e )
    {
      refuse( rule, QString::fromUtf8( e.what() ) );
    }
    catch ( ... )
    {
      refuse( rule, QStringLiteral( "It threw an unknown exception." ) );
    }
  }
}

void OrvAccessControl::filterFeatures( const OrvVectorLayer *layer, OrvFeatureRequest &featureRequest ) const
{
  const OrvExpression expression = filterExpression( layer );
  // No root node means that no filter gave an expression, and the request stays as it was.
  if ( expression.rootNode() )
    featureRequest.combineFilterExpression( expression );
}

OrvFeatureFilterProvider *OrvAccessControl::clone() const
{
  return new OrvAccessControl( *this );
}

OrvExpression OrvAccessControl::filterExpression( const OrvVectorLayer *layer ) const
{
  // This request is never run; it only joins the filters' expressions in the same way that
  // filterFeatures() joins the result to the real request.
  OrvFeatureRequest joined;
  bool any = false;
  for ( OrvAccessControlFilter *filter : filters() )
  {
    const QString text = ask( "layerFilterExpression", [&] { return filter->layerFilterExpression( layer ); } );
    if ( text.trimmed().isEmpty() )
      continue;
    const OrvExpression expression( text );
    // Skipping a broken expression would return features that the filter meant to hold back, so
    // the request is refused instead.
    if ( expression.hasParserError() )
      refuse( "layerFilterExpression", QStringLiteral( "Its expression does not parse: %1" ).arg( expression.parserErrorString() ) );
    joined.combineFilterExpression( expression );
    any = true;
  }
  // The flag guards the dereference when no expression was combined.
  return any ? *joined.filterExpression() : OrvExpression();
}

QString OrvAccessControl::extraSubsetString( const OrvVectorLayer *layer ) const
{
  QString subset;
  for ( OrvAccessControlFilter *filter : filters() )
  {
    const QString s = ask( "layerFilterSubsetString", [&] { return filter->layerFilterSubsetString( layer ); } );
    if ( !s.trimmed().isEmpty() )
      subset = OrvLayerStateKeeper::joinedSubsets( subset, s );
  }
  return subset;
}

bool OrvAccessControl::allows( const OrvMapLayer *layer, bool OrvAccessControlFilter::LayerPermissions::*permission ) const
{
  for ( OrvAccessControlFilter *filter : filters() )
  {
    // The member pointer picks one flag from the filter's answer. The first no settles it, and
    // later filters are not asked.
    if ( !( ask( "layerPermissions", [&] { return filter->layerPermissions( layer ); } ).*permission ) )
      return false;
  }
  return true;
}

OrvAccessControlFilter::LayerPermissions OrvAccessControl::layerPermissions( const OrvMapLayer *layer ) const
{
  OrvAccessControlFilter::LayerPermissions all;
  // Starts with everything granted, so a filter can only take rights away. Unlike allows(), this
  // asks every filter, since one no does not settle the other three flags.
  all.canRead = all.canUpdate = all.canInsert = all.canDelete = true;
  for ( OrvAccessControlFilter *filter : filters() )
  {
    const OrvAccessControlFilter::LayerPermissions p = ask( "layerPermissions", [&] { return filter->layerPermissions( layer ); } );
    all.canRead = all.canRead && p.canRead;
    all.canUpdate = all.canUpdate && p.canUpdate;
    all.canInsert = all.canInsert && p.canInsert;
    all.canDelete = all.canDelete && p.canDelete;
  }
  return all;
}

bool OrvAccessControl::layerReadPermission( const OrvMapLayer *layer ) const
{
  return allows( layer, &OrvAccessControlFilter::LayerPermissions::canRead );
}

bool OrvAccessControl::layerInsertPermission( const OrvVectorLayer *layer ) const
{
  return allows( layer, &OrvAccessControlFilter::LayerPermissions::canInsert );
}

bool OrvAccessControl::layerUpdatePermission( const OrvVectorLayer *layer ) const
{
  return allows( layer, &OrvAccessControlFilter::LayerPermissions::canUpdate );
}

bool OrvAccessControl::layerDeletePermission( const OrvVectorLayer *layer ) const
{
  return allows( layer, &OrvAccessControlFilter::LayerPermissions::canDelete );
}

QStringList OrvAccessControl::layerAttributes( const OrvVectorLayer *layer, const QStringList &attributes ) const
{
  QStringList allowed = attributes;
  for ( OrvAccessControlFilter *filter : filters() )
  {
    // Each filter is given only the names that the earlier ones left. From a, b, c, a first filter
    // keeping a and b and a second answering b and d leave just b. The caller's order is kept.
    const QStringList kept = ask( "authorizedLayerAttributes", [&] { return filter->authorizedLayerAttributes( layer, allowed ); } );
    QStringList next;
    // A filter narrows the list; names it adds are not taken.
    for ( const QString &name : qAsConst( allowed ) )
    {
      if ( kept.contains( name ) )
        next << name;
    }
    allowed = next;
  }
  return allowed;
}

bool OrvAccessControl::allowToEdit( const OrvVectorLayer *layer, const OrvFeature &feature ) const
{
  for ( OrvAccessControlFilter *filter : filters() )
  {
    if ( !ask( "allowToEdit", [&] { return filter->allowToEdit( layer, feature ); } ) )
      return false;
  }
  return true;
}

QString OrvAccessControl::cacheKey() const
{
  QStringList keys;
  for ( OrvAccessControlFilter *filter : filters() )
  {
    const QString key = ask( "cacheKey", [&] { return filter->cacheKey(); } );
    // A filter without a key answers each request apart: so does the whole.
    if ( key.isEmpty() )
      return QString();
    // Each key with its length, so that no two lists of keys give one text.
    keys << QStringLiteral( "%1:%2" ).arg( key.size() ).arg( key );
  }
  // Keys ab and c give 2:ab-1:c, while a and bc give 1:a-2:bc.
  return keys.join( QLatin1Char( '-' ) );
}

void OrvAccessControl::registerAccessControl( OrvAccessControlFilter *filter, int priority )
{
  if ( !filter )
    return;
  QMutexLocker lock( &mMutex );
  mPluginsAccessControls->insert( priority, filter );
}

const OrvAccessControlFilterMap OrvAccessControl::filters() const
{
  // The copy is made under the lock, but the loops run on it after the lock is released. A filter
  // that registers another one during its call therefore neither blocks on the mutex nor changes
  // the loop in progress.
  QMutexLocker lock( &mMutex );
  return *mPluginsAccessControls;
}
