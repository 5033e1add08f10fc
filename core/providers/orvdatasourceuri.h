#ifndef ORVDATASOURCEURI_H
#define ORVDATASOURCEURI_H

#include <QByteArray>
#include <QMultiMap>
#include <QString>
#include <QStringList>

#include "types/orvo.h"
#include "runtime/orvo_core_export.h"
#include "geometry/orvwkbtypes.h"

/**
 * Where a provider finds its data: a database connection (host and port or
 * a service, database, user, password, SSL mode, authentication
 * configuration), a table (schema, table, geometry column, key column, SQL
 * filter, SRID, geometry type) and named parameters.
 *
 * The text form is a list of key=value pairs separated by spaces, as the
 * database client libraries read them, followed by the table and the SQL:
 *
 *   dbname='gis' host=localhost port=5432 user='u' password='p'
 *   sslmode=disable key='id' srid=4326 type=Point
 *   table="public"."places" (geom) sql=pop > 10
 *
 * A value that is empty or holds a space, a quote or a backslash is
 * written in single quotes, with \' and \\ inside; identifiers of the
 * table part are written in double quotes with "" for a quote. The SQL is
 * the rest of the text.
 */
class ORVO_CORE_EXPORT OrvDataSourceURI
{
  public:
    enum SSLmode
    {
      SSLprefer,
      SSLdisable,
      SSLallow,
      SSLrequire,
      SSLverifyCA,
      SSLverifyFull,
    };

    OrvDataSourceURI();
    //! Reads the text form (see the class description).
    explicit OrvDataSourceURI( QString uri );

    //! The connection part: the key=value pairs a database client takes.
    QString connectionInfo( bool expandAuthConfig = true ) const;
    //! The whole text form.
    QString uri( bool expandAuthConfig = true ) const;
    //! Every part as a URL query (percent-encoded).
    QByteArray encodedUri() const;
    void setEncodedUri( const QByteArray &uri );
    void setEncodedUri( const QString &uri );

    //! "schema"."table" (or "table" without a schema), each quoted.
    QString quotedTablename() const;

    void setParam( const QString &key, const QString &value );
    void setParam( const QString &key, const QStringList &value );
    //! Removes every value of \a key; returns how many went.
    int removeParam( const QString &key );
    //! The first value of \a key (a null string when there is none).
    QString param( const QString &key ) const;
    QStringList params( const QString &key ) const;
    bool hasParam( const QString &key ) const;

    void setConnection( const QString &aHost, const QString &aPort, const QString &aDatabase, const QString &aUsername,
                        const QString &aPassword, SSLmode sslmode = SSLprefer, const QString &authConfigId = QString() );
    void setConnection( const QString &aService, const QString &aDatabase, const QString &aUsername,
                        const QString &aPassword, SSLmode sslmode = SSLprefer, const QString &authConfigId = QString() );
    void setDatabase( const QString &database );
    void setDataSource( const QString &aSchema, const QString &aTable, const QString &aGeometryColumn,
                        const QString &aSql = QString(), const QString &aKeyColumn = QString() );
    void setAuthConfigId( const QString &authcfg ) { mAuthConfigId = authcfg; }
    void setUsername( const QString &username ) { mUsername = username; }
    void setPassword( const QString &password ) { mPassword = password; }
    //! \a aUri with its password removed.
    static QString removePassword( const QString &aUri );

    QString authConfigId() const { return mAuthConfigId; }
    QString username() const { return mUsername; }
    QString schema() const { return mSchema; }
    QString table() const { return mTable; }
    QString sql() const { return mSql; }
    QString geometryColumn() const { return mGeometryColumn; }
    void setUseEstimatedMetadata( bool theFlag ) { mUseEstimatedMetadata = theFlag; }
    bool useEstimatedMetadata() const { return mUseEstimatedMetadata; }
    void disableSelectAtId( bool theFlag ) { mSelectAtIdDisabled = theFlag; }
    bool selectAtIdDisabled() const { return mSelectAtIdDisabled; }
    void clearSchema() { mSchema.clear(); }
    void setSchema( const QString &schema ) { mSchema = schema; }
    void setSql( const QString &sql ) { mSql = sql; }
    QString host() const { return mHost; }
    QString database() const { return mDatabase; }
    QString port() const { return mPort; }
    QString driver() const { return mDriver; }
    void setDriver( const QString &driver ) { mDriver = driver; }
    QString password() const { return mPassword; }
    SSLmode sslMode() const { return mSSLmode; }
    QString service() const { return mService; }
    QString keyColumn() const { return mKeyColumn; }
    void setKeyColumn( const QString &column ) { mKeyColumn = column; }
    Orvo::WkbType wkbType() const;
    OrvWKBTypes::Type newWkbType() const { return mWkbType; }
    void setWkbType( Orvo::WkbType type );
    void setWkbType( OrvWKBTypes::Type type );
    QString srid() const { return mSrid; }
    void setSrid( const QString &srid ) { mSrid = srid; }

    //! The text of an SSL mode as the client libraries write it ("verify-full"...).
    static QString encodeSslMode( SSLmode sslMode );
    //! The SSL mode named by \a text (SSLprefer when unknown).
    static SSLmode decodeSslMode( const QString &text );

  private:
    //! Stores a key both URI forms share, or else an extra parameter.
    void setKeyValue( const QString &key, const QString &value );
    void skipBlanks( const QString &uri, int &i ) const;
    QString getValue( const QString &uri, int &i ) const;
    //! Reads the table part ("schema"."table" (geom)) at \a i.
    void parseTable( const QString &uri, int &i );

    QString mHost;
    QString mPort;
    QString mDriver;
    QString mService;
    QString mDatabase;
    QString mSchema;
    QString mTable;
    QString mGeometryColumn;
    QString mSql;
    QString mAuthConfigId;
    QString mUsername;
    QString mPassword;
    SSLmode mSSLmode = SSLprefer;
    QString mKeyColumn;
    bool mUseEstimatedMetadata = false;
    bool mSelectAtIdDisabled = false;
    OrvWKBTypes::Type mWkbType = OrvWKBTypes::Unknown;
    QString mSrid;
    QMultiMap<QString, QString> mParams;
};

#endif
