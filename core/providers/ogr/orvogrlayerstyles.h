#ifndef ORVOGRLAYERSTYLES_H
#define ORVOGRLAYERSTYLES_H

#include <QString>
#include <QStringList>

#include "providers/orvlayerstyletarget.h"

/**
 * Styles stored beside OGR layers whose file is a SQLite database
 * (GeoPackage, SQLite/SpatiaLite); other formats cannot hold them.
 */
class OrvOgrLayerStyles
{
  public:
    static bool save( const QString &uri, const OrvLayerStyleRecord &style, QString &error );
    static QString loadDefault( const QString &uri, QString &error );
    static int list( const QString &uri, QStringList &ids, QStringList &names, QStringList &descriptions, QString &error );
    static QString byId( const QString &uri, const QString &id, QString &error );
};

#endif
