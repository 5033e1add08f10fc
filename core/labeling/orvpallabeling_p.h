#ifndef ORVPALLABELING_P_H
#define ORVPALLABELING_P_H

// What the parts of the label engine share (feature building, data-defined
// values, drawing); not part of the engine's interface.

#include <QFontMetricsF>
#include <QHash>
#include <QMap>
#include <QPainterPath>
#include <QPolygonF>
#include <QVariant>
#include <cmath>
#include <memory>

#include "expressions/orvexpression.h"
#include "labeling/orvpallabeling.h"
#include "rendering/orvrendercontext.h"
#include "symbology/renderers/orvfeaturerendererv2.h"

namespace OrvPalLabelingPrivate
{
  const double kPi = 3.14159265358979323846;

  //! The area of a ring in its own units (either orientation).
  inline double ringArea( const QPolygonF &r )
  {
    double a = 0;
    for ( int i = 0, j = r.size() - 1; i < r.size(); j = i++ )
      a += ( r.at( j ).x() + r.at( i ).x() ) * ( r.at( j ).y() - r.at( i ).y() );
    return std::fabs( a / 2 );
  }

  //! The length of a polyline.
  inline double polylineLength( const QPolygonF &l )
  {
    double len = 0;
    for ( int i = 1; i < l.size(); ++i )
      len += std::hypot( l.at( i ).x() - l.at( i - 1 ).x(), l.at( i ).y() - l.at( i - 1 ).y() );
    return len;
  }

  //! \a c with \a transp percent (0 to 100) more transparency.
  QColor withTransparency( QColor c, int transp );

  // Readers of data-defined values: false when the value is null or unusable.
  bool toBool( const QVariant &v, bool &out );
  bool toDouble( const QVariant &v, double &out );
  bool toColor( const QVariant &v, QColor &out );

  //! What a data-defined property's value changes.
  enum class DataDefinedUse
  {
    Style,     //!< how the label is drawn: the label gets a style of its own
    Placement, //!< the text or where the label goes: read from the settings while the feature is built
    Feature,   //!< read by the feature building itself (visibility, a fixed position)
  };

  //! The settings groups of the data-defined properties, as the protected appliers of the engine take them.
  enum class DataDefinedGroup
  {
    TextStyle,
    TextFormatting,
    Buffer,
    Shape,
    Shadow,
    Placement,
    Rendering,
  };

  /**
   * One data-defined property: what it changes, its group and how its value
   * is written into a copy of the layer's settings (false when the value
   * cannot be used; the settings then keep their own value).
   */
  struct DataDefinedEntry
  {
    OrvPalLayerSettings::DataDefinedProperties property;
    DataDefinedUse use;
    DataDefinedGroup group;
    bool ( *apply )( OrvPalLayerSettings &s, const QVariant &v );
  };

  //! Every data-defined property the engine applies.
  const QVector<DataDefinedEntry> &dataDefinedTable();
  //! The table's entry of \a p; null for a property the engine does not apply.
  const DataDefinedEntry *dataDefinedEntry( OrvPalLayerSettings::DataDefinedProperties p );

  typedef QMap<OrvPalLayerSettings::DataDefinedProperties, QVariant> DataDefinedValues;

  //! Writes the values of \a values whose entries are in \a group into \a s.
  void applyDataDefinedGroup( OrvPalLayerSettings &s, const DataDefinedValues &values, DataDefinedGroup group );

  //! Where line \a i of a placed label starts on its baseline, in its box from (0, 0) to (w, h), y down.
  QPointF lineOrigin( const OrvLabelPlacerFeature &f, int quadrant, int i );
  //! The text of a placed label as a path, in its box.
  QPainterPath textPath( const OrvLabelPlacerFeature &f, int quadrant );

  /**
   * The label's background shape, shadow, buffer and text (as path) in that
   * order; the text's decorations hang from the baseline of its first line.
   * Without \a withText, the shape alone: the caller writes the text itself.
   * \a labelAngle (radians, clockwise on the output) is the rotation the
   * painter already has, which shapes of a fixed rotation undo.
   */
  void drawComponents( QPainter *p, const OrvLabelStyle &st, const QPainterPath &path, const QRectF &box, double baseline, bool withText = true,
                       double labelAngle = 0.0 );
}

struct OrvPalLabeling::LayerData
{
  OrvPalLayerSettings settings;
  //! The layer's name, for the messages of failed labels.
  QString layerName;
  OrvFields fields;
  int fieldIndex = -1;
  std::unique_ptr<OrvExpression> expression;
  OrvLabelStylePtr style;
  std::unique_ptr<QFontMetricsF> metrics;
  const OrvCoordinateTransform *ct = nullptr;
  int index = 0;
  int count = 0;
  bool anyDataDefined = false;
  //! The layer keeps labels off its features and draws none of its own.
  bool obstacleOnly = false;
  //! Line labels waiting to be merged (mergeLines), by their text; each holds one line.
  QHash<QString, QVector<OrvLabelPlacerFeature>> pendingMerge;
  //! The lines of those labels' features as obstacles, with their factors.
  QHash<QString, QVector<QPair<QVector<QPolygonF>, double>>> pendingObstacles;
  //! The smallest length a merged line is labelled at (output pixels).
  double mergeMinLength = 0;
  //! With offsets from the symbol bounds, a copy of the layer's renderer started in symbolContext, which tells each feature's symbols.
  std::unique_ptr<OrvFeatureRendererV2> symbolRenderer;
  OrvRenderContext symbolContext;

  LayerData() = default;
  LayerData( const LayerData & ) = delete;
  LayerData &operator=( const LayerData & ) = delete;
  ~LayerData()
  {
    if ( symbolRenderer )
      symbolRenderer->stopRender( symbolContext );
  }

  //! The advance of \a text in the layer's font, measured once per text.
  double advance( const QString &text )
  {
    return measured( advances, text, [this]( const QString &t ) { return metrics->horizontalAdvance( t ); } );
  }
  QHash<QString, double> advances;

  //! How far the ink of \a text rises above and falls below its baseline, measured once per text.
  QPair<double, double> ink( const QString &text )
  {
    return measured( inks, text, [this]( const QString &t ) { return OrvPalLabeling::inkExtent( *metrics, t ); } );
  }
  QHash<QString, QPair<double, double>> inks;

  //! \a cache's measure of \a text, taken by \a measure the first time (the cache starts afresh when full).
  template<class V, class Measure>
  static V measured( QHash<QString, V> &cache, const QString &text, Measure measure )
  {
    auto it = cache.constFind( text );
    if ( it != cache.constEnd() )
      return it.value();
    if ( cache.size() >= 20000 )
      cache.clear();
    const V v = measure( text );
    cache.insert( text, v );
    return v;
  }
};

#endif
