#include "server/orvwfsserver.h"

#include "server/orvconfigcache.h"
#include "server/orvmapserviceexception.h"

OrvWfsServer::OrvWfsServer( OrvServiceContext &context )
  : mContext( context )
  , mParser( OrvConfigCache::instance()->wfsConfiguration( context.configPath, context.accessControl ) )
{
}

void OrvWfsServer::executeRequest()
{
  throw OrvMapServiceException( QStringLiteral( "OperationNotSupported" ), QStringLiteral( "Operation %1 not supported" ).arg( mContext.parameter( QStringLiteral( "REQUEST" ) ) ) );
}
