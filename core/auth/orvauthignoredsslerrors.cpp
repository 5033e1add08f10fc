/*
 * Keeps sets of SSL error codes in a hash and filters the errors of a connection against them.
 * updateFromConfig() replaces an entry with what the configuration lists, while update() adds to
 * it. ignorable() looks the entry up by the digest of the presented certificate, so a different
 * certificate on the same host and port finds nothing.
 */
#include "auth/orvauthignoredsslerrors.h"

#include <QRegularExpression>

#include "auth/orvauthcertutils.h"
#include "auth/orvauthconfig.h"

bool OrvAuthIgnoredSslErrors::updateFromConfig( const OrvAuthConfigSslServer &config )
{
  if ( config.isNull() )
    return false;
  const QString key = OrvAuthCertUtils::shaHexForCert( config.sslCertificate() ) + QLatin1Char( ':' ) + config.sslHostPort();
  const QList<QSslError::SslError> errors = config.sslIgnoredErrorEnums();
  if ( errors.isEmpty() )
    mErrors.remove( key );
  else
    mErrors.insert( key, QSet<QSslError::SslError>( errors.begin(), errors.end() ) );
  return true;
}

bool OrvAuthIgnoredSslErrors::update( const QString &shahostport, const QList<QSslError> &errors )
{
  // The host part may hold colons itself, as an IPv6 address does: .+ is greedy, and the digits
  // after the last colon are the port.
  static const QRegularExpression rx( QStringLiteral( "^[a-fA-F0-9]{40}:.+:\\d+$" ) );
  if ( !rx.match( shahostport ).hasMatch() )
    return false;
  if ( errors.isEmpty() )
  {
    mErrors.remove( shahostport );
    return true;
  }
  // operator[] makes a missing entry, so codes add up over calls: {A}, then {B}, leaves {A, B}.
  QSet<QSslError::SslError> &set = mErrors[shahostport];
  for ( const QSslError &e : errors )
    set.insert( e.error() );
  return true;
}

QList<QSslError> OrvAuthIgnoredSslErrors::ignorable( const QString &hostport, const QSslCertificate &peerCert, const QList<QSslError> &errors ) const
{
  QList<QSslError> ignorable;
  const auto it = mErrors.constFind( OrvAuthCertUtils::shaHexForCert( peerCert ) + QLatin1Char( ':' ) + hostport );
  if ( peerCert.isNull() || it == mErrors.constEnd() )
    return ignorable;
  for ( const QSslError &e : errors )
    if ( it->contains( e.error() ) )
      ignorable << e;
  return ignorable;
}

QStringList OrvAuthIgnoredSslErrors::describe() const
{
  QStringList lines;
  for ( auto it = mErrors.constBegin(); it != mErrors.constEnd(); ++it )
  {
    QStringList errors;
    for ( QSslError::SslError e : it.value() )
      errors << OrvAuthCertUtils::sslErrorEnumString( e );
    lines << it.key() + QStringLiteral( ": " ) + errors.join( QStringLiteral( ", " ) );
  }
  return lines;
}
