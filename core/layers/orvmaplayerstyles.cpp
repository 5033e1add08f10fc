// Styles of a map layer: style documents, style files beside the data, the
// user's style database for sources that are not files, and SLD files.

#include "layers/orvmaplayer.h"
#include "layers/orvlayerfiles_p.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/orvapplication.h"
#include "app/orvfilepathcontext.h"
#include "runtime/orvfilewriter.h"
#include "runtime/orvsqlitebusywait.h"
#include "runtime/orvxmlutils.h"
#include "layers/orvxmlvalueutils.h"

namespace
{
  // Held without the dot, because styleFilePath() compares it with QFileInfo::suffix() and adds
  // the dot itself.
  const QString kStyleSuffix = QStringLiteral( "orvs" );
  const QString kSldNamespace = QStringLiteral( "http://www.opengis.net/sld" );

  // Places the style file beside the data: "/data/roads.shp" gives "/data/roads.orvs", and
  // "/data/a.b.tif" gives "/data/a.b.orvs", as just the last suffix is replaced. A path that
  // already has the suffix, in any case, comes back as it is, so applying this twice does no harm.
  QString styleFilePath( const QString &uri, const QString &suffix )
  {
    const QFileInfo fi( OrvMapLayer::sourcePath( uri ) );
    if ( fi.suffix().compare( suffix, Qt::CaseInsensitive ) == 0 )
      return fi.filePath();
    return QDir( fi.path() ).filePath( fi.completeBaseName() + QLatin1Char( '.' ) + suffix );
  }

  //! Whether \a uri names a file (not a database connection or a URL).
  // A style database: one table of style documents by source.
  class StyleDb
  {
    public:
      // Opens the database; callers check isOpen(), as a constructor has no result to return.
      // Without the create flag a missing file is an error and no empty database is left behind.
      StyleDb( const QString &path, bool create )
      {
        const int flags = create ? ( SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE ) : SQLITE_OPEN_READONLY;
        if ( sqlite3_open_v2( path.toUtf8().constData(), &mDb, flags | SQLITE_OPEN_FULLMUTEX, nullptr ) != SQLITE_OK )
        {
          // SQLite usually hands out a handle even when opening fails, and the message lives in
          // it, so it is read before close(). A null handle means that memory ran out.
          mError = mDb ? QString::fromUtf8( sqlite3_errmsg( mDb ) ) : QStringLiteral( "out of memory" );
          close();
          return;
        }
        // Installed before the first statement, so that it also covers the creation of the table.
        OrvSqliteBusyWait::install( mDb, 5000 );
        // The primary key on the source allows one style per source, which the replacing insert in
        // write() depends on. If the table cannot be made, the database is closed and isOpen()
        // turns false, with the reason kept in error().
        if ( create && !exec( "CREATE TABLE IF NOT EXISTS orvo_layer_styles (uri TEXT PRIMARY KEY, style TEXT NOT NULL)" ) )
          close();
      }
      ~StyleDb() { close(); }

      bool isOpen() const { return mDb; }
      QString error() const { return mError; }

      bool read( const QString &uri, QString &style )
      {
        sqlite3_stmt *stmt = nullptr;
        // Preparing also fails when the file has no such table, for example because it is some
        // other database.
        if ( !mDb || sqlite3_prepare_v2( mDb, "SELECT style FROM orvo_layer_styles WHERE uri = ?", -1, &stmt, nullptr ) != SQLITE_OK )
        {
          if ( mDb )
            mError = QString::fromUtf8( sqlite3_errmsg( mDb ) );
          return false;
        }
        const QByteArray key = uri.toUtf8();
        // Parameters count from 1 and the length is in bytes, not characters: "é" takes 2 in
        // UTF-8. SQLite makes its own copy of the text.
        sqlite3_bind_text( stmt, 1, key.constData(), key.size(), SQLITE_TRANSIENT );
        // The source is the primary key, so one step is enough. A source without a style returns
        // false and leaves the caller's string unchanged.
        const bool found = sqlite3_step( stmt ) == SQLITE_ROW;
        // The column text belongs to the statement, so it is copied into a QString before the
        // statement is finalized.
        if ( found )
          style = QString::fromUtf8( reinterpret_cast<const char *>( sqlite3_column_text( stmt, 0 ) ), sqlite3_column_bytes( stmt, 0 ) );
        sqlite3_finalize( stmt );
        return found;
      }

      bool write( const QString &uri, const QString &style )
      {
        sqlite3_stmt *stmt = nullptr;
        // A style already stored for the source is replaced.
        if ( !mDb || sqlite3_prepare_v2( mDb, "INSERT OR REPLACE INTO orvo_layer_styles (uri, style) VALUES (?, ?)", -1, &stmt, nullptr ) != SQLITE_OK )
        {
          if ( mDb )
            mError = QString::fromUtf8( sqlite3_errmsg( mDb ) );
          return false;
        }
        const QByteArray key = uri.toUtf8();
        const QByteArray text = style.toUtf8();
        sqlite3_bind_text( stmt, 1, key.constData(), key.size(), SQLITE_TRANSIENT );
        sqlite3_bind_text( stmt, 2, text.constData(), text.size(), SQLITE_TRANSIENT );
        // An insert returns no rows, so success is SQLITE_DONE, not SQLITE_ROW as in read().
        const bool done = sqlite3_step( stmt ) == SQLITE_DONE;
        // Fetched before finalizing, while the handle still reports on this step.
        if ( !done )
          mError = QString::fromUtf8( sqlite3_errmsg( mDb ) );
        sqlite3_finalize( stmt );
        return done;
      }

    private:
      bool exec( const char *sql )
      {
        char *message = nullptr;
        if ( sqlite3_exec( mDb, sql, nullptr, nullptr, &message ) == SQLITE_OK )
          return true;
        mError = QString::fromUtf8( message ? message : "unknown error" );
        // SQLite allocated the message, so it has to be released by SQLite; a null pointer is
        // accepted.
        sqlite3_free( message );
        return false;
      }

      void close()
      {
        // sqlite3_close() refuses while statements are open, so read() and write() finalize
        // theirs. Setting the handle to null lets the destructor run after an earlier close() and
        // makes later reads and writes return false.
        if ( mDb )
          sqlite3_close( mDb );
        mDb = nullptr;
      }

      sqlite3 *mDb = nullptr;
      QString mError;
  };

  bool parseDocument( const QByteArray &data, QDomDocument &doc, bool namespaces, QString &errorMessage )
  {
    QString message;
    int line = 0, column = 0;
    if ( OrvXmlUtils::setContent( doc, data, namespaces, &message, &line, &column ) )
      return true;
    errorMessage = QStringLiteral( "%1 at line %2 column %3" ).arg( message ).arg( line ).arg( column );
    return false;
  }
}

QString OrvMapLayer::userStyleDatabasePath()
{
  // The name is appended directly, so the directory path must end with a separator.
  return OrvApplication::orvoSettingsDirPath() + QStringLiteral( "orvo-styles.db" );
}

bool OrvMapLayer::writeFileAtomically( const QString &path, const QByteArray &text, QString &errorMessage )
{
  OrvFileWriter file( path );
  if ( !file.open() )
  {
    errorMessage = QStringLiteral( "Cannot write %1: %2" ).arg( path, file.errorString() );
    return false;
  }
  // Without a successful commit() the write counts as failed, even if write() itself went well.
  if ( !file.write( text ) || !file.commit() )
  {
    errorMessage = QStringLiteral( "Cannot write %1: %2" ).arg( path, file.errorString() );
    return false;
  }
  return true;
}

bool OrvMapLayer::loadStyleFromUserDatabase( const QString &uri, QString &qml ) const
{
  // No database yet simply means no stored style; nothing is created by looking one up.
  if ( !QFileInfo::exists( userStyleDatabasePath() ) )
    return false;
  StyleDb db( userStyleDatabasePath(), false );
  return db.isOpen() && db.read( uri, qml );
}

bool OrvMapLayer::saveStyleToUserDatabase( const QString &uri, const QString &qml, QString &errorMessage ) const
{
  // SQLite can create the database file but not the folder it lies in.
  QDir().mkpath( QFileInfo( userStyleDatabasePath() ).path() );
  StyleDb db( userStyleDatabasePath(), true );
  if ( db.isOpen() && db.write( uri, qml ) )
    return true;
  // The reason may come from opening, from making the table or from the insert; error() holds
  // whichever stopped the work.
  errorMessage = QStringLiteral( "Cannot store the style in %1: %2" ).arg( userStyleDatabasePath(), db.error() );
  return false;
}

QString OrvMapLayer::styleURI()
{
  const QString path = sourcePath( mDataSource );
  // A local file leads to the style file beside it, and other sources serve as their own key in
  // the user's database. Loading and saving the default style both start here, so they meet at the
  // same place.
  return OrvLayerFiles::isLocalFileUri( path ) ? styleFilePath( path, kStyleSuffix ) : mDataSource;
}

QString OrvMapLayer::loadDefaultStyle( bool &theResultFlag )
{
  return loadNamedStyle( styleURI(), theResultFlag );
}

QString OrvMapLayer::saveDefaultStyle( bool &theResultFlag )
{
  return saveNamedStyle( styleURI(), theResultFlag );
}

QString OrvMapLayer::loadNamedStyle( const QString &theURI, bool &theResultFlag )
{
  // Cleared first, so that each early return below counts as a failure; the returned text is then
  // the reason.
  theResultFlag = false;
  if ( theURI.isEmpty() )
    return QStringLiteral( "No style source given" );

  QDomDocument doc( QStringLiteral( "orvo" ) );
  QString errorMessage;
  QString origin;
  const QString file = OrvLayerFiles::isLocalFileUri( theURI ) ? styleFilePath( theURI, kStyleSuffix ) : QString();
  // If there is no style file, the lookup goes on to the user's database under the URI as given. A
  // style file that exists but cannot be read or parsed ends the call instead of falling back.
  if ( !file.isEmpty() && QFileInfo( file ).isFile() )
  {
    QFile f( file );
    if ( !f.open( QIODevice::ReadOnly ) )
      return QStringLiteral( "Cannot read %1: %2" ).arg( file, f.errorString() );
    if ( !parseDocument( f.readAll(), doc, false, errorMessage ) )
      return QStringLiteral( "Cannot read the style %1: %2" ).arg( file, errorMessage );
    origin = file;
  }
  else
  {
    QString qml;
    if ( !loadStyleFromUserDatabase( theURI, qml ) )
      return QStringLiteral( "No style found for %1" ).arg( theURI );
    if ( !parseDocument( qml.toUtf8(), doc, false, errorMessage ) )
      return QStringLiteral( "Cannot read the stored style of %1: %2" ).arg( theURI, errorMessage );
    origin = userStyleDatabasePath();
  }

  {
    // Symbol files of a style file are read against its folder.
    const OrvFilePathContext pathContext( origin == file ? QFileInfo( file ).absolutePath() : QString() );
    // The path context ends with this block, so it no longer applies when listeners react to
    // styleChanged().
    theResultFlag = importNamedStyle( doc, errorMessage );
  }
  if ( !theResultFlag )
    return errorMessage;
  emit styleChanged();
  return QStringLiteral( "Style loaded from %1" ).arg( origin );
}

bool OrvMapLayer::loadNamedStyleFromDb( const QString &db, const QString &theURI, QString &qml )
{
  // The check keeps folders and missing paths away from SQLite.
  if ( db.isEmpty() || !QFileInfo( db ).isFile() )
    return false;
  StyleDb styles( db, false );
  return styles.isOpen() && styles.read( theURI, qml );
}

bool OrvMapLayer::importNamedStyle( QDomDocument &doc, QString &errorMsg )
{
  const QDomElement root = doc.documentElement();
  // The root element's name tells a style from other XML; nothing of the layer has been changed
  // when this refuses.
  if ( root.isNull() || root.tagName() != QLatin1String( "orvo" ) )
  {
    errorMsg = root.isNull() ? QStringLiteral( "The style document is empty" )
               : QStringLiteral( "Not a style document: its root element is <%1>, not <orvo>" ).arg( root.tagName() );
    return false;
  }
  readScaleRange( root );
  readBlendMode( root );
  return readStyle( root, errorMsg );
}

void OrvMapLayer::exportNamedStyle( QDomDocument &doc, QString &errorMsg )
{
  // Built in a document of its own and assigned to the caller's at the very end, so a failed
  // export leaves that one as it was.
  QDomDocument styleDoc( QDomImplementation().createDocumentType( QStringLiteral( "orvo" ), QString(), QString() ) );
  QDomElement root = styleDoc.createElement( QStringLiteral( "orvo" ) );
  root.setAttribute( QStringLiteral( "version" ), QStringLiteral( "1" ) );
  writeScaleRange( root );
  writeBlendMode( root, styleDoc );
  // The root can be attached before it is filled, as both handles refer to the same node and what
  // writeStyle() adds appears in the document.
  styleDoc.appendChild( root );
  QString message;
  if ( !writeStyle( root, styleDoc, message ) )
  {
    // The method returns nothing, and callers such as saveNamedStyle() see a failure by the
    // message alone, so it must not be empty.
    errorMsg = message.isEmpty() ? QStringLiteral( "The layer could not write its style" ) : message;
    return;
  }
  doc = styleDoc;
}

QString OrvMapLayer::saveNamedStyle( const QString &theURI, bool &theResultFlag )
{
  theResultFlag = false;
  if ( theURI.isEmpty() )
    return QStringLiteral( "No style target given" );
  QDomDocument doc;
  QString errorMessage;
  // Decides both how paths are written and where the style goes: files get paths relative to their
  // folder, while the database has no folder to be relative to.
  const bool toFile = OrvLayerFiles::isLocalFileUri( theURI );
  {
    // Symbol files are written relative to the style file's folder.
    const OrvFilePathContext pathContext( toFile ? QFileInfo( styleFilePath( theURI, kStyleSuffix ) ).absolutePath() : QString() );
    exportNamedStyle( doc, errorMessage );
  }
  // Checked before any writing, so a failed export leaves an existing style file or database entry
  // alone.
  if ( !errorMessage.isEmpty() )
    return errorMessage;

  if ( toFile )
  {
    const QString file = styleFilePath( theURI, kStyleSuffix );
    if ( !writeFileAtomically( file, OrvXmlUtils::toByteArray( doc, 2 ), errorMessage ) )
      return errorMessage;
    theResultFlag = true;
    return QStringLiteral( "Style saved to %1" ).arg( file );
  }
  // Stored under the unchanged URI, the same key loadNamedStyle() looks for.
  if ( !saveStyleToUserDatabase( theURI, OrvXmlUtils::toString( doc, 2 ), errorMessage ) )
    return errorMessage;
  theResultFlag = true;
  return QStringLiteral( "Style saved to %1" ).arg( userStyleDatabasePath() );
}

void OrvMapLayer::exportSldStyle( QDomDocument &doc, QString &errorMsg )
{
  // This version reports an error whatever the layer, so saveSldStyle() stops before it reaches a
  // file.
  Q_UNUSED( doc )
  errorMsg = QStringLiteral( "Layer type %1 not supported" ).arg( static_cast<int>( type() ) );
}

QString OrvMapLayer::saveSldStyle( const QString &theURI, bool &theResultFlag )
{
  theResultFlag = false;
  QDomDocument doc;
  QString errorMessage;
  // Exported first, so a layer type without SLD support is reported before the target is looked
  // at.
  exportSldStyle( doc, errorMessage );
  if ( !errorMessage.isEmpty() )
    return errorMessage;
  if ( !OrvLayerFiles::isLocalFileUri( theURI ) )
    return QStringLiteral( "SLD styles are saved to files only, not to %1" ).arg( theURI );
  // "/data/roads.shp" as target gives "/data/roads.sld", and a target that already ends in .sld is
  // used as it is.
  const QString file = styleFilePath( theURI, QStringLiteral( "sld" ) );
  if ( !writeFileAtomically( file, OrvXmlUtils::toByteArray( doc, 2 ), errorMessage ) )
    return errorMessage;
  theResultFlag = true;
  return QStringLiteral( "Style saved to %1" ).arg( file );
}

QString OrvMapLayer::loadSldStyle( const QString &theURI, bool &theResultFlag )
{
  theResultFlag = false;
  // Opened under exactly the given path; unlike saveSldStyle(), no suffix is put in its place.
  QFile f( theURI );
  if ( !f.open( QIODevice::ReadOnly ) )
    return QStringLiteral( "Cannot read %1: %2" ).arg( theURI, f.errorString() );
  QDomDocument doc;
  QString errorMessage;
  if ( !parseDocument( f.readAll(), doc, true, errorMessage ) )
    return QStringLiteral( "Cannot read the SLD %1: %2" ).arg( theURI, errorMessage );
  const QDomElement root = doc.documentElement();
  // Compares the name without its prefix, so "sld:StyledLayerDescriptor" is accepted too. This
  // needs the namespace-aware parse above, as localName() is empty without it.
  if ( root.localName() != QLatin1String( "StyledLayerDescriptor" ) )
    return QStringLiteral( "Not an SLD document: its root element is <%1>" ).arg( root.tagName() );
  // Takes the first NamedLayer of the SLD namespace at any depth; further ones are ignored. If
  // there is none, the item converts to a null element, which the next check catches.
  const QDomElement namedLayer = root.firstChildElement().isNull() ? QDomElement() : doc.elementsByTagNameNS( kSldNamespace, QStringLiteral( "NamedLayer" ) ).item( 0 ).toElement();
  if ( namedLayer.isNull() )
    return QStringLiteral( "The SLD document has no NamedLayer" );
  // The message set by readSld() becomes the returned text on failure, and styleChanged() is not
  // sent then.
  theResultFlag = readSld( namedLayer, errorMessage );
  if ( !theResultFlag )
    return errorMessage;
  emit styleChanged();
  return QStringLiteral( "Style loaded from %1" ).arg( theURI );
}

bool OrvMapLayer::readSld( const QDomNode &node, QString &errorMessage )
{
  Q_UNUSED( node )
  errorMessage = QStringLiteral( "Layer type %1 not supported" ).arg( static_cast<int>( type() ) );
  // Refuses the style, so loadSldStyle() ends with the message set here.
  return false;
}

bool OrvMapLayer::readStyle( const QDomNode &node, QString &errorMessage )
{
  // The symbology is the whole style here; its result decides whether importNamedStyle() succeeds.
  return readSymbology( node, errorMessage );
}

bool OrvMapLayer::writeStyle( QDomNode &node, QDomDocument &doc, QString &errorMessage ) const
{
  // A false result with no message is allowed, since exportNamedStyle() then supplies a general
  // one.
  return writeSymbology( node, doc, errorMessage );
}
