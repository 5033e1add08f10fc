#ifndef ORVOGRUTILS_H
#define ORVOGRUTILS_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QList>
#include <QPair>
#include <QVector>


#include <gdal.h>

struct sqlite3;
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <cpl_string.h>

#include "crs/orvcoordinatereferencesystem.h"
#include "feature/orvfeature.h"
#include "feature/orvfields.h"
#include "geometry/orvgeometry.h"
#include "app/orvlibraryclosers.h"
#include "runtime/orvo_core_export.h"
#include "geometry/orvwkbtypes.h"

/**
 * Owns one GDAL/OGR handle and frees it with Free when it goes: move-only,
 * like std::unique_ptr over the C API's opaque handles. A data set handle
 * is also closed by OrvApplication::exitOrvo() if it is still open then
 * (the handle then holds nothing), so that nothing closes it after GDAL is
 * gone.
 */
template <typename H, void ( *Free )( H )>
class OrvOgrHandle
{
  public:
    OrvOgrHandle() = default;
    explicit OrvOgrHandle( H h ) { reset( h ); }
    OrvOgrHandle( const OrvOgrHandle & ) = delete;
    OrvOgrHandle &operator=( const OrvOgrHandle & ) = delete;
    OrvOgrHandle( OrvOgrHandle &&other ) noexcept { reset( other.release() ); }
    OrvOgrHandle &operator=( OrvOgrHandle &&other ) noexcept
    {
      if ( this != &other )
        reset( other.release() );
      return *this;
    }
    ~OrvOgrHandle() { reset(); }

    H get() const { return mH; }
    explicit operator bool() const { return mH != nullptr; }
    //! Whether a handle of this kind that is still open is closed by OrvApplication::exitOrvo().
    static constexpr bool closedAtExit() { return CLOSED_AT_EXIT; }
    //! Frees the handle held and takes \a h.
    void reset( H h = nullptr )
    {
      if ( mH )
      {
        untrack();
        Free( mH );
      }
      mH = h;
      if ( mH )
        track();
    }
    //! Gives the handle up without freeing it.
    H release()
    {
      if ( mH )
        untrack();
      H h = mH;
      mH = nullptr;
      return h;
    }

  private:
    // By the function that frees it: the C API's handle types may all be void *.
    static constexpr bool CLOSED_AT_EXIT = Free == &GDALClose;

    void track()
    {
      if constexpr ( CLOSED_AT_EXIT )
        OrvLibraryClosers::add( this, []( void *self ) { static_cast<OrvOgrHandle *>( self )->reset(); } );
    }
    void untrack()
    {
      if constexpr ( CLOSED_AT_EXIT )
        OrvLibraryClosers::remove( this );
    }

    H mH = nullptr;
};

typedef OrvOgrHandle<GDALDatasetH, GDALClose> OrvOgrDatasetH;
typedef OrvOgrHandle<OGRFeatureH, OGR_F_Destroy> OrvOgrFeatureH;
typedef OrvOgrHandle<OGRGeometryH, OGR_G_DestroyGeometry> OrvOgrGeometryH;
typedef OrvOgrHandle<OGRFieldDefnH, OGR_Fld_Destroy> OrvOgrFieldDefnH;
typedef OrvOgrHandle<OGRFeatureDefnH, OGR_FD_Release> OrvOgrFeatureDefnH;
typedef OrvOgrHandle<OGRSpatialReferenceH, OSRRelease> OrvOgrSpatialReferenceH;

// Only data sets are listed for closing at exit: features and geometries,
// made and freed by the thousand on several threads, take no shared lock.
static_assert( OrvOgrDatasetH::closedAtExit() && !OrvOgrFeatureH::closedAtExit() && !OrvOgrGeometryH::closedAtExit(),
               "only data set handles are closed at exit" );

/**
 * Keeps GDAL's messages off the console while it lives (on this thread)
 * and collects the last one, so that callers can report it themselves.
 */
class ORVO_CORE_EXPORT OrvOgrErrorTrap
{
  public:
    OrvOgrErrorTrap();
    ~OrvOgrErrorTrap();
    OrvOgrErrorTrap( const OrvOgrErrorTrap & ) = delete;
    OrvOgrErrorTrap &operator=( const OrvOgrErrorTrap & ) = delete;

    //! GDAL's last error message since the trap was set, empty when none.
    QString message() const;
    //! The first failure GDAL reported since the trap was set (what went wrong first); else message().
    QString cause() const;
    //! The first failure GDAL reported since the trap was set, empty when none.
    QString firstFailure() const { return mFirstFailure; }

  private:
    static void CPL_STDCALL handle( CPLErr type, CPLErrorNum number, const char *message );
    QString mFirstFailure;
};

/**
 * Conversions between OGR and the core library's values: field types and
 * values, features (geometries travel as WKB), geometry types and
 * coordinate reference systems. Text crosses as UTF-8, which is what OGR
 * hands out and takes for every driver.
 */
namespace OrvOgrUtils
{
  //! Registers GDAL's drivers unless they are registered already.
  ORVO_CORE_EXPORT void registerDrivers();

  /**
   * For a data set of a SQLite file (GeoPackage, SQLite): waits of up to
   * five seconds for another connection's lock, without the embedding
   * runtime's lock (OrvSqliteBusyWait). Other data sets are left alone.
   */
  ORVO_CORE_EXPORT void waitForLocksAside( GDALDatasetH ds );

  //! The SQLite connection of a GeoPackage or SQLite data set \a ds; null for other data sets or none.
  ORVO_CORE_EXPORT sqlite3 *sqliteHandle( GDALDatasetH ds );

  //! What \a name is in the database \a db: "table", "view", or empty for neither (or when that cannot be told).
  ORVO_CORE_EXPORT QString sqliteTableKind( sqlite3 *db, const QString &name );

  /**
   * GDALOpenEx() for a data set that may wait for another connection's lock
   * while it opens (a SQLite file's catalogue is read then): opened without
   * the embedding runtime's lock, and its later waits are as
   * waitForLocksAside() says.
   */
  ORVO_CORE_EXPORT GDALDatasetH openWaitingAside( const QString &path, unsigned int flags, const char *const *drivers = nullptr,
                                                  const QStringList &openOptions = QStringList() );

  //! The value type of an OGR field type.
  ORVO_CORE_EXPORT QVariant::Type variantType( OGRFieldType type, OGRFieldSubType subType );
  //! The fields of an OGR feature definition.
  ORVO_CORE_EXPORT OrvFields readFields( OGRFeatureDefnH defn );
  /**
   * A new OGR field definition for \a field; null when its type has no OGR
   * counterpart. Given the \a driver that creates it, its type is one the
   * driver says it creates, where the field's own is not.
   */
  ORVO_CORE_EXPORT OGRFieldDefnH createFieldDefn( const OrvField &field, GDALDriverH driver = nullptr );

  //! The value of field \a ogrIndex of \a feature as \a type; a null of that type when unset or null.
  ORVO_CORE_EXPORT QVariant readValue( OGRFeatureH feature, int ogrIndex, QVariant::Type type );
  /**
   * Stores \a value into field \a ogrIndex of \a feature, converted to the
   * OGR field's type; a null value unsets the field. False with \a error set
   * when the value does not fit the field.
   */
  ORVO_CORE_EXPORT bool writeValue( OGRFeatureH feature, int ogrIndex, const QVariant &value, QString *error = nullptr );

  /**
   * Adds \a feature to \a layer (OGR_L_CreateFeature), or rewrites the
   * layer's feature of its id (OGR_L_SetFeature, with \a replace), for a
   * layer of the OGR driver \a driverName. What the file cannot hold as it
   * is, OGR would change with a warning (given once a layer) and go on: it
   * is refused before anything is written, OGRERR_FAILURE with \a error
   * naming the field and why. A layer that stores text in another encoding
   * than UTF-8 (a shapefile's dBase file) takes only text that encoding can
   * hold (OGR writes a character it cannot hold as '?' or leaves it out);
   * a Shapefile's text field holds at most 254 bytes of its encoding (OGR
   * cuts a longer text). Every feature the library writes through OGR goes
   * here. Other failures are OGR's own, \a error left as it was.
   */
  ORVO_CORE_EXPORT OGRErr storeFeature( const QString &driverName, OGRLayerH layer, OGRFeatureH feature, bool replace, QString *error );

  //! The short name of the driver of \a dataset (empty for none).
  ORVO_CORE_EXPORT QString driverName( GDALDatasetH dataset );

  /**
   * Fills \a out from \a feature: id, geometry (unless \a fetchGeometry is
   * false) and the attributes of \a fields, field i read from OGR field
   * ogrIndexes[i] (-1 for a field OGR does not hold, which reads null).
   * With \a subset only those attribute indexes are read; the others are
   * null.
   */
  ORVO_CORE_EXPORT void readFeature( OGRFeatureH feature, const OrvFields &fields, const QVector<int> &ogrIndexes,
                                     bool fetchGeometry, const QVector<int> *subset, OrvFeature &out );

  //! The geometry of \a geometry, through WKB; an empty one for null.
  ORVO_CORE_EXPORT OrvGeometry readGeometry( OGRGeometryH geometry );
  //! A new OGR geometry from \a geometry (through WKB); null for an empty geometry.
  ORVO_CORE_EXPORT OGRGeometryH createGeometry( const OrvGeometry &geometry, QString *error = nullptr );

  ORVO_CORE_EXPORT OrvWKBTypes::Type fromOgrType( OGRwkbGeometryType type );

  /**
   * The kinds of geometry the features of \a layer (which declares no
   * single type) hold, with their counts: single and multi geometries of
   * one kind (points, lines or polygons) are one kind, its multi type
   * where any is multi (with Z where any has Z); collections and anything
   * else a kind of their own, Unknown. Reads every feature's geometry (no
   * attributes) and rewinds the layer.
   */
  ORVO_CORE_EXPORT QList<QPair<OrvWKBTypes::Type, qint64>> geometryKinds( OGRLayerH layer );
  ORVO_CORE_EXPORT OGRwkbGeometryType toOgrType( OrvWKBTypes::Type type );

  //! The CRS of an OGR spatial reference; an invalid one for null.
  ORVO_CORE_EXPORT OrvCoordinateReferenceSystem readCrs( OGRSpatialReferenceH srs );
  //! A new OGR spatial reference for \a crs (traditional GIS axis order); null for an invalid CRS.
  ORVO_CORE_EXPORT OGRSpatialReferenceH createSpatialReference( const OrvCoordinateReferenceSystem &crs );

  //! Strings as a null-terminated list of UTF-8 copies that GDAL takes (free with CSLDestroy).
  ORVO_CORE_EXPORT char **toCsl( const QStringList &list );

  //! The extension a new file of \a driver gets; empty for drivers of no file.
  ORVO_CORE_EXPORT QString defaultExtension( GDALDriverH driver );

  //! \a name as an SQL identifier in double quotes, quotes inside doubled.
  ORVO_CORE_EXPORT QString quotedIdentifier( const QString &name );
}

#endif
