// Older raster layer properties converted into a raster pipe. The project
// file transform declares the conversion; it lives with the raster classes
// whose XML it writes.
#include "layers/orvprojectfiletransform.h"

#include <QDomElement>
#include <QRegularExpression>

#include <memory>

#include "raster/orvcolorrampshader.h"
#include "raster/orvcontrastenhancement.h"
#include "raster/orvmultibandcolorrenderer.h"
#include "raster/orvrasterdataprovider.h"
#include "raster/orvrasterlayer.h"
#include "raster/orvrastershader.h"
#include "raster/orvsinglebandcolordatarenderer.h"
#include "raster/orvsinglebandgrayrenderer.h"
#include "raster/orvsinglebandpseudocolorrenderer.h"

namespace
{
  // A missing child reads as an empty string, so callers cannot tell it from an empty one.
  QString childText( const QDomElement &parent, const QString &name )
  {
    return parent.firstChildElement( name ).text().trimmed();
  }

  bool childFlag( const QDomElement &parent, const QString &name )
  {
    // The boolean attribute, when there is one, wins over the text. Anything but "true" in any
    // case is false, including "1" and a missing element.
    const QDomElement e = parent.firstChildElement( name );
    const QString value = e.hasAttribute( QStringLiteral( "boolean" ) ) ? e.attribute( QStringLiteral( "boolean" ) ) : e.text();
    return value.trimmed().compare( QLatin1String( "true" ), Qt::CaseInsensitive ) == 0;
  }

  /**
   * The band the older properties name: a band of the layer of that name,
   * else the number of a "Band N" name, else -1 ("Not Set" and empty names).
   */
  int bandNumber( OrvRasterLayer *layer, const QString &name )
  {
    if ( name.isEmpty() )
      return -1;
    if ( layer )
    {
      // Real band names are tried before the number in the name: when band 3 of the layer is
      // called "Band 2", that name gives 3.
      for ( int band = 1; band <= layer->bandCount(); ++band )
      {
        if ( layer->bandName( band ) == name )
          return band;
      }
    }
    // Case, spaces and leading zeros do not matter: "band 03" gives 3. "Band 0" matches too but is
    // refused by the range check below.
    static const QRegularExpression numbered( QStringLiteral( "^\\s*band\\s*0*(\\d+)\\s*$" ), QRegularExpression::CaseInsensitiveOption );
    const QRegularExpressionMatch m = numbered.match( name );
    if ( !m.hasMatch() )
      return -1;
    // A number too large for an int reads as 0 and is refused below.
    const int band = m.captured( 1 ).toInt();
    // The upper limit applies only when the layer reports bands; otherwise the number is taken as
    // it stands.
    if ( band < 1 || ( layer && layer->bandCount() > 0 && band > layer->bandCount() ) )
      return -1;
    return band;
  }

  Orvo::DataType dataTypeOf( OrvRasterLayer *layer, int band )
  {
    OrvRasterDataProvider *provider = layer ? layer->dataProvider() : nullptr;
    // Byte stands in when there is no provider or it has no such band.
    return provider && band >= 1 && band <= provider->bandCount() ? provider->dataType( band ) : Orvo::Byte;
  }

  OrvContrastEnhancement::ContrastEnhancementAlgorithm algorithmFromName( const QString &name )
  {
    if ( name == QLatin1String( "StretchToMinimumMaximum" ) )
      return OrvContrastEnhancement::StretchToMinimumMaximum;
    if ( name == QLatin1String( "StretchAndClipToMinimumMaximum" ) )
      return OrvContrastEnhancement::StretchAndClipToMinimumMaximum;
    if ( name == QLatin1String( "ClipToMinimumMaximum" ) )
      return OrvContrastEnhancement::ClipToMinimumMaximum;
    if ( name == QLatin1String( "UserDefinedEnhancement" ) )
      return OrvContrastEnhancement::UserDefinedEnhancement;
    // An empty or unknown name ends here, and enhancement() then returns null.
    return OrvContrastEnhancement::NoEnhancement;
  }

  //! The (min, max) pairs of contrastEnhancementMinMaxValues, in band order.
  QList<QPair<double, double>> minMaxEntries( const QDomElement &props )
  {
    QList<QPair<double, double>> entries;
    const QDomElement list = props.firstChildElement( QStringLiteral( "contrastEnhancementMinMaxValues" ) );
    // Without the list element the loop does not run. A missing or unreadable number is read as 0,
    // and the entry still keeps its place, because that place tells which band it belongs to.
    for ( QDomElement e = list.firstChildElement( QStringLiteral( "minMaxEntry" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "minMaxEntry" ) ) )
      entries << qMakePair( childText( e, QStringLiteral( "min" ) ).toDouble(), childText( e, QStringLiteral( "max" ) ).toDouble() );
    return entries;
  }

  //! A contrast enhancement of \a band with the older algorithm and the band's entry; null without an algorithm.
  OrvContrastEnhancement *enhancement( const QDomElement &props, OrvRasterLayer *layer, int band )
  {
    const OrvContrastEnhancement::ContrastEnhancementAlgorithm algorithm
      = algorithmFromName( childText( props, QStringLiteral( "mContrastEnhancementAlgorithm" ) ) );
    // A band that could not be resolved arrives as -1 and gets no enhancement, whatever the
    // algorithm.
    if ( band < 1 || algorithm == OrvContrastEnhancement::NoEnhancement )
      return nullptr;
    auto *ce = new OrvContrastEnhancement( dataTypeOf( layer, band ) );
    ce->setContrastEnhancementAlgorithm( algorithm, false );
    const QList<QPair<double, double>> entries = minMaxEntries( props );
    // Bands count from 1 and entries from 0, so band 3 takes entry 2. A band beyond the list keeps
    // the limits the enhancement was created with.
    if ( band <= entries.size() )
    {
      ce->setMinimumValue( entries.at( band - 1 ).first, false );
      ce->setMaximumValue( entries.at( band - 1 ).second, false );
    }
    return ce;
  }

  OrvRasterShader *colourRampShader( const QDomElement &props )
  {
    QList<OrvColorRampShader::ColorRampItem> items;
    const QDomElement ramp = props.firstChildElement( QStringLiteral( "customColorRamp" ) );
    for ( QDomElement e = ramp.firstChildElement( QStringLiteral( "colorRampEntry" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "colorRampEntry" ) ) )
    {
      // A missing component reads as 0, so an entry without any is black. No alpha is read, and
      // the colour is opaque.
      const QColor colour( e.attribute( QStringLiteral( "red" ) ).toInt(), e.attribute( QStringLiteral( "green" ) ).toInt(),
                           e.attribute( QStringLiteral( "blue" ) ).toInt() );
      items << OrvColorRampShader::ColorRampItem( e.attribute( QStringLiteral( "value" ) ).toDouble(), colour, e.attribute( QStringLiteral( "label" ) ) );
    }
    // The limits are taken from the first and last items, so sorting has to come first.
    std::sort( items.begin(), items.end() );
    const double min = items.isEmpty() ? 0.0 : items.first().value;
    // A ramp without entries spans 0 to 255.
    const double max = items.isEmpty() ? 255.0 : items.last().value;
    auto *function = new OrvColorRampShader( min, max );
    const QString type = childText( ramp, QStringLiteral( "colorRampType" ) );
    function->setColorRampType( type.isEmpty() ? QStringLiteral( "INTERPOLATED" ) : type );
    function->setColorRampItemList( items );
    auto *shader = new OrvRasterShader( min, max );
    shader->setRasterShaderFunction( function );
    return shader;
  }

  // Picks the renderer by the older drawing style and returns null for a style it does not know.
  // The caller owns the result. Without a layer the input is null and bands are found only by
  // "Band N" names.
  OrvRasterRenderer *rendererFor( const QDomElement &props, OrvRasterLayer *layer )
  {
    OrvRasterInterface *input = layer ? layer->dataProvider() : nullptr;
    const QString style = childText( props, QStringLiteral( "mDrawingStyle" ) );
    const int gray = bandNumber( layer, childText( props, QStringLiteral( "mGrayBandName" ) ) );

    if ( style == QLatin1String( "SingleBandGray" ) || style == QLatin1String( "PalettedSingleBandGray" )
         || style == QLatin1String( "MultiBandSingleBandGray" ) )
    {
      // An unresolved band is passed on as -1, and enhancement() gives null for it.
      auto *renderer = new OrvSingleBandGrayRenderer( input, gray );
      if ( childFlag( props, QStringLiteral( "mInvertColor" ) ) )
        renderer->setGradient( OrvSingleBandGrayRenderer::WhiteToBlack );
      renderer->setContrastEnhancement( enhancement( props, layer, gray ) );
      return renderer;
    }
    if ( style == QLatin1String( "SingleBandPseudoColor" ) || style == QLatin1String( "PalettedSingleBandPseudoColor" )
         || style == QLatin1String( "MultiBandSingleBandPseudoColor" ) || style == QLatin1String( "PalettedColor" ) )
    {
      // Older paletted layers kept their palette as a colour ramp of exact values.
      OrvRasterShader *shader = colourRampShader( props );
      // Unlike in the gray renderer, an unresolved band becomes band 1.
      auto *renderer = new OrvSingleBandPseudoColorRenderer( input, gray == -1 ? 1 : gray, shader );
      // The classification spans the ramp.
      renderer->setClassificationMin( shader->minimumValue() );
      renderer->setClassificationMax( shader->maximumValue() );
      return renderer;
    }
    if ( style == QLatin1String( "MultiBandColor" ) || style == QLatin1String( "PalettedMultiBandColor" ) )
    {
      // Each colour is resolved on its own: "Band 3" for red and "Not Set" for green give 3 and
      // -1, and the green channel has no enhancement.
      const int red = bandNumber( layer, childText( props, QStringLiteral( "mRedBandName" ) ) );
      const int green = bandNumber( layer, childText( props, QStringLiteral( "mGreenBandName" ) ) );
      const int blue = bandNumber( layer, childText( props, QStringLiteral( "mBlueBandName" ) ) );
      return new OrvMultiBandColorRenderer( input, red, green, blue, enhancement( props, layer, red ),
                                            enhancement( props, layer, green ), enhancement( props, layer, blue ) );
    }
    if ( style == QLatin1String( "SingleBandColorDataStyle" ) )
      return new OrvSingleBandColorDataRenderer( input, gray == -1 ? 1 : gray );
    return nullptr;
  }
}

// Builds a renderer from the older properties just to have it write its XML into a new pipe
// element under parentNode. The older properties are only read and stay in the document.
void OrvProjectFileTransform::convertRasterProperties( QDomDocument &doc, QDomNode &parentNode, QDomElement &rasterPropertiesElem, OrvRasterLayer *rlayer )
{
  if ( parentNode.isNull() || rasterPropertiesElem.isNull() )
    return;
  // Needed only until its XML is written, and deleted on each way out.
  std::unique_ptr<OrvRasterRenderer> renderer( rendererFor( rasterPropertiesElem, rlayer ) );
  // An unknown drawing style leaves the document unchanged.
  if ( !renderer )
    return;

  const QDomElement transparency = parentNode.firstChildElement( QStringLiteral( "transparencyLevelInt" ) );
  bool ok = false;
  // toInt() gives 0 for missing or unreadable text as well; without ok, a layer with no such
  // element would become fully transparent.
  const int level = transparency.text().trimmed().toInt( &ok );
  // Levels run from 0 to 255: 51 gives an opacity of 0.2, and 300 is limited to 255 and gives 1.
  // The divisor is a double because an integer division would leave only 0 or 1.
  if ( ok )
    renderer->setOpacity( qBound( 0, level, 255 ) / 255.0 );

  QDomElement pipe = doc.createElement( QStringLiteral( "pipe" ) );
  renderer->writeXML( doc, pipe );
  // Added last, so parentNode receives the pipe with the renderer already in it.
  parentNode.appendChild( pipe );
}
