/*
 * Builds the expression scopes for a composition, an atlas and a single item, and stores the
 * custom variables that the composition and item scopes show. The setters write names and values
 * into two parallel list properties on the composition or item; the scope functions read those
 * lists back and add read-only values taken from the object at that moment. A scope is thus a
 * snapshot, and a new one has to be built once a variable, the page count or the atlas feature
 * changes. Each scope is allocated here and not kept, so the caller has to take it over.
 */
#include "composer/orvcomposerutils.h"

#include "composer/orvatlascomposition.h"
#include "composer/orvcomposeritem.h"
#include "composer/orvcomposition.h"
#include "expressions/orvexpressioncontext.h"
#include "geometry/orvgeometry.h"
#include "vector/orvvectorlayer.h"

// The expression scopes of print layouts (Python reaches them as functions
// of OrvExpressionContextUtils).

namespace
{
  // Compositions and items keep their variables as two custom properties,
  // the names and the values in the same order.
  template<class Holder>
  void addStoredVariables( const Holder *holder, OrvExpressionContextScope *scope )
  {
    const QStringList names = holder->customProperty( QStringLiteral( "variableNames" ) ).toStringList();
    const QStringList values = holder->customProperty( QStringLiteral( "variableValues" ) ).toStringList();
    // The shorter list bounds the loop: with three names and two values, the third name is skipped
    // instead of reading past the end.
    for ( int i = 0; i < std::min( names.count(), values.count() ); ++i )
      scope->setVariable( names.at( i ), values.at( i ) );
  }

  // Sets one variable and leaves the others as they are. With names [a, b] and values [1, 2],
  // setting b to 5 gives values [1, 5], while setting c to 7 appends to both lists. Values are
  // kept as text, so a number comes back as a string.
  template<class Holder>
  void storeVariable( Holder *holder, const QString &name, const QVariant &value )
  {
    if ( !holder )
      return;
    QStringList names = holder->customProperty( QStringLiteral( "variableNames" ) ).toStringList();
    QStringList values = holder->customProperty( QStringLiteral( "variableValues" ) ).toStringList();
    const int index = names.indexOf( name );
    if ( index >= 0 && index < values.size() )
    {
      values[index] = value.toString();
    }
    else
    {
      names << name;
      values << value.toString();
    }
    // The lists edited above are copies, so nothing changes on the holder until both are written
    // back, and they have to be written together to stay paired by index.
    holder->setCustomProperty( QStringLiteral( "variableNames" ), names );
    holder->setCustomProperty( QStringLiteral( "variableValues" ), values );
  }

  // Replaces the whole set: a stored variable that is not in the map is dropped, and an empty map
  // clears them all. QMap returns keys() and values() in the same ascending key order, so {b: 2,
  // a: 1} is stored as [a, b] and [1, 2] and the pairs stay matched.
  template<class Holder>
  void storeVariables( Holder *holder, const QMap<QString, QString> &variables )
  {
    if ( !holder )
      return;
    holder->setCustomProperty( QStringLiteral( "variableNames" ), QStringList( variables.keys() ) );
    holder->setCustomProperty( QStringLiteral( "variableValues" ), QStringList( variables.values() ) );
  }

  void addReadOnly( OrvExpressionContextScope *scope, const QString &name, const QVariant &value )
  {
    scope->addVariable( OrvExpressionContextScope::StaticVariable( name, value, true ) );
  }
}

OrvExpressionContextScope *OrvComposerUtils::compositionScope( const OrvComposition *composition )
{
  OrvExpressionContextScope *scope = new OrvExpressionContextScope( QObject::tr( "Composition" ) );
  // Without a composition the caller still gets a valid scope, only with no variables in it.
  if ( !composition )
    return scope;
  addStoredVariables( composition, scope );
  addReadOnly( scope, QStringLiteral( "layout_numpages" ), composition->numPages() );
  addReadOnly( scope, QStringLiteral( "layout_pageheight" ), composition->paperHeight() );
  addReadOnly( scope, QStringLiteral( "layout_pagewidth" ), composition->paperWidth() );
  addReadOnly( scope, QStringLiteral( "layout_dpi" ), composition->printResolution() );
  return scope;
}

void OrvComposerUtils::setCompositionVariable( OrvComposition *composition, const QString &name, const QVariant &value )
{
  storeVariable( composition, name, value );
}

void OrvComposerUtils::setCompositionVariables( OrvComposition *composition, const QMap<QString, QString> &variables )
{
  storeVariables( composition, variables );
}

OrvExpressionContextScope *OrvComposerUtils::compositionAtlasScope( const OrvAtlasComposition *atlas )
{
  OrvExpressionContextScope *scope = new OrvExpressionContextScope( QObject::tr( "Atlas" ) );
  const auto setReadOnly = [scope]( const QString &name, const QVariant &value )
  {
    addReadOnly( scope, name, value );
  };
  if ( !atlas )
  {
    // Placeholders, so that expressions naming them parse.
    setReadOnly( QStringLiteral( "atlas_totalfeatures" ), QVariant() );
    setReadOnly( QStringLiteral( "atlas_featurenumber" ), QVariant() );
    setReadOnly( QStringLiteral( "atlas_filename" ), QVariant() );
    setReadOnly( QStringLiteral( "atlas_pagename" ), QVariant() );
    setReadOnly( QStringLiteral( "atlas_feature" ), QVariant() );
    setReadOnly( QStringLiteral( "atlas_featureid" ), QVariant() );
    setReadOnly( QStringLiteral( "atlas_geometry" ), QVariant() );
    return scope;
  }
  setReadOnly( QStringLiteral( "atlas_totalfeatures" ), atlas->numFeatures() );
  // The atlas counts features from 0 and expressions see them from 1, so the first feature gives
  // 1; a current number of -1 gives 0.
  setReadOnly( QStringLiteral( "atlas_featurenumber" ), atlas->currentFeatureNumber() + 1 );
  setReadOnly( QStringLiteral( "atlas_filename" ), atlas->currentFilename() );
  setReadOnly( QStringLiteral( "atlas_pagename" ), atlas->currentPageName() );
  // The layer and feature variables need an enabled atlas that has a coverage layer and stands on
  // a feature; coverageLayer() is dereferenced below and relies on this test.
  if ( atlas->enabled() && atlas->coverageLayer() && atlas->currentFeatureNumber() >= 0 )
  {
    const OrvFeature feature = atlas->feature();
    setReadOnly( QStringLiteral( "atlas_layerid" ), atlas->coverageLayer()->id() );
    setReadOnly( QStringLiteral( "atlas_layername" ), atlas->coverageLayer()->name() );
    setReadOnly( QStringLiteral( "atlas_feature" ), QVariant::fromValue( feature ) );
    setReadOnly( QStringLiteral( "atlas_featureid" ), feature.id() );
    // The geometry pointer may be null, and an empty geometry then takes its place, so the
    // variable holds the same type either way.
    setReadOnly( QStringLiteral( "atlas_geometry" ), QVariant::fromValue( feature.constGeometry() ? *feature.constGeometry() : OrvGeometry() ) );
    scope->setFeature( feature );
  }
  return scope;
}

// OrvComposerFrame::createExpressionContext() puts this scope on top of the multi-frame's context.
// A null item gives an empty scope.
OrvExpressionContextScope *OrvComposerUtils::composerItemScope( const OrvComposerItem *composerItem )
{
  OrvExpressionContextScope *scope = new OrvExpressionContextScope( QObject::tr( "Composer Item" ) );
  if ( !composerItem )
    return scope;
  addStoredVariables( composerItem, scope );
  addReadOnly( scope, QStringLiteral( "item_id" ), composerItem->id() );
  addReadOnly( scope, QStringLiteral( "item_uuid" ), composerItem->uuid() );
  addReadOnly( scope, QStringLiteral( "layout_page" ), composerItem->page() );
  return scope;
}

void OrvComposerUtils::setComposerItemVariable( OrvComposerItem *composerItem, const QString &name, const QVariant &value )
{
  storeVariable( composerItem, name, value );
}

void OrvComposerUtils::setComposerItemVariables( OrvComposerItem *composerItem, const QMap<QString, QString> &variables )
{
  storeVariables( composerItem, variables );
}
