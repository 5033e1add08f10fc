#ifndef ORVSQLITELAYERSTYLES_H
#define ORVSQLITELAYERSTYLES_H

#include <QString>
#include <QStringList>

#include "runtime/orvo_core_export.h"
#include "providers/orvlayerstyletarget.h"

struct sqlite3;

/**
 * Styles kept inside a SQLite database file (a GeoPackage or a SpatiaLite
 * database) beside the layers they style, in a "layer_styles" table that
 * is created on the first save. In a GeoPackage the table is registered
 * in gpkg_contents as attributes, so that other readers see a valid file.
 * Every value travels as a bound parameter.
 */
class ORVO_CORE_EXPORT OrvSqliteLayerStyles
{
  public:
    //! Stores \a style for \a target in the database file \a path; a style of the same name for the same layer is replaced.
    static bool save( const QString &path, const OrvLayerStyleTarget &target, const OrvLayerStyleRecord &style, QString &error );
    //! The style document of the layer's default style (else its most recent one); empty when it has none.
    static QString loadDefault( const QString &path, const OrvLayerStyleTarget &target, QString &error );
    //! The same, through the open connection \a db.
    static QString loadDefault( sqlite3 *db, const OrvLayerStyleTarget &target );

    /**
     * Lists the styles of the file: those of \a target first (the default
     * first, then the most recent), then the others. Returns how many
     * belong to \a target, or -1 with \a error set.
     */
    static int list( const QString &path, const OrvLayerStyleTarget &target,
                     QStringList &ids, QStringList &names, QStringList &descriptions, QString &error );
    //! The style document of the style \a id; empty with \a error set when there is none.
    static QString byId( const QString &path, const QString &id, QString &error );
};

#endif
