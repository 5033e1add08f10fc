// Building the features to label: their text, the settings data-defined
// values give them, and their geometry in output pixels.

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "crs/orvcoordinatetransform.h"
#include "expressions/orvdatadefined.h"
#include "geometry/orvgeometry.h"
#include "labeling/orvpallabeling_p.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbolv2.h"

using namespace OrvPalLabelingPrivate;

namespace
{
  /**
   * The positions of an ordered placement around a point, from a list
   * separated by commas of their codes (TL, TSL, T, TSR, TR, L, R, BL, BSL,
   * B, BSR, BR) or names (TopLeft...), in any letter case; unknown entries
   * are left out.
   */
  QVector<int> decodePositionOrder( const QString &text )
  {
    // The two tables run in parallel, and the index of a match is the value stored in the order,
    // so both must keep the same sequence and the twelve entries the loop below counts on. "TR,
    // middleright" gives 4 and 6.
    static const char *const codes[] = { "tl", "tsl", "t", "tsr", "tr", "l", "r", "bl", "bsl", "b", "bsr", "br" };
    static const char *const names[] = { "topleft", "topslightlyleft", "topmiddle", "topslightlyright", "topright", "middleleft",
                                         "middleright", "bottomleft", "bottomslightlyleft", "bottommiddle", "bottomslightlyright", "bottomright" };
    QVector<int> order;
    for ( const QString &entry : text.split( QLatin1Char( ',' ) ) )
    {
      // Spaces around an entry do not matter. An empty text splits into one empty entry that
      // matches nothing, so it gives an empty order.
      const QString key = entry.trimmed().toLower();
      for ( int i = 0; i < 12; ++i )
      {
        if ( key == QLatin1String( codes[i] ) || key == QLatin1String( names[i] ) )
        {
          // Entries are kept as written, repeats included: "T,T" gives 2, 2.
          order << i;
          break;
        }
      }
    }
    return order;
  }

  // The parts of a geometry as output pixel outlines.
  void toPixels( const OrvGeometry &g, const OrvMapToPixel &m2p, OrvLabelPlacerFeature::Kind &kind, QVector<QVector<QPolygonF>> &parts )
  {
    // Converts one run of points and drops those whose pixel position is infinite or not a number.
    // The result can therefore be shorter than the source, or empty, which is why the callers
    // check sizes again.
    auto line = [&m2p]( const OrvPolyline &pl ) {
      QPolygonF out;
      out.reserve( pl.size() );
      for ( const OrvPoint &p : pl )
      {
        double x = p.x(), y = p.y();
        m2p.transformInPlace( x, y );
        if ( std::isfinite( x ) && std::isfinite( y ) )
          out << QPointF( x, y );
      }
      return out;
    };
    switch ( g.type() )
    {
      case Orvo::Point:
        kind = OrvLabelPlacerFeature::PointKind;
        // A point becomes a part with one outline of one point, so that points, lines and polygons
        // share one layout: parts, then outlines, then points.
        if ( g.isMultipart() )
        {
          for ( const OrvPoint &p : g.asMultiPoint() )
            parts.append( QVector<QPolygonF> { line( OrvPolyline { p } ) } );
        }
        else
          parts.append( QVector<QPolygonF> { line( OrvPolyline { g.asPoint() } ) } );
        break;
      case Orvo::Line:
        kind = OrvLabelPlacerFeature::LineKind;
        if ( g.isMultipart() )
        {
          for ( const OrvPolyline &pl : g.asMultiPolyline() )
            parts.append( QVector<QPolygonF> { line( pl ) } );
        }
        else
          parts.append( QVector<QPolygonF> { line( g.asPolyline() ) } );
        break;
      case Orvo::Polygon:
      {
        kind = OrvLabelPlacerFeature::PolygonKind;
        // Rings keep their order, and one that lost all its points stays in as an empty outline.
        // The code that follows takes the first as the outer ring and the others as holes.
        auto polygon = [&line]( const OrvPolygon &pg ) {
          QVector<QPolygonF> rings;
          for ( const OrvPolyline &r : pg )
            rings << line( r );
          return rings;
        };
        if ( g.isMultipart() )
        {
          for ( const OrvPolygon &pg : g.asMultiPolygon() )
            parts.append( polygon( pg ) );
        }
        else
          parts.append( polygon( g.asPolygon() ) );
        break;
      }
      // Another geometry type leaves kind and parts as the caller set them; the empty parts then
      // tell the caller that there is nothing to place.
      default:
        break;
    }
  }

}

/**
 * The feature's geometry in output pixels, through ct into map coordinates
 * first; false when it has none or it cannot be transformed.
 */
bool OrvPalLabeling::featureToPixels( const OrvFeature &feat, const OrvCoordinateTransform *ct, const OrvMapToPixel &m2p,
                                      OrvLabelPlacerFeature::Kind &kind, QVector<QVector<QPolygonF>> &parts )
{
  const OrvGeometry *featGeom = feat.constGeometry();
  if ( !featGeom || featGeom->isEmpty() )
    return false;
  // The transform changes the geometry it is called on, so it works on a copy and the feature
  // keeps its own coordinates.
  OrvGeometry geom( *featGeom );
  if ( ct )
  {
    try
    {
      // Failure can arrive as a non-zero result or as an exception. Both end in false, so one
      // feature that cannot be projected is left out and the rest of the layer goes on.
      if ( geom.transform( *ct ) != 0 )
        return false;
    }
    catch ( const std::exception & )
    {
      return false;
    }
  }
  // True does not promise any parts: an unhandled geometry type leaves the list empty.
  // registerFeature() tests for that, while addObstacles() simply has nothing to loop over.
  toPixels( geom, m2p, kind, parts );
  return true;
}

// Takes one feature from its values to the placer: overrides, text, style, measures, geometry,
// then one label candidate per part or one for the whole feature. Early returns differ in effect:
// a feature without text still goes to registerObstacle(), while one hidden by Show, scale, size
// or the label limit leaves nothing behind.
void OrvPalLabeling::registerFeature( const QString &layerID, OrvFeature &feat, OrvRenderContext &context )
{
  LayerData *d = mActiveLayers.value( layerID, nullptr );
  if ( !d )
    return;
  OrvPalLayerSettings &s = d->settings;
  // Must come before both paths below, since the obstacle path and the label path add to mPlacer.
  ensurePlacer( context );
  if ( d->obstacleOnly )
  {
    registerObstacle( *d, feat, context );
    return;
  }
  // The count is raised at the very end of this method, so features that were dropped on the way
  // do not use up the limit. With a limit of 2, a third feature is left out whole, as an obstacle
  // too.
  if ( s.limitNumLabels && d->count >= s.maxNumLabels )
    return;

  // The values of the feature's data-defined properties, each evaluated
  // once, written into a copy of the layer's settings: the label is built
  // from those as from the layer's own.
  DataDefinedValues values;
  std::unique_ptr<OrvPalLayerSettings> own;
  bool ownStyle = false;
  if ( d->anyDataDefined )
  {
    for ( auto it = s.dataDefinedProperties.constBegin(); it != s.dataDefinedProperties.constEnd(); ++it )
    {
      if ( !it.value() || !it.value()->isActive() )
        continue;
      // Null results are not stored, so for them the layer's own setting stays in force.
      const QVariant v = s.dataDefinedValue( it.key(), feat, d->fields );
      if ( v.isValid() && !v.isNull() )
        values.insert( it.key(), v );
    }
    bool show = true;
    // Show is tested before the other overrides are applied, which spares a hidden feature the
    // copy of the settings. A value that cannot be read as a yes or no leaves the feature shown.
    if ( toBool( values.value( OrvPalLayerSettings::Show ), show ) && !show )
      return;
    for ( auto it = values.constBegin(); it != values.constEnd(); ++it )
    {
      const DataDefinedEntry *e = dataDefinedEntry( it.key() );
      if ( !e || !e->apply )
        continue;
      // The copy is made at the first override that has something to apply. It duplicates all of
      // the layer's overrides as well, so features without such values go on with the layer's
      // record.
      if ( !own )
        own.reset( new OrvPalLayerSettings( s ) );
      const bool applied = e->apply( *own, it.value() );
      if ( !applied && it.key() == OrvPalLayerSettings::Size )
        return; // a zero, negative or unreadable size: no label
      // An override that was applied and concerns the style forces a style and font metrics of the
      // feature's own further down; the others leave the layer's in use.
      ownStyle = ownStyle || ( applied && e->use == DataDefinedUse::Style );
    }
  }
  // From here on the label is built from ls, while the limit and the counters stay with s, the
  // layer's record.
  const OrvPalLayerSettings &ls = own ? *own : s;
  if ( own && ls.scaleVisibility )
  {
    // A bound of zero or less is switched off, and the bounds themselves are allowed: with 1000
    // and 5000, a scale of 800 or 6000 drops the feature and 1000 keeps it.
    if ( ( ls.scaleMin > 0 && mScale < ls.scaleMin ) || ( ls.scaleMax > 0 && mScale > ls.scaleMax ) )
      return;
  }

  // The text.
  QVariant value;
  if ( d->expression )
  {
    // An evaluation error is noted under the layer and the feature is left out, without becoming
    // an obstacle.
    value = d->expression->evaluate( &feat, d->fields );
    if ( d->expression->hasEvalError() )
    {
      noteProblem( layerID, QObject::tr( "The label expression of %1 failed: %2" ).arg( d->layerName, d->expression->evalErrorString() ) );
      return;
    }
  }
  else
  {
    // A feature can carry fewer attributes than the layer has fields; without the one to label
    // there is no text to build.
    if ( d->fieldIndex >= feat.attributes().size() )
      return;
    value = feat.attribute( d->fieldIndex );
  }
  // A feature without a label still keeps the others' labels off itself.
  if ( !value.isValid() || value.isNull() )
  {
    registerObstacle( *d, feat, context );
    return;
  }
  QString text;
  bool numeric = false;
  const double number = value.toDouble( &numeric );
  if ( ls.formatNumbers && numeric && value.type() != QVariant::String )
  {
    // 3.14159 with two decimals gives "3.14", and "+3.14" with the plus sign; zero and negative
    // numbers get no plus.
    text = QString::number( number, 'f', std::clamp( ls.decimals, 0, 20 ) );
    if ( ls.plusSign && number > 0 )
      text.prepend( '+' );
  }
  else
    text = value.toString();
  // Substitutions run after number formatting, so they match against the text as it would be
  // shown.
  if ( ls.useSubstitutions )
    text = ls.substitutions.process( text );
  // Text can also become empty through a substitution, so this is tested after it and treated like
  // a missing value.
  if ( text.isEmpty() )
  {
    registerObstacle( *d, feat, context );
    return;
  }

  // The style, of the layer or the feature's own.
  OrvLabelStylePtr style = d->style;
  // A plain pointer to whichever metrics apply. The layer owns its metrics; ownMetrics owns the
  // feature's and lives to the end of this method, past the lambdas that use it.
  QFontMetricsF *metrics = d->metrics.get();
  std::unique_ptr<QFontMetricsF> ownMetrics;
  if ( ownStyle )
  {
    style = styleFor( ls, context );
    ownMetrics.reset( new QFontMetricsF( style->font ) );
    metrics = ownMetrics.get();
  }
  // The template for all parts of the feature: everything up to addPart() fills it, and each part
  // then gets a copy with its own anchor and outlines.
  OrvLabelPlacerFeature f;
  f.layer = d->index;
  f.fid = feat.id();
  placementOf( ls, context, f );
  f.showAll = ls.displayAll || mShowingAllLabels;
  double angleDeg = ls.angleOffset;

  if ( !values.isEmpty() )
  {
    double v = 0;
    // A rotation from the data replaces the layer's angle instead of adding to it. The flag is set
    // even for 0, so that a chosen zero can be told from no choice.
    if ( toDouble( values.value( OrvPalLayerSettings::Rotation ), v ) )
    {
      angleDeg = v;
      f.dataDefinedAngle = true;
    }
    bool b = false;
    if ( toBool( values.value( OrvPalLayerSettings::AlwaysShow ), b ) )
      f.alwaysShow = b;
    if ( values.contains( OrvPalLayerSettings::PredefinedPositionOrder ) )
      f.predefinedOrder = decodePositionOrder( values.value( OrvPalLayerSettings::PredefinedPositionOrder ).toString() );
    // A fixed position in map units, aligned by the horizontal and vertical alignment.
    double px = 0, py = 0;
    // Both coordinates are needed; with one of them the label is placed as usual.
    if ( toDouble( values.value( OrvPalLayerSettings::PositionX ), px ) && toDouble( values.value( OrvPalLayerSettings::PositionY ), py ) )
    {
      double x = px, y = py;
      // The position goes through the map-to-pixel step alone and not through the layer's
      // transform, so it has to be in the map's coordinates.
      mMapToPixel.transformInPlace( x, y );
      if ( std::isfinite( x ) && std::isfinite( y ) )
      {
        f.fixedPosition = true;
        f.anchor = QPointF( x, y );
        const QString h = values.value( OrvPalLayerSettings::Hali ).toString().toLower();
        const QString vv = values.value( OrvPalLayerSettings::Vali ).toString().toLower();
        // Codes for the placer: 0 for left and anything unknown, 1 for center, 2 for right. The
        // vertical code on the next line likewise falls back to 0, with 1 for half or cap and 2
        // for top.
        f.hali = h == QLatin1String( "center" ) ? 1 : ( h == QLatin1String( "right" ) ? 2 : 0 );
        f.vali = vv == QLatin1String( "top" ) ? 2 : ( ( vv == QLatin1String( "half" ) || vv == QLatin1String( "cap" ) ) ? 1 : 0 );
      }
    }
  }
  if ( !std::isfinite( angleDeg ) )
    angleDeg = 0;
  if ( angleDeg != 0 )
  {
    f.hasAngle = true;
    // Pixel y grows downwards, so the sign is turned: 90 degrees becomes about -1.571 radians.
    f.angle = -angleDeg * kPi / 180.0; // counter-clockwise on the map
  }
  // Both conditions must hold; fully transparent text of a normal size goes on and still claims
  // its room.
  if ( style->textColor.alpha() == 0 && style->font.pixelSize() <= 1 )
    return; // an unusable size
  if ( ls.fontLimitPixelSize )
  {
    const int px = style->font.pixelSize();
    // The limits are inclusive: with a minimum of 3, a font of 3 pixels is kept and one of 2 is
    // not.
    if ( px < ls.fontMinPixelSize || px > ls.fontMaxPixelSize )
      return;
  }
  const QString wrapChar = ls.wrapChar;

  // Lines and their sizes.
  f.text = text;
  // The first() and last() calls below rely on this list having at least one line.
  f.lines = splitToLines( text, wrapChar );
  // A label claims the box of its ink: from the highest glyph of its first
  // line to the lowest of its last. Lines keep the font's spacing.
  const auto inkOf = [&]( const QString &t ) { return ownMetrics ? inkExtent( *metrics, t ) : d->ink( t ); };
  f.ascent = inkOf( f.lines.first() ).first;
  f.descent = inkOf( f.lines.last() ).second;
  f.lineSpacing = ( metrics->ascent() + metrics->descent() ) * style->lineHeight;
  double w = 0;
  for ( const QString &line : f.lines )
  {
    // The layer's own measures belong to the layer's font, so a feature with its own style has to
    // be measured with its own metrics, here and in inkOf above.
    const double lw = ownMetrics ? metrics->horizontalAdvance( line ) : d->advance( line );
    // lineWidths runs parallel to lines; whatever adds a line later must add a width at the same
    // place.
    f.lineWidths << lw;
    w = std::max( w, lw );
  }
  f.w = w;
  // The spacing counts between lines, once less than there are lines: ascent 8, descent 2 and
  // three lines spaced 12 give 8 + 2 + 24 = 34.
  f.h = f.ascent + f.descent + ( f.lines.size() - 1 ) * f.lineSpacing;
  f.style = style;

  // The geometry, in output pixels.
  OrvLabelPlacerFeature::Kind kind = OrvLabelPlacerFeature::PointKind;
  QVector<QVector<QPolygonF>> parts;
  // Here a feature without usable geometry leaves before it is counted.
  if ( !featureToPixels( feat, d->ct, mMapToPixel, kind, parts ) || parts.isEmpty() )
    return;
  f.kind = kind;

  // Placements that fit the geometry; anything else falls back to the usual one.
  switch ( kind )
  {
    case OrvLabelPlacerFeature::PointKind:
      // A point has no length or area to follow, so placements meant for lines and polygons turn
      // into AroundPoint.
      if ( f.placement != OrvPalLayerSettings::AroundPoint && f.placement != OrvPalLayerSettings::OverPoint
           && f.placement != OrvPalLayerSettings::OrderedPositionsAroundPoint )
        f.placement = OrvPalLayerSettings::AroundPoint;
      break;
    case OrvLabelPlacerFeature::LineKind:
      // A perimeter label keeps its curve on a line; the other unsuitable placements become Line.
      if ( f.placement != OrvPalLayerSettings::Line && f.placement != OrvPalLayerSettings::Curved && f.placement != OrvPalLayerSettings::Horizontal )
        f.placement = f.placement == OrvPalLayerSettings::PerimeterCurved ? OrvPalLayerSettings::Curved : OrvPalLayerSettings::Line;
      break;
    case OrvLabelPlacerFeature::PolygonKind:
      // The comparison relies on the order of the enumeration, with AroundPoint first and
      // PerimeterCurved last among the values accepted.
      if ( f.placement < OrvPalLayerSettings::AroundPoint || f.placement > OrvPalLayerSettings::PerimeterCurved
           || f.placement == OrvPalLayerSettings::OrderedPositionsAroundPoint )
        f.placement = OrvPalLayerSettings::Horizontal;
      break;
  }
  // Direction symbols of a label along a line: room for the wider of the
  // two on the text's first and last lines, or a line of its own.
  if ( ls.addDirectionSymbol && kind == OrvLabelPlacerFeature::LineKind && f.placement == OrvPalLayerSettings::Line
       && !( ls.leftDirectionSymbol.isEmpty() && ls.rightDirectionSymbol.isEmpty() ) )
  {
    f.directionSymbols = true;
    f.directionLeft = ls.leftDirectionSymbol;
    f.directionRight = ls.rightDirectionSymbol;
    f.directionPlacement = std::clamp( static_cast<int>( ls.placeDirectionSymbol ), 0, 2 );
    f.directionReverse = ls.reverseDirectionSymbol;
    const auto advanceOf = [&]( const QString &t ) { return ownMetrics ? metrics->horizontalAdvance( t ) : d->advance( t ); };
    // Which of the two symbols is drawn is not settled here, so the wider one sets the room.
    const double symbolWidth = std::max( advanceOf( f.directionLeft ), advanceOf( f.directionRight ) );
    if ( f.directionPlacement == OrvPalLayerSettings::SymbolLeftRight )
    {
      // Line widths of 40 and 25 with a symbol of 6 become 46 and 31. A single line is both first
      // and last and is widened once.
      f.lineWidths.first() += symbolWidth;
      if ( f.lines.size() > 1 )
        f.lineWidths.last() += symbolWidth;
    }
    else
    {
      const QPair<double, double> left = inkOf( f.directionLeft ), right = inkOf( f.directionRight );
      const bool above = f.directionPlacement == OrvPalLayerSettings::SymbolAbove;
      // An empty line holds the symbol's place, so that lines, lineWidths and the height formula
      // stay in step. The symbol's line is now the outermost, so its ink replaces the ascent or
      // descent of the text.
      f.lines.insert( above ? 0 : f.lines.size(), QString() );
      f.lineWidths.insert( above ? 0 : f.lineWidths.size(), symbolWidth );
      if ( above )
        f.ascent = std::max( left.first, right.first );
      else
        f.descent = std::max( left.second, right.second );
    }
    // Widths and line count may have changed above, so the box is computed anew from them.
    double width = 0;
    for ( double lw : qAsConst( f.lineWidths ) )
      width = std::max( width, lw );
    f.w = width;
    f.h = f.ascent + f.descent + ( f.lines.size() - 1 ) * f.lineSpacing;
  }
  if ( f.placement == OrvPalLayerSettings::Curved || f.placement == OrvPalLayerSettings::PerimeterCurved )
  {
    // A curved label runs in a single line: the wrapped lines are joined by spaces and cut into
    // pieces that can be turned one by one. "Main" and "Street" give 11 pieces, the space
    // included.
    f.graphemes = splitToGraphemes( f.lines.join( ' ' ) );
    for ( const QString &g : f.graphemes )
      f.graphemeWidths << ( ownMetrics ? metrics->horizontalAdvance( g ) : d->advance( g ) );
    double gw = 0;
    for ( double x : f.graphemeWidths )
      gw += x;
    // The length along the curve is the sum of the pieces, as they are measured one by one. It
    // replaces the width and height of the wrapped text.
    f.w = gw;
    const QPair<double, double> e = inkOf( f.lines.join( ' ' ) );
    f.ascent = e.first;
    f.descent = e.second;
    f.h = f.ascent + f.descent;
  }

  // Offsets from the symbol bounds: the distance counts from the edge of the feature's marker.
  if ( kind == OrvLabelPlacerFeature::PointKind && d->symbolRenderer && !f.fixedPosition )
    f.distPx += symbolRadius( *d, feat );

  // Millimetres to pixels: a minimum of 2 at 4 pixels per millimetre is 8 pixels. Zero switches
  // the test off.
  const double minSizePx = ls.minFeatureSize > 0 ? ls.minFeatureSize * context.scaleFactor() : 0;
  const bool fixed = f.fixedPosition;
  const QPointF fixedAnchor = f.anchor;
  // Turns one part into a candidate for the placer, or queues it for merging. Parts too small or
  // without enough points are dropped here one by one; the feature still counts as registered.
  auto addPart = [&]( const QVector<QPolygonF> &rings ) {
    if ( rings.isEmpty() || rings.first().isEmpty() )
      return;
    OrvLabelPlacerFeature pf = f;
    if ( kind == OrvLabelPlacerFeature::PointKind )
    {
      pf.anchor = fixed ? fixedAnchor : rings.first().first();
    }
    else if ( kind == OrvLabelPlacerFeature::LineKind )
    {
      if ( rings.first().size() < 2 )
        return;
      // Lines of one text that touch are labelled as one line: held until all are in.
      if ( ls.mergeLines && !fixed )
      {
        // No length test yet: a short piece may join others into a line that is long enough.
        // addMergedLines() tests the joined line against the minimum remembered here.
        pf.parts = QVector<QPolygonF> { rings.first() };
        d->mergeMinLength = minSizePx;
        d->pendingMerge[pf.text].append( std::move( pf ) );
        return;
      }
      if ( polylineLength( rings.first() ) < minSizePx )
        return;
      pf.parts = rings;
      // The middle vertex by index, not the middle of the length: index 2 for a line of four or
      // five points.
      if ( !fixed )
        pf.anchor = rings.first().at( rings.first().size() / 2 );
    }
    else
    {
      // A closed ring repeats its first point, so even a triangle has four.
      if ( rings.first().size() < 4 )
        return;
      // The square root makes the area comparable with a length: 4 by 16 pixels is an area of 64,
      // thus a size of 8, and falls short of a minimum of 10. Holes are not subtracted.
      if ( minSizePx > 0 && std::sqrt( ringArea( rings.first() ) ) < minSizePx )
        return;
      pf.parts = rings;
      if ( !fixed )
      {
        // The label point: the centroid, or a point inside when the centroid is not.
        // Unless the whole polygon is asked for, only its part on the map counts.
        QPolygonF ring = rings.first();
        if ( !ls.centroidWhole && !mMapSize.isEmpty() )
        {
          const QRectF map( QPointF( 0, 0 ), mMapSize );
          if ( !map.contains( ring.boundingRect() ) )
          {
            // The clipped outline serves to find the label point; pf.parts keeps the full rings.
            // When nothing of any area is left on the map, the whole ring is used.
            const QPolygonF visible = ring.intersected( QPolygonF( map ) );
            if ( visible.size() >= 4 && ringArea( visible ) > 0 )
              ring = visible;
          }
        }
        // Sums over the edges, starting with the one from the last point to the first. a becomes
        // twice the signed area, hence the division by 3a. For a square from 0,0 to 2,2, a is 8
        // and cx is 24, so x is 1. The sign cancels, so the direction of the ring does not matter.
        double a = 0, cx = 0, cy = 0;
        for ( int i = 0, j = ring.size() - 1; i < ring.size(); j = i++ )
        {
          const double cross = ring.at( j ).x() * ring.at( i ).y() - ring.at( i ).x() * ring.at( j ).y();
          a += cross;
          cx += ( ring.at( j ).x() + ring.at( i ).x() ) * cross;
          cy += ( ring.at( j ).y() + ring.at( i ).y() ) * cross;
        }
        // A ring with almost no area would divide by nearly zero; the middle of its bounding box
        // stands in.
        QPointF c = std::fabs( a ) > 1e-12 ? QPointF( cx / ( 3 * a ), cy / ( 3 * a ) ) : ring.boundingRect().center();
        bool inside = false;
        {
          OrvLabelPlacerFeature probe;
          probe.parts = rings;
          // Inside means within the outer ring, clipped or not, and in none of the holes.
          inside = QPolygonF( ring ).containsPoint( c, Qt::OddEvenFill );
          for ( int r = 1; r < rings.size() && inside; ++r )
            if ( rings.at( r ).containsPoint( c, Qt::OddEvenFill ) )
              inside = false;
        }
        if ( !inside && ( ls.centroidInside || f.placement == OrvPalLayerSettings::Horizontal || f.placement == OrvPalLayerSettings::Free ) )
        {
          // Along the horizontal line through the middle, the widest inside stretch.
          const double y = ring.boundingRect().center().y();
          // Where the edges of all rings cross that horizontal line, holes included, so that
          // stretches across a hole are left out.
          QVector<double> xs;
          for ( const QPolygonF &r : rings )
            for ( int i = 0, j = r.size() - 1; i < r.size(); j = i++ )
            {
              const QPointF &p1 = r.at( j ), &p2 = r.at( i );
              // An end on the line counts as below or above by one fixed rule, so a vertex is not
              // counted twice for a line passing through it and crossings come in pairs.
              // Horizontal edges never pass the test, which also keeps the division from zero.
              if ( ( p1.y() > y ) != ( p2.y() > y ) )
                xs << p1.x() + ( y - p1.y() ) * ( p2.x() - p1.x() ) / ( p2.y() - p1.y() );
            }
          // Once sorted, crossings 0 and 1, 2 and 3 and so on enclose the inside. Crossings at 0,
          // 10, 40 and 70 give stretches of 10 and 30, and the point goes to x = 55.
          std::sort( xs.begin(), xs.end() );
          double best = -1;
          for ( int i = 0; i + 1 < xs.size(); i += 2 )
            if ( xs.at( i + 1 ) - xs.at( i ) > best )
            {
              best = xs.at( i + 1 ) - xs.at( i );
              c = QPointF( ( xs.at( i ) + xs.at( i + 1 ) ) / 2, y );
            }
        }
        pf.anchor = c;
      }
    }
    mPlacer->addFeature( std::move( pf ) );
  };

  if ( parts.size() > 1 && !ls.labelPerPart )
  {
    // One label for the whole feature: the first point, the longest line, the largest polygon.
    int best = 0;
    // Starting below zero lets the first part win even when all sizes are 0, as for points; a
    // later part must be strictly larger to replace it.
    double bestSize = -1;
    for ( int i = 0; i < parts.size(); ++i )
    {
      double size = 0;
      if ( kind == OrvLabelPlacerFeature::LineKind )
        size = polylineLength( parts.at( i ).value( 0 ) );
      else if ( kind == OrvLabelPlacerFeature::PolygonKind )
        size = ringArea( parts.at( i ).value( 0 ) );
      if ( size > bestSize )
      {
        bestSize = size;
        best = i;
      }
    }
    addPart( parts.at( best ) );
  }
  else
  {
    for ( const QVector<QPolygonF> &part : parts )
      addPart( part );
  }

  // The feature keeps labels off itself when the layer is an obstacle; the
  // lines of a merged label are one obstacle, which that label may cover.
  if ( f.obstacle && ls.mergeLines && kind == OrvLabelPlacerFeature::LineKind && !fixed )
  {
    // Held back like the line pieces and under the same text, since the fid they go under is
    // looked up in addMergedLines().
    for ( const QVector<QPolygonF> &part : qAsConst( parts ) )
      d->pendingObstacles[f.text].append( qMakePair( part, f.obstacleFactor ) );
  }
  else if ( f.obstacle )
    addObstacles( *d, f.fid, kind, parts, ls.obstacleType, f.obstacleFactor, context );
  // Counted once per feature, however many parts were labelled, so the label limit is a limit on
  // features.
  ++d->count;
  ++s.mFeatsRegPal;
}

// Turns the placement settings into what the placer works with: lengths in pixels, choices and
// priority held to their ranges, and numbers that are not finite replaced by 0. registerFeature()
// changes some of these afterwards, such as the distance and the placement.
void OrvPalLabeling::placementOf( const OrvPalLayerSettings &s, const OrvRenderContext &context, OrvLabelPlacerFeature &f )
{
  f.placement = s.placement;
  f.flags = s.placementFlags;
  f.distPx = s.distInMapUnits ? s.scaleToPixelContext( s.dist, context, OrvPalLayerSettings::MapUnits, false, s.distMapUnitScale )
                              : s.scaleToPixelContext( s.dist, context, OrvPalLayerSettings::MM );
  f.quadrant = std::clamp( static_cast<int>( s.quadOffset ), 0, 8 );
  const OrvPalLayerSettings::SizeUnit offsetUnit = s.labelOffsetInMapUnits ? OrvPalLayerSettings::MapUnits : OrvPalLayerSettings::MM;
  f.xOffPx = s.scaleToPixelContext( s.xOffset, context, offsetUnit, false, s.labelOffsetMapUnitScale );
  f.yOffPx = s.scaleToPixelContext( s.yOffset, context, offsetUnit, false, s.labelOffsetMapUnitScale );
  if ( s.labelOffsetInMapUnits )
    f.yOffPx = -f.yOffPx; // map y grows upwards
  f.maxAngleIn = s.maxCurvedCharAngleIn;
  f.maxAngleOut = s.maxCurvedCharAngleOut;
  f.repeatPx = s.scaleToPixelContext( s.repeatDistance, context, s.repeatDistanceUnit, false, s.repeatDistanceMapUnitScale );
  f.upsideDown = s.upsidedownLabels;
  f.priority = std::clamp( s.priority, 0, 10 );
  f.zIndex = std::isfinite( s.zIndex ) ? s.zIndex : 0.0;
  f.obstacle = s.obstacle;
  f.obstacleFactor = std::isfinite( s.obstacleFactor ) ? std::max( 0.0, s.obstacleFactor ) : 0.0;
  f.fitInPolygon = s.fitInPolygonOnly;
}

// Hands each part of a feature to the placer as something to avoid, in the form its kind calls
// for. Empty parts are skipped, as points may have been dropped on the way to pixels.
void OrvPalLabeling::addObstacles( const LayerData &d, qint64 fid, int kind, const QVector<QVector<QPolygonF>> &parts, int obstacleType, double factor,
                                   const OrvRenderContext &context )
{
  for ( const QVector<QPolygonF> &part : parts )
  {
    if ( part.isEmpty() || part.first().isEmpty() )
      continue;
    switch ( kind )
    {
      case OrvLabelPlacerFeature::PointKind:
        // A point has no extent of its own, so it is given one millimetre in pixels, but at least
        // one pixel.
        mPlacer->addObstaclePoint( d.index, fid, part.first().first(), std::max( 1.0, context.scaleFactor() ), factor );
        break;
      case OrvLabelPlacerFeature::LineKind:
        mPlacer->addObstacle( d.index, fid, part, true, false, factor );
        break;
      // The two flags stand for boundary and interior: PolygonInterior gives false and true,
      // PolygonBoundary true and false, and any other type sets both.
      default:
        // The interior, the boundary, or both keep labels off.
        mPlacer->addObstacle( d.index, fid, part, obstacleType != OrvPalLayerSettings::PolygonInterior,
                              obstacleType != OrvPalLayerSettings::PolygonBoundary, factor );
        break;
    }
  }
}

namespace
{
  // Whether two ends are the same point (output pixels).
  bool sameEnd( const QPointF &a, const QPointF &b )
  {
    // The small tolerance absorbs rounding in the transformed coordinates.
    return std::fabs( a.x() - b.x() ) < 1e-6 && std::fabs( a.y() - b.y() ) < 1e-6;
  }

  // Joins a and b when an end of one is an end of the other; false when they do not touch.
  bool joinLines( QPolygonF &a, const QPolygonF &b )
  {
    // The four cases cover each pairing of ends; the reversed copy serves those where b runs the
    // other way. mid( 1 ) drops the shared point: 0,0 to 5,0 and 9,0 to 5,0 become 0,0, 5,0, 9,0.
    // Both lines must have points, and a is changed only when true is returned.
    QPolygonF r = b;
    std::reverse( r.begin(), r.end() );
    if ( sameEnd( a.last(), b.first() ) )
      a += b.mid( 1 );
    else if ( sameEnd( a.last(), b.last() ) )
      a += r.mid( 1 );
    else if ( sameEnd( a.first(), b.last() ) )
      a = b + a.mid( 1 );
    else if ( sameEnd( a.first(), b.first() ) )
      a = r + a.mid( 1 );
    else
      return false;
    return true;
  }
}

// Finishes what registerFeature() queued for layers that merge lines, and so has to run once all
// features are in. The joined lines go to the placer first, then the pieces as obstacles.
void OrvPalLabeling::addMergedLines()
{
  for ( LayerData *d : qAsConst( mActiveLayers ) )
  {
    for ( auto group = d->pendingMerge.begin(); group != d->pendingMerge.end(); ++group )
    {
      QVector<OrvLabelPlacerFeature> &pieces = group.value();
      QVector<QPolygonF> lines;
      for ( const OrvLabelPlacerFeature &piece : qAsConst( pieces ) )
        lines << piece.parts.first();
      // Joined until no two lines touch.
      bool joined = true;
      // A join gives a line new ends, so the search starts over after each one. It comes to an end
      // because each repeat follows the removal of a line. Where three lines meet, the first pair
      // in the list is joined.
      while ( joined )
      {
        joined = false;
        for ( int i = 0; i < lines.size() && !joined; ++i )
          for ( int j = i + 1; j < lines.size() && !joined; ++j )
            if ( joinLines( lines[i], lines.at( j ) ) )
            {
              // j lies after i, so the removal does not move the line that has just grown.
              lines.remove( j );
              joined = true;
            }
      }
      for ( const QPolygonF &line : qAsConst( lines ) )
      {
        if ( line.size() < 2 || polylineLength( line ) < d->mergeMinLength )
          continue;
        // The first piece lends the joined line its fid, style and measures; outline and anchor
        // are replaced.
        OrvLabelPlacerFeature f = pieces.first();
        f.parts = QVector<QPolygonF> { line };
        f.anchor = line.at( line.size() / 2 );
        mPlacer->addFeature( std::move( f ) );
      }
    }
    // The pieces of one text keep other labels off under the fid of its first piece.
    for ( auto group = d->pendingObstacles.constBegin(); group != d->pendingObstacles.constEnd(); ++group )
    {
      const auto pieces = d->pendingMerge.constFind( group.key() );
      // The fid must match the one the merged label took from the same first piece. Without a
      // queued piece for this text, -1 is used.
      const qint64 fid = pieces != d->pendingMerge.constEnd() && !pieces.value().isEmpty() ? pieces.value().first().fid : -1;
      for ( const auto &part : group.value() )
        mPlacer->addObstacle( d->index, fid, part.first, true, false, part.second );
    }
    // Cleared last, because the obstacles above still look up their fid in pendingMerge.
    d->pendingMerge.clear();
    d->pendingObstacles.clear();
  }
}

// How far the feature's marker reaches from its centre: half the longer side of the largest
// marker, so 20 by 12 pixels gives 10. It widens the label distance of points.
double OrvPalLabeling::symbolRadius( LayerData &d, OrvFeature &feat )
{
  // Set before the symbols are asked for, so that expressions in them see this feature.
  d.symbolContext.expressionContext().setFeature( feat );
  double radius = 0;
  for ( OrvSymbolV2 *symbol : d.symbolRenderer->symbolsForFeature( feat, d.symbolContext ) )
  {
    if ( !symbol || symbol->type() != OrvSymbolV2::Marker )
      continue;
    const QRectF b = static_cast<OrvMarkerSymbolV2 *>( symbol )->bounds( QPointF( 0, 0 ), d.symbolContext, feat );
    if ( b.isValid() && std::isfinite( b.width() ) && std::isfinite( b.height() ) )
      radius = std::max( radius, std::max( b.width(), b.height() ) / 2 );
  }
  // An upper limit, so that a huge symbol cannot push the label distance out of any useful range.
  return std::min( radius, 1e5 );
}

// Makes a feature without a label of its own an obstacle. The two obstacle overrides are evaluated
// here directly, because these features may arrive without the copy of settings that
// registerFeature() builds.
void OrvPalLabeling::registerObstacle( LayerData &d, const OrvFeature &feat, const OrvRenderContext &context )
{
  const OrvPalLayerSettings &s = d.settings;
  bool obstacle = s.obstacle;
  double factor = s.obstacleFactor;
  if ( d.anyDataDefined )
  {
    bool b = true;
    if ( toBool( s.dataDefinedValue( OrvPalLayerSettings::IsObstacle, feat, d.fields ), b ) )
      obstacle = b;
    double v = 0;
    // A negative factor is ignored and the layer's stays; 0 is accepted and switches the obstacle
    // off below.
    if ( toDouble( s.dataDefinedValue( OrvPalLayerSettings::ObstacleFactor, feat, d.fields ), v ) && v >= 0 )
      factor = v;
  }
  if ( !obstacle || !std::isfinite( factor ) || factor <= 0 )
    return;
  OrvLabelPlacerFeature::Kind kind = OrvLabelPlacerFeature::PointKind;
  QVector<QVector<QPolygonF>> parts;
  if ( !featureToPixels( feat, d.ct, mMapToPixel, kind, parts ) )
    return;
  addObstacles( d, feat.id(), kind, parts, s.obstacleType, factor, context );
}
