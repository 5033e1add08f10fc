/*
 * Turns the text of request parameters into checked values and throws at the first one it cannot
 * use. Lookups go through value(), which gives an empty string for an unknown name, so an absent
 * parameter and an empty one are treated alike. required() is what makes a parameter mandatory, as
 * size() and box() do. finite() is the number check that number(), dpi() and box() share, and
 * checkCount() bounds both names() and perLayer(). The object keeps its own copies of the
 * parameters and limits and changes neither, so the calls may come in any order.
 */
#include "server/orvrequestparameters.h"

#include <cmath>

#include "server/orvmapserviceexception.h"

OrvRequestParameters::OrvRequestParameters( const QMap<QString, QString> &parameters, const OrvRequestLimits &limits )
  : mParameters( parameters )
  , mLimits( limits )
{
}

QString OrvRequestParameters::required( const QString &name ) const
{
  const QString text = value( name );
  // Blank text counts as given: a WIDTH of one space passes here and is refused by size() as no
  // integer.
  if ( text.isEmpty() )
    throw OrvMapServiceException( QStringLiteral( "MissingParameterValue" ), QStringLiteral( "The %1 parameter is missing" ).arg( name ) );
  return text;
}

QString OrvRequestParameters::document( const QString &name ) const
{
  const QString text = value( name );
  // size() counts UTF-16 units, so the default limit admits 10 * 1024 * 1024 = 10485760 of them
  // and refuses one more.
  if ( text.size() > mLimits.maxBodySize )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "%1 is longer than the server reads (%2 characters)" ).arg( name ).arg( mLimits.maxBodySize ) );
  return text;
}

double OrvRequestParameters::finite( const QString &name, const QString &text )
{
  bool ok = false;
  const double v = text.trimmed().toDouble( &ok );
  if ( !ok || !std::isfinite( v ) )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "%1 must be a number" ).arg( name ) );
  return v;
}

double OrvRequestParameters::number( const QString &name, double def, double min, double max ) const
{
  const QString text = value( name ).trimmed();
  // The default is returned without a range check, so a caller may pass one outside min and max to
  // recognise an absent parameter.
  if ( text.isEmpty() )
    return def;
  const double v = finite( name, text );
  if ( v < min || v > max )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "%1 must lie from %2 to %3" ).arg( name ).arg( min ).arg( max ) );
  return v;
}

int OrvRequestParameters::integer( const QString &name, int def, int min, int max ) const
{
  const QString text = value( name ).trimmed();
  if ( text.isEmpty() )
    return def;
  bool ok = false;
  // toInt() fails on "12.5" and also on "3000000000", which does not fit an int, so both end in
  // the message below.
  const int v = text.toInt( &ok );
  if ( !ok || v < min || v > max )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "%1 must be an integer from %2 to %3" ).arg( name ).arg( min ).arg( max ) );
  return v;
}

int OrvRequestParameters::size( const QString &name, int max ) const
{
  // Called only for its exception, so that an absent size is reported as missing and not as a bad
  // integer.
  required( name );
  bool ok = false;
  const int v = value( name ).trimmed().toInt( &ok );
  if ( !ok || v <= 0 )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "%1 must be a positive integer" ).arg( name ) );
  if ( v > max )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "%1 is larger than the largest size the server draws (%2)" ).arg( name ).arg( max ) );
  return v;
}

double OrvRequestParameters::dpi( double def ) const
{
  const QString text = value( QStringLiteral( "DPI" ) ).trimmed();
  if ( text.isEmpty() )
    return def;
  const double v = finite( QStringLiteral( "DPI" ), text );
  // Fractions are kept, so 90.7 is a valid DPI, while 0.5 is refused although it is positive.
  if ( v < 1 || v > mLimits.maxDpi )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "DPI must lie from 1 to %1" ).arg( mLimits.maxDpi ) );
  return v;
}

bool OrvRequestParameters::flag( const QString &name ) const
{
  // Only the word TRUE counts: "1" and "yes" give false, as an absent parameter does, and nothing
  // is thrown.
  return value( name ).trimmed().compare( QLatin1String( "TRUE" ), Qt::CaseInsensitive ) == 0;
}

QColor OrvRequestParameters::color( const QString &name, const QColor &def ) const
{
  QString text = value( name ).trimmed();
  if ( text.isEmpty() )
    return def;
  // QColor reads the "#" form but not the "0x" one, so "0xFF8000" becomes "#FF8000". Other text
  // goes to QColor unchanged, which lets colour names such as "red" through.
  if ( text.startsWith( QLatin1String( "0x" ), Qt::CaseInsensitive ) )
    text = QLatin1Char( '#' ) + text.mid( 2 );
  const QColor c( text );
  if ( !c.isValid() )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "Invalid %1 parameter" ).arg( name ) );
  return c;
}

OrvRectangle OrvRequestParameters::box( const QString &name, QString *crsName ) const
{
  const QStringList parts = required( name ).split( QLatin1Char( ',' ) );
  // Empty parts are kept by split(), so "1,2,,4" has four parts and fails in finite() instead of
  // shifting the numbers. A fifth part is refused when the caller gives no crsName, so a CRS in
  // the box is not silently ignored.
  if ( parts.size() != 4 && !( crsName && parts.size() == 5 ) )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "Invalid %1 parameter: four numbers are needed" ).arg( name ) );
  double v[4];
  for ( int i = 0; i < 4; ++i )
    v[i] = finite( name, parts.at( i ) );
  // Equal values are refused too: "10,20,10,30" has no width.
  if ( v[0] >= v[2] || v[1] >= v[3] )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "Invalid %1 parameter: the minimum must lie below the maximum" ).arg( name ) );
  // Written only once the box is accepted. value( 4 ) gives an empty string for a box of four
  // parts, which clears what the caller's string held before.
  if ( crsName )
    *crsName = parts.value( 4 ).trimmed();
  return OrvRectangle( v[0], v[1], v[2], v[3] );
}

OrvCoordinateReferenceSystem OrvRequestParameters::crs( const QString &name, const QString &code ) const
{
  OrvCoordinateReferenceSystem crs;
  const QString text = value( name ).trimmed();
  if ( !text.isEmpty() && !crs.createFromOgcWmsCrs( text ) )
    throw OrvMapServiceException( code, QStringLiteral( "%1 \"%2\" is not a known CRS" ).arg( name, text ) );
  return crs;
}

QStringList OrvRequestParameters::list( const QString &name ) const
{
  QStringList values;
  for ( const QString &v : value( name ).split( QLatin1Char( ',' ), Qt::SkipEmptyParts ) )
  {
    // The split drops parts without characters, this step those of blanks only: "a, ,b" gives "a"
    // and "b". Positions are lost by this, so lists that are matched by index need positional().
    const QString t = v.trimmed();
    if ( !t.isEmpty() )
      values << t;
  }
  return values;
}

QStringList OrvRequestParameters::positional( const QString &name ) const
{
  // "a,,b" gives three values, so the last one still belongs to the third layer. An absent
  // parameter gives a list with one empty string, not an empty list.
  QStringList values = value( name ).split( QLatin1Char( ',' ) );
  for ( QString &v : values )
    v = v.trimmed();
  return values;
}

void OrvRequestParameters::checkCount( const QString &name, int count ) const
{
  if ( count > mLimits.maxLayers )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "%1 names %2 layers, more than the server takes in one request (%3)" )
        .arg( name ).arg( count ).arg( mLimits.maxLayers ) );
}

QStringList OrvRequestParameters::names( const QString &name ) const
{
  const QStringList values = list( name );
  checkCount( name, values.size() );
  return values;
}

QList<int> OrvRequestParameters::integers( const QString &name, int min, int max ) const
{
  QList<int> values;
  for ( const QString &text : list( name ) )
  {
    bool ok = false;
    const int v = text.toInt( &ok );
    if ( !ok || v < min || v > max )
      throw OrvMapServiceException::invalidParameter( QStringLiteral( "%1 values must be integers from %2 to %3" ).arg( name ).arg( min ).arg( max ) );
    values << v;
  }
  return values;
}

OrvFeatureIds OrvRequestParameters::featureIds( const QString &name, const QString &text )
{
  OrvFeatureIds ids;
  // "1,,2" gives two ids, but "1, ,2" throws, because a part of blanks is not skipped and is no
  // number. Negative ids are accepted.
  for ( const QString &fid : text.split( QLatin1Char( ',' ), Qt::SkipEmptyParts ) )
  {
    bool ok = false;
    const qlonglong id = fid.trimmed().toLongLong( &ok );
    if ( !ok )
      throw OrvMapServiceException::invalidParameter( QStringLiteral( "%1 must list feature ids" ).arg( name ) );
    ids.insert( id );
  }
  return ids;
}

QMap<QString, QString> OrvRequestParameters::perLayer( const QString &name ) const
{
  QMap<QString, QString> result;
  const QString text = value( name );
  if ( text.isEmpty() )
    return result;
  // Semicolons inside quotes belong to the value.
  QStringList parts;
  QString current;
  bool quoted = false;
  for ( const QChar c : text )
  {
    // The quote stays in the text and only switches the state. A doubled quote switches it twice,
    // so 'it''s;x' remains one part.
    if ( c == QLatin1Char( '\'' ) )
      quoted = !quoted;
    if ( c == QLatin1Char( ';' ) && !quoted )
    {
      parts << current;
      current.clear();
    }
    else
      current += c;
  }
  // The last part has no semicolon after it and is added here. Text that ends in a semicolon
  // therefore has an empty last part, which is refused below.
  parts << current;
  // Counted before the parts are merged by layer, so repeats of one layer count towards the limit.
  checkCount( name, parts.size() );
  for ( const QString &part : qAsConst( parts ) )
  {
    const int colon = part.indexOf( QLatin1Char( ':' ) );
    // Only the first colon separates, so "roads:a:b" gives the layer "roads" and the value "a:b".
    // An index of 0 means an empty layer name and is refused like a missing colon.
    if ( colon <= 0 )
      throw OrvMapServiceException::invalidParameter( QStringLiteral( "A layer's part of %1 must be \"layer:value\"" ).arg( name ) );
    // A later part for the same layer replaces the earlier one. Blanks around the name and the
    // value are kept.
    result.insert( part.left( colon ), part.mid( colon + 1 ) );
  }
  return result;
}

OrvRequestParameters::ImageFormat OrvRequestParameters::imageFormat( const QString &name ) const
{
  // Lower case and the removal of spaces let "image/PNG; mode=8bit" match the 8-bit form below.
  const QString f = value( name ).toLower().remove( QLatin1Char( ' ' ) );
  if ( f.isEmpty() || f == QLatin1String( "image/png" ) || f == QLatin1String( "png" ) )
    return Png;
  if ( f == QLatin1String( "image/png;mode=8bit" ) || f == QLatin1String( "png8" ) || f == QLatin1String( "image/png8" ) )
    return Png8;
  if ( f == QLatin1String( "image/jpeg" ) || f == QLatin1String( "jpeg" ) || f == QLatin1String( "jpg" ) || f == QLatin1String( "image/jpg" ) )
    return Jpeg;
  if ( f == QLatin1String( "application/pdf" ) || f == QLatin1String( "pdf" ) )
    return Pdf;
  // Nothing is thrown for an unknown format; the caller has to handle this value.
  return UnknownFormat;
}
