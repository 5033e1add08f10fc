// Expression functions and scopes that need the project's layers, symbols
// or colours: the expression classes know none of them.
#include "expressions/orvexpressioncontext.h"

#include <QMutex>

#include "symbology/symbols/orvcolorscheme.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "geometry/orvgeometry.h"
#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerregistry.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvsymbolv2.h"
#include "vector/orvvectorlayer.h"

namespace
{
  //! A layer of the registry named by its id, or else by its name.
  OrvMapLayer *layerNamed( const QVariant &value )
  {
    // An argument may already carry a layer pointer; anything else is read as text.
    if ( OrvMapLayer *layer = value.value<OrvMapLayer *>() )
      return layer;
    const QString text = value.toString();
    OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
    if ( OrvMapLayer *layer = registry->mapLayer( text ) )
      return layer;
    // Layer names need not be unique, so the first match is taken; an id is the way to name one
    // certain layer. The result is null if neither matches, and callers must test for it.
    const QList<OrvMapLayer *> byName = registry->mapLayersByName( text );
    return byName.isEmpty() ? nullptr : byName.first();
  }

  QString typeName( const OrvMapLayer *layer )
  {
    // The layer must not be null. A type outside these cases gives an empty string.
    switch ( layer->type() )
    {
      case OrvMapLayer::VectorLayer:
        return QStringLiteral( "Vector" );
      case OrvMapLayer::RasterLayer:
        return QStringLiteral( "Raster" );
      case OrvMapLayer::PluginLayer:
        return QStringLiteral( "Plugin" );
    }
    return QString();
  }

  QString geometryTypeName( Orvo::GeometryType type )
  {
    switch ( type )
    {
      case Orvo::Point:
        return QStringLiteral( "Point" );
      case Orvo::Line:
        return QStringLiteral( "Line" );
      case Orvo::Polygon:
        return QStringLiteral( "Polygon" );
      case Orvo::NoGeometry:
        return QStringLiteral( "No geometry" );
      default:
        return QStringLiteral( "Unknown geometry" );
    }
  }

  //! layer_property(layer, property): a property of a layer of the project.
  class LayerPropertyFunction : public OrvExpression::Function
  {
    public:
      LayerPropertyFunction()
        : Function( QStringLiteral( "layer_property" ), 2, QStringLiteral( "General" ),
                    QStringLiteral( "The value of a property of a layer (given by id or name): name, id, title, abstract, "
                                    "keywords, data_url, attribution, attribution_url, source, min_scale, max_scale, "
                                    "crs, crs_definition, extent, type, storage_type or geometry_type." ) )
      {}

      QVariant func( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent ) override
      {
        // value() yields an invalid variant for a missing argument instead of reading past the end
        // of the list.
        OrvMapLayer *layer = layerNamed( values.value( 0 ) );
        if ( !layer )
        {
          // The error goes to the parent expression, which lets the user tell a missing layer from
          // a property that is merely empty.
          parent->setEvalErrorString( QStringLiteral( "No layer \"%1\"" ).arg( values.value( 0 ).toString() ) );
          return QVariant();
        }
        // Spaces around the name and its case do not matter, so " CRS " finds "crs".
        const QString property = values.value( 1 ).toString().trimmed().toLower();
        if ( property == QLatin1String( "name" ) )
          return layer->name();
        if ( property == QLatin1String( "id" ) )
          return layer->id();
        if ( property == QLatin1String( "title" ) )
          return layer->title();
        if ( property == QLatin1String( "abstract" ) )
          return layer->abstract();
        if ( property == QLatin1String( "keywords" ) )
          return layer->keywordList();
        if ( property == QLatin1String( "data_url" ) )
          return layer->dataUrl();
        if ( property == QLatin1String( "attribution" ) )
          return layer->attribution();
        if ( property == QLatin1String( "attribution_url" ) )
          return layer->attributionUrl();
        if ( property == QLatin1String( "source" ) )
          return layer->publicSource();
        if ( property == QLatin1String( "min_scale" ) )
          return layer->minimumScale();
        if ( property == QLatin1String( "max_scale" ) )
          return layer->maximumScale();
        // This gives the identifier of the reference system, while crs_definition below gives its
        // full projection string.
        if ( property == QLatin1String( "crs" ) )
          return layer->crs().authid();
        if ( property == QLatin1String( "crs_definition" ) )
          return layer->crs().toProj4();
        // The extent is returned as a geometry and not as text, so that other geometry functions
        // can work on it.
        if ( property == QLatin1String( "extent" ) )
          return QVariant::fromValue( OrvGeometry::fromRect( layer->extent() ) );
        if ( property == QLatin1String( "type" ) )
          return typeName( layer );
        // The properties above exist for every kind of layer; the two below need a vector layer.
        // For other layers the cast gives null, and the result is then a null value without an
        // error.
        OrvVectorLayer *vlayer = qobject_cast<OrvVectorLayer *>( layer );
        if ( property == QLatin1String( "storage_type" ) )
          return vlayer ? QVariant( vlayer->storageType() ) : QVariant();
        if ( property == QLatin1String( "geometry_type" ) )
          return vlayer ? QVariant( geometryTypeName( vlayer->geometryType() ) ) : QVariant();
        // Reached only when no name matched. The message shows the argument as it was typed,
        // before trimming and lowering.
        parent->setEvalErrorString( QStringLiteral( "Unknown layer property \"%1\"" ).arg( values.value( 1 ).toString() ) );
        return QVariant();
      }
  };

  //! get_feature(layer, attribute, value): the first feature of a layer whose attribute has the value.
  class GetFeatureFunction : public OrvExpression::Function
  {
    public:
      GetFeatureFunction()
        : Function( QStringLiteral( "get_feature" ), 3, QStringLiteral( "Record" ),
                    QStringLiteral( "The first feature of a vector layer (given by id or name) whose attribute has the value." ) )
      {}

      // Finds the layer, checks the field, then reads at most one feature through a filter. A
      // layer or field that does not exist and a failed read set an error; a search that simply
      // finds nothing returns null without one.
      QVariant func( const QVariantList &values, const OrvExpressionContext *, OrvExpression *parent ) override
      {
        // The cast passes null through, so the one test below covers both an unknown layer and a
        // layer that is not a vector layer.
        OrvVectorLayer *layer = qobject_cast<OrvVectorLayer *>( layerNamed( values.value( 0 ) ) );
        if ( !layer )
        {
          parent->setEvalErrorString( QStringLiteral( "No vector layer \"%1\"" ).arg( values.value( 0 ).toString() ) );
          return QVariant();
        }
        const QString attribute = values.value( 1 ).toString();
        // Checked before the filter is built, so a misspelt field is reported by name instead of
        // looking like a search without a match.
        const int index = layer->fields().fieldNameIndex( attribute );
        if ( index < 0 )
        {
          parent->setEvalErrorString( QStringLiteral( "No field \"%1\" in layer \"%2\"" ).arg( attribute, layer->name() ) );
          return QVariant();
        }
        // The name and the value reach the filter quoted, never as text of their own.
        const QVariant value = values.value( 2 );
        // A comparison with NULL by "=" is never true in SQL logic, so a null value needs the IS
        // NULL form. In the other form both texts go into a single arg() call, which fills the
        // places at once: a value that itself contains "%1" is left as it is, where chained calls
        // would replace it.
        const QString filter = value.isNull()
                               ? QStringLiteral( "%1 IS NULL" ).arg( OrvExpression::quotedColumnRef( attribute ) )
                               : QStringLiteral( "%1 = %2" ).arg( OrvExpression::quotedColumnRef( attribute ), OrvExpression::quotedValue( value ) );
        OrvFeatureRequest request;
        request.setFilterExpression( filter );
        // One feature is enough, and the limit spares reading the rest. The request sets no order,
        // so when several features match, which one comes first depends on the layer.
        request.setLimit( 1 );
        OrvFeatureIterator it = layer->getFeatures( request );
        OrvFeature feature;
        if ( !it.nextFeature( feature ) )
        {
          // No feature read is not "no such feature" when the layer could not be read.
          if ( !it.readError().isEmpty() )
            parent->setEvalErrorString( QStringLiteral( "Layer \"%1\" cannot be read: %2" ).arg( layer->name(), it.readError() ) );
          return QVariant();
        }
        // The whole feature is returned wrapped in a variant, not just the attribute that was
        // searched.
        return QVariant::fromValue( feature );
      }
  };

  //! project_color(name): a colour of the project's colour scheme, by name.
  class ProjectColorFunction : public OrvExpression::Function
  {
    public:
      ProjectColorFunction()
        : Function( QStringLiteral( "project_color" ), 1, QStringLiteral( "Color" ),
                    QStringLiteral( "A colour of the project's colour scheme by its name (as \"r,g,b,a\")." ) )
      {}

      // The scheme is fetched anew on each call, so a colour changed in the project shows at the
      // next evaluation. The cost is a walk through the list for each evaluated feature.
      QVariant func( const QVariantList &values, const OrvExpressionContext *, OrvExpression * ) override
      {
        const QString name = values.value( 0 ).toString();
        OrvProjectColorScheme scheme;
        const OrvNamedColorList colours = scheme.fetchColors();
        for ( const auto &colour : colours )
        {
          // Each entry pairs the colour (first) with its name (second). Case is ignored, so
          // "Water" and "water" are the same name here and the earlier entry wins.
          if ( colour.second.compare( name, Qt::CaseInsensitive ) == 0 )
            return OrvSymbolLayerV2Utils::encodeColor( colour.first );
        }
        // An unknown name gives a null value and sets no error, unlike the two functions above.
        return QVariant();
      }
  };
}

// Can be called repeatedly: each function is registered only if its name is not yet taken, and
// each name is tested by itself.
void OrvExpressionContextUtils::registerContextFunctions()
{
  // The lock makes the test and the registration one step. Without it, two threads calling this at
  // the same time could both find a name free and register it twice.
  static QMutex sMutex;
  QMutexLocker locker( &sMutex );
  if ( !OrvExpression::isFunctionName( QStringLiteral( "layer_property" ) ) )
    OrvExpression::registerFunction( new LayerPropertyFunction(), true );
  if ( !OrvExpression::isFunctionName( QStringLiteral( "get_feature" ) ) )
    OrvExpression::registerFunction( new GetFeatureFunction(), true );
  if ( !OrvExpression::isFunctionName( QStringLiteral( "project_color" ) ) )
    OrvExpression::registerFunction( new ProjectColorFunction(), true );
}

// Puts the colour and angle of a symbol into the given scope and returns that same scope, not a
// new one, so ownership does not change. Without a scope there is nothing to fill and the result
// is null.
OrvExpressionContextScope *OrvExpressionContextUtils::updateSymbolScope( const OrvSymbolV2 *symbol, OrvExpressionContextScope *symbolScope )
{
  if ( !symbolScope )
    return nullptr;
  const QColor colour = symbol ? symbol->color() : QColor();
  // Without a symbol the variable is still added, with a null value, so expressions that use it
  // find the name defined.
  symbolScope->addVariable( OrvExpressionContextScope::StaticVariable( QStringLiteral( "symbol_color" ),
                            symbol ? QVariant( OrvSymbolLayerV2Utils::encodeColor( colour ) ) : QVariant(), true ) );
  double angle = 0.0;
  // The type test is what makes the static cast valid, as only markers have this angle. For other
  // symbols, or none, the angle stays 0.
  if ( symbol && symbol->type() == OrvSymbolV2::Marker )
    angle = static_cast<const OrvMarkerSymbolV2 *>( symbol )->angle();
  symbolScope->addVariable( OrvExpressionContextScope::StaticVariable( QStringLiteral( "symbol_angle" ), angle, true ) );
  return symbolScope;
}
