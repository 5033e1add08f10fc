/*
 * Keeps a table of symbol layer types and makes layers from it by name. The constructor fills the
 * table with the built-in types through addSymbolLayerType(), the same path that further types
 * take. Creation looks the metadata up by name and hands the call to its factory, so an unknown
 * name and a factory that makes nothing both end in null. A map serves the lookups while a
 * separate list remembers the order of registration. The static functions work on the shared
 * object from instance().
 */
#include "symbology/symbollayers/orvsymbollayerv2registry.h"

#include "symbology/symbollayers/orvarrowsymbollayer.h"
#include "symbology/symbollayers/orvcentroidfillsymbollayerv2.h"
#include "symbology/symbollayers/orvgradientfillsymbollayerv2.h"
#include "symbology/symbollayers/orvlinepatternfillsymbollayer.h"
#include "symbology/symbollayers/orvmarkerlinesymbollayerv2.h"
#include "symbology/symbollayers/orvpointpatternfillsymbollayer.h"
#include "symbology/symbollayers/orvrasterfillsymbollayer.h"
#include "symbology/symbollayers/orvsvgfillsymbollayer.h"
#include "symbology/symbollayers/orvshapeburstfillsymbollayerv2.h"
#include "symbology/symbollayers/orvsimplefillsymbollayerv2.h"
#include "symbology/symbollayers/orvsimplelinesymbollayerv2.h"
#include "symbology/symbollayers/orvellipsesymbollayerv2.h"
#include "symbology/symbollayers/orvfilledmarkersymbollayer.h"
#include "symbology/symbollayers/orvfontmarkersymbollayerv2.h"
#include "symbology/symbollayers/orvgeometrygeneratorsymbollayerv2.h"
#include "symbology/symbollayers/orvsvgmarkersymbollayerv2.h"
#include "symbology/symbollayers/orvvectorfieldsymbollayer.h"
#include "symbology/symbollayers/orvsimplemarkersymbollayerv2.h"
#include "symbology/symbollayers/orvsymbollayerv2.h"

#include <QDomElement>

// Only the addresses of the factories are stored here; no layer is made, so nothing in this
// constructor calls back into instance() while the shared object is still being built. The visible
// names go through tr() at this moment, so a translator has to be installed before the registry is
// first used for them to come out translated.
OrvSymbolLayerV2Registry::OrvSymbolLayerV2Registry()
{
  // The first string is the lookup key and stays untranslated. "SimpleMarker", "SimpleLine" and
  // "SimpleFill" are looked up again by defaultSymbolLayer(), so renaming one here alone would
  // make that function return null.
  addSymbolLayerType( new OrvSymbolLayerV2Metadata( QStringLiteral( "SimpleMarker" ), QObject::tr( "Simple marker" ), OrvSymbolV2::Marker,
                                                    OrvSimpleMarkerSymbolLayerV2::create, OrvSimpleMarkerSymbolLayerV2::createFromSld ) );
  addSymbolLayerType( new OrvSymbolLayerV2Metadata( QStringLiteral( "SimpleLine" ), QObject::tr( "Simple line" ), OrvSymbolV2::Line,
                                                    OrvSimpleLineSymbolLayerV2::create, OrvSimpleLineSymbolLayerV2::createFromSld ) );
  addSymbolLayerType( new OrvSymbolLayerV2Metadata( QStringLiteral( "SimpleFill" ), QObject::tr( "Simple fill" ), OrvSymbolV2::Fill,
                                                    OrvSimpleFillSymbolLayerV2::create, OrvSimpleFillSymbolLayerV2::createFromSld ) );
  addSymbolLayerType( new OrvSymbolLayerV2Metadata( QStringLiteral( "MarkerLine" ), QObject::tr( "Marker line" ), OrvSymbolV2::Line,
                                                    OrvMarkerLineSymbolLayerV2::create, OrvMarkerLineSymbolLayerV2::createFromSld ) );
  // Without a second factory the SLD pointer stays null, and createSymbolLayerFromSld() answers
  // null for this type.
  addSymbolLayerType( new OrvSymbolLayerV2Metadata( QStringLiteral( "ArrowLine" ), QObject::tr( "Arrow" ), OrvSymbolV2::Line,
                                                    OrvArrowSymbolLayer::create ) );
  addSymbolLayerType( new OrvSymbolLayerV2Metadata( QStringLiteral( "CentroidFill" ), QObject::tr( "Centroid fill" ), OrvSymbolV2::Fill,
                                                    OrvCentroidFillSymbolLayerV2::create, OrvCentroidFillSymbolLayerV2::createFromSld ) );
  addSymbolLayerType( new OrvSymbolLayerV2Metadata( QStringLiteral( "GradientFill" ), QObject::tr( "Gradient fill" ), OrvSymbolV2::Fill,
                                                    OrvGradientFillSymbolLayerV2::create ) );
  addSymbolLayerType( new OrvSymbolLayerV2Metadata( QStringLiteral( "ShapeburstFill" ), QObject::tr( "Shapeburst fill" ), OrvSymbolV2::Fill,
                                                    OrvShapeburstFillSymbolLayerV2::create ) );
  addSymbolLayerType( new OrvSymbolLayerV2Metadata( QStringLiteral( "LinePatternFill" ), QObject::tr( "Line pattern fill" ), OrvSymbolV2::Fill,
                                                    OrvLinePatternFillSymbolLayer::create, OrvLinePatternFillSymbolLayer::createFromSld ) );
  addSymbolLayerType( new OrvSymbolLayerV2Metadata( QStringLiteral( "PointPatternFill" ), QObject::tr( "Point pattern fill" ), OrvSymbolV2::Fill,
                                                    OrvPointPatternFillSymbolLayer::create, OrvPointPatternFillSymbolLayer::createFromSld ) );
  addSymbolLayerType( new OrvSymbolLayerV2Metadata( QStringLiteral( "SVGFill" ), QObject::tr( "SVG fill" ), OrvSymbolV2::Fill,
                                                    OrvSVGFillSymbolLayer::create, OrvSVGFillSymbolLayer::createFromSld ) );
  addSymbolLayerType( new OrvSymbolLayerV2Metadata( QStringLiteral( "RasterFill" ), QObject::tr( "Raster image fill" ), OrvSymbolV2::Fill,
                                                    OrvRasterFillSymbolLayer::create ) );
  addSymbolLayerType( new OrvSymbolLayerV2Metadata( QStringLiteral( "EllipseMarker" ), QObject::tr( "Ellipse marker" ), OrvSymbolV2::Marker,
                                                    OrvEllipseSymbolLayerV2::create, OrvEllipseSymbolLayerV2::createFromSld ) );
  addSymbolLayerType( new OrvSymbolLayerV2Metadata( QStringLiteral( "FilledMarker" ), QObject::tr( "Filled marker" ), OrvSymbolV2::Marker,
                                                    OrvFilledMarkerSymbolLayer::create ) );
  addSymbolLayerType( new OrvSymbolLayerV2Metadata( QStringLiteral( "FontMarker" ), QObject::tr( "Font marker" ), OrvSymbolV2::Marker,
                                                    OrvFontMarkerSymbolLayerV2::create, OrvFontMarkerSymbolLayerV2::createFromSld ) );
  addSymbolLayerType( new OrvSymbolLayerV2Metadata( QStringLiteral( "SvgMarker" ), QObject::tr( "SVG marker" ), OrvSymbolV2::Marker,
                                                    OrvSvgMarkerSymbolLayerV2::create, OrvSvgMarkerSymbolLayerV2::createFromSld ) );
  addSymbolLayerType( new OrvSymbolLayerV2Metadata( QStringLiteral( "VectorField" ), QObject::tr( "Vector field marker" ), OrvSymbolV2::Marker,
                                                    OrvVectorFieldSymbolLayer::create, OrvVectorFieldSymbolLayer::createFromSld ) );
  // The type is registered as Hybrid and symbolLayersForType() compares kinds exactly, so it is
  // not listed for Marker, Line or Fill; a caller that wants to offer it has to ask for Hybrid
  // too.
  addSymbolLayerType( new OrvSymbolLayerV2Metadata( QStringLiteral( "GeometryGenerator" ), QObject::tr( "Geometry generator" ), OrvSymbolV2::Hybrid,
                                                    OrvGeometryGeneratorSymbolLayerV2::create ) );
}

OrvSymbolLayerV2Registry::~OrvSymbolLayerV2Registry()
{
  // Deletes the map's values; mOrder holds just names and needs no such step.
  qDeleteAll( mMetadata );
}

OrvSymbolLayerV2Registry *OrvSymbolLayerV2Registry::instance()
{
  // A function-local static is initialised once, on the first call, even when several threads
  // arrive together.
  static OrvSymbolLayerV2Registry *sInstance = new OrvSymbolLayerV2Registry();
  return sInstance;
}

OrvSymbolLayerV2AbstractMetadata *OrvSymbolLayerV2Registry::symbolLayerMetadata( const QString &name ) const
{
  // QMap::value() gives null for an unknown name and, unlike operator[], adds no entry. The
  // metadata returned still belongs to the registry, so the caller must not delete it.
  return mMetadata.value( name );
}

bool OrvSymbolLayerV2Registry::addSymbolLayerType( OrvSymbolLayerV2AbstractMetadata *metadata )
{
  if ( !metadata )
    return false;
  // An empty name is refused in the same way as a taken one. The first registration wins: a later
  // type cannot replace a built-in one.
  if ( metadata->name().isEmpty() || mMetadata.contains( metadata->name() ) )
  {
    // Ownership has passed even on refusal, so the caller must not touch the pointer after a false
    // result.
    delete metadata;
    return false;
  }
  // Map and list grow together, so a name in mOrder has its entry in mMetadata;
  // symbolLayersForType() relies on this when it uses the looked-up pointer unchecked.
  mMetadata.insert( metadata->name(), metadata );
  mOrder << metadata->name();
  return true;
}

OrvSymbolLayerV2 *OrvSymbolLayerV2Registry::createSymbolLayer( const QString &name, const OrvStringMap &properties ) const
{
  OrvSymbolLayerV2AbstractMetadata *m = mMetadata.value( name );
  return m ? m->createSymbolLayer( properties ) : nullptr;
}

OrvSymbolLayerV2 *OrvSymbolLayerV2Registry::createSymbolLayerFromSld( const QString &name, QDomElement &element ) const
{
  OrvSymbolLayerV2AbstractMetadata *m = mMetadata.value( name );
  // Null has several causes here: an unknown name, a type without an SLD factory, or a factory
  // that returns null, as the one for "VectorField" does.
  return m ? m->createSymbolLayerFromSld( element ) : nullptr;
}

// Walks mOrder rather than the map, since QMap sorts by key. For Marker the list starts with
// SimpleMarker, then EllipseMarker; in map order EllipseMarker would come first.
QStringList OrvSymbolLayerV2Registry::symbolLayersForType( OrvSymbolV2::SymbolType type )
{
  QStringList names;
  for ( const QString &name : qAsConst( mOrder ) )
    if ( mMetadata.value( name )->type() == type )
      names << name;
  return names;
}

OrvSymbolLayerV2 *OrvSymbolLayerV2Registry::defaultSymbolLayer( OrvSymbolV2::SymbolType type )
{
  // The layers are made from an empty property map, so their factories fall back on their own
  // defaults. Hybrid has no case and ends in null.
  switch ( type )
  {
    case OrvSymbolV2::Marker:
      return instance()->createSymbolLayer( QStringLiteral( "SimpleMarker" ) );
    case OrvSymbolV2::Line:
      return instance()->createSymbolLayer( QStringLiteral( "SimpleLine" ) );
    case OrvSymbolV2::Fill:
      return instance()->createSymbolLayer( QStringLiteral( "SimpleFill" ) );
    default:
      return nullptr;
  }
}
