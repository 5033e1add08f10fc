#ifndef ORVSPATIALITETYPES_H
#define ORVSPATIALITETYPES_H

#include <QString>
#include <QVariant>

#include "geometry/orvwkbtypes.h"

//! How field and geometry types are written in a SpatiaLite database.
class OrvSpatialiteTypes
{
  public:
    //! The field type of a declared column type, by SQLite's affinity rules (dates by name).
    static QVariant::Type typeOfDeclared( const QString &declared );
    //! The declared type of a new column for a field of \a type.
    static QString declaredOfType( QVariant::Type type );
    //! SpatiaLite's name of a geometry type for AddGeometryColumn, and its dimensions; false when it has none.
    static bool geometryTypeName( OrvWKBTypes::Type type, QString &name, QString &dims );
};

#endif
