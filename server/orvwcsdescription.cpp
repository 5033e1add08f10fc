/*
 * Writes two parts of the WCS 1.0.0 XML into a document the caller owns: the service section, and
 * one offering per coverage. Names arrive as a comma-separated string, are turned into raster
 * layers through the project parser, and each layer's title, extent, CRS and bands fill its
 * offering. What a full offering lists has to agree with what the server's GetCoverage accepts:
 * band numbers, format and interpolation. Both functions use the project parser without testing
 * it, so callers check first that the project was read. An unknown name ends the work with an
 * exception.
 */
#include "server/orvwcsdescription.h"

#include "crs/orvcoordinatereferencesystem.h"
#include "raster/orvrasterlayer.h"
#include "server/orvmapserviceexception.h"
#include "server/orvpublishedcrs.h"
#include "server/orvserverprojectparser.h"
#include "server/orvwcsprojectparser.h"
#include "server/orvwmsutils.h"

namespace
{
  // Gives the layer's extent in degrees, whatever CRS the raster is stored in, as two corners:
  // lower left first, then upper right.
  QDomElement lonLatEnvelope( QDomDocument &doc, OrvRasterLayer *layer )
  {
    OrvCoordinateReferenceSystem wgs84;
    wgs84.createFromOgcWmsCrs( QStringLiteral( "EPSG:4326" ) );
    const OrvRectangle box = OrvWmsUtils::transformed( layer->extent(), layer->crs(), wgs84 );
    QDomElement envelope = doc.createElement( QStringLiteral( "lonLatEnvelope" ) );
    // The positions are written x before y, so longitude comes before latitude. CRS84 names that
    // order, whereas EPSG:4326 formally puts latitude first, so the two names must not be swapped
    // here.
    envelope.setAttribute( QStringLiteral( "srsName" ), QStringLiteral( "urn:ogc:def:crs:OGC:1.3:CRS84" ) );
    OrvWmsUtils::appendText( doc, envelope, QStringLiteral( "gml:pos" ), OrvWmsUtils::number( box.xMinimum() ) + ' ' + OrvWmsUtils::number( box.yMinimum() ) );
    OrvWmsUtils::appendText( doc, envelope, QStringLiteral( "gml:pos" ), OrvWmsUtils::number( box.xMaximum() ) + ' ' + OrvWmsUtils::number( box.yMaximum() ) );
    return envelope;
  }
}

void OrvWcsDescription::service( const OrvWCSProjectParser &parser, QDomElement &parentElement, QDomDocument &doc )
{
  QDomElement service = doc.createElement( QStringLiteral( "Service" ) );
  OrvWmsUtils::appendText( doc, service, QStringLiteral( "name" ), QStringLiteral( "WCS" ) );
  OrvWmsUtils::appendText( doc, service, QStringLiteral( "label" ), parser.projectParser()->projectTitle() );
  OrvWmsUtils::appendText( doc, service, QStringLiteral( "fees" ), QStringLiteral( "NONE" ) );
  OrvWmsUtils::appendText( doc, service, QStringLiteral( "accessConstraints" ), QStringLiteral( "NONE" ) );
  // The section is appended at the end of the parent, so the caller has to run this before adding
  // Capability and ContentMetadata, which follow it in WCS 1.0.0.
  parentElement.appendChild( service );
}

// Offerings are appended one by one, so an exception on a later name leaves the earlier ones in
// the document. The server sets its response only after this returns, so such a half-filled
// document is not sent.
void OrvWcsDescription::contentMetadata( const OrvWCSProjectParser &parser, QDomElement &parentElement, QDomDocument &doc, const QString &names, bool full )
{
  OrvServerProjectParser *project = parser.projectParser();
  QStringList wanted;
  // Empty parts are dropped and blanks around a name are cut: "dem, ,slope" still gives three
  // entries, the middle one an empty name, while "dem,,slope" gives two.
  for ( const QString &n : names.split( QLatin1Char( ',' ), Qt::SkipEmptyParts ) )
    wanted << n.trimmed();
  // With no names asked for, the list is built from the layers this request may read. Ids are
  // turned into names here because the lookup below goes by name.
  if ( wanted.isEmpty() )
  {
    for ( const QString &id : parser.wcsLayers() )
      wanted << project->layerName( project->projectLayerElementsById().value( id ) );
  }
  for ( const QString &name : qAsConst( wanted ) )
  {
    const QList<OrvMapLayer *> layers = parser.mapLayerFromCoverage( name );
    // The lookup returns at most one layer. The cast gives null for a layer that is no raster,
    // which is then reported like an unknown name.
    OrvRasterLayer *layer = layers.isEmpty() ? nullptr : qobject_cast<OrvRasterLayer *>( layers.first() );
    if ( !layer )
      throw OrvMapServiceException( QStringLiteral( "CoverageNotDefined" ), QStringLiteral( "Coverage \"%1\" does not exist" ).arg( name ) );
    // WCS 1.0.0 fixes the order of an offering's children, and the brief form is the beginning of
    // the full one. New elements must therefore go in at their place in that sequence, not simply
    // at the end.
    QDomElement offering = doc.createElement( full ? QStringLiteral( "CoverageOffering" ) : QStringLiteral( "CoverageOfferingBrief" ) );
    OrvWmsUtils::appendText( doc, offering, QStringLiteral( "name" ), name );
    OrvWmsUtils::appendText( doc, offering, QStringLiteral( "label" ), layer->title().isEmpty() ? layer->name() : layer->title() );
    offering.appendChild( lonLatEnvelope( doc, layer ) );
    if ( full )
    {
      // The CRSs the service answers in: the one the raster is published in
      // (its own, or the code of the same parameters and ellipsoid where its
      // own has none), and the project's.
      bool asIs = false;
      const OrvCoordinateReferenceSystem native = OrvPublishedCrs::of( layer->crs(), project->projectCRS(), &asIs );
      const QString envelopeCrs = native.authid();
      // Empty entries are removed because each entry becomes a requestResponseCRSs element. The
      // published CRS is put first when the project's list lacks it; if it is already there, the
      // list keeps its order.
      QStringList crsList = project->supportedOutputCrsList();
      crsList.removeAll( QString() );
      if ( !crsList.contains( envelopeCrs ) )
        crsList.prepend( envelopeCrs );
      // The envelope and grid are the raster's own where its coordinates
      // hold in the published CRS unchanged.
      OrvRectangle envelopeBox = layer->extent();
      // The box and the srsName written with it must belong to the same CRS. Without this step a
      // raster whose coordinates do not hold in the published CRS would be announced at the wrong
      // place.
      if ( !asIs )
        envelopeBox = OrvWmsUtils::transformed( envelopeBox, layer->crs(), native );
      // The grid is the raster's cells over that envelope.
      const OrvRectangle extent = envelopeBox;
      QDomElement domain = doc.createElement( QStringLiteral( "domainSet" ) );
      QDomElement spatial = doc.createElement( QStringLiteral( "spatialDomain" ) );
      QDomElement envelope = doc.createElement( QStringLiteral( "gml:Envelope" ) );
      envelope.setAttribute( QStringLiteral( "srsName" ), envelopeCrs );
      OrvWmsUtils::appendText( doc, envelope, QStringLiteral( "gml:pos" ), OrvWmsUtils::number( envelopeBox.xMinimum() ) + ' ' + OrvWmsUtils::number( envelopeBox.yMinimum() ) );
      OrvWmsUtils::appendText( doc, envelope, QStringLiteral( "gml:pos" ), OrvWmsUtils::number( envelopeBox.xMaximum() ) + ' ' + OrvWmsUtils::number( envelopeBox.yMaximum() ) );
      spatial.appendChild( envelope );
      QDomElement grid = doc.createElement( QStringLiteral( "gml:RectifiedGrid" ) );
      grid.setAttribute( QStringLiteral( "dimension" ), QStringLiteral( "2" ) );
      grid.setAttribute( QStringLiteral( "srsName" ), envelopeCrs );
      QDomElement limits = doc.createElement( QStringLiteral( "gml:limits" ) );
      QDomElement gridEnvelope = doc.createElement( QStringLiteral( "gml:GridEnvelope" ) );
      OrvWmsUtils::appendText( doc, gridEnvelope, QStringLiteral( "gml:low" ), QStringLiteral( "0 0" ) );
      // The limits are inclusive cell indexes starting from 0, hence the minus one: a raster of
      // 100 by 50 cells gives "99 49".
      OrvWmsUtils::appendText( doc, gridEnvelope, QStringLiteral( "gml:high" ), QStringLiteral( "%1 %2" ).arg( layer->width() - 1 ).arg( layer->height() - 1 ) );
      limits.appendChild( gridEnvelope );
      grid.appendChild( limits );
      OrvWmsUtils::appendText( doc, grid, QStringLiteral( "gml:axisName" ), QStringLiteral( "x" ) );
      OrvWmsUtils::appendText( doc, grid, QStringLiteral( "gml:axisName" ), QStringLiteral( "y" ) );
      // The grid's origin is the centre of its first (top left) cell, as
      // GML's rectified grids and the clients that read them place it.
      const double resX = extent.width() / layer->width(), resY = extent.height() / layer->height();
      QDomElement origin = doc.createElement( QStringLiteral( "gml:origin" ) );
      OrvWmsUtils::appendText( doc, origin, QStringLiteral( "gml:pos" ), OrvWmsUtils::number( extent.xMinimum() + resX / 2 ) + ' ' + OrvWmsUtils::number( extent.yMaximum() - resY / 2 ) );
      grid.appendChild( origin );
      OrvWmsUtils::appendText( doc, grid, QStringLiteral( "gml:offsetVector" ), OrvWmsUtils::number( resX ) + QStringLiteral( " 0" ) );
      // Rows run downwards from the top, so the step along the second axis is negative. In the
      // example above the two vectors are "10 0" and "0 -10".
      OrvWmsUtils::appendText( doc, grid, QStringLiteral( "gml:offsetVector" ), QStringLiteral( "0 " ) + OrvWmsUtils::number( -resY ) );
      spatial.appendChild( grid );
      domain.appendChild( spatial );
      offering.appendChild( domain );
      QDomElement rangeSet = doc.createElement( QStringLiteral( "rangeSet" ) );
      QDomElement range = doc.createElement( QStringLiteral( "RangeSet" ) );
      OrvWmsUtils::appendText( doc, range, QStringLiteral( "name" ), QStringLiteral( "Bands" ) );
      OrvWmsUtils::appendText( doc, range, QStringLiteral( "label" ), QStringLiteral( "Bands" ) );
      QDomElement axes = doc.createElement( QStringLiteral( "axisDescription" ) );
      QDomElement axis = doc.createElement( QStringLiteral( "AxisDescription" ) );
      OrvWmsUtils::appendText( doc, axis, QStringLiteral( "name" ), QStringLiteral( "bands" ) );
      OrvWmsUtils::appendText( doc, axis, QStringLiteral( "label" ), QStringLiteral( "bands" ) );
      QDomElement values = doc.createElement( QStringLiteral( "values" ) );
      // Bands count from 1, as GDAL counts them, and GetCoverage checks BANDS against the same
      // range of 1 to the band count.
      for ( int b = 1; b <= layer->bandCount(); ++b )
        OrvWmsUtils::appendText( doc, values, QStringLiteral( "singleValue" ), QString::number( b ) );
      axis.appendChild( values );
      axes.appendChild( axis );
      range.appendChild( axes );
      rangeSet.appendChild( range );
      offering.appendChild( rangeSet );
      QDomElement crss = doc.createElement( QStringLiteral( "supportedCRSs" ) );
      for ( const QString &crs : qAsConst( crsList ) )
        OrvWmsUtils::appendText( doc, crss, QStringLiteral( "requestResponseCRSs" ), crs );
      // This is the same code as the srsName of the envelope and the grid, so a client can send
      // the described box back with it as CRS.
      OrvWmsUtils::appendText( doc, crss, QStringLiteral( "nativeCRSs" ), envelopeCrs );
      offering.appendChild( crss );
      QDomElement formats = doc.createElement( QStringLiteral( "supportedFormats" ) );
      // GetCoverage accepts this name, ignoring case, as FORMAT. A format added here needs a
      // matching change there.
      formats.setAttribute( QStringLiteral( "nativeFormat" ), QStringLiteral( "GeoTIFF" ) );
      OrvWmsUtils::appendText( doc, formats, QStringLiteral( "formats" ), QStringLiteral( "GeoTIFF" ) );
      offering.appendChild( formats );
      QDomElement interpolations = doc.createElement( QStringLiteral( "supportedInterpolations" ) );
      // GetCoverage refuses any other INTERPOLATION and runs the warper with "near", so the three
      // places have to change together.
      OrvWmsUtils::appendText( doc, interpolations, QStringLiteral( "interpolationMethod" ), QStringLiteral( "nearest neighbor" ) );
      offering.appendChild( interpolations );
    }
    parentElement.appendChild( offering );
  }
}
