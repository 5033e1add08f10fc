#include "providers/virtual/orvvirtuallayertables.h"
#include "providers/virtual/orvvirtuallayerboxindex.h"

#include <stdexcept>

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include <sqlite3.h>

#include "providers/orvfeaturesource.h"
#include "geometry/orvgeometry.h"
#include "providers/orvspatialiteblob.h"
#include "providers/orvsqlitedatabase.h"

namespace
{
  // What xBestIndex chose, in idxNum: the plan in the low bits, flags above.
  enum Plan
  {
    Scan = 0,     //!< every feature
    ByRowid = 1,  //!< the feature of one id
    ByValue = 2,  //!< features whose column (idxNum >> 8) equals a value
    ByBox = 3,    //!< features whose geometry's box meets a geometry's box
  };
  const int PLAN_MASK = 0xf;
  //! The query reads no geometry of the table.
  const int NO_GEOMETRY = 0x10;

  // Calls of these functions with the table's geometry first are true only
  // where the two geometries' boxes meet (or where an argument is no
  // geometry, which the table answers by giving every row).
  const char *const BOX_FUNCTIONS[] = { "MbrIntersects", "ST_Intersects", "Intersects", "MbrWithin", "ST_Within",
                                        "Within", "MbrContains", "ST_Contains", "Contains"
                                      };
  const int BOX_FUNCTION_COUNT = sizeof( BOX_FUNCTIONS ) / sizeof( BOX_FUNCTIONS[0] );

  struct Table;

  //! A function the table overloads, run as the connection runs it, by a statement of its own.
  struct BoxFunction
  {
    Table *table = nullptr;
    QByteArray name;
    sqlite3_stmt *statement = nullptr;
    ~BoxFunction() { sqlite3_finalize( statement ); }
  };

  struct Table
  {
    sqlite3_vtab base;
    const OrvVirtualLayerTable *layer;
    sqlite3 *db = nullptr;
    std::unique_ptr<BoxFunction> functions[BOX_FUNCTION_COUNT];
  };

  /**
   * The features of a table read once for a cursor that looks rows up many
   * times (the inner table of a join), with tables of their values or an
   * index of their boxes. Look-ups give every row that can match and SQLite
   * tests each, so they need only not miss one.
   */
  struct Rows
  {
    int plan = Scan;
    int column = -1;
    std::vector<OrvFeature> features;
    //! The rows' geometries as blobs, each made when first asked for (a row is asked for again with each look-up that finds it).
    std::vector<QByteArray> blobs;
    QHash<double, QVector<int>> byNumber;
    //! 't' and the UTF-8 of a text, or 'b' and the bytes of a blob.
    QHash<QByteArray, QVector<int>> byBytes;
    OrvVirtualLayerBoxIndex boxes;
    //! Rows without a geometry: every box function is asked about them.
    QVector<int> noBox;
    //! Read with their geometries (a query that reads none may read them without).
    bool geometries = true;
  };

  /**
   * The features a cursor's scan of its source read, kept while there are
   * not too many: a cursor filtered again (the inner table of a join) then
   * takes its rows from them, so a query reads each source once.
   */
  struct Tee
  {
    //! Bytes of geometry and values kept at most; a longer scan keeps none.
    static constexpr qint64 LIMIT = 256 << 20;
    std::vector<OrvFeature> features;
    qint64 bytes = 0;
    bool geometry = true;
    bool complete = false;
    bool dropped = false;
  };

  struct Cursor
  {
    sqlite3_vtab_cursor base;
    OrvFeatureIterator iterator;
    OrvFeature feature;
    bool eof = true;
    //! Scans and look-ups since the cursor opened: the second one reads the rows.
    int lookups = 0;
    //! The first whole scan's features, while it reads them.
    std::unique_ptr<Tee> tee;
    bool teeing = false;
    //! The geometry blob of the feature read (null until asked for): SQLite asks again each time an expression uses it.
    QByteArray featureBlob;
    std::unique_ptr<Rows> rows;
    //! Rows of a look-up, when answered from rows.
    QVector<int> matches;
    int position = 0;
    bool fromRows = false;

    const OrvFeature &current() const
    {
      return fromRows ? rows->features[static_cast<size_t>( matches.at( position - 1 ) )] : feature;
    }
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
    table->db = db;
    *vtab = &table->base;
    return SQLITE_OK;
  }

  int disconnect( sqlite3_vtab *vtab )
  {
    delete reinterpret_cast<Table *>( vtab );
    return SQLITE_OK;
  }

  bool hasGeometry( const OrvVirtualLayerTable *layer )
  {
    return layer->wkbType != OrvWKBTypes::NoGeometry;
  }

  int bestIndex( sqlite3_vtab *vtab, sqlite3_index_info *info )
  {
    const OrvVirtualLayerTable *layer = reinterpret_cast<Table *>( vtab )->layer;
    const int geometryColumn = layer->fields.count();
    // Bit 63 stands for every column from the 64th on.
    const bool geometryUsed = hasGeometry( layer ) && ( info->colUsed >> std::min( geometryColumn, 63 ) ) & 1;
    const double rows = layer->estimatedRows > 0 ? static_cast<double>( layer->estimatedRows ) : 100000.0;
    int value = -1, box = -1;
    for ( int i = 0; i < info->nConstraint; ++i )
    {
      const auto &c = info->aConstraint[i];
      if ( !c.usable )
        continue;
      if ( c.iColumn == -1 && c.op == SQLITE_INDEX_CONSTRAINT_EQ )
      {
        info->aConstraintUsage[i].argvIndex = 1;
        info->aConstraintUsage[i].omit = 1;
        info->idxNum = ByRowid;
        info->estimatedCost = 1;
        info->estimatedRows = 1;
        info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
        return SQLITE_OK;
      }
      // Values compared as bytes: the look-up tables know no other collation.
      if ( value < 0 && c.op == SQLITE_INDEX_CONSTRAINT_EQ && c.iColumn >= 0 && c.iColumn < geometryColumn
           && qstricmp( sqlite3_vtab_collation( info, i ), "BINARY" ) == 0 )
        value = i;
      if ( box < 0 && c.op >= SQLITE_INDEX_CONSTRAINT_FUNCTION && c.iColumn == geometryColumn && hasGeometry( layer ) )
        box = i;
    }
    const int flags = geometryUsed ? 0 : NO_GEOMETRY;
    // A look-up reads every row once, then costs about a row: cheaper
    // than a scan for the inner table of a join, so SQLite can choose it.
    if ( value >= 0 )
    {
      info->aConstraintUsage[value].argvIndex = 1;
      info->aConstraintUsage[value].omit = 0; // SQLite compares, with its own affinities
      info->idxNum = ByValue | flags | ( info->aConstraint[value].iColumn << 8 );
      info->estimatedCost = 10;
      info->estimatedRows = 10;
      return SQLITE_OK;
    }
    if ( box >= 0 )
    {
      info->aConstraintUsage[box].argvIndex = 1;
      info->aConstraintUsage[box].omit = 0;
      info->idxNum = ByBox | flags;
      info->estimatedCost = 20;
      info->estimatedRows = 20;
      return SQLITE_OK;
    }
    info->idxNum = Scan | flags;
    info->estimatedCost = rows;
    info->estimatedRows = static_cast<sqlite3_int64>( rows );
    return SQLITE_OK;
  }

  void overloadedBoxFunction( sqlite3_context *ctx, int argc, sqlite3_value **argv )
  {
    BoxFunction *f = static_cast<BoxFunction *>( sqlite3_user_data( ctx ) );
    if ( !f->statement )
    {
      const QByteArray sql = "SELECT " + f->name + "(?1, ?2)";
      if ( sqlite3_prepare_v2( f->table->db, sql.constData(), -1, &f->statement, nullptr ) != SQLITE_OK )
      {
        sqlite3_result_error( ctx, sqlite3_errmsg( f->table->db ), -1 );
        return;
      }
    }
    for ( int i = 0; i < argc && i < 2; ++i )
      sqlite3_bind_value( f->statement, i + 1, argv[i] );
    const int rc = sqlite3_step( f->statement );
    if ( rc == SQLITE_ROW )
      sqlite3_result_value( ctx, sqlite3_column_value( f->statement, 0 ) );
    else
      sqlite3_result_error( ctx, sqlite3_errmsg( f->table->db ), -1 );
    sqlite3_reset( f->statement );
    sqlite3_clear_bindings( f->statement );
  }

  int findFunction( sqlite3_vtab *vtab, int argc, const char *name, void ( **function )( sqlite3_context *, int, sqlite3_value ** ), void **arg )
  {
    Table *table = reinterpret_cast<Table *>( vtab );
    if ( argc != 2 || !hasGeometry( table->layer ) )
      return 0;
    for ( int i = 0; i < BOX_FUNCTION_COUNT; ++i )
    {
      if ( qstricmp( name, BOX_FUNCTIONS[i] ) != 0 )
        continue;
      // The same function, run by SpatiaLite; the overload only lets SQLite offer the table a box.
      if ( !table->functions[i] )
      {
        table->functions[i].reset( new BoxFunction() );
        table->functions[i]->table = table;
        table->functions[i]->name = BOX_FUNCTIONS[i];
      }
      *function = overloadedBoxFunction;
      *arg = table->functions[i].get();
      return SQLITE_INDEX_CONSTRAINT_FUNCTION + i;
    }
    return 0;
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

  //! SQLITE_ERROR, with \a error as the table's message.
  int readFailed( sqlite3_vtab *table, const QString &error )
  {
    sqlite3_free( table->zErrMsg );
    table->zErrMsg = sqlite3_mprintf( "%s", error.toUtf8().constData() );
    return SQLITE_ERROR;
  }

  int next( sqlite3_vtab_cursor *cursor )
  {
    Cursor *c = reinterpret_cast<Cursor *>( cursor );
    if ( c->fromRows )
    {
      c->eof = c->position >= c->matches.size();
      if ( !c->eof )
        ++c->position;
      return SQLITE_OK;
    }
    c->featureBlob = QByteArray();
    try
    {
      c->eof = !c->iterator.nextFeature( c->feature );
    }
    catch ( ... )
    {
      c->eof = true;
      c->teeing = false;
      return SQLITE_ERROR;
    }
    // A source that failed fails the query, which would miss its rows.
    if ( c->eof && !c->iterator.readError().isEmpty() )
    {
      c->teeing = false;
      return readFailed( cursor->pVtab, c->iterator.readError() );
    }
    if ( c->teeing )
    {
      Tee &tee = *c->tee;
      if ( c->eof )
      {
        tee.complete = true;
        c->teeing = false;
      }
      else if ( ( tee.bytes += 64 + 16 * c->feature.attributes().size()
                             + ( c->feature.constGeometry() ? c->feature.constGeometry()->wkbSize() : 0 ) ) <= Tee::LIMIT )
        tee.features.push_back( c->feature );
      else
      {
        tee.features = std::vector<OrvFeature>();
        tee.dropped = true;
        c->teeing = false;
      }
    }
    return SQLITE_OK;
  }

  //! The number SQLite's comparisons may take \a text for; false when none.
  bool numberOfText( const QByteArray &text, double &out )
  {
    const QByteArray t = text.trimmed();
    if ( t.isEmpty() )
      return false;
    // In the C locale, whatever the process's.
    bool ok = false;
    out = t.toDouble( &ok );
    return ok && !std::isnan( out );
  }

  //! SQLite's text of a real number.
  QByteArray textOfReal( double d )
  {
    char buf[64];
    sqlite3_snprintf( sizeof( buf ), buf, "%!.15g", d );
    return QByteArray( buf );
  }

  /**
   * The keys a value can be found under: its number (for numbers, and text
   * that reads as one), and its text or bytes (numbers by SQLite's text of
   * them), so that any two values SQLite finds equal share a key.
   */
  void keysOf( const QVariant &v, QVector<double> &numbers, QVector<QByteArray> &bytes )
  {
    switch ( v.type() )
    {
      case QVariant::Bool:
      case QVariant::Int:
      case QVariant::UInt:
      case QVariant::LongLong:
      case QVariant::ULongLong:
        numbers << static_cast<double>( v.toLongLong() ) + 0.0;
        bytes << 't' + QByteArray::number( v.toLongLong() );
        return;
      case QVariant::Double:
        if ( !std::isnan( v.toDouble() ) )
        {
          numbers << v.toDouble() + 0.0;
          bytes << 't' + textOfReal( v.toDouble() );
        }
        return;
      case QVariant::ByteArray:
        bytes << 'b' + v.toByteArray();
        return;
      default:
        break;
    }
    QByteArray text;
    switch ( v.type() )
    {
      case QVariant::Date:
        text = v.toDate().toString( Qt::ISODate ).toUtf8();
        break;
      case QVariant::Time:
        text = v.toTime().toString( Qt::ISODateWithMs ).toUtf8();
        break;
      case QVariant::DateTime:
        text = v.toDateTime().toString( Qt::ISODateWithMs ).toUtf8();
        break;
      default:
        text = v.toString().toUtf8();
        break;
    }
    double d;
    if ( numberOfText( text, d ) )
      numbers << d + 0.0;
    bytes << 't' + text;
  }

  //! The keys of a value SQLite passes, as keysOf() gives them; false for NULL.
  bool keysOfValue( sqlite3_value *v, QVector<double> &numbers, QVector<QByteArray> &bytes )
  {
    switch ( sqlite3_value_type( v ) )
    {
      case SQLITE_NULL:
        return false;
      case SQLITE_INTEGER:
        numbers << static_cast<double>( sqlite3_value_int64( v ) ) + 0.0;
        bytes << 't' + QByteArray::number( sqlite3_value_int64( v ) );
        return true;
      case SQLITE_FLOAT:
        numbers << sqlite3_value_double( v ) + 0.0;
        bytes << 't' + textOfReal( sqlite3_value_double( v ) );
        return true;
      case SQLITE_BLOB:
        bytes << 'b' + QByteArray( static_cast<const char *>( sqlite3_value_blob( v ) ), sqlite3_value_bytes( v ) );
        return true;
      default:
      {
        const QByteArray text( reinterpret_cast<const char *>( sqlite3_value_text( v ) ), sqlite3_value_bytes( v ) );
        double d;
        if ( numberOfText( text, d ) )
          numbers << d + 0.0;
        bytes << 't' + text;
        return true;
      }
    }
  }

  /**
   * The box of a SpatiaLite geometry blob of \a srid, as its header gives
   * it; false for anything else (SQLite then gets every row to test).
   */
  bool boxOfBlob( sqlite3_value *v, long srid, OrvRectangle &box )
  {
    if ( sqlite3_value_type( v ) != SQLITE_BLOB || sqlite3_value_bytes( v ) < 45 )
      return false;
    const unsigned char *b = static_cast<const unsigned char *>( sqlite3_value_blob( v ) );
    if ( b[0] != 0x00 || b[38] != 0x7C || ( b[1] != 0x00 && b[1] != 0x01 ) )
      return false;
    const bool little = b[1] == 0x01;
    auto read = [&]( int offset, int size, unsigned char *out )
    {
      for ( int i = 0; i < size; ++i )
        out[i] = b[offset + ( little == ( Q_BYTE_ORDER == Q_LITTLE_ENDIAN ) ? i : size - 1 - i )];
    };
    qint32 blobSrid;
    read( 2, 4, reinterpret_cast<unsigned char *>( &blobSrid ) );
    if ( blobSrid != srid )
      return false;
    double mbr[4];
    for ( int i = 0; i < 4; ++i )
      read( 6 + 8 * i, 8, reinterpret_cast<unsigned char *>( &mbr[i] ) );
    for ( double d : mbr )
    {
      if ( !std::isfinite( d ) )
        return false;
    }
    // A little wider: a box computed again from the geometry may differ in its last bits.
    const double pad = 1e-9 * std::max( { 1.0, std::fabs( mbr[0] ), std::fabs( mbr[1] ), std::fabs( mbr[2] ), std::fabs( mbr[3] ) } );
    box = OrvRectangle( mbr[0] - pad, mbr[1] - pad, mbr[2] + pad, mbr[3] + pad );
    return true;
  }

  //! The rows of \a features for look-ups of \a plan (on \a column), or for scans.
  std::unique_ptr<Rows> indexRows( std::vector<OrvFeature> features, int plan, int column )
  {
    std::unique_ptr<Rows> rows( new Rows() );
    rows->plan = plan;
    rows->column = column;
    QVector<double> numbers;
    QVector<QByteArray> bytes;
    rows->features.reserve( features.size() );
    for ( OrvFeature &f : features )
    {
      const int row = static_cast<int>( rows->features.size() );
      if ( plan == ByValue )
      {
        const QVariant v = f.attribute( column );
        if ( !v.isValid() || v.isNull() )
          continue; // equal to nothing
        numbers.clear();
        bytes.clear();
        keysOf( v, numbers, bytes );
        for ( double d : qAsConst( numbers ) )
          rows->byNumber[d] << row;
        for ( const QByteArray &k : qAsConst( bytes ) )
          rows->byBytes[k] << row;
      }
      else if ( plan == ByBox )
      {
        const OrvGeometry *g = f.constGeometry();
        if ( !g || g->isEmpty() || !rows->boxes.add( row, g->boundingBox() ) )
          rows->noBox << row;
      }
      rows->features.push_back( std::move( f ) );
    }
    if ( plan == ByBox )
      rows->boxes.build();
    return rows;
  }

  //! Every feature of \a layer, with its geometry or without.
  std::vector<OrvFeature> readFeatures( const OrvVirtualLayerTable *layer, bool geometry )
  {
    OrvFeatureRequest request;
    if ( !geometry )
      request.setFlags( OrvFeatureRequest::NoGeometry );
    OrvFeatureIterator it = layer->features->getFeatures( request );
    OrvFeature f;
    std::vector<OrvFeature> features;
    while ( it.nextFeature( f ) )
      features.push_back( f );
    // Rows read short would pass for all of them: the query fails instead.
    if ( !it.readError().isEmpty() )
      throw std::runtime_error( it.readError().toStdString() );
    return features;
  }

  /**
   * The rows of \a c's source for look-ups of \a plan (on \a column): from
   * the features its first scan kept where it read them whole, with the
   * geometries the plan needs, else read from the source.
   */
  std::unique_ptr<Rows> readRows( Cursor *c, const OrvVirtualLayerTable *layer, int plan, int column, bool geometry )
  {
    const bool needsGeometry = geometry || plan == ByBox;
    std::unique_ptr<Rows> rows;
    if ( c->tee && c->tee->complete && ( c->tee->geometry || !needsGeometry ) )
    {
      rows = indexRows( std::move( c->tee->features ), plan, column );
      rows->geometries = c->tee->geometry;
    }
    else
    {
      rows = indexRows( readFeatures( layer, needsGeometry ), plan, column );
      rows->geometries = needsGeometry;
    }
    c->tee.reset();
    return rows;
  }

  //! The rows of \a c's rows that can match \a value; false when every row must be read instead.
  bool lookUp( Cursor *c, const OrvVirtualLayerTable *layer, sqlite3_value *value )
  {
    Rows &rows = *c->rows;
    QVector<int> &out = c->matches;
    out.clear();
    if ( rows.plan == Scan )
    {
      out.resize( static_cast<int>( rows.features.size() ) );
      std::iota( out.begin(), out.end(), 0 );
      return true;
    }
    if ( rows.plan == ByValue )
    {
      QVector<double> numbers;
      QVector<QByteArray> bytes;
      if ( !keysOfValue( value, numbers, bytes ) )
        return true; // NULL equals nothing
      for ( double d : qAsConst( numbers ) )
        out += rows.byNumber.value( d );
      for ( const QByteArray &k : qAsConst( bytes ) )
        out += rows.byBytes.value( k );
    }
    else
    {
      OrvRectangle box;
      if ( !boxOfBlob( value, layer->srid, box ) )
        return false;
      rows.boxes.intersecting( box, out );
      out += rows.noBox;
    }
    // In the order of the layer, each once.
    std::sort( out.begin(), out.end() );
    out.erase( std::unique( out.begin(), out.end() ), out.end() );
    return true;
  }

  int filter( sqlite3_vtab_cursor *cursor, int idxNum, const char *, int argc, sqlite3_value **argv )
  {
    Cursor *c = reinterpret_cast<Cursor *>( cursor );
    const Table *table = reinterpret_cast<const Table *>( cursor->pVtab );
    const int plan = idxNum & PLAN_MASK;
    const bool geometry = !( idxNum & NO_GEOMETRY );
    c->fromRows = false;
    c->iterator = OrvFeatureIterator();
    OrvFeatureRequest request;
    if ( !geometry )
      request.setFlags( OrvFeatureRequest::NoGeometry );
    if ( plan == ByRowid && argc == 1 )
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
      const bool lookup = ( plan == ByValue || plan == ByBox ) && argc == 1;
      if ( lookup || ( plan == Scan && argc == 0 ) )
      {
        // One look-up or scan reads the source; from the second on, the
        // rows it read (or read once more) are looked up or scanned.
        const int column = lookup ? idxNum >> 8 : -1;
        if ( c->rows && ( c->rows->plan != plan || c->rows->column != column || ( geometry && !c->rows->geometries ) ) )
          c->rows.reset();
        if ( !c->rows && ++c->lookups >= 2 )
          c->rows = readRows( c, table->layer, plan, column, geometry );
        if ( c->rows && lookUp( c, table->layer, lookup ? argv[0] : nullptr ) )
        {
          c->fromRows = true;
          c->position = 0;
          return next( cursor );
        }
      }
      c->iterator = table->layer->features->getFeatures( request );
      // The first whole scan keeps what it reads, for the scans and look-ups after it.
      if ( !c->tee && c->lookups <= 1 && plan != ByRowid )
      {
        c->tee.reset( new Tee() );
        c->tee->geometry = geometry;
        c->teeing = true;
      }
      else
        c->teeing = false;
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

  QByteArray geometryBlob( const OrvFeature &f, const OrvVirtualLayerTable *layer )
  {
    const OrvGeometry *g = f.constGeometry();
    return g && !g->isEmpty() ? OrvSpatialiteBlob::fromWkb( g->asWkb(), static_cast<int>( layer->srid ) ) : QByteArray();
  }

  int column( sqlite3_vtab_cursor *cursor, sqlite3_context *ctx, int i )
  {
    Cursor *c = reinterpret_cast<Cursor *>( cursor );
    const OrvVirtualLayerTable *layer = reinterpret_cast<const Table *>( cursor->pVtab )->layer;
    if ( i == layer->fields.count() )
    {
      QByteArray blob;
      if ( c->fromRows )
      {
        Rows &rows = *c->rows;
        const size_t row = static_cast<size_t>( c->matches.at( c->position - 1 ) );
        if ( rows.blobs.empty() )
          rows.blobs.resize( rows.features.size() );
        // Null until made; a row without a geometry keeps an empty one.
        if ( rows.blobs[row].isNull() )
        {
          rows.blobs[row] = geometryBlob( rows.features[row], layer );
          if ( rows.blobs[row].isNull() )
            rows.blobs[row] = QByteArray( "" );
        }
        blob = rows.blobs[row];
      }
      else
      {
        if ( c->featureBlob.isNull() )
        {
          c->featureBlob = geometryBlob( c->feature, layer );
          if ( c->featureBlob.isNull() )
            c->featureBlob = QByteArray( "" );
        }
        blob = c->featureBlob;
      }
      if ( blob.isEmpty() )
        sqlite3_result_null( ctx );
      else
        sqlite3_result_blob( ctx, blob.constData(), blob.size(), SQLITE_TRANSIENT );
      return SQLITE_OK;
    }
    const QVariant v = c->current().attribute( i );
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
    *id = reinterpret_cast<Cursor *>( cursor )->current().id();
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
    m.xFindFunction = findFunction;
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
