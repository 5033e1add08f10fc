/*
 * Saves, lists and loads layer styles kept in the layer's own database, by turning a data source
 * URI into a database path and a table with its geometry column, which OrvSqliteLayerStyles works
 * on. loadDefault prefers the connection already shared for that file; the other calls hand over
 * the path.
 */
#ifndef ORVSPATIALITELAYERSTYLES_H
#define ORVSPATIALITELAYERSTYLES_H

#include <QMutexLocker>

#include "providers/orvdatasourceuri.h"
#include "providers/spatialite/orvspatialitedatabasefile.h"
#include "providers/orvsqlitedatabase.h"
#include "providers/orvsqlitelayerstyles.h"
#include "runtime/orvthreadwait.h"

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
      // Through the connection the file's layers share: one of its own would
      // read the schema of every table of the file again for each layer.
      if ( std::shared_ptr<OrvSpatialiteDatabaseFile> file = OrvSpatialiteDatabaseFile::existing( u.database() ) )
      {
        // The shared connection is used by other layers too, so its mutex is held until the style
        // is read.
        OrvThreadWait::Locker<QRecursiveMutex> locker( &file->mutex() );
        return OrvSqliteLayerStyles::loadDefault( file->catalogue().handle(), target( u ) );
      }
      // No layer has the file open, so the style is read by path.
      return OrvSqliteLayerStyles::loadDefault( u.database(), target( u ), error );
    }
    static int list( const QString &uri, QStringList &ids, QStringList &names, QStringList &descriptions, QString &error )
    {
      const OrvDataSourceURI u( uri );
      return OrvSqliteLayerStyles::list( u.database(), target( u ), ids, names, descriptions, error );
    }
    static QString byId( const QString &uri, const QString &id, QString &error )
    {
      // A style id is looked up in the whole database, so no table is passed.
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
