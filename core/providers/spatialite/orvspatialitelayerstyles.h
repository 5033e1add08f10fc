#ifndef ORVSPATIALITELAYERSTYLES_H
#define ORVSPATIALITELAYERSTYLES_H

#include "providers/orvdatasourceuri.h"
#include "providers/orvsqlitelayerstyles.h"

//! Styles kept in the SpatiaLite database of a layer.
class OrvSpatialiteLayerStyles
{
  public:
    static bool save( const QString &uri, const OrvLayerStyleRecord &style, QString &error )
    {
      const OrvDataSourceURI u( uri );
      return OrvSqliteLayerStyles::save( u.database(), target( u ), style, error );
    }
    static QString loadDefault( const QString &uri, QString &error )
    {
      const OrvDataSourceURI u( uri );
      return OrvSqliteLayerStyles::loadDefault( u.database(), target( u ), error );
    }
    static int list( const QString &uri, QStringList &ids, QStringList &names, QStringList &descriptions, QString &error )
    {
      const OrvDataSourceURI u( uri );
      return OrvSqliteLayerStyles::list( u.database(), target( u ), ids, names, descriptions, error );
    }
    static QString byId( const QString &uri, const QString &id, QString &error )
    {
      return OrvSqliteLayerStyles::byId( OrvDataSourceURI( uri ).database(), id, error );
    }

  private:
    static OrvLayerStyleTarget target( const OrvDataSourceURI &u )
    {
      OrvLayerStyleTarget t;
      t.table = u.table();
      t.geometryColumn = u.geometryColumn();
      return t;
    }
};

#endif
