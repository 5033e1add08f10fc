#ifndef ORVLAYERSTYLETARGET_H
#define ORVLAYERSTYLETARGET_H

#include <QString>

/**
 * The table a style stored in a data source belongs to: styles live in a
 * "layer_styles" table of the layer's own database, one row per style,
 * keyed by the layer's table and geometry column.
 */
struct OrvLayerStyleTarget
{
  QString catalog;
  QString schema;
  QString table;
  QString geometryColumn;
};

/**
 * One style to store: the layer's style document, its SLD rendering, and
 * what users see of it.
 */
struct OrvLayerStyleRecord
{
  QString name;
  QString description;
  QString styleXml;
  QString sld;
  QString ui;
  bool useAsDefault = false;
};

#endif
