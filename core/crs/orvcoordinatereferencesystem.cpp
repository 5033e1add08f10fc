/*
 * Turns ids, WKT, PROJ text, PROJJSON or names into a coordinate reference system held in an
 * implicitly shared private object. The create functions narrow their input to either a record of
 * the CRS database or a PROJ object, and hand it to setFromRecord() or setFromProjObject(). Both
 * of these start from a fresh private object, keep only the validation hint of the old one, and
 * end in finish(), which derives WKT, axis order, units and base CRS from PROJ. Input that cannot
 * be resolved ends in setInvalid(), so a failed create does not leave the previous CRS in place.
 * The stored definition text is what createProjObject() later rebuilds the CRS from. Records of
 * authorities are also cached for the whole process behind a mutex.
 */
#include "crs/orvcoordinatereferencesystem.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSettings>
#include <QSharedData>

#include <cmath>
#include <cpl_conv.h>
#include <proj.h>

#include "runtime/orvconstants.h"
#include "crs/orvcrsdatabase.h"
#include "crs/orvprojcontext.h"

namespace
{
  //! Owns a PROJ object.
  struct ProjObject
  {
    // Takes ownership of p. A null pointer is fine, as proj_destroy() accepts it, so results of
    // PROJ calls can be wrapped before they are checked.
    explicit ProjObject( PJ *p = nullptr ) : pj( p ) {}
    ~ProjObject() { proj_destroy( pj ); }
    ProjObject( const ProjObject & ) = delete;
    ProjObject &operator=( const ProjObject & ) = delete;
    PJ *pj;
  };

  bool isCrs( PJ *pj )
  {
    return pj && proj_is_crs( pj );
  }

  //! The horizontal part of a CRS: the first member of a compound CRS, the source of a bound CRS.
  PJ *horizontalCrs( PJ_CONTEXT *ctx, PJ *crs )
  {
    // Works on a clone, so the caller owns the result and its own crs stays untouched. Each step
    // destroys the wrapper once the inner CRS is fetched.
    PJ *current = proj_clone( ctx, crs );
    // A compound CRS whose first member is a bound CRS takes two steps, and the third round finds
    // the plain CRS and returns it. A failed step gives null, which ends the loop and is returned.
    for ( int depth = 0; current && depth < 3; ++depth )
    {
      PJ *next = nullptr;
      switch ( proj_get_type( current ) )
      {
        case PJ_TYPE_COMPOUND_CRS:
          next = proj_crs_get_sub_crs( ctx, current, 0 );
          break;
        case PJ_TYPE_BOUND_CRS:
          next = proj_get_source_crs( ctx, current );
          break;
        default:
          return current;
      }
      proj_destroy( current );
      current = next;
    }
    return current;
  }

  //! Whether \a record is a user's own CRS, or an authority's that PROJ holds equivalent to \a crs.
  bool sameCrs( PJ_CONTEXT *ctx, PJ *crs, const OrvCrsRecord &record )
  {
    // A user's record is accepted without a comparison, as it has no entry in PROJ's database to
    // compare with.
    if ( record.authName.isEmpty() || record.authName == QLatin1String( "USER" ) )
      return true;
    ProjObject candidate( proj_create_from_database( ctx, record.authName.toUtf8().constData(), record.authId.toUtf8().constData(),
                                                     PJ_CATEGORY_CRS, 0, nullptr ) );
    // Geographic axis order is left out of the comparison because PROJ strings put longitude
    // first: "+proj=longlat +datum=WGS84" has to match EPSG:4326, which puts latitude first.
    return candidate.pj && proj_is_equivalent_to_with_ctx( ctx, crs, candidate.pj, PJ_COMP_EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS );
  }

  /**
   * Whether an axis holds northings or latitudes, as its name says (else
   * its abbreviation, else its direction). The name is what tells: the
   * easting of a polar CRS points north or south at the pole, and is still
   * the easting, its first coordinate.
   */
  bool holdsNorthings( const char *name, const char *abbreviation, const char *direction )
  {
    // The full name decides first: "Geodetic latitude" gives true and "Easting" gives false,
    // whatever the direction says.
    const QString n = QString::fromUtf8( name ).toLower();
    for ( const char *word : { "latitude", "northing", "southing" } )
    {
      if ( n.contains( QLatin1String( word ) ) )
        return true;
    }
    for ( const char *word : { "longitude", "easting", "westing" } )
    {
      if ( n.contains( QLatin1String( word ) ) )
        return false;
    }
    // Reached only when the name holds none of the words above. The abbreviation must match as a
    // whole, since a single letter such as "e" would be found inside many others.
    const QString a = QString::fromUtf8( abbreviation ).toLower();
    if ( a == QLatin1String( "lat" ) || a == QLatin1String( "n" ) || a == QLatin1String( "s" ) )
      return true;
    if ( a == QLatin1String( "lon" ) || a == QLatin1String( "long" ) || a == QLatin1String( "e" ) || a == QLatin1String( "w" ) )
      return false;
    const QString dir = QString::fromLatin1( direction ).toLower();
    return dir == QLatin1String( "north" ) || dir == QLatin1String( "south" );
  }

  QString userSettingsValue( const QString &key, const QString &defaultValue )
  {
    QSettings settings;
    return settings.value( key, defaultValue ).toString();
  }
}

// The shared data behind the value class. The defaults describe an invalid CRS, which is why
// setInvalid() and the two setters replace the whole object instead of clearing fields one by one.
class OrvCoordinateReferenceSystemPrivate : public QSharedData
{
  public:
    // Stays 0 when the CRS did not come from a database record; readXML() relies on this to tell
    // the two cases apart.
    qint64 srsId = 0;
    qint64 srid = 0;
    QString description;
    QString projectionAcronym;
    QString ellipsoidAcronym;
    QString proj4;
    QString wkt;
    QString authId;
    // Authority id of the underlying geodetic CRS, empty when PROJ gives no id for it.
    QString geographicAuthId;
    // The text proj_create() rebuilds the CRS from: "AUTHORITY:code", WKT, PROJ text ending in
    // +type=crs, or PROJJSON. It can differ from wkt and proj4, which are forms for output.
    QString definition;
    // Belongs to the object and not to the CRS: it survives every change of definition and takes
    // no part in comparisons.
    QString validationHint;
    bool isGeographic = false;
    bool axisInverted = false;
    Orvo::UnitType mapUnits = Orvo::UnknownUnit;
    bool valid = false;
};

OrvCoordinateReferenceSystem::OrvCoordinateReferenceSystem()
  : d( new OrvCoordinateReferenceSystemPrivate )
{
}

OrvCoordinateReferenceSystem::OrvCoordinateReferenceSystem( const QString &theDefinition )
  : d( new OrvCoordinateReferenceSystemPrivate )
{
  createFromString( theDefinition );
}

OrvCoordinateReferenceSystem::OrvCoordinateReferenceSystem( const long theId, CrsType theType )
  : d( new OrvCoordinateReferenceSystemPrivate )
{
  createFromId( theId, theType );
}

OrvCoordinateReferenceSystem::OrvCoordinateReferenceSystem( const OrvCoordinateReferenceSystem &srs ) = default;
OrvCoordinateReferenceSystem &OrvCoordinateReferenceSystem::operator=( const OrvCoordinateReferenceSystem &srs ) = default;
OrvCoordinateReferenceSystem::~OrvCoordinateReferenceSystem() = default;

// Installs a new private object, so copies that shared the old one keep their CRS. The hint is
// read first because the assignment may free the old data.
void OrvCoordinateReferenceSystem::setInvalid()
{
  const QString hint = d->validationHint;
  d = new OrvCoordinateReferenceSystemPrivate;
  d->validationHint = hint;
}

bool OrvCoordinateReferenceSystem::createFromId( const long theId, CrsType theType )
{
  switch ( theType )
  {
    case InternalCrsId:
      return createFromSrsId( theId );
    case PostgisCrsId:
      return createFromSrid( theId );
    case EpsgCrsId:
      return createFromOgcWmsCrs( QStringLiteral( "EPSG:%1" ).arg( theId ) );
  }
  // Reached when theType holds a number outside the enumeration.
  setInvalid();
  return false;
}

// Looks the number up as an internal id, which covers user CRSs as well.
bool OrvCoordinateReferenceSystem::createFromSrsId( const long theSrsId )
{
  OrvCrsRecord record;
  if ( !OrvCrsDatabase::recordBySrsId( theSrsId, record ) )
  {
    setInvalid();
    return false;
  }
  return setFromRecord( record );
}

// Looks the number up as a PostGIS SRID, which may differ from the internal id of the same record.
bool OrvCoordinateReferenceSystem::createFromSrid( const long theSrid )
{
  OrvCrsRecord record;
  if ( !OrvCrsDatabase::recordBySrid( theSrid, record ) )
  {
    setInvalid();
    return false;
  }
  return setFromRecord( record );
}

bool OrvCoordinateReferenceSystem::createFromOgcWmsCrs( const QString &theCrs )
{
  QString authName;
  QString code;
  // The forms below are anchored at both ends, so surrounding blanks would make every one of them
  // fail.
  const QString crs = theCrs.trimmed();
  // Every form the OGC names CRSs in: the URN with a version field (empty
  // for the latest) or without one (the older urn:ogc:def:crs:EPSG:4326),
  // the experimental urn:x-ogc form, the URL of the OGC's register, GML's
  // old epsg.xml#n and AUTHORITY:code.
  static const QRegularExpression urn( QStringLiteral( "^urn:(?:x-)?ogc:def:crs:([^:]+)(?::[^:]*)?:([^:]+)$" ),
                                       QRegularExpression::CaseInsensitiveOption );
  // Captures the authority and the code and skips the version between them: a path ending in
  // EPSG/0/4326 gives "EPSG" and "4326".
  static const QRegularExpression uri( QStringLiteral( "^https?://www\\.opengis\\.net/def/crs/([^/]+)/[^/]*/([^/]+)$" ),
                                       QRegularExpression::CaseInsensitiveOption );
  static const QRegularExpression gmlEpsg( QStringLiteral( "^https?://www\\.opengis\\.net/gml/srs/(epsg)\\.xml#(\\d+)$" ),
                                           QRegularExpression::CaseInsensitiveOption );
  // The code may not hold a colon, so a URN cannot be taken for this form.
  static const QRegularExpression plain( QStringLiteral( "^([A-Za-z][A-Za-z0-9_]*):([A-Za-z0-9_.\\-]+)$" ) );
  QRegularExpressionMatch m;
  // Every form captures the authority first and the code second, which lets the code after the
  // loop treat them alike. A new form has to keep that order.
  for ( const QRegularExpression *form : { &urn, &uri, &gmlEpsg, &plain } )
  {
    m = form->match( crs );
    if ( m.hasMatch() )
      break;
  }
  if ( !m.hasMatch() )
  {
    setInvalid();
    return false;
  }
  // createFromAuthority() expects the authority in upper case, so "epsg:4326" becomes "EPSG" here.
  // The code keeps its case.
  authName = m.captured( 1 ).toUpper();
  code = m.captured( 2 );

  // The OGC's own CRSs are PROJ's records of them (OGC:CRS84 and the
  // others, longitude first), each with its own name, WKT and datum
  // operations; WMS names three of them in its CRS namespace ("CRS:84").
  if ( authName == QLatin1String( "CRS" ) || authName == QLatin1String( "OGC" ) )
  {
    // "CRS:84" has the code "84" and "OGC:CRS84" has "CRS84"; both capture 84 and end as
    // OGC:CRS84.
    static const QRegularExpression shortName( QStringLiteral( "^(?:CRS)?(84|83|27)$" ), QRegularExpression::CaseInsensitiveOption );
    const QRegularExpressionMatch s = shortName.match( code );
    if ( s.hasMatch() )
      code = QStringLiteral( "CRS" ) + s.captured( 1 );
    else if ( authName == QLatin1String( "CRS" ) )
    {
      // The CRS namespace is limited to these three numbers. Under OGC another code goes on
      // unchanged to the database lookup.
      setInvalid();
      return false;
    }
    authName = QStringLiteral( "OGC" );
  }
  return createFromAuthority( authName, code );
}

// Looks up the record and takes the finished CRS from the cache if an equal record was built
// before; otherwise it builds and stores it.
bool OrvCoordinateReferenceSystem::createFromAuthority( const QString &authName, const QString &code )
{
  OrvCrsRecord record;
  if ( !OrvCrsDatabase::recordByAuthority( authName, code, record ) )
  {
    setInvalid();
    return false;
  }
  // User records bypass the cache: they are built from their WKT, which is not part of the key
  // below, so a changed WKT would go unnoticed.
  if ( record.authName.isEmpty() || record.authName == QLatin1String( "USER" ) )
    return setFromRecord( record );

  // The CRS of an authority's record is made once (from PROJ's database
  // and the record) and then shared: a map server names the same few in
  // every request. It is kept under everything of the record it is made
  // from, so a record that differs (another CRS database) makes its own.
  static QMutex lock;
  // Entries are added and never removed, so they live as long as the process. Access to it needs
  // the lock.
  static QHash<QString, QSharedDataPointer<OrvCoordinateReferenceSystemPrivate>> known;
  // The separator keeps neighbouring fields apart: without it srsId 12 with srid 3 and srsId 1
  // with srid 23 would both read "123".
  const QChar sep( 0x1f );
  const QString key = record.authName + sep + record.authId + sep + QString::number( record.srsId ) + sep
                      + QString::number( record.srid ) + sep + record.description + sep + record.projectionAcronym + sep
                      + record.ellipsoidAcronym + sep + record.parameters + sep + ( record.isGeo ? QLatin1Char( '1' ) : QLatin1Char( '0' ) );
  {
    // The lock covers just the lookup and is released before PROJ builds the CRS. Two threads may
    // then build the same CRS at once; the later insert replaces the earlier entry with an equal
    // one.
    QMutexLocker locker( &lock );
    const auto it = known.constFind( key );
    if ( it != known.constEnd() )
    {
      // qAsConst() reads without detaching; plain access would copy shared data. Writing the hint
      // below does detach, so the cached entry does not receive the hint of this object.
      const QString hint = qAsConst( d )->validationHint;
      d = it.value();
      if ( qAsConst( d )->validationHint != hint )
        d->validationHint = hint;
      return true;
    }
  }
  if ( !setFromRecord( record ) )
    return false;
  // The cached copy must not carry this object's hint to others. Clearing it detaches shared from
  // d, so this object keeps its own.
  QSharedDataPointer<OrvCoordinateReferenceSystemPrivate> shared = d;
  if ( !qAsConst( shared )->validationHint.isEmpty() )
    shared->validationHint.clear();
  QMutexLocker locker( &lock );
  known.insert( key, shared );
  return true;
}

// Tries the prefixed forms first, then WKT, then authority names. A PROJ string without the
// "proj4:" prefix matches none of these and leaves the CRS invalid; createFromUserInput() reads
// it.
bool OrvCoordinateReferenceSystem::createFromString( const QString &theDefinition )
{
  static const QRegularExpression idForm( QStringLiteral( "^(epsg|postgis|internal|user):(\\d+)$" ),
                                          QRegularExpression::CaseInsensitiveOption );
  const QString definition = theDefinition.trimmed();
  const QRegularExpressionMatch m = idForm.match( definition );
  if ( m.hasMatch() )
  {
    const QString kind = m.captured( 1 ).toLower();
    bool ok = false;
    // The pattern admits digits without limit, so the conversion fails when the number does not
    // fit a long.
    const long id = m.captured( 2 ).toLong( &ok );
    if ( !ok )
    {
      setInvalid();
      return false;
    }
    // Going through the number drops leading zeros: "epsg:04326" becomes "EPSG:4326".
    if ( kind == QLatin1String( "epsg" ) )
      return createFromOgcWmsCrs( QStringLiteral( "EPSG:%1" ).arg( id ) );
    if ( kind == QLatin1String( "postgis" ) )
      return createFromSrid( id );
    // "internal" and "user" both name an internal id, as user CRSs share that number range.
    return createFromSrsId( id );
  }

  // The dot has to match line breaks too, or WKT spread over several lines would not be recognised
  // after its prefix.
  static const QRegularExpression textForm( QStringLiteral( "^(wkt|proj4):(.*)$" ),
                                            QRegularExpression::CaseInsensitiveOption
                                            | QRegularExpression::DotMatchesEverythingOption );
  const QRegularExpressionMatch t = textForm.match( definition );
  if ( t.hasMatch() )
  {
    if ( t.captured( 1 ).toLower() == QLatin1String( "proj4" ) )
      return createFromProj4( t.captured( 2 ) );
    return createFromWkt( t.captured( 2 ) );
  }
  // Text without a bracket is turned down by createFromWkt() before PROJ is asked, so this costs
  // little for plain ids. The invalid state it leaves is overwritten by the next attempt.
  if ( createFromWkt( definition ) )
    return true;
  // Other authorities' ids ("ESRI:102100", "IGNF:LAMB93").
  return createFromOgcWmsCrs( definition );
}

bool OrvCoordinateReferenceSystem::createFromProj4( const QString &theProjString )
{
  // Blanks are normalised and +type=crs is removed so that the text can be compared with the
  // parameters of database records. The option is added again where PROJ reads the text.
  QString proj = theProjString.simplified();
  proj.remove( QRegularExpression( QStringLiteral( "\\s*\\+type=crs\\b" ) ) );
  // Text without a projection, such as "+init=epsg:4326" alone, is refused here.
  if ( !proj.contains( QRegularExpression( QStringLiteral( "(^|\\s)\\+proj=\\S" ) ) ) )
  {
    setInvalid();
    return false;
  }

  PJ_CONTEXT *ctx = OrvProjContext::get();
  // Without +type=crs PROJ would read the string as a coordinate operation, and the isCrs() test
  // would turn it down.
  ProjObject crs( proj_create( ctx, ( proj + QStringLiteral( " +type=crs" ) ).toUtf8().constData() ) );
  if ( !isCrs( crs.pj ) )
  {
    setInvalid();
    return false;
  }

  // A record of the same parameters is the text's CRS where it is a user's
  // own, or where PROJ holds the authority's CRS the same, datum included:
  // parameters name an ellipsoid, and many datums share each.
  auto fromRecordOf = [&]( const QString &parameters ) {
    OrvCrsRecord record;
    if ( OrvCrsDatabase::recordByParameters( parameters, record ) && sameCrs( ctx, crs.pj, record ) && setFromRecord( record ) )
      return true;
    // A second lookup among user records alone, for when the first record found has the same
    // parameters but another datum.
    return OrvCrsDatabase::userRecordByParameters( parameters, record ) && setFromRecord( record );
  };
  if ( fromRecordOf( proj ) )
    return true;

  // PROJ writes the definition in its own order; the database holds that form.
  OrvCrsRecord described;
  OrvCrsDatabase::describe( ctx, crs.pj, described );
  // Searches again only when PROJ's spelling differs from the text given; otherwise the same
  // lookup would just run twice.
  if ( !described.parameters.isEmpty() && described.parameters != proj && fromRecordOf( described.parameters ) )
    return true;

  if ( !setFromProjObject( ctx, crs.pj, proj + QStringLiteral( " +type=crs" ), true ) )
    return false;
  // A CRS without an authority id gives back the text as entered, in its own order of parameters,
  // instead of PROJ's rewritten form.
  if ( d->authId.isEmpty() )
    d->proj4 = proj;
  return true;
}

bool OrvCoordinateReferenceSystem::createFromWkt( const QString &theWkt )
{
  const QString wkt = theWkt.trimmed();
  // A bracket is the cheap sign of WKT; authority ids and PROJ strings stop here.
  if ( wkt.isEmpty() || !wkt.contains( QLatin1Char( '[' ) ) )
  {
    setInvalid();
    return false;
  }
  PJ_CONTEXT *ctx = OrvProjContext::get();
  // STRICT=NO lets PROJ accept WKT that departs from the standard in small ways, as files of other
  // programs do.
  const char *options[] = { "STRICT=NO", nullptr };
  PROJ_STRING_LIST warnings = nullptr;
  PROJ_STRING_LIST errors = nullptr;
  ProjObject crs( proj_create_from_wkt( ctx, wkt.toUtf8().constData(), options, &warnings, &errors ) );
  // The caller owns both lists whatever the outcome. They are not evaluated: whether the text is
  // accepted rests on the object alone.
  proj_string_list_destroy( warnings );
  proj_string_list_destroy( errors );
  if ( !isCrs( crs.pj ) )
  {
    setInvalid();
    return false;
  }
  return setFromProjObject( ctx, crs.pj, wkt, true );
}

bool OrvCoordinateReferenceSystem::createFromUserInput( const QString &theDefinition )
{
  const QString definition = theDefinition.trimmed();
  if ( definition.isEmpty() )
  {
    setInvalid();
    return false;
  }
  // PROJ strings go first and their result is final, because createFromProj4() adds the +type=crs
  // that the general proj_create() call below would lack.
  if ( definition.contains( QRegularExpression( QStringLiteral( "(^|\\s)\\+proj=" ) ) ) )
    return createFromProj4( definition );
  if ( definition.startsWith( QLatin1String( "urn:" ), Qt::CaseInsensitive )
       || definition.contains( QRegularExpression( QStringLiteral( "^[A-Za-z][A-Za-z0-9_]*:[A-Za-z0-9_.\\-]+$" ) ) ) )
  {
    // A failure here is not final: the text goes on to PROJ itself, which may know a name that our
    // database has no record of.
    if ( createFromOgcWmsCrs( definition ) )
      return true;
  }

  PJ_CONTEXT *ctx = OrvProjContext::get();
  // Takes what is left, such as WKT, PROJJSON or a CRS name like "WGS 84".
  ProjObject crs( proj_create( ctx, definition.toUtf8().constData() ) );
  if ( !isCrs( crs.pj ) )
  {
    setInvalid();
    return false;
  }
  // The definition is kept as PROJJSON because it spells out the CRS in full, while a typed name
  // would have to be searched for again at each rebuild. The typed text serves only if the export
  // fails.
  const char *json[] = { "MULTILINE=NO", nullptr };
  const char *text = proj_as_projjson( ctx, crs.pj, json );
  return setFromProjObject( ctx, crs.pj, text ? QString::fromUtf8( text ) : definition, true );
}

// Builds the PROJ object before touching the fields, then copies the record and lets finish()
// derive the rest.
bool OrvCoordinateReferenceSystem::setFromRecord( const OrvCrsRecord &record )
{
  PJ_CONTEXT *ctx = OrvProjContext::get();
  QString definition;
  ProjObject crs;
  // An authority's CRS comes from PROJ's own database by id. Other records carry their definition
  // themselves, with WKT preferred to the parameters because it keeps more.
  if ( !record.authName.isEmpty() && record.authName != QLatin1String( "USER" ) )
  {
    definition = record.authName + QLatin1Char( ':' ) + record.authId;
    crs.pj = proj_create_from_database( ctx, record.authName.toUtf8().constData(), record.authId.toUtf8().constData(),
                                        PJ_CATEGORY_CRS, 0, nullptr );
  }
  else if ( !record.wkt.isEmpty() )
  {
    definition = record.wkt;
    crs.pj = proj_create( ctx, definition.toUtf8().constData() );
  }
  else if ( !record.parameters.isEmpty() )
  {
    definition = record.parameters + QStringLiteral( " +type=crs" );
    crs.pj = proj_create( ctx, definition.toUtf8().constData() );
  }
  // Also catches a record that has no authority, WKT or parameters, as crs.pj is then still null.
  if ( !isCrs( crs.pj ) )
  {
    setInvalid();
    return false;
  }

  const QString hint = d->validationHint;
  d = new OrvCoordinateReferenceSystemPrivate;
  d->validationHint = hint;
  d->srsId = record.srsId;
  d->srid = record.srid;
  d->description = record.description;
  d->projectionAcronym = record.projectionAcronym;
  d->ellipsoidAcronym = record.ellipsoidAcronym;
  d->proj4 = record.parameters;
  d->authId = record.authName.isEmpty() ? QString() : record.authName + QLatin1Char( ':' ) + record.authId;
  // Provisional: finish() replaces it with PROJ's answer when the horizontal part of the CRS can
  // be read.
  d->isGeographic = record.isGeo;
  d->definition = definition;
  finish( ctx, crs.pj );
  return true;
}

// Looks for a database CRS in falling order of certainty: the id in the definition, a sure match
// by PROJ, then a user's CRS. If none fits, the CRS is described from the object itself, with ids
// left at 0 and empty. The crs object stays the caller's.
bool OrvCoordinateReferenceSystem::setFromProjObject( PJ_CONTEXT *ctx, PJ *crs, const QString &definition, bool matchDatabase )
{
  if ( matchDatabase )
  {
    // A definition that names its authority, or one PROJ recognises with
    // full confidence, is the database CRS.
    OrvCrsRecord record;
    const char *auth = proj_get_id_auth_name( crs, 0 );
    const char *code = proj_get_id_code( crs, 0 );
    // If the record is found but cannot be built, setFromRecord() leaves the CRS invalid; the
    // later steps then set it anew.
    if ( auth && code && OrvCrsDatabase::recordByAuthority( QString::fromUtf8( auth ), QString::fromUtf8( code ), record )
         && setFromRecord( record ) )
      return true;

    int *confidence = nullptr;
    PJ_OBJ_LIST *matches = proj_identify( ctx, crs, nullptr, nullptr, &confidence );
    bool found = false;
    if ( matches )
    {
      const int n = proj_list_get_count( matches );
      for ( int i = 0; i < n && !found; ++i )
      {
        // Anything below full confidence is passed over: a candidate at 90 is similar, but may
        // differ in ways that matter for coordinates.
        if ( confidence[i] < 100 )
          continue;
        ProjObject candidate( proj_list_get( ctx, matches, i ) );
        const char *a = proj_get_id_auth_name( candidate.pj, 0 );
        const char *c = proj_get_id_code( candidate.pj, 0 );
        // The loop ends at the first sure match that our database holds; a match without a record
        // does not stop it.
        found = a && c && OrvCrsDatabase::recordByAuthority( QString::fromUtf8( a ), QString::fromUtf8( c ), record );
      }
      proj_list_destroy( matches );
      proj_int_list_destroy( confidence );
    }
    if ( found && setFromRecord( record ) )
      return true;
  }

  // A user's own CRS of the same parameters is it; an authority's is only
  // where PROJ identifies the definition as it (above), datum and all: its
  // parameters alone say nothing of the datum (a UTM zone of an unknown
  // datum on the WGS 84 ellipsoid has those of many).
  OrvCrsRecord described;
  OrvCrsDatabase::describe( ctx, crs, described );
  OrvCrsRecord user;
  if ( matchDatabase && !described.parameters.isEmpty() && OrvCrsDatabase::userRecordByParameters( described.parameters, user )
       && setFromRecord( user ) )
    return true;

  const QString hint = d->validationHint;
  d = new OrvCoordinateReferenceSystemPrivate;
  d->validationHint = hint;
  // PROJ gives "unknown" or "unnamed" to a CRS without a name. These are stored as empty, so
  // readXML() can fill in a description from the file.
  d->description = described.description == QLatin1String( "unknown" ) || described.description == QLatin1String( "unnamed" )
                   ? QString() : described.description;
  d->projectionAcronym = described.projectionAcronym;
  d->ellipsoidAcronym = described.ellipsoidAcronym;
  d->proj4 = described.parameters;
  d->isGeographic = described.isGeo;
  d->definition = definition;
  finish( ctx, crs );
  return true;
}

// Fills in what is read from the PROJ object and marks the CRS valid. It expects d to be freshly
// made by the caller, with the ids and description already set.
void OrvCoordinateReferenceSystem::finish( PJ_CONTEXT *ctx, PJ *crs )
{
  d->valid = true;

  const char *wkt1[] = { "MULTILINE=NO", nullptr };
  // The GDAL flavour of WKT1 is preferred; WKT2 steps in for a CRS that WKT1 cannot express, so
  // readers of wkt must cope with both.
  const char *wkt = proj_as_wkt( ctx, crs, PJ_WKT1_GDAL, wkt1 );
  if ( !wkt )
    wkt = proj_as_wkt( ctx, crs, PJ_WKT2_2019, wkt1 );
  d->wkt = wkt ? QString::fromUtf8( wkt ) : QString();

  // Axes, units and base CRS are read from the horizontal part, so a compound CRS with heights
  // reports the units of its map coordinates. Without that part the units stay unknown.
  ProjObject horizontal( horizontalCrs( ctx, crs ) );
  d->axisInverted = false;
  d->mapUnits = Orvo::UnknownUnit;
  if ( horizontal.pj )
  {
    const PJ_TYPE type = proj_get_type( horizontal.pj );
    d->isGeographic = type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;
    ProjObject cs( proj_crs_get_coordinate_system( ctx, horizontal.pj ) );
    const char *name = nullptr;
    const char *abbreviation = nullptr;
    const char *direction = nullptr;
    const char *unitName = nullptr;
    double factor = 0;
    // The first axis alone decides axis order and units. EPSG:4326 starts with latitude and is
    // inverted, in degrees; OGC:CRS84 starts with longitude and is not.
    if ( cs.pj && proj_cs_get_axis_info( ctx, cs.pj, 0, &name, &abbreviation, &direction, &factor, &unitName, nullptr, nullptr ) )
    {
      d->axisInverted = holdsNorthings( name, abbreviation, direction );
      const QString unit = QString::fromUtf8( unitName ).toLower();
      // The tolerance is 1e-9, scaled up for large factors. The US survey foot, 1200/3937 =
      // 0.3048006..., is about 6e-7 off 0.3048 and therefore needs its own test below.
      auto near = []( double a, double b ) { return std::fabs( a - b ) < 1e-9 * std::max( 1.0, b ); };
      // Angular units are settled first, since their factor converts to radians and not to metres.
      // A geographic CRS in grads ends as unknown.
      if ( d->isGeographic || unit.contains( QLatin1String( "degree" ) ) )
        d->mapUnits = unit.contains( QLatin1String( "degree" ) ) ? Orvo::Degrees : Orvo::UnknownUnit;
      else if ( near( factor, 1.0 ) )
        d->mapUnits = Orvo::Meters;
      else if ( near( factor, 0.3048 ) || near( factor, 1200.0 / 3937.0 ) || unit.contains( QLatin1String( "foot" ) ) )
        d->mapUnits = Orvo::Feet;
      else if ( near( factor, 1000.0 ) )
        d->mapUnits = Orvo::Kilometers;
      else if ( near( factor, 0.9144 ) )
        d->mapUnits = Orvo::Yards;
      else if ( near( factor, 1609.344 ) )
        d->mapUnits = Orvo::Miles;
      else if ( near( factor, 1852.0 ) )
        d->mapUnits = Orvo::NauticalMiles;
    }

    // For a projected CRS this is its base: UTM zone 33N on WGS 84 (EPSG:32633) gives EPSG:4326.
    ProjObject geodetic( proj_crs_get_geodetic_crs( ctx, horizontal.pj ) );
    d->geographicAuthId.clear();
    if ( geodetic.pj )
    {
      const char *auth = proj_get_id_auth_name( geodetic.pj, 0 );
      const char *code = proj_get_id_code( geodetic.pj, 0 );
      if ( auth && code )
        d->geographicAuthId = QStringLiteral( "%1:%2" ).arg( QString::fromUtf8( auth ), QString::fromUtf8( code ) );
    }
  }
}

void OrvCoordinateReferenceSystem::validate()
{
  if ( d->valid )
    return;
  const QString fallback = userSettingsValue( QStringLiteral( "Projections/layerDefaultCrs" ), GEO_EPSG_CRS_AUTHID );
  // The setting is free text and may not resolve; the built-in id is then used instead.
  if ( !createFromOgcWmsCrs( fallback ) )
    createFromOgcWmsCrs( GEO_EPSG_CRS_AUTHID );
}

// Compares parameters alone, without the datum check that createFromProj4() makes, so the record
// found may differ in datum.
long OrvCoordinateReferenceSystem::findMatchingProj()
{
  if ( !d->valid || d->proj4.isEmpty() )
    return 0;
  OrvCrsRecord record;
  if ( OrvCrsDatabase::recordByParameters( d->proj4, record ) )
    return static_cast<long>( record.srsId );
  return 0;
}

bool OrvCoordinateReferenceSystem::operator==( const OrvCoordinateReferenceSystem &theSrs ) const
{
  // Copies that still share their data are equal without looking at any field.
  if ( d == theSrs.d )
    return true;
  if ( d->valid != theSrs.d->valid )
    return false;
  // Two invalid CRSs are equal, even when their hints differ.
  if ( !d->valid )
    return true;
  // Ids are compared only when both sides have one. Otherwise WKT and PROJ text must both agree,
  // so a CRS without an id can still equal one that has it.
  if ( !d->authId.isEmpty() && !theSrs.d->authId.isEmpty() )
    return d->authId == theSrs.d->authId;
  return d->wkt == theSrs.d->wkt && d->proj4 == theSrs.d->proj4;
}

bool OrvCoordinateReferenceSystem::operator!=( const OrvCoordinateReferenceSystem &theSrs ) const
{
  return !( *this == theSrs );
}

bool OrvCoordinateReferenceSystem::readXML( const QDomNode &theNode )
{
  const QDomNode srsNode = theNode.namedItem( QStringLiteral( "spatialrefsys" ) );
  if ( srsNode.isNull() )
  {
    // Nothing stored: the default CRS, and say so.
    createFromSrsId( GEOCRS_ID );
    return false;
  }
  auto text = [&srsNode]( const char *name ) { return srsNode.namedItem( QLatin1String( name ) ).toElement().text(); };

  const long srsId = text( "srsid" ).toLong();
  // User ids are numbers of one database and may mean another CRS elsewhere, so for them the
  // stored definition is read and the id is skipped. A missing srsid reads as 0 and takes this
  // branch.
  if ( srsId < USER_CRS_START_ID )
  {
    const QString authId = text( "authid" );
    if ( !authId.isEmpty() && createFromOgcWmsCrs( authId ) )
      return true;
    // Tried when authid is missing or does not resolve; writeXML() does not write this element.
    const QString epsg = text( "epsg" );
    if ( !epsg.isEmpty() && createFromOgcWmsCrs( QStringLiteral( "EPSG:" ) + epsg ) )
      return true;
  }
  // A CRS of no authority is its WKT, which keeps its names and datum; its
  // PROJ text (which keeps neither) is for a file that stored no WKT, or one
  // whose WKT is just what that text gives (a CRS defined by its PROJ text).
  const QString wkt = text( "wkt" );
  const QString proj4 = text( "proj4" );
  auto fromProj4 = [&]() {
    if ( !createFromProj4( proj4 ) )
      return false;
    const QString description = text( "description" );
    // The stored description is put back only when no database record was matched; a record brings
    // its own.
    if ( d->srsId == 0 && !description.isEmpty() )
      d->description = description;
    return true;
  };
  if ( !wkt.isEmpty() )
  {
    if ( !proj4.isEmpty() )
    {
      // Tried on a separate object, so this CRS changes only once the PROJ text is known to give
      // exactly the stored WKT. Such a CRS gets its PROJ text back as its definition.
      OrvCoordinateReferenceSystem fromText;
      if ( fromText.createFromProj4( proj4 ) && fromText.toWkt() == wkt && fromProj4() )
        return true;
    }
    if ( createFromWkt( wkt ) )
      return true;
  }
  // Reached when no WKT was stored or PROJ could not read it.
  if ( !proj4.isEmpty() && fromProj4() )
    return true;
  setInvalid();
  return false;
}

// Writes the elements that readXML() looks for, plus others such as srid and the acronyms that it
// does not read back.
bool OrvCoordinateReferenceSystem::writeXML( QDomNode &theNode, QDomDocument &theDoc ) const
{
  QDomElement layerNode = theNode.toElement();
  QDomElement srsElement = theDoc.createElement( QStringLiteral( "spatialrefsys" ) );
  auto add = [&]( const char *name, const QString &value )
  {
    QDomElement e = theDoc.createElement( QLatin1String( name ) );
    e.appendChild( theDoc.createTextNode( value ) );
    srsElement.appendChild( e );
  };
  add( "proj4", toProj4() );
  add( "srsid", QString::number( d->srsId ) );
  add( "srid", QString::number( d->srid ) );
  add( "authid", d->authId );
  add( "description", d->description );
  add( "projectionacronym", d->projectionAcronym );
  add( "ellipsoidacronym", d->ellipsoidAcronym );
  add( "geographicflag", d->isGeographic ? QStringLiteral( "true" ) : QStringLiteral( "false" ) );
  // The WKT is written where an id alone would not bring the CRS back: for a CRS without an
  // authority id and for a user's own. Others are found again by authid.
  if ( d->authId.isEmpty() || d->srsId >= USER_CRS_START_ID )
    add( "wkt", d->wkt );
  theNode.appendChild( srsElement );
  return true;
}

void OrvCoordinateReferenceSystem::setupESRIWktFix()
{
  // GDAL reads ESRI WKT (.prj files) with this fix-up; the settings may
  // choose another one, an explicit environment choice wins.
  const QString fix = userSettingsValue( QStringLiteral( "Projections/EsriWktFix" ), QStringLiteral( "GEOGCS" ) );
  // CPLGetConfigOption() sees the environment as well as options set earlier, so a second call
  // changes nothing, even after the setting was edited.
  if ( !CPLGetConfigOption( "GDAL_FIX_ESRI_WKT", nullptr ) )
    CPLSetConfigOption( "GDAL_FIX_ESRI_WKT", fix.toUtf8().constData() );
}

// Ids are held in 64 bits, but long has 32 on Windows, so larger ids would not survive the cast
// there.
long OrvCoordinateReferenceSystem::srsid() const { return static_cast<long>( d->srsId ); }
long OrvCoordinateReferenceSystem::postgisSrid() const { return static_cast<long>( d->srid ); }
QString OrvCoordinateReferenceSystem::authid() const { return d->authId; }
QString OrvCoordinateReferenceSystem::description() const { return d->description; }
QString OrvCoordinateReferenceSystem::projectionAcronym() const { return d->projectionAcronym; }
QString OrvCoordinateReferenceSystem::ellipsoidAcronym() const { return d->ellipsoidAcronym; }
QString OrvCoordinateReferenceSystem::toWkt() const { return d->wkt; }
QString OrvCoordinateReferenceSystem::toProj4() const { return d->proj4; }
bool OrvCoordinateReferenceSystem::geographicFlag() const { return d->isGeographic; }
bool OrvCoordinateReferenceSystem::axisInverted() const { return d->axisInverted; }
Orvo::UnitType OrvCoordinateReferenceSystem::mapUnits() const { return d->mapUnits; }
bool OrvCoordinateReferenceSystem::isValid() const { return d->valid; }
QString OrvCoordinateReferenceSystem::geographicCRSAuthId() const { return d->geographicAuthId; }
QString OrvCoordinateReferenceSystem::projDefinition() const { return d->valid ? d->definition : QString(); }

// Writing detaches the shared data, so the hint reaches this object and not its copies.
void OrvCoordinateReferenceSystem::setValidationHint( const QString &html ) { d->validationHint = html; }
QString OrvCoordinateReferenceSystem::validationHint() { return d->validationHint; }

// Stores the CRS first and changes this object only after that has worked, so a failure leaves it
// as it was.
bool OrvCoordinateReferenceSystem::saveAsUserCRS( const QString &name )
{
  if ( !d->valid )
    return false;
  OrvCrsRecord record;
  record.description = name;
  record.projectionAcronym = d->projectionAcronym;
  record.ellipsoidAcronym = d->ellipsoidAcronym;
  record.parameters = d->proj4;
  record.isGeo = d->isGeographic;
  // WKT keeps what a PROJ string may lose (axis order, datum details).
  PJ_CONTEXT *ctx = OrvProjContext::get();
  // Built again from the definition, because d->wkt is usually WKT1 and the record is to hold
  // WKT2.
  ProjObject crs( createProjObject( ctx ) );
  const char *options[] = { "MULTILINE=NO", nullptr };
  const char *wkt = crs.pj ? proj_as_wkt( ctx, crs.pj, PJ_WKT2_2019, options ) : nullptr;
  record.wkt = wkt ? QString::fromUtf8( wkt ) : d->wkt;
  if ( !OrvCrsDatabase::addUserCrs( record ) )
    return false;
  // addUserCrs() has filled in the new id. The object now takes the identity of the user record
  // and gives up the SRID and authority id it had.
  d->srsId = record.srsId;
  d->srid = 0;
  d->authId = QStringLiteral( "USER:%1" ).arg( record.srsId );
  d->description = name;
  // The definition becomes the stored WKT, the same text setFromRecord() uses when the record is
  // loaded later.
  d->definition = record.wkt;
  return true;
}

QStringList OrvCoordinateReferenceSystem::recentProjections()
{
  QSettings settings;
  return settings.value( QStringLiteral( "UI/recentProjections" ) ).toStringList();
}

int OrvCoordinateReferenceSystem::syncDb()
{
  return OrvCrsDatabase::sync();
}

// Every call parses the definition anew and gives a separate object tied to ctx, so it should be
// used with that context and destroyed before it. The result is also null when PROJ cannot read
// the definition.
PJ *OrvCoordinateReferenceSystem::createProjObject( PJ_CONTEXT *ctx ) const
{
  if ( !d->valid || d->definition.isEmpty() )
    return nullptr;
  PJ *crs = proj_create( ctx, d->definition.toUtf8().constData() );
  return crs;
}
