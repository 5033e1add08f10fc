#include "providers/virtual/orvvirtuallayertables.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <sqlite3.h>

#include "providers/orvfeaturesource.h"
#include "geometry/orvgeometry.h"
#include "providers/orvspatialiteblob.h"
#include "providers/orvsqlitedatabase.h"

namespace
{
  struct Table
  {
    sqlite3_vtab base;
    const OrvVirtualLayerTable *layer;
  };

  struct Cursor
  {
    sqlite3_vtab_cursor base;
    OrvFeatureIterator iterator;
    OrvFeature feature;
    bool eof = true;
  };

  const QList<OrvVirtualLayerTable> *tablesOf( void *aux )
  {
    return static_cast<const QList<OrvVirtualLayerTable> *>( aux );
  }

  int connect( sqlite3 *db, void *aux, int argc, const char *const *argv, sqlite3_vtab **vtab, char **err )
  {
    // argv: module, database, table, then our one argument: the index of the layer.
    bool ok = false;
    const int index = argc > 3 ? QString::fromUtf8( argv[3] ).toInt( &ok ) : -1;
    const QList<OrvVirtualLayerTable> *tables = tablesOf( aux );
    if ( !ok || index < 0 || index >= tables->size() )
    {
      *err = sqlite3_mprintf( "no such layer" );
      return SQLITE_ERROR;
    }
    const OrvVirtualLayerTable &layer = tables->at( index );
    QStringList columns;
    for ( int i = 0; i < layer.fields.count(); ++i )
      columns << QStringLiteral( "%1 %2" ).arg( OrvSqliteDatabase::quotedIdentifier( layer.fields.at( i ).name() ),
                                               OrvVirtualLayerTables::declaredType( layer.fields.at( i ).type() ) );
    if ( layer.wkbType != OrvWKBTypes::NoGeometry )
      columns << QStringLiteral( "%1 GEOMETRY(%2, %3)" ).arg( OrvSqliteDatabase::quotedIdentifier( layer.geometryColumn() ) )
              .arg( static_cast<int>( layer.wkbType ) ).arg( layer.srid );
    if ( columns.isEmpty() )
      columns << QStringLiteral( "\"_none\" INTEGER HIDDEN" );
    const QByteArray schema = QStringLiteral( "CREATE TABLE x(%1)" ).arg( columns.join( QLatin1String( ", " ) ) ).toUtf8();
    const int rc = sqlite3_declare_vtab( db, schema.constData() );
    if ( rc != SQLITE_OK )
    {
      *err = sqlite3_mprintf( "cannot declare the table: %s", sqlite3_errmsg( db ) );
      return rc;
    }
    Table *table = new Table();
    table->layer = &layer;
    *vtab = &table->base;
    return SQLITE_OK;
  }

  int disconnect( sqlite3_vtab *vtab )
  {
    delete reinterpret_cast<Table *>( vtab );
    return SQLITE_OK;
  }

  int bestIndex( sqlite3_vtab *, sqlite3_index_info *info )
  {
    for ( int i = 0; i < info->nConstraint; ++i )
    {
      const auto &c = info->aConstraint[i];
      if ( c.usable && c.iColumn == -1 && c.op == SQLITE_INDEX_CONSTRAINT_EQ )
      {
        info->aConstraintUsage[i].argvIndex = 1;
        info->aConstraintUsage[i].omit = 1;
        info->idxNum = 1;
        info->estimatedCost = 1;
        info->estimatedRows = 1;
        info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
        return SQLITE_OK;
      }
    }
    info->idxNum = 0;
    info->estimatedCost = 1e6;
    info->estimatedRows = 100000;
    return SQLITE_OK;
  }

  int open( sqlite3_vtab *, sqlite3_vtab_cursor **cursor )
  {
    Cursor *c = new Cursor();
    *cursor = &c->base;
    return SQLITE_OK;
  }

  int closeCursor( sqlite3_vtab_cursor *cursor )
  {
    delete reinterpret_cast<Cursor *>( cursor );
    return SQLITE_OK;
  }

  int next( sqlite3_vtab_cursor *cursor )
  {
    Cursor *c = reinterpret_cast<Cursor *>( cursor );
    try
    {
      c->eof = !c->iterator.nextFeature( c->feature );
    }
    catch ( ... )
    {
      c->eof = true;
      return SQLITE_ERROR;
    }
    return SQLITE_OK;
  }

  int filter( sqlite3_vtab_cursor *cursor, int idxNum, const char *, int argc, sqlite3_value **argv )
  {
    Cursor *c = reinterpret_cast<Cursor *>( cursor );
    const Table *table = reinterpret_cast<const Table *>( cursor->pVtab );
    OrvFeatureRequest request;
    if ( idxNum == 1 && argc == 1 )
    {
      if ( sqlite3_value_numeric_type( argv[0] ) != SQLITE_INTEGER )
      {
        c->eof = true;
        return SQLITE_OK;
      }
      request.setFilterFid( sqlite3_value_int64( argv[0] ) );
    }
    if ( !table->layer->features )
    {
      c->eof = true;
      return SQLITE_OK;
    }
    try
    {
      c->iterator = table->layer->features->getFeatures( request );
    }
    catch ( ... )
    {
      c->eof = true;
      return SQLITE_ERROR;
    }
    return next( cursor );
  }

  int eof( sqlite3_vtab_cursor *cursor )
  {
    return reinterpret_cast<Cursor *>( cursor )->eof;
  }

  void resultText( sqlite3_context *ctx, const QString &text )
  {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text( ctx, utf8.constData(), utf8.size(), SQLITE_TRANSIENT );
  }

  int column( sqlite3_vtab_cursor *cursor, sqlite3_context *ctx, int i )
  {
    Cursor *c = reinterpret_cast<Cursor *>( cursor );
    const OrvVirtualLayerTable *layer = reinterpret_cast<const Table *>( cursor->pVtab )->layer;
    if ( i == layer->fields.count() )
    {
      const OrvGeometry *g = c->feature.constGeometry();
      const QByteArray blob = g && !g->isEmpty() ? OrvSpatialiteBlob::fromWkb( g->asWkb(), static_cast<int>( layer->srid ) ) : QByteArray();
      if ( blob.isEmpty() )
        sqlite3_result_null( ctx );
      else
        sqlite3_result_blob( ctx, blob.constData(), blob.size(), SQLITE_TRANSIENT );
      return SQLITE_OK;
    }
    const QVariant v = c->feature.attribute( i );
    if ( !v.isValid() || v.isNull() )
    {
      sqlite3_result_null( ctx );
      return SQLITE_OK;
    }
    switch ( v.type() )
    {
      case QVariant::Bool:
      case QVariant::Int:
      case QVariant::UInt:
      case QVariant::LongLong:
      case QVariant::ULongLong:
        sqlite3_result_int64( ctx, v.toLongLong() );
        break;
      case QVariant::Double:
        sqlite3_result_double( ctx, v.toDouble() );
        break;
      case QVariant::ByteArray:
      {
        const QByteArray b = v.toByteArray();
        sqlite3_result_blob( ctx, b.constData(), b.size(), SQLITE_TRANSIENT );
        break;
      }
      case QVariant::Date:
        resultText( ctx, v.toDate().toString( Qt::ISODate ) );
        break;
      case QVariant::Time:
        resultText( ctx, v.toTime().toString( Qt::ISODateWithMs ) );
        break;
      case QVariant::DateTime:
        resultText( ctx, v.toDateTime().toString( Qt::ISODateWithMs ) );
        break;
      default:
        resultText( ctx, v.toString() );
        break;
    }
    return SQLITE_OK;
  }

  int rowid( sqlite3_vtab_cursor *cursor, sqlite_int64 *id )
  {
    *id = reinterpret_cast<Cursor *>( cursor )->feature.id();
    return SQLITE_OK;
  }

  sqlite3_module makeModule()
  {
    sqlite3_module m = {};
    m.iVersion = 1;
    m.xCreate = connect;
    m.xConnect = connect;
    m.xBestIndex = bestIndex;
    m.xDisconnect = disconnect;
    m.xDestroy = disconnect;
    m.xOpen = open;
    m.xClose = closeCursor;
    m.xFilter = filter;
    m.xNext = next;
    m.xEof = eof;
    m.xColumn = column;
    m.xRowid = rowid;
    return m;
  }
}

QString OrvVirtualLayerTable::geometryColumn() const
{
  QString name = QStringLiteral( "geometry" );
  while ( fields.fieldNameIndex( name ) >= 0 )
    name += '_';
  return name;
}

const char *OrvVirtualLayerTables::moduleName()
{
  return "OrvVectorSource";
}

bool OrvVirtualLayerTables::create( sqlite3 *db, const QList<OrvVirtualLayerTable> *tables, QString *error )
{
  static const sqlite3_module module = makeModule();
  if ( sqlite3_create_module_v2( db, moduleName(), &module, const_cast<QList<OrvVirtualLayerTable> *>( tables ), nullptr ) != SQLITE_OK )
  {
    if ( error )
      *error = QString::fromUtf8( sqlite3_errmsg( db ) );
    return false;
  }
  for ( int i = 0; i < tables->size(); ++i )
  {
    const QByteArray sql = QStringLiteral( "CREATE VIRTUAL TABLE temp.%1 USING %2(%3)" )
                           .arg( OrvSqliteDatabase::quotedIdentifier( tables->at( i ).name ), QString::fromLatin1( moduleName() ) )
                           .arg( i ).toUtf8();
    char *msg = nullptr;
    if ( sqlite3_exec( db, sql.constData(), nullptr, nullptr, &msg ) != SQLITE_OK )
    {
      if ( error )
        *error = QStringLiteral( "Cannot make a table of the layer %1: %2" ).arg( tables->at( i ).name, QString::fromUtf8( msg ? msg : "" ) );
      sqlite3_free( msg );
      return false;
    }
  }
  return true;
}

QString OrvVirtualLayerTables::declaredType( QVariant::Type type )
{
  switch ( type )
  {
    case QVariant::Int:
    case QVariant::UInt:
      return QStringLiteral( "INTEGER" );
    case QVariant::LongLong:
    case QVariant::ULongLong:
      return QStringLiteral( "BIGINT" );
    case QVariant::Double:
      return QStringLiteral( "REAL" );
    case QVariant::Bool:
      return QStringLiteral( "BOOLEAN" );
    case QVariant::Date:
      return QStringLiteral( "DATE" );
    case QVariant::DateTime:
      return QStringLiteral( "DATETIME" );
    case QVariant::Time:
      return QStringLiteral( "TIME" );
    case QVariant::ByteArray:
      return QStringLiteral( "BLOB" );
    default:
      return QStringLiteral( "TEXT" );
  }
}

QVariant::Type OrvVirtualLayerTables::typeOfDeclared( const QString &declared )
{
  const QString t = declared.trimmed().toUpper();
  if ( t == QLatin1String( "INTEGER" ) || t == QLatin1String( "INT" ) )
    return QVariant::Int;
  if ( t == QLatin1String( "BIGINT" ) )
    return QVariant::LongLong;
  if ( t == QLatin1String( "REAL" ) || t == QLatin1String( "DOUBLE" ) || t == QLatin1String( "FLOAT" ) )
    return QVariant::Double;
  if ( t == QLatin1String( "BOOLEAN" ) )
    return QVariant::Bool;
  if ( t == QLatin1String( "DATE" ) )
    return QVariant::Date;
  if ( t == QLatin1String( "DATETIME" ) )
    return QVariant::DateTime;
  if ( t == QLatin1String( "TIME" ) )
    return QVariant::Time;
  if ( t == QLatin1String( "BLOB" ) )
    return QVariant::ByteArray;
  if ( t == QLatin1String( "TEXT" ) )
    return QVariant::String;
  return QVariant::Invalid;
}

bool OrvVirtualLayerTables::parseGeometryType( const QString &declared, OrvWKBTypes::Type &type, long &srid )
{
  static const QRegularExpression re( QStringLiteral( "^GEOMETRY\\((\\d+),\\s*(-?\\d+)\\)$" ), QRegularExpression::CaseInsensitiveOption );
  const QRegularExpressionMatch m = re.match( declared.trimmed() );
  if ( !m.hasMatch() )
    return false;
  type = static_cast<OrvWKBTypes::Type>( m.captured( 1 ).toInt() );
  srid = m.captured( 2 ).toLong();
  return true;
}
