/*
 * Works down a chain of candidates and asks PROJ to search for an equivalent only when a valid CRS
 * has no public code itself. The search compares PROJ objects and yields an "authority:code" text,
 * from which of() builds a new CRS. The flag behind asIs starts as true and drops to false once
 * neither the CRS nor an equivalent can be used.
 */
#include "server/orvpublishedcrs.h"

#include <cmath>

#include <proj.h>

#include "crs/orvprojcontext.h"
#include "crs/orvprojobject.h"

namespace
{
  //! Whether the two CRSs are on ellipsoids PROJ holds equivalent.
  bool sameEllipsoid( PJ_CONTEXT *ctx, PJ *a, PJ *b )
  {
    OrvProjPtr ea( proj_get_ellipsoid( ctx, a ) );
    OrvProjPtr eb( proj_get_ellipsoid( ctx, b ) );
    if ( !ea || !eb )
      return false;
    double aa = 0, ab = 0, ia = 0, ib = 0;
    int ca = 0, cb = 0;
    if ( !proj_ellipsoid_get_parameters( ctx, ea.get(), &aa, nullptr, &ca, &ia )
         || !proj_ellipsoid_get_parameters( ctx, eb.get(), &ab, nullptr, &cb, &ib ) )
      return false;
    // The semi-major axes are in metres and may differ by less than a millimetre. The inverse
    // flattening is what separates WGS 84 (298.257223563) from GRS 80 (298.257222101): both have
    // an axis of 6378137, but the difference of about 1.46e-6 exceeds the tolerance.
    return std::abs( aa - ab ) < 1e-3 && std::abs( ia - ib ) < 1e-6;
  }

  //! The code PROJ identifies for \a crs by its parameters and ellipsoid (EPSG's first); empty when none.
  QString identifiedCode( const OrvCoordinateReferenceSystem &crs )
  {
    PJ_CONTEXT *ctx = OrvProjContext::get();
    OrvProjPtr pj( crs.createProjObject( ctx ) );
    if ( !pj )
      return QString();
    int *confidence = nullptr;
    // PROJ fills confidence with one value per match, at the same index as in the list; both must
    // be freed here.
    PJ_OBJ_LIST *matches = proj_identify( ctx, pj.get(), nullptr, nullptr, &confidence );
    if ( !matches )
      return QString();
    QString found;
    const int n = proj_list_get_count( matches );
    // The first pass accepts EPSG codes only, the second those of other authorities too, so an
    // EPSG match at index 3 wins over another authority's at index 0.
    for ( int pass = 0; pass < 2 && found.isEmpty(); ++pass )
    {
      for ( int i = 0; i < n && found.isEmpty(); ++i )
      {
        if ( confidence[i] < 50 )
          continue;
        OrvProjPtr candidate( proj_list_get( ctx, matches, i ) );
        const char *auth = proj_get_id_auth_name( candidate.get(), 0 );
        const char *code = proj_get_id_code( candidate.get(), 0 );
        if ( !auth || !code || ( pass == 0 && QLatin1String( auth ) != QLatin1String( "EPSG" ) ) )
          continue;
        if ( sameEllipsoid( ctx, pj.get(), candidate.get() ) )
          found = QStringLiteral( "%1:%2" ).arg( QString::fromUtf8( auth ), QString::fromUtf8( code ) );
      }
    }
    proj_list_destroy( matches );
    proj_int_list_destroy( confidence );
    return found;
  }
}

bool OrvPublishedCrs::hasPublicCode( const OrvCoordinateReferenceSystem &crs )
{
  const QString authid = crs.authid();
  return crs.isValid() && !authid.isEmpty() && !authid.startsWith( QLatin1String( "USER:" ), Qt::CaseInsensitive );
}

OrvCoordinateReferenceSystem OrvPublishedCrs::of( const OrvCoordinateReferenceSystem &crs, const OrvCoordinateReferenceSystem &fallback, bool *asIs )
{
  if ( asIs )
    *asIs = true;
  if ( hasPublicCode( crs ) )
    return crs;
  if ( crs.isValid() )
  {
    const QString code = identifiedCode( crs );
    OrvCoordinateReferenceSystem identified;
    // A code PROJ finds still has to build a CRS here; if it does not, the fallback is tried.
    if ( !code.isEmpty() && identified.createFromOgcWmsCrs( code ) && hasPublicCode( identified ) )
      return identified;
  }
  // An invalid crs arrives here too, so asIs is false for it as well.
  if ( asIs )
    *asIs = false;
  if ( hasPublicCode( fallback ) )
    return fallback;
  OrvCoordinateReferenceSystem wgs84;
  wgs84.createFromOgcWmsCrs( QStringLiteral( "EPSG:4326" ) );
  return wgs84;
}
