#ifndef ORVCOORDINATEREFERENCESYSTEM_H
#define ORVCOORDINATEREFERENCESYSTEM_H

#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

#include "types/orvo.h"
#include "runtime/orvo_core_export.h"

class QDomDocument;
class QDomNode;
class OrvCoordinateReferenceSystemPrivate;
struct OrvCrsRecord;
struct pj_ctx;
struct PJconsts;

/**
 * A coordinate reference system (CRS). Definitions come from PROJ: from the
 * CRS database (by authority id, internal id or PostGIS SRID), or from WKT,
 * PROJ strings and other user input. Implicitly shared value class.
 *
 * Internal ids (srs ids) are those of our CRS database: EPSG:4326 is
 * GEOCRS_ID, user CRSs (saveAsUserCRS) start at USER_CRS_START_ID.
 */
class ORVO_CORE_EXPORT OrvCoordinateReferenceSystem
{
  public:
    //! How a number identifies a CRS.
    enum CrsType
    {
      InternalCrsId,
      PostgisCrsId,
      EpsgCrsId
    };

    //! An invalid CRS.
    OrvCoordinateReferenceSystem();
    //! A CRS from a definition text, as createFromString() reads it.
    explicit OrvCoordinateReferenceSystem( const QString &theDefinition );
    //! A CRS from a number read as \a theType says.
    OrvCoordinateReferenceSystem( const long theId, CrsType theType = PostgisCrsId );
    OrvCoordinateReferenceSystem( const OrvCoordinateReferenceSystem &srs );
    OrvCoordinateReferenceSystem &operator=( const OrvCoordinateReferenceSystem &srs );
    ~OrvCoordinateReferenceSystem();

    bool createFromId( const long theId, CrsType theType = PostgisCrsId );
    /**
     * From an OGC WMS CRS name: "EPSG:4326", "urn:ogc:def:crs:EPSG::4326", any
     * authority id PROJ's database holds, and WMS's "CRS:84", "CRS:83" and
     * "CRS:27", which are the OGC's CRSs of those names (longitude first).
     */
    bool createFromOgcWmsCrs( const QString &theCrs );
    bool createFromSrid( const long theSrid );
    bool createFromWkt( const QString &theWkt );
    bool createFromSrsId( const long theSrsId );
    //! From "EPSG:n", "POSTGIS:n", "INTERNAL:n", "USER:n", "PROJ4:..." or "WKT:..." (WKT without prefix).
    bool createFromString( const QString &theDefinition );
    //! From anything a user may type: authority ids, URNs, WKT, PROJ strings, PROJJSON, CRS names.
    bool createFromUserInput( const QString &theDefinition );
    bool createFromProj4( const QString &theProjString );

    //! Replaces an invalid CRS by the default layer CRS of the settings (WGS 84 unless set).
    void validate();
    //! Internal id of the database CRS with the same PROJ definition, or 0.
    long findMatchingProj();

    bool operator==( const OrvCoordinateReferenceSystem &theSrs ) const;
    bool operator!=( const OrvCoordinateReferenceSystem &theSrs ) const;

    //! Reads the CRS from the "spatialrefsys" child of \a theNode.
    bool readXML( const QDomNode &theNode );
    //! Appends a "spatialrefsys" element describing the CRS to \a theNode.
    bool writeXML( QDomNode &theNode, QDomDocument &theDoc ) const;

    //! Sets the GDAL option that fixes ESRI WKT as the settings say.
    static void setupESRIWktFix();

    long srsid() const;
    long postgisSrid() const;
    QString authid() const;
    QString description() const;
    QString projectionAcronym() const;
    QString ellipsoidAcronym() const;
    QString toWkt() const;
    QString toProj4() const;
    bool geographicFlag() const;
    /**
     * True when the CRS's first axis is northing (or southing) or latitude,
     * as PROJ names its axes: the easting of a polar CRS is first, whichever
     * way it points.
     */
    bool axisInverted() const;
    //! Units of the CRS's axes.
    Orvo::UnitType mapUnits() const;
    bool isValid() const;
    //! Authority id of the geographic CRS this CRS is based on ("" when unknown).
    QString geographicCRSAuthId() const;

    void setValidationHint( const QString &html );
    QString validationHint();

    //! Stores the CRS in the user database under \a name; it then has the new user id.
    bool saveAsUserCRS( const QString &name );

    //! Internal ids of the recently used CRSs (from the settings).
    static QStringList recentProjections();

    //! Updates the CRS database from PROJ's; the number of records changed or -1.
    static int syncDb();

    //! The definition PROJ builds this CRS from ("" when invalid).
    QString projDefinition() const;

    /**
     * A new PROJ object for this CRS in context \a ctx (nullptr when
     * invalid); the caller destroys it.
     */
    PJconsts *createProjObject( pj_ctx *ctx ) const;

  private:
    //! From the CRS database's record of \a code of \a authName (upper case).
    bool createFromAuthority( const QString &authName, const QString &code );
    bool setFromRecord( const OrvCrsRecord &record );
    bool setFromProjObject( pj_ctx *ctx, PJconsts *crs, const QString &definition, bool matchDatabase );
    void finish( pj_ctx *ctx, PJconsts *crs );
    void setInvalid();

    QSharedDataPointer<OrvCoordinateReferenceSystemPrivate> d;
};

Q_DECLARE_METATYPE( OrvCoordinateReferenceSystem )

#endif
