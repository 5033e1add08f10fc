#ifndef ORVCRSDATABASE_H
#define ORVCRSDATABASE_H

#include <QString>
#include <QStringList>

#include "runtime/orvo_core_export.h"

struct pj_ctx;
struct PJconsts;

/**
 * One row of the CRS databases: the system database, built from PROJ's own
 * database, and the user database, which holds the CRSs users saved. Internal
 * ids (srs ids) below USER_CRS_START_ID are system CRSs, the others user CRSs.
 */
struct ORVO_CORE_EXPORT OrvCrsRecord
{
  qint64 srsId = 0;
  QString description;
  QString projectionAcronym;
  QString ellipsoidAcronym;
  //! PROJ string of the CRS ("" when PROJ cannot express it as one).
  QString parameters;
  qint64 srid = 0;
  QString authName;
  QString authId;
  //! WKT definition; kept for user CRSs only.
  QString wkt;
  bool isGeo = false;
  bool deprecated = false;
};

/**
 * Access to the CRS databases (SQLite). Every statement binds its values;
 * no text from a caller is ever spliced into SQL.
 *
 * The system database is made from PROJ's database at build time and
 * installed under <prefix>/share/orvo/resources (the build tree keeps it in
 * <build>/share/orvo/resources); where neither is found, it is made on first
 * use in the user's data folder. sync() refreshes it. Ids stay stable across
 * refreshes: known CRSs keep theirs and new ones are appended. WGS 84
 * (EPSG:4326) always has id GEOCRS_ID.
 */
class ORVO_CORE_EXPORT OrvCrsDatabase
{
  public:
    /**
     * Path of the system CRS database: the one set by setSrsDbFilePath(),
     * else the installed one, else the build tree's, else the user's copy.
     */
    static QString srsDbFilePath();
    //! Sets the path of the system CRS database ("" restores the default).
    static void setSrsDbFilePath( const QString &path );

    //! Path of the user database (user CRSs).
    static QString userDbFilePath();
    //! Sets the path of the user database ("" restores the default).
    static void setUserDbFilePath( const QString &path );

    /**
     * Brings the system database up to date with PROJ's database, creating it
     * when missing. Returns the number of records added or changed, or -1 on
     * failure (e.g. the file cannot be written).
     */
    static int sync();

    static bool recordBySrsId( qint64 srsId, OrvCrsRecord &record );
    static bool recordByAuthority( const QString &authName, const QString &code, OrvCrsRecord &record );
    //! The record with this PostGIS SRID (an EPSG record is preferred).
    static bool recordBySrid( qint64 srid, OrvCrsRecord &record );
    //! The first record, system then user, whose PROJ string is \a parameters.
    static bool recordByParameters( const QString &parameters, OrvCrsRecord &record );
    //! The first user record whose PROJ string is \a parameters.
    static bool userRecordByParameters( const QString &parameters, OrvCrsRecord &record );

    /**
     * Stores \a record as a new user CRS; its srsId, authName and authId are
     * set from the new id. Returns false when the user database cannot be
     * written.
     */
    static bool addUserCrs( OrvCrsRecord &record );

    //! PROJ's acronym for the ellipsoid with these axes, or "" when none matches.
    static QString ellipsoidAcronym( double semiMajor, double semiMinor );

    /**
     * Fills the descriptive fields of \a record (description, acronyms,
     * PROJ string, geographic flag) from the PROJ CRS object \a crs.
     */
    static void describe( pj_ctx *ctx, PJconsts *crs, OrvCrsRecord &record );
};

#endif
