#include "server/orvwcsserver.h"

#include "server/orvconfigcache.h"
#include "server/orvmapserviceexception.h"

OrvWcsServer::OrvWcsServer( OrvServiceContext &context )
  : mContext( context )
  , mParser( OrvConfigCache::instance()->wcsConfiguration( context.configPath, context.accessControl ) )
{
}

void OrvWcsServer::executeRequest()
{
  throw OrvMapServiceException( QStringLiteral( "OperationNotSupported" ), QStringLiteral( "Operation %1 not supported" ).arg( mContext.parameter( QStringLiteral( "REQUEST" ) ) ) );
}
