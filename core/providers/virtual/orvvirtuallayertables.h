#ifndef ORVVIRTUALLAYERTABLES_H
#define ORVVIRTUALLAYERTABLES_H

#include <memory>

#include <QList>
#include <QString>

#include "feature/orvfields.h"
#include "geometry/orvwkbtypes.h"

struct sqlite3;
class OrvAbstractFeatureSource;

//! One layer that a virtual layer's query reads, as a virtual table.
struct OrvVirtualLayerTable
{
  QString name;
  std::shared_ptr<OrvAbstractFeatureSource> features;
  OrvFields fields;
  OrvWKBTypes::Type wkbType = OrvWKBTypes::NoGeometry;
  long srid = 0;
  //! About how many features the layer has, for the query planner; -1 when not known.
  long estimatedRows = -1;

  //! The column of the geometry: "geometry", or with underscores added when a field has that name.
  QString geometryColumn() const;
};

/**
 * The SQLite virtual table module through which a query reads layers:
 * each table's cursor iterates the features of one layer's feature source.
 * Columns are the layer's fields (declared with their types) and its
 * geometry as a SpatiaLite blob, declared GEOMETRY(<wkb type>, <srid>);
 * the rowid is the feature id, and a rowid equality is answered by a
 * request for that feature alone. Equalities on a column, and the box
 * functions (MbrIntersects, ST_Intersects...) with the geometry first, are
 * offered to SQLite as look-ups: the inner table of a join reads its
 * features once and finds each row's partners in tables of its values or
 * an index of its boxes, where it read them all for every row. SQLite
 * still tests each row it gets, so answers stay its own.
 */
class OrvVirtualLayerTables
{
  public:
    static const char *moduleName();

    /**
     * Registers the module on \a db and creates one temporary virtual table
     * per layer, named as the layer; \a tables must outlive the connection.
     */
    static bool create( sqlite3 *db, const QList<OrvVirtualLayerTable> *tables, QString *error );

    //! The declared type of a column of \a type, as the module writes it.
    static QString declaredType( QVariant::Type type );
    //! The field type of a declared column type; Invalid when it says nothing.
    static QVariant::Type typeOfDeclared( const QString &declared );
    //! Reads GEOMETRY(<wkb type>, <srid>); false when \a declared is not that.
    static bool parseGeometryType( const QString &declared, OrvWKBTypes::Type &type, long &srid );
};

#endif
