#ifndef ORVPOSTGRESLAYERSTYLES_H
#define ORVPOSTGRESLAYERSTYLES_H

#include <QString>
#include <QStringList>

#include "providers/orvlayerstyletarget.h"

/**
 * Styles kept in the "public.layer_styles" table of a layer's PostgreSQL
 * database, created on the first save. The layer is named by its
 * database, schema, table and geometry column; every value is a bound
 * parameter.
 */
class OrvPostgresLayerStyles
{
  public:
    static bool save( const QString &uri, const OrvLayerStyleRecord &style, QString &error );
    static QString loadDefault( const QString &uri, QString &error );
    static int list( const QString &uri, QStringList &ids, QStringList &names, QStringList &descriptions, QString &error );
    static QString byId( const QString &uri, const QString &id, QString &error );
};

#endif
