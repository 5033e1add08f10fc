/*
 * Turns an SVG gradient file into the colours, stops and flags of a gradient ramp. The scheme and
 * variant names, with the archive folder, decide the file through fileName(); changing them reads
 * nothing until loadFile() runs. create() rebuilds a ramp from stored properties, first from its
 * file, then from the stored colours. The terms file found near the gradient supplies the ramp's
 * information entries.
 */
#include "symbology/symbols/orvcptcitycolorrampv2.h"

#include "symbology/symbols/orvcptcityarchive.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "runtime/orvxmlutils.h"

#include <QDomDocument>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <cmath>

OrvCptCityColorRampV2::OrvCptCityColorRampV2( const QString &schemeName, const QString &variantName, bool doLoadFile )
  : mSchemeName( schemeName )
  , mVariantName( variantName )
{
  // Until a file is read the ramp is a plain white to black gradient.
  mColor1 = QColor( 255, 255, 255 );
  mColor2 = QColor( 0, 0, 0 );
  if ( doLoadFile && !schemeName.isEmpty() )
    loadFile();
}

// With variants 05, 06, 07 and 08 and no variant name, 4 / 2 picks position 2, so 07 is used. An
// empty list leaves the variant empty, and the file is then named by the scheme alone.
OrvCptCityColorRampV2::OrvCptCityColorRampV2( const QString &schemeName, const QStringList &variantList, const QString &variantName, bool doLoadFile )
  : mSchemeName( schemeName )
  , mVariantName( variantName )
  , mVariantList( variantList )
{
  mColor1 = QColor( 255, 255, 255 );
  mColor2 = QColor( 0, 0, 0 );
  // Without a variant, the middle one of the list.
  if ( mVariantName.isEmpty() && !variantList.isEmpty() )
    mVariantName = variantList.at( variantList.size() / 2 );
  if ( doLoadFile && !schemeName.isEmpty() )
    loadFile();
}

OrvVectorColorRampV2 *OrvCptCityColorRampV2::create( const OrvStringMap &props )
{
  // Defaults apply to missing keys only: a stored empty variantName stays empty, as schemes
  // without variants need.
  const QString scheme = props.value( QStringLiteral( "schemeName" ), QStringLiteral( DEFAULT_CPTCITY_SCHEMENAME ) );
  const QString variant = props.value( QStringLiteral( "variantName" ), QStringLiteral( DEFAULT_CPTCITY_VARIANTNAME ) );
  OrvCptCityColorRampV2 *ramp = new OrvCptCityColorRampV2( scheme, variant, false );
  if ( !ramp->loadFile() )
  {
    // The file is gone: keep the stored colours, so the ramp still draws.
    OrvVectorColorRampV2 *stored = OrvVectorGradientColorRampV2::create( props );
    // The cast relies on the gradient class's create() returning a gradient ramp. mFileLoaded
    // stays false, so fileLoaded() tells a ramp restored this way from one read from its file.
    OrvVectorGradientColorRampV2 *g = static_cast<OrvVectorGradientColorRampV2 *>( stored );
    ramp->mColor1 = g->color1();
    ramp->mColor2 = g->color2();
    ramp->mStops = g->stops();
    ramp->mDiscrete = g->isDiscrete();
    ramp->mInfo = g->info();
    delete stored;
  }
  return ramp;
}

OrvCptCityColorRampV2 *OrvCptCityColorRampV2::clone() const
{
  return new OrvCptCityColorRampV2( *this );
}

void OrvCptCityColorRampV2::copy( const OrvCptCityColorRampV2 *other )
{
  if ( !other || other == this )
    return;
  *this = *other;
}

OrvVectorGradientColorRampV2 *OrvCptCityColorRampV2::cloneGradientRamp() const
{
  OrvVectorGradientColorRampV2 *g = new OrvVectorGradientColorRampV2( mColor1, mColor2, mDiscrete, mStops );
  g->setInfo( mInfo );
  return g;
}

OrvStringMap OrvCptCityColorRampV2::properties() const
{
  // The colours go with the names, so a ramp whose file is missing later
  // still draws as it did.
  OrvStringMap map = OrvVectorGradientColorRampV2::properties();
  map.insert( QStringLiteral( "schemeName" ), mSchemeName );
  map.insert( QStringLiteral( "variantName" ), mVariantName );
  return map;
}

QString OrvCptCityColorRampV2::fileName() const
{
  if ( mSchemeName.isEmpty() )
    return QString();
  const QString base = mArchiveBaseDir.isEmpty() ? OrvCptCityArchive::defaultBaseDir() : mArchiveBaseDir;
  return base + '/' + mSchemeName + mVariantName + QStringLiteral( ".svg" );
}

QString OrvCptCityColorRampV2::copyingFileName() const
{
  // The search starts in the gradient's folder and has to be given the same base folder as
  // fileName() uses, since it climbs no higher.
  return OrvCptCityArchive::findFileName( QStringLiteral( "COPYING.xml" ), QFileInfo( fileName() ).dir().path(), mArchiveBaseDir.isEmpty() ? OrvCptCityArchive::defaultBaseDir() : mArchiveBaseDir );
}

QString OrvCptCityColorRampV2::descFileName() const
{
  return OrvCptCityArchive::findFileName( QStringLiteral( "DESC.xml" ), QFileInfo( fileName() ).dir().path(), mArchiveBaseDir.isEmpty() ? OrvCptCityArchive::defaultBaseDir() : mArchiveBaseDir );
}

OrvStringMap OrvCptCityColorRampV2::copyingInfo() const
{
  return OrvCptCityArchive::copyingInfo( copyingFileName() );
}

// Everything is parsed into raw first and the members are assigned after the last check, which is
// how a failure leaves the ramp as it was.
bool OrvCptCityColorRampV2::loadFile()
{
  const QString path = fileName();
  // A name with ".." could lead out of the archive folder.
  if ( path.isEmpty() || mSchemeName.contains( QLatin1String( ".." ) ) || mVariantName.contains( QLatin1String( ".." ) ) )
    return false;
  QFile file( path );
  // A gradient file is a few kilobytes; refuse what cannot be one.
  if ( file.size() > ( 8 << 20 ) || !file.open( QIODevice::ReadOnly ) )
    return false;

  QDomDocument doc;
  if ( !OrvXmlUtils::setContent( doc, file.readAll(), false ) )
    return false;
  QDomElement gradient = doc.documentElement().firstChildElement( QStringLiteral( "linearGradient" ) );
  // The gradient may also sit deeper, for instance inside a defs element.
  if ( gradient.isNull() )
    gradient = doc.documentElement().elementsByTagName( QStringLiteral( "linearGradient" ) ).item( 0 ).toElement();
  if ( gradient.isNull() )
    return false;

  OrvGradientStopsList raw;
  for ( QDomElement s = gradient.firstChildElement( QStringLiteral( "stop" ) ); !s.isNull(); s = s.nextSiblingElement( QStringLiteral( "stop" ) ) )
  {
    QString offsetText = s.attribute( QStringLiteral( "offset" ) ).trimmed();
    double offset = 0;
    bool ok = false;
    // Both "25%" and "0.25" give 0.25. A missing offset fails to parse and rejects the file.
    if ( offsetText.endsWith( '%' ) )
      offset = offsetText.chopped( 1 ).toDouble( &ok ) / 100.0;
    else
      offset = offsetText.toDouble( &ok );
    if ( !ok || !std::isfinite( offset ) )
      return false;
    QColor color = OrvSymbolLayerV2Utils::parseColor( s.attribute( QStringLiteral( "stop-color" ) ) );
    if ( !color.isValid() )
      return false;
    const QString opacity = s.attribute( QStringLiteral( "stop-opacity" ) );
    if ( !opacity.isEmpty() )
    {
      // An unreadable opacity is ignored, unlike a bad offset or colour, which rejects the file.
      const double o = opacity.toDouble( &ok );
      if ( ok && std::isfinite( o ) )
        color.setAlphaF( qBound( 0.0, o, 1.0 ) );
    }
    raw << OrvGradientStop( qBound( 0.0, offset, 1.0 ), color );
  }
  if ( raw.size() < 2 )
    return false;

  // Pairs of stops at one offset are hard edges.
  int pairs = 0;
  // Offsets 0, 0.5, 0.5, 1 give one pair and one inner offset, so the ramp is discrete. Offsets 0,
  // 0.3, 0.5, 0.5, 1 give one pair but two inner offsets: that ramp stays continuous, keeps both
  // stops at 0.5 and has only mMultiStops set.
  QList<double> inner;
  for ( int i = 1; i < raw.size(); ++i )
    if ( raw.at( i ).offset == raw.at( i - 1 ).offset )
      ++pairs;
  for ( int i = 1; i + 1 < raw.size(); ++i )
    if ( !inner.contains( raw.at( i ).offset ) )
      inner << raw.at( i ).offset;
  const bool discrete = pairs > 0 && pairs == inner.size();

  mColor1 = raw.first().color;
  mColor2 = raw.last().color;
  // For A at 0, A at 0.5, B at 0.5 and B at 1, the discrete case keeps B at 0.5 alone; the end
  // colours are held apart in mColor1 and mColor2.
  mStops.clear();
  if ( discrete )
  {
    // Each interval takes the colour that starts it.
    for ( int i = 1; i + 1 < raw.size(); ++i )
      if ( raw.at( i ).offset == raw.at( i - 1 ).offset )
        mStops << raw.at( i );
  }
  else
  {
    for ( int i = 1; i + 1 < raw.size(); ++i )
      mStops << raw.at( i );
  }
  mDiscrete = discrete;
  mMultiStops = pairs > 0;

  // Cleared so that the terms of a formerly loaded scheme do not remain. The key "authors" becomes
  // "cpt-city-authors".
  mInfo.clear();
  const OrvStringMap copying = copyingInfo();
  for ( auto it = copying.constBegin(); it != copying.constEnd(); ++it )
    mInfo.insert( QStringLiteral( "cpt-city-" ) + it.key(), it.value() );
  mInfo.insert( QStringLiteral( "cpt-city-gradient" ), mSchemeName + mVariantName );
  mFileLoaded = true;
  return true;
}
