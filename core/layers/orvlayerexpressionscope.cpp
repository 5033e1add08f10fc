// The expression context scope of a map layer and the variables a layer
// keeps: the expression context utilities know layers only by a forward
// declaration.
#include "expressions/orvexpressioncontext.h"

#include "expressions/orvexpression_p.h"
#include "layers/orvmaplayer.h"

namespace
{
  const QString NAMES = QStringLiteral( "variableNames" );
  const QString VALUES = QStringLiteral( "variableValues" );
}

OrvExpressionContextScope *OrvExpressionContextUtils::layerScope( const OrvMapLayer *layer )
{
  OrvExpressionContextScope *scope = new OrvExpressionContextScope( QStringLiteral( "Layer" ) );
  if ( !layer )
    return scope;
  const QStringList names = layer->customProperty( NAMES ).toStringList();
  const QStringList values = layer->customProperty( VALUES ).toStringList();
  for ( int i = 0; i < names.size() && i < values.size(); ++i )
    scope->setVariable( names.at( i ), values.at( i ) );
  scope->addVariable( OrvExpressionContextScope::StaticVariable( QStringLiteral( "layer_name" ), layer->name(), true ) );
  scope->addVariable( OrvExpressionContextScope::StaticVariable( QStringLiteral( "layer_id" ), layer->id(), true ) );
  return scope;
}

void OrvExpressionContextUtils::setLayerVariable( OrvMapLayer *layer, const QString &name, const QVariant &value )
{
  if ( !layer )
    return;
  QStringList names = layer->customProperty( NAMES ).toStringList();
  QStringList values = layer->customProperty( VALUES ).toStringList();
  // Both lists are kept the same length: a broken pair is repaired, never indexed past.
  while ( values.size() < names.size() )
    values << QString();
  while ( names.size() < values.size() )
    values.removeLast();
  const QString text = OrvExpressionUtils::getString( value );
  const int i = names.indexOf( name );
  if ( i >= 0 )
    values[i] = text;
  else
  {
    names << name;
    values << text;
  }
  layer->setCustomProperty( NAMES, names );
  layer->setCustomProperty( VALUES, values );
}

void OrvExpressionContextUtils::setLayerVariables( OrvMapLayer *layer, const QMap<QString, QString> &variables )
{
  if ( !layer )
    return;
  layer->setCustomProperty( NAMES, QStringList( variables.keys() ) );
  layer->setCustomProperty( VALUES, QStringList( variables.values() ) );
}
