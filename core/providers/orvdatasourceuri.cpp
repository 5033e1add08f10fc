/*
 * Reads, edits and writes data source descriptions in two text forms: blank-separated key=value
 * pairs, and percent-encoded pairs joined by '&'. Both readers pass ordinary keys to
 * setKeyValue(), which fills a field or stores a free parameter; the table and sql keys are
 * handled apart, because their syntax differs between the forms. In the first form, the quoting
 * helpers and the reading functions mirror each other, so a change to an escape has to be made on
 * both sides. There sql also comes last, since its value runs to the end of the text.
 */
#include "providers/orvdatasourceuri.h"
#include "app/orvlogger.h"

#include <QRegularExpression>
#include <QUrl>

#include "auth/orvauthmanager.h"

namespace
{
  // Names that a free parameter cannot take. With one of them in mParams, uri() could write the
  // same key twice, once from the field and once from the parameter.
  const QStringList &reservedKeys()
  {
    static const QStringList keys = {
      QStringLiteral( "host" ), QStringLiteral( "port" ), QStringLiteral( "driver" ), QStringLiteral( "service" ),
      QStringLiteral( "dbname" ), QStringLiteral( "schema" ), QStringLiteral( "table" ), QStringLiteral( "geometrycolumn" ),
      QStringLiteral( "sql" ), QStringLiteral( "authcfg" ), QStringLiteral( "user" ), QStringLiteral( "username" ),
      QStringLiteral( "password" ), QStringLiteral( "sslmode" ), QStringLiteral( "key" ), QStringLiteral( "estimatedmetadata" ),
      QStringLiteral( "selectatid" ), QStringLiteral( "type" ), QStringLiteral( "srid" ),
    };
    return keys;
  }

  // uri() writes these names without quoting, hence the narrow pattern: tile_size passes, 2x does
  // not. The reserved names are compared case-sensitively, so host is refused but Host is
  // accepted.
  bool validParamName( const QString &key )
  {
    static const QRegularExpression re( QStringLiteral( "^[A-Za-z_][A-Za-z0-9_]*$" ) );
    return re.match( key ).hasMatch() && !reservedKeys().contains( key );
  }

  //! A value in the client libraries' form: quoted when it must be (or when \a always).
  QString quoteValue( const QString &value, bool always = false )
  {
    // The pattern needs at least one character, so an empty value is written as a pair of quotes.
    static const QRegularExpression plain( QStringLiteral( "^[^\\s'\\\\]+$" ) );
    if ( !always && plain.match( value ).hasMatch() )
      return value;
    QString v = value;
    // Backslashes are doubled first; in the other order, the backslash put before a quote would be
    // doubled too. The value it's becomes 'it\'s', which getValue() turns back into it's.
    v.replace( QLatin1Char( '\\' ), QLatin1String( "\\\\" ) );
    v.replace( QLatin1Char( '\'' ), QLatin1String( "\\'" ) );
    return QLatin1Char( '\'' ) + v + QLatin1Char( '\'' );
  }

  // Identifiers escape a quote by doubling it, not with a backslash: a"b becomes "a""b".
  // readIdentifier() undoes this.
  QString quoteIdentifier( const QString &name )
  {
    QString n = name;
    n.replace( QLatin1Char( '"' ), QLatin1String( "\"\"" ) );
    return QLatin1Char( '"' ) + n + QLatin1Char( '"' );
  }

  //! Reads a double-quoted identifier at \a i (which is on the opening quote).
  QString readIdentifier( const QString &uri, int &i )
  {
    QString out;
    ++i;
    while ( i < uri.length() )
    {
      if ( uri[i] == QLatin1Char( '"' ) )
      {
        // Two quotes in a row stand for one quote in the name; a single one ends the name and
        // leaves i just past it.
        if ( i + 1 < uri.length() && uri[i + 1] == QLatin1Char( '"' ) )
        {
          out += QLatin1Char( '"' );
          i += 2;
          continue;
        }
        ++i;
        return out;
      }
      out += uri[i++];
    }
    // Without a closing quote, the rest of the text is the name.
    return out;
  }
}

OrvDataSourceURI::OrvDataSourceURI() = default;

OrvDataSourceURI::OrvDataSourceURI( QString uri )
{
  int i = 0;
  while ( i < uri.length() )
  {
    skipBlanks( uri, i );
    if ( i >= uri.length() )
      break;
    if ( uri[i] == QLatin1Char( '=' ) )
    {
      // A pair without a key: its value is skipped.
      ++i;
      getValue( uri, i );
      continue;
    }
    const int start = i;
    while ( i < uri.length() && uri[i] != QLatin1Char( '=' ) && !uri[i].isSpace() )
      ++i;
    const QString key = uri.mid( start, i - start );
    // A blank before '=' breaks the pair: in "host =db" the word host is dropped here, and the
    // next pass skips =db as a pair without a key.
    if ( i >= uri.length() || uri[i] != QLatin1Char( '=' ) )
      continue;  // a word without a value
    ++i;

    if ( key == QLatin1String( "sql" ) )
    {
      // Everything left belongs to the value, blanks and '=' included: "sql=a = 1 port=5" sets
      // mSql to "a = 1 port=5" and leaves the port alone.
      mSql = uri.mid( i ).trimmed();
      break;
    }
    if ( key == QLatin1String( "table" ) )
    {
      parseTable( uri, i );
      continue;
    }
    setKeyValue( key, getValue( uri, i ) );
  }
}

// A repeated key overwrites its field, while a repeated free parameter gains another value. The
// two flags compare exact text: estimated metadata needs "true", and selection at id is disabled
// by "false" alone. A reserved name without a branch here, such as schema, fails validParamName()
// and is dropped.
void OrvDataSourceURI::setKeyValue( const QString &key, const QString &value )
{
  if ( key == QLatin1String( "dbname" ) )
    mDatabase = value;
  else if ( key == QLatin1String( "host" ) )
    mHost = value;
  else if ( key == QLatin1String( "port" ) )
    mPort = value;
  else if ( key == QLatin1String( "service" ) )
    mService = value;
  else if ( key == QLatin1String( "user" ) || key == QLatin1String( "username" ) )
    mUsername = value;
  else if ( key == QLatin1String( "password" ) )
    mPassword = value;
  else if ( key == QLatin1String( "authcfg" ) )
    mAuthConfigId = value;
  else if ( key == QLatin1String( "sslmode" ) )
    mSSLmode = decodeSslMode( value );
  else if ( key == QLatin1String( "key" ) )
    mKeyColumn = value;
  else if ( key == QLatin1String( "estimatedmetadata" ) )
    mUseEstimatedMetadata = value == QLatin1String( "true" );
  else if ( key == QLatin1String( "selectatid" ) )
    mSelectAtIdDisabled = value == QLatin1String( "false" );
  else if ( key == QLatin1String( "srid" ) )
    mSrid = value;
  else if ( key == QLatin1String( "type" ) )
    mWkbType = OrvWKBTypes::parseType( value );
  else if ( key == QLatin1String( "driver" ) )
    mDriver = value;
  else if ( validParamName( key ) )
    mParams.insert( key, value );
}

void OrvDataSourceURI::skipBlanks( const QString &uri, int &i ) const
{
  while ( i < uri.length() && uri[i].isSpace() )
    ++i;
}

// Expects i on the first character after '=' and leaves it just past the value, closing quote
// included. An unclosed quote takes the rest of the text.
QString OrvDataSourceURI::getValue( const QString &uri, int &i ) const
{
  QString out;
  if ( i < uri.length() && uri[i] == QLatin1Char( '\'' ) )
  {
    ++i;
    while ( i < uri.length() && uri[i] != QLatin1Char( '\'' ) )
    {
      // The character after a backslash is taken as it is, so an escaped quote does not end the
      // value. A backslash that ends the text has nothing to escape and is kept.
      if ( uri[i] == QLatin1Char( '\\' ) && i + 1 < uri.length() )
        ++i;
      out += uri[i++];
    }
    if ( i < uri.length() )
      ++i;  // closing quote
    return out;
  }
  // A plain value may be empty: in "host= port=5" the blank ends the host at once, and port is
  // read as the next key.
  while ( i < uri.length() && !uri[i].isSpace() )
  {
    if ( uri[i] == QLatin1Char( '\\' ) && i + 1 < uri.length() )
      ++i;
    out += uri[i++];
  }
  return out;
}

void OrvDataSourceURI::parseTable( const QString &uri, int &i )
{
  // Cleared first so that a second table key keeps nothing of an earlier one, such as its schema.
  mSchema.clear();
  mTable.clear();
  mGeometryColumn.clear();
  if ( i < uri.length() && uri[i] == QLatin1Char( '"' ) )
  {
    const QString first = readIdentifier( uri, i );
    // The first name is a schema only when a dot and another quote follow directly:
    // "public"."roads" gives both parts, while "my.roads" is one table name containing a dot.
    if ( i + 1 < uri.length() && uri[i] == QLatin1Char( '.' ) && uri[i + 1] == QLatin1Char( '"' ) )
    {
      ++i;
      mSchema = first;
      mTable = readIdentifier( uri, i );
    }
    else
      mTable = first;
  }
  else
  {
    const QString word = getValue( uri, i );
    const int dot = word.indexOf( QLatin1Char( '.' ) );
    // The first dot splits the word: a.b.c gives schema a and table b.c. A leading dot does not
    // count, so .roads stays whole.
    if ( dot > 0 )
    {
      mSchema = word.left( dot );
      mTable = word.mid( dot + 1 );
    }
    else
      mTable = word;
  }

  // Looks ahead with a copy of the position. Unless a parenthesis follows, i stays at the end of
  // the table name and the constructor carries on from there.
  int j = i;
  skipBlanks( uri, j );
  if ( j < uri.length() && uri[j] == QLatin1Char( '(' ) )
  {
    ++j;
    if ( j < uri.length() && uri[j] == QLatin1Char( '"' ) )
      mGeometryColumn = readIdentifier( uri, j );
    else
    {
      const int start = j;
      while ( j < uri.length() && uri[j] != QLatin1Char( ')' ) )
        ++j;
      mGeometryColumn = uri.mid( start, j - start ).trimmed();
    }
    // Skips whatever stands between the column name and the closing parenthesis. Without one, the
    // scan reaches the end of the text and no later key is read.
    while ( j < uri.length() && uri[j] != QLatin1Char( ')' ) )
      ++j;
    if ( j < uri.length() )
      ++j;
    i = j;
  }
}

// Writes just the fields that are set, and sslmode when it differs from SSLprefer. Database, user
// and password are quoted in any case; for the others quoteValue() decides.
QString OrvDataSourceURI::connectionInfo( bool expandAuthConfig ) const
{
  QStringList parts;
  if ( !mService.isEmpty() )
    parts << QStringLiteral( "service=" ) + quoteValue( mService );
  if ( !mDatabase.isEmpty() )
    parts << QStringLiteral( "dbname=" ) + quoteValue( mDatabase, true );
  if ( !mHost.isEmpty() )
    parts << QStringLiteral( "host=" ) + quoteValue( mHost );
  if ( !mPort.isEmpty() )
    parts << QStringLiteral( "port=" ) + quoteValue( mPort );
  if ( !mUsername.isEmpty() )
    parts << QStringLiteral( "user=" ) + quoteValue( mUsername, true );
  if ( !mPassword.isEmpty() )
    parts << QStringLiteral( "password=" ) + quoteValue( mPassword, true );
  if ( mSSLmode != SSLprefer )
    parts << QStringLiteral( "sslmode=" ) + encodeSslMode( mSSLmode );
  if ( !mAuthConfigId.isEmpty() )
    parts << QStringLiteral( "authcfg=" ) + quoteValue( mAuthConfigId );
  QString info = parts.join( QLatin1Char( ' ' ) );
  // Expanded, the configuration's credentials replace its id; when it
  // cannot be applied the id stays and the connection fails on it.
  if ( expandAuthConfig && !mAuthConfigId.isEmpty() )
    OrvAuthManager::instance()->expandConnectionString( info, QStringLiteral( "postgres" ) );
  return info;
}

QString OrvDataSourceURI::uri( bool expandAuthConfig ) const
{
  QStringList parts;
  const QString conn = connectionInfo( expandAuthConfig );
  if ( !conn.isEmpty() )
    parts << conn;
  if ( !mDriver.isEmpty() )
    parts << QStringLiteral( "driver=" ) + quoteValue( mDriver );
  if ( !mKeyColumn.isEmpty() )
    parts << QStringLiteral( "key=" ) + quoteValue( mKeyColumn, true );
  if ( mUseEstimatedMetadata )
    parts << QStringLiteral( "estimatedmetadata=true" );
  if ( !mSrid.isEmpty() )
    parts << QStringLiteral( "srid=" ) + quoteValue( mSrid );
  if ( mWkbType != OrvWKBTypes::Unknown && mWkbType != OrvWKBTypes::NoGeometry )
    parts << QStringLiteral( "type=" ) + OrvWKBTypes::displayString( mWkbType );
  if ( mSelectAtIdDisabled )
    parts << QStringLiteral( "selectatid=false" );
  for ( auto it = mParams.constBegin(); it != mParams.constEnd(); ++it )
    parts << it.key() + QLatin1Char( '=' ) + quoteValue( it.value() );
  // The schema and geometry column are written as part of the table entry, so without a table
  // neither appears.
  if ( !mTable.isEmpty() )
  {
    QString table = QStringLiteral( "table=" ) + quotedTablename();
    if ( !mGeometryColumn.isEmpty() )
      table += QStringLiteral( " (" ) + quoteIdentifier( mGeometryColumn ) + QLatin1Char( ')' );
    parts << table;
  }
  // Has to stay the last part, because the parser takes all the remaining text as its value; for
  // the same reason it needs no quoting. With a table it is written even when empty.
  if ( !mTable.isEmpty() || !mSql.isEmpty() )
    parts << QStringLiteral( "sql=" ) + mSql;
  return parts.join( QLatin1Char( ' ' ) );
}

QByteArray OrvDataSourceURI::encodedUri() const
{
  QList<QPair<QString, QString>> items;
  auto add = [&items]( const char *key, const QString &value )
  {
    // Leaves out unset fields. The free parameters bypass this check, so one with an empty value
    // is still written.
    if ( !value.isEmpty() )
      items << qMakePair( QString::fromLatin1( key ), value );
  };
  add( "service", mService );
  add( "dbname", mDatabase );
  add( "host", mHost );
  add( "port", mPort );
  add( "driver", mDriver );
  add( "username", mUsername );
  add( "password", mPassword );
  add( "authcfg", mAuthConfigId );
  if ( mSSLmode != SSLprefer )
    add( "sslmode", encodeSslMode( mSSLmode ) );
  // Schema, table and geometry column travel as separate keys here, without the identifier quotes
  // and parentheses of the text form.
  add( "schema", mSchema );
  add( "table", mTable );
  add( "geometrycolumn", mGeometryColumn );
  add( "key", mKeyColumn );
  add( "srid", mSrid );
  if ( mWkbType != OrvWKBTypes::Unknown )
    add( "type", OrvWKBTypes::displayString( mWkbType ) );
  if ( mUseEstimatedMetadata )
    add( "estimatedmetadata", QStringLiteral( "true" ) );
  if ( mSelectAtIdDisabled )
    add( "selectatid", QStringLiteral( "false" ) );
  for ( auto it = mParams.constBegin(); it != mParams.constEnd(); ++it )
    items << qMakePair( it.key(), it.value() );
  add( "sql", mSql );

  QByteArray out;
  for ( const auto &item : items )
  {
    if ( !out.isEmpty() )
      out += '&';
    // Encoding both sides turns any '&' or '=' inside them into escapes, so the separators stay
    // unambiguous: the sql value a=1 is written as sql=a%3D1.
    out += QUrl::toPercentEncoding( item.first ) + '=' + QUrl::toPercentEncoding( item.second );
  }
  return out;
}

// Starts from a default object, so fields absent from the new text do not keep their old values.
void OrvDataSourceURI::setEncodedUri( const QByteArray &uri )
{
  *this = OrvDataSourceURI();
  for ( const QByteArray &item : uri.split( '&' ) )
  {
    if ( item.isEmpty() )
      continue;
    // Splits at the first '='. An item without one is a key with an empty value, so a bare
    // estimatedmetadata leaves that flag off.
    const int eq = item.indexOf( '=' );
    const QString key = QUrl::fromPercentEncoding( eq < 0 ? item : item.left( eq ) );
    const QString value = eq < 0 ? QString() : QUrl::fromPercentEncoding( item.mid( eq + 1 ) );
    // These four are assigned directly: setKeyValue() has no branch for them and would drop them
    // as reserved names.
    if ( key == QLatin1String( "schema" ) )
      mSchema = value;
    else if ( key == QLatin1String( "table" ) )
      mTable = value;
    else if ( key == QLatin1String( "geometrycolumn" ) )
      mGeometryColumn = value;
    else if ( key == QLatin1String( "sql" ) )
      mSql = value;
    else
      setKeyValue( key, value );
  }
}

void OrvDataSourceURI::setEncodedUri( const QString &uri )
{
  // Percent-encoded text is plain ASCII, so the conversion loses nothing from what encodedUri()
  // writes.
  setEncodedUri( uri.toLatin1() );
}

// Gives "public"."roads" with a schema and "roads" without one, the quoted form that parseTable()
// reads.
QString OrvDataSourceURI::quotedTablename() const
{
  if ( mSchema.isEmpty() )
    return quoteIdentifier( mTable );
  return quoteIdentifier( mSchema ) + QLatin1Char( '.' ) + quoteIdentifier( mTable );
}

// Adds a value next to those the key already has; to replace them, call removeParam() first.
void OrvDataSourceURI::setParam( const QString &key, const QString &value )
{
  if ( !validParamName( key ) )
  {
    OrvLogger::warning( QStringLiteral( "Data source URI: parameter name '%1' refused" ).arg( key ) );
    return;
  }
  mParams.insert( key, value );
}

void OrvDataSourceURI::setParam( const QString &key, const QStringList &value )
{
  // QMultiMap returns the values of a key newest first: insert backwards so
  // that params() gives them in the order given.
  for ( int i = value.size() - 1; i >= 0; --i )
    setParam( key, value.at( i ) );
}

// Removes all values of the key and returns how many there were.
int OrvDataSourceURI::removeParam( const QString &key )
{
  return mParams.remove( key );
}

// With several values, gives the one inserted last, which after the list overload of setParam() is
// the first of the list. An absent key gives a null string; hasParam() tells it from an empty
// value.
QString OrvDataSourceURI::param( const QString &key ) const
{
  return mParams.value( key );
}

QStringList OrvDataSourceURI::params( const QString &key ) const
{
  return mParams.values( key );
}

bool OrvDataSourceURI::hasParam( const QString &key ) const
{
  return mParams.contains( key );
}

// Leaves mService as it was; connectionInfo() writes it too if it is set.
void OrvDataSourceURI::setConnection( const QString &host, const QString &port, const QString &database, const QString &username,
                                      const QString &password, SSLmode sslmode, const QString &authConfigId )
{
  mHost = host;
  mDatabase = database;
  mPort = port;
  mUsername = username;
  mPassword = password;
  mSSLmode = sslmode;
  mAuthConfigId = authConfigId;
}

// Leaves mHost and mPort as they were.
void OrvDataSourceURI::setConnection( const QString &service, const QString &database, const QString &username,
                                      const QString &password, SSLmode sslmode, const QString &authConfigId )
{
  mService = service;
  mDatabase = database;
  mUsername = username;
  mPassword = password;
  mSSLmode = sslmode;
  mAuthConfigId = authConfigId;
}

void OrvDataSourceURI::setDatabase( const QString &database )
{
  mDatabase = database;
}

// Overwrites all five fields, so an empty argument clears the earlier value.
void OrvDataSourceURI::setDataSource( const QString &schema, const QString &table, const QString &geometryColumn,
                                      const QString &sql, const QString &keyColumn )
{
  mSchema = schema;
  mTable = table;
  mGeometryColumn = geometryColumn;
  mSql = sql;
  mKeyColumn = keyColumn;
}

QString OrvDataSourceURI::removePassword( const QString &aUri )
{
  // The value forms of the text: quoted with escapes, or a plain word.
  static const QRegularExpression re( QStringLiteral( "(^|\\s)password=('(?:[^'\\\\]|\\\\.)*'?|\\S*)" ) );
  // The quoted form is tried first, since the plain one would stop at a blank inside the quotes.
  // The blank before the key goes too: "host=a password='x y' port=1" becomes "host=a port=1".
  QString out = aUri;
  out.replace( re, QString() );
  return out.trimmed();
}

Orvo::WkbType OrvDataSourceURI::wkbType() const
{
  return OrvWKBTypes::toOldWkbType( mWkbType );
}

void OrvDataSourceURI::setWkbType( Orvo::WkbType type )
{
  mWkbType = OrvWKBTypes::fromOldWkbType( type );
}

void OrvDataSourceURI::setWkbType( OrvWKBTypes::Type type )
{
  mWkbType = type;
}

QString OrvDataSourceURI::encodeSslMode( SSLmode sslMode )
{
  switch ( sslMode )
  {
    case SSLprefer:
      return QStringLiteral( "prefer" );
    case SSLdisable:
      return QStringLiteral( "disable" );
    case SSLallow:
      return QStringLiteral( "allow" );
    case SSLrequire:
      return QStringLiteral( "require" );
    case SSLverifyCA:
      return QStringLiteral( "verify-ca" );
    case SSLverifyFull:
      return QStringLiteral( "verify-full" );
  }
  // Reached only by a value outside the enumeration.
  return QStringLiteral( "prefer" );
}

// Ignores case and surrounding blanks, so " Verify-CA " gives SSLverifyCA. Empty or unrecognised
// text gives SSLprefer.
OrvDataSourceURI::SSLmode OrvDataSourceURI::decodeSslMode( const QString &text )
{
  const QString t = text.trimmed().toLower();
  if ( t == QLatin1String( "disable" ) )
    return SSLdisable;
  if ( t == QLatin1String( "allow" ) )
    return SSLallow;
  if ( t == QLatin1String( "require" ) )
    return SSLrequire;
  if ( t == QLatin1String( "verify-ca" ) )
    return SSLverifyCA;
  if ( t == QLatin1String( "verify-full" ) )
    return SSLverifyFull;
  return SSLprefer;
}
