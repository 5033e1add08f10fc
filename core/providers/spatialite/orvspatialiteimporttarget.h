#ifndef ORVSPATIALITEIMPORTTARGET_H
#define ORVSPATIALITEIMPORTTARGET_H

#include <QStringList>
#include <QVector>

#include <memory>

#include "feature/orvfields.h"
#include "providers/orvproviderimporttarget.h"
#include "providers/orvsqlitedatabase.h"
#include "providers/orvsqlitestatement.h"
#include "providers/orvsqlitetransaction.h"

/**
 * A new table with a geometry column in a SpatiaLite database (made when
 * the file does not exist), filled in one transaction: the table is
 * created (replacing an existing one only when asked), features go in
 * through one prepared statement with bound values, and nothing is kept
 * unless commit() succeeds; a database file made for it is removed then.
 *
 * The data source URI gives the database, the table, the geometry column
 * ("geometry" when none) and the key column ("pk" when none). Options:
 * "lowercaseFieldNames" (bool) makes the field names lower case.
 */
class OrvSpatialiteImportTarget : public OrvProviderImportTarget
{
  public:
    //! See OrvProviderCreateImportTargetFunction.
    static OrvSpatialiteImportTarget *create( const QString &uri, const OrvFields &fields, OrvWKBTypes::Type wkbType,
        const OrvCoordinateReferenceSystem &srs, bool overwrite,
        QMap<int, int> *oldToNewAttrIdxMap, int *errorCode, QString *errorMessage,
        const QMap<QString, QVariant> *options );
    //! Rolls back what is not committed.
    ~OrvSpatialiteImportTarget() override;

    bool addFeatures( const OrvFeatureList &features, QString &error ) override;
    bool createSpatialIndex( QString &error ) override;
    bool commit( QString &error ) override;

  private:
    OrvSpatialiteImportTarget() = default;
    //! Drops \a table, and its geometry columns from the metadata; false with \a error.
    bool dropTable( const QString &table, QString &error );

    OrvSqliteDatabase mDb;
    std::unique_ptr<OrvSqliteTransaction> mTransaction;
    OrvSqliteStatement mInsert;
    //! The database file, removed unless committed when it was made here.
    QString mCreatedFile;
    QString mTable;
    QString mGeometryColumn;
    int mSrid = 0;
    //! The fields as the table has them.
    OrvFields mFields;
    bool mFailed = false;
    bool mCommitted = false;
};

#endif
