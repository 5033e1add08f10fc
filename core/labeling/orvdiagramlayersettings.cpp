/*
 * Keeps, copies, saves and loads the placement record of a layer's diagrams, and gives vector
 * layers a factory object through which they handle that record and their diagram renderer. The
 * renderer and the two transforms each have two pointers: a public one for use and a private one
 * that marks what the record must delete. Copying clones whatever the public pointers show, while
 * the setters and release methods move ownership. The XML reader and writer cover the plain
 * values, so the field list and the pointers are untouched by a load.
 */
#include "labeling/orvdiagramlayersettings.h"

#include <algorithm>
#include <cmath>

#include "crs/orvcoordinatetransform.h"
#include "labeling/orvdiagramrendererv2.h"
#include "rendering/orvmaptopixel.h"
#include "vector/orvvectorlayer.h"
#include "vector/orvvectorlayerfactories.h"

OrvDiagramLayerSettings::OrvDiagramLayerSettings()
  : placement( AroundPoint )
  , placementFlags( OnLine )
  , priority( 5 )
  , zIndex( 0.0 )
  , obstacle( false )
  , dist( 0.0 )
  , renderer( nullptr )
  , ct( nullptr )
  , xform( nullptr )
  , xPosColumn( -1 )
  , yPosColumn( -1 )
  , showAll( true )
{
}

OrvDiagramLayerSettings::OrvDiagramLayerSettings( const OrvDiagramLayerSettings &rh )
  : placement( rh.placement )
  , placementFlags( rh.placementFlags )
  , priority( rh.priority )
  , zIndex( rh.zIndex )
  , obstacle( rh.obstacle )
  , dist( rh.dist )
  , renderer( nullptr )
  , ct( nullptr )
  , xform( nullptr )
  , fields( rh.fields )
  , xPosColumn( rh.xPosColumn )
  , yPosColumn( rh.yPosColumn )
  , showAll( rh.showAll )
{
  // The three pointers start as null above and get new objects here, so destroying either record
  // leaves the other's objects alone.
  copyPointers( rh );
}

OrvDiagramLayerSettings &OrvDiagramLayerSettings::operator=( const OrvDiagramLayerSettings &rh )
{
  if ( this == &rh )
    return *this;
  placement = rh.placement;
  placementFlags = rh.placementFlags;
  priority = rh.priority;
  zIndex = rh.zIndex;
  obstacle = rh.obstacle;
  dist = rh.dist;
  fields = rh.fields;
  xPosColumn = rh.xPosColumn;
  yPosColumn = rh.yPosColumn;
  showAll = rh.showAll;
  // Copies first: rh may point at what this record owns.
  OrvDiagramRendererV2 *r = rh.renderer ? rh.renderer->clone() : nullptr;
  OrvCoordinateTransform *t = rh.ct ? rh.ct->clone() : nullptr;
  OrvMapToPixel *m = rh.xform ? new OrvMapToPixel( *rh.xform ) : nullptr;
  // deleteOwned() clears just the owning pointers, so the three assignments below must follow at
  // once: until then the public pointers may still show deleted objects.
  deleteOwned();
  renderer = mOwnedRenderer = r;
  ct = mOwnedCt = t;
  xform = mOwnedXform = m;
  return *this;
}

OrvDiagramLayerSettings::~OrvDiagramLayerSettings()
{
  deleteOwned();
}

void OrvDiagramLayerSettings::copyPointers( const OrvDiagramLayerSettings &rh )
{
  renderer = mOwnedRenderer = rh.renderer ? rh.renderer->clone() : nullptr;
  ct = mOwnedCt = rh.ct ? rh.ct->clone() : nullptr;
  xform = mOwnedXform = rh.xform ? new OrvMapToPixel( *rh.xform ) : nullptr;
}

// Nulls each owning pointer after its delete, so a second call does nothing.
void OrvDiagramLayerSettings::deleteOwned()
{
  delete mOwnedRenderer;
  mOwnedRenderer = nullptr;
  delete mOwnedCt;
  mOwnedCt = nullptr;
  delete mOwnedXform;
  mOwnedXform = nullptr;
}

// The public member can hold any number cast to the enum, so named values pass through and the
// rest fall out of the switch. A stored 9 comes back as AroundPoint, while the member itself stays
// 9. writeXML() uses this to write a number that readXML() accepts.
OrvDiagramLayerSettings::Placement OrvDiagramLayerSettings::validPlacement() const
{
  switch ( placement )
  {
    case AroundPoint:
    case OverPoint:
    case Line:
    case Curved:
    case Horizontal:
    case Free:
      return placement;
  }
  return AroundPoint;
}

void OrvDiagramLayerSettings::setRenderer( OrvDiagramRendererV2 *diagramRenderer )
{
  // Passing the owned renderer again must not delete it, so the public member is just pointed back
  // at it. Null with nothing owned also takes this path and drops a borrowed pointer without
  // deleting its object.
  if ( diagramRenderer == mOwnedRenderer )
  {
    renderer = diagramRenderer;
    return;
  }
  // Both members show the new renderer before the old one's destructor runs.
  OrvDiagramRendererV2 *old = mOwnedRenderer;
  renderer = mOwnedRenderer = diagramRenderer;
  delete old;
}

// Works like setRenderer(): a transform that was merely stored in ct becomes owned once it is
// handed in here, so the caller must not delete it afterwards.
void OrvDiagramLayerSettings::setCoordinateTransform( OrvCoordinateTransform *transform )
{
  if ( transform == mOwnedCt )
  {
    ct = transform;
    return;
  }
  OrvCoordinateTransform *old = mOwnedCt;
  ct = mOwnedCt = transform;
  delete old;
}

void OrvDiagramLayerSettings::setMapToPixel( OrvMapToPixel *mapToPixel )
{
  if ( mapToPixel == mOwnedXform )
  {
    xform = mapToPixel;
    return;
  }
  OrvMapToPixel *old = mOwnedXform;
  // A borrowed object in xform is dropped without a delete, since only the old owned one is freed.
  xform = mOwnedXform = mapToPixel;
  delete old;
}

// After the release xform is valid only as long as the new owner keeps the object alive. The
// destructor and the next setMapToPixel() leave that object alone.
OrvMapToPixel *OrvDiagramLayerSettings::releaseMapToPixel()
{
  OrvMapToPixel *m = mOwnedXform;
  mOwnedXform = nullptr;
  return m;
}

OrvDiagramRendererV2 *OrvDiagramLayerSettings::releaseRenderer()
{
  OrvDiagramRendererV2 *r = mOwnedRenderer;
  mOwnedRenderer = nullptr;
  return r;
}

OrvCoordinateTransform *OrvDiagramLayerSettings::releaseCoordinateTransform()
{
  OrvCoordinateTransform *t = mOwnedCt;
  mOwnedCt = nullptr;
  return t;
}

// Each value falls back to its constructor default when its attribute is missing or unreadable, so
// a load replaces all the plain values and never mixes in old ones.
void OrvDiagramLayerSettings::readXML( const QDomElement &element, const OrvVectorLayer *layer )
{
  Q_UNUSED( layer );
  QDomElement elem = element;
  if ( elem.tagName() != QLatin1String( "DiagramLayerSettings" ) )
  {
    // The caller may pass the settings element or its parent. If neither fits, the attributes are
    // looked up on the given element itself.
    const QDomElement child = element.firstChildElement( QStringLiteral( "DiagramLayerSettings" ) );
    if ( !child.isNull() )
      elem = child;
  }
  auto integer = [&elem]( const char *name, int fallback ) {
    bool ok = false;
    const int v = elem.attribute( QLatin1String( name ) ).toInt( &ok );
    return ok ? v : fallback;
  };
  auto number = [&elem]( const char *name, double fallback ) {
    bool ok = false;
    const double v = elem.attribute( QLatin1String( name ) ).toDouble( &ok );
    return ok && std::isfinite( v ) ? v : fallback;
  };
  const int p = integer( "placement", AroundPoint );
  // The test relies on AroundPoint and Free being the first and last values of the enum: 5 is read
  // as Free, 6 as AroundPoint. A placement added after Free needs this bound moved.
  placement = p >= AroundPoint && p <= Free ? static_cast<Placement>( p ) : AroundPoint;
  bool ok = false;
  const uint flags = elem.attribute( QStringLiteral( "linePlacementFlags" ) ).toUInt( &ok );
  // Drops bits that no flag has: 18 (16 + 2) becomes 2, AboveLine. A readable 0 stays 0; only a
  // missing or unreadable value gives OnLine.
  placementFlags = ok ? flags & ( OnLine | AboveLine | BelowLine | MapOrientation ) : static_cast<uint>( OnLine );
  // Keeps the priority within 0 to 10, so 15 is read as 10 and a missing value as 5.
  priority = std::clamp( integer( "priority", 5 ), 0, 10 );
  zIndex = number( "zIndex", 0.0 );
  obstacle = integer( "obstacle", 0 ) != 0;
  dist = number( "dist", 0.0 );
  xPosColumn = integer( "xPosColumn", -1 );
  yPosColumn = integer( "yPosColumn", -1 );
  showAll = integer( "showAll", 1 ) != 0;
}

void OrvDiagramLayerSettings::writeXML( QDomElement &layerElem, QDomDocument &doc, const OrvVectorLayer *layer ) const
{
  Q_UNUSED( layer );
  QDomElement e = doc.createElement( QStringLiteral( "DiagramLayerSettings" ) );
  e.setAttribute( QStringLiteral( "placement" ), static_cast<int>( validPlacement() ) );
  e.setAttribute( QStringLiteral( "linePlacementFlags" ), placementFlags );
  e.setAttribute( QStringLiteral( "priority" ), priority );
  // Seventeen significant digits are enough for a double to be read back as exactly the same
  // value.
  e.setAttribute( QStringLiteral( "zIndex" ), QString::number( zIndex, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "obstacle" ), obstacle ? 1 : 0 );
  e.setAttribute( QStringLiteral( "dist" ), QString::number( dist, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "xPosColumn" ), xPosColumn );
  e.setAttribute( QStringLiteral( "yPosColumn" ), yPosColumn );
  e.setAttribute( QStringLiteral( "showAll" ), showAll ? 1 : 0 );
  layerElem.appendChild( e );
}

// Joins the fields the renderer reads with those that hold a fixed position. The column numbers
// are looked up in the list passed in, not in the fields member, and -1 or a number past its end
// adds nothing.
QSet<QString> OrvDiagramLayerSettings::referencedFields( const OrvExpressionContext &context, const OrvFields &fieldsParameter ) const
{
  QSet<QString> referenced;
  if ( renderer )
    referenced = renderer->referencedFields( context, fieldsParameter );
  if ( xPosColumn >= 0 && xPosColumn < fieldsParameter.count() )
    referenced << fieldsParameter.at( xPosColumn ).name();
  if ( yPosColumn >= 0 && yPosColumn < fieldsParameter.count() )
    referenced << fieldsParameter.at( yPosColumn ).name();
  return referenced;
}

namespace
{
  // The vector layer's diagram members go through this: the layer lives below the diagrams.
  class LayerDiagramFactory : public OrvVectorLayerDiagramFactory
  {
    public:
      void deleteRenderer( OrvDiagramRendererV2 *r ) override
      {
        delete r;
      }

      // Never returns null: without a source the caller gets default settings, which it must free
      // through deleteSettings().
      OrvDiagramLayerSettings *copySettings( const OrvDiagramLayerSettings *s ) override
      {
        return s ? new OrvDiagramLayerSettings( *s ) : new OrvDiagramLayerSettings();
      }

      void assignSettings( OrvDiagramLayerSettings *target, const OrvDiagramLayerSettings &source ) override
      {
        *target = source;
      }

      void deleteSettings( OrvDiagramLayerSettings *s ) override
      {
        delete s;
      }

      bool rendererEnabled( const OrvDiagramRendererV2 *r ) override
      {
        return r && r->isEnabled();
      }

      // Sets the renderer even when it is null, so loading a layer element without one replaces
      // the renderer the layer had. Settings the layer already has stay when the XML holds none;
      // defaults are set only if there is a renderer and no settings yet.
      void readXml( OrvVectorLayer *layer, const QDomNode &node ) override
      {
        const QDomElement elem = node.toElement();
        OrvDiagramRendererV2 *r = OrvDiagramRendererV2::createFromXml( elem, layer );
        layer->setDiagramRenderer( r );
        const QDomElement settingsElem = elem.firstChildElement( QStringLiteral( "DiagramLayerSettings" ) );
        if ( !settingsElem.isNull() )
        {
          OrvDiagramLayerSettings s;
          s.readXML( settingsElem, layer );
          layer->setDiagramLayerSettings( s );
        }
        else if ( r && !layer->diagramLayerSettings() )
          layer->setDiagramLayerSettings( OrvDiagramLayerSettings() );
      }

      void writeXml( const OrvVectorLayer *layer, QDomNode &node, QDomDocument &doc ) override
      {
        // A QDomElement refers to the same node as the QDomNode it came from, so what is appended
        // to elem lands in the caller's document.
        QDomElement elem = node.toElement();
        if ( elem.isNull() )
          return;
        if ( const OrvDiagramRendererV2 *r = layer->diagramRenderer() )
          r->writeXML( elem, doc, layer );
        if ( const OrvDiagramLayerSettings *s = layer->diagramLayerSettings() )
          s->writeXML( elem, doc, layer );
      }
  };
}

void OrvDiagramLayerSettings::registerLayerFactory()
{
  // The registry is given a pointer, so the factory is a static object that outlives this call.
  // Calling again passes the same object.
  static LayerDiagramFactory factory;
  OrvVectorLayerDiagramFactory::registerFactory( &factory );
}
