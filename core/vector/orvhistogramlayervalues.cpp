// A histogram's values read from a vector layer: kept with the layer, which
// the histogram knows only by a forward declaration.
#include "stats/orvhistogram.h"

#include "vector/orvvectorlayer.h"

bool OrvHistogram::setValues( OrvVectorLayer *layer, const QString &fieldOrExpression )
{
  if ( !layer )
    return false;
  bool ok = false;
  const QList<double> values = layer->getDoubleValues( fieldOrExpression, ok );
  if ( !ok )
    return false;
  setValues( values );
  return true;
}
