/*
 * Fills the limits of a request from the project's entries, starting from a struct that already
 * holds the defaults.
 */
#include "server/orvrequestlimits.h"

#include "server/orvserverprojectparser.h"

namespace
{
  int positiveEntry( const OrvServerProjectParser *project, const QString &key, int def )
  {
    const int v = project->serverNumEntry( key, def );
    // An entry of 0 or -5 gives the default, so it cannot switch a limit off; raising one takes a
    // larger positive number.
    return v > 0 ? v : def;
  }
}

OrvRequestLimits OrvRequestLimits::of( const OrvServerProjectParser *project )
{
  OrvRequestLimits limits;
  if ( !project )
    return limits;
  limits.maxLayers = positiveEntry( project, QStringLiteral( "Request/MaxLayers" ), DEFAULT_MAX_LAYERS );
  limits.maxBodySize = positiveEntry( project, QStringLiteral( "Request/MaxBodySize" ), DEFAULT_MAX_BODY_SIZE );
  limits.maxDpi = positiveEntry( project, QStringLiteral( "WMS/MaxDpi" ), DEFAULT_MAX_DPI );
  limits.maxEvaluationTime = positiveEntry( project, QStringLiteral( "Request/MaxEvaluationTime" ), DEFAULT_MAX_EVALUATION_TIME );
  return limits;
}
