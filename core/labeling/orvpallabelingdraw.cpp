// Drawing labels: the style of a label in output pixels, and its shape,
// shadow, buffer and text.

#include <QFontMetricsF>
#include <QImage>
#include <QPainterPath>
#include <cmath>

#include "labeling/orvfontutils.h"
#include "labeling/orvlabelcomponent.h"
#include "labeling/orvpallabeling_p.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsvgcache.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

using namespace OrvPalLabelingPrivate;

// Resolves the layer's settings into one style whose lengths are output pixels and whose angles
// are radians, so the drawing code needs no units or map scales.
OrvLabelStylePtr OrvPalLabeling::styleFor( const OrvPalLayerSettings &s, const OrvRenderContext &ctx ) const
{
  OrvLabelStylePtr st( new OrvLabelStyle );
  QFont font = s.textFont;
  // The named style ("Bold", "Oblique"...) picks the family's face of that name,
  // or the weight and slant its words say.
  if ( !s.textNamedStyle.trimmed().isEmpty() )
    OrvFontUtils::updateFontViaStyle( font, s.textNamedStyle.trimmed(), true );
  // A font set by pixel size reports a point size of -1. Its pixels are then converted at 96 per
  // inch, so 12 pixels count as 9 points, and 10 points stand in when neither size is set.
  double pt = font.pointSizeF();
  if ( pt <= 0 )
    pt = font.pixelSize() > 0 ? font.pixelSize() * 72.0 / 96.0 : 10.0;
  double px = s.fontSizeInMapUnits ? s.scaleToPixelContext( pt, ctx, OrvPalLayerSettings::MapUnits, false, s.fontSizeMapUnitScale )
                                   : s.scaleToPixelContext( pt, ctx, OrvPalLayerSettings::Points );
  if ( !( px > 0 ) || !std::isfinite( px ) )
    px = 0;
  // QFont takes whole pixel sizes above zero, hence the rounding and the floor of 1. The unrounded
  // px is kept for the spacing scale and for the test at the end.
  font.setPixelSize( std::max( 1, static_cast<int>( std::lround( std::min( px, 10000.0 ) ) ) ) );
  // Letter and word spacing are in points, like the size: scaled with it.
  const double spacingScale = pt > 0 && px > 0 ? px / pt : 1.0;
  // Percentage spacing already follows the font size, so it is left alone. With 10 points drawn at
  // 40 pixels the scale is 4, and an absolute spacing of 1.5 becomes 6.
  if ( font.letterSpacingType() == QFont::AbsoluteSpacing && font.letterSpacing() != 0 )
    font.setLetterSpacing( QFont::AbsoluteSpacing, font.letterSpacing() * spacingScale );
  if ( font.wordSpacing() != 0 )
    font.setWordSpacing( font.wordSpacing() * spacingScale );
  st->font = font;
  st->textColor = withTransparency( s.textColor, s.textTransp );
  st->blendMode = s.blendMode;
  st->lineHeight = std::isfinite( s.multilineHeight ) && s.multilineHeight > 0 ? s.multilineHeight : 1.0;
  st->align = std::clamp( static_cast<int>( s.multilineAlign ), 0, 3 );
  st->bufferDraw = s.bufferDraw && s.bufferSize > 0;
  st->bufferPx = s.bufferSizeInMapUnits ? s.scaleToPixelContext( s.bufferSize, ctx, OrvPalLayerSettings::MapUnits, false, s.bufferSizeMapUnitScale )
                                        : s.scaleToPixelContext( s.bufferSize, ctx, OrvPalLayerSettings::MM );
  st->bufferColor = withTransparency( s.bufferColor, s.bufferTransp );
  st->bufferNoFill = s.bufferNoFill;
  st->bufferJoin = s.bufferJoinStyle;
  st->bufferBlendMode = s.bufferBlendMode;
  st->shadowDraw = s.shadowDraw;
  st->shadowUnder = s.shadowUnder;
  const double sd = s.scaleToPixelContext( s.shadowOffsetDist, ctx, s.shadowOffsetUnits, false, s.shadowOffsetMapUnitScale );
  // The angle counts clockwise from north; the output's y axis points down.
  const double sa = ( s.shadowOffsetAngle - 90 ) * kPi / 180.0;
  st->shadowDx = std::cos( sa ) * sd;
  st->shadowDy = std::sin( sa ) * sd;
  st->shadowOffsetGlobal = s.shadowOffsetGlobal;
  st->shadowRadiusPx = s.scaleToPixelContext( s.shadowRadius, ctx, s.shadowRadiusUnits, false, s.shadowRadiusMapUnitScale );
  st->shadowColor = withTransparency( s.shadowColor, s.shadowTransparency );
  // A percentage turned into a factor: 100 becomes 1.0, which drawComponents() takes as no
  // scaling, and the limit of 2000 is a factor of 20.
  st->shadowScale = std::clamp( s.shadowScale, 0, 2000 ) / 100.0;
  st->shadowBlendMode = s.shadowBlendMode;
  st->shapeDraw = s.shapeDraw;
  st->shapeType = s.shapeType;
  if ( s.shapeType == OrvPalLayerSettings::ShapeSVG && !s.shapeSVGFile.trimmed().isEmpty() )
    st->shapeSvgPath = OrvSymbolLayerV2Utils::symbolNameToPath( s.shapeSVGFile.trimmed() );
  st->shapeSizeType = s.shapeSizeType;
  st->shapeSizePx = QPointF( s.scaleToPixelContext( s.shapeSize.x(), ctx, s.shapeSizeUnits, false, s.shapeSizeMapUnitScale ),
                             s.scaleToPixelContext( s.shapeSize.y(), ctx, s.shapeSizeUnits, false, s.shapeSizeMapUnitScale ) );
  st->shapeOffsetPx = QPointF( s.scaleToPixelContext( s.shapeOffset.x(), ctx, s.shapeOffsetUnits, false, s.shapeOffsetMapUnitScale ),
                               s.scaleToPixelContext( s.shapeOffset.y(), ctx, s.shapeOffsetUnits, false, s.shapeOffsetMapUnitScale ) );
  st->shapeRadiiPx = QPointF( s.scaleToPixelContext( s.shapeRadii.x(), ctx, s.shapeRadiiUnits, false, s.shapeRadiiMapUnitScale ),
                              s.scaleToPixelContext( s.shapeRadii.y(), ctx, s.shapeRadiiUnits, false, s.shapeRadiiMapUnitScale ) );
  // Fill and border share the one shape transparency.
  st->shapeFillColor = withTransparency( s.shapeFillColor, s.shapeTransparency );
  st->shapeBorderColor = withTransparency( s.shapeBorderColor, s.shapeTransparency );
  st->shapeBorderPx = s.scaleToPixelContext( s.shapeBorderWidth, ctx, s.shapeBorderWidthUnits, false, s.shapeBorderWidthMapUnitScale );
  st->shapeJoin = s.shapeJoinStyle;
  st->shapeBlendMode = s.shapeBlendMode;
  st->shapeRotationType = std::clamp( static_cast<int>( s.shapeRotationType ), 0, 2 );
  st->shapeRotation = std::isfinite( s.shapeRotation ) ? s.shapeRotation * kPi / 180.0 : 0.0;
  // An unusable pixel size means the label is not drawn (see registerFeature()).
  if ( px <= 0 )
    st->font.setPixelSize( 1 ), st->textColor.setAlpha( 0 );
  return st;
}

namespace OrvPalLabelingPrivate
{
  QPointF lineOrigin( const OrvLabelPlacerFeature &f, int quadrant, int i )
  {
    int align = f.style->align;
    // Alignment 3 follows the quadrant, read as three columns: remainder 0 aligns right, 1 centres
    // and 2 aligns left. Quadrant 5 leaves 2, so its lines start at the left edge.
    if ( align == 3 )
      align = ( quadrant % 3 == 0 ) ? 2 : ( quadrant % 3 == 1 ? 1 : 0 );
    const double lw = f.lineWidths.value( i );
    double x = 0;
    if ( align == 1 )
      x = ( f.w - lw ) / 2;
    else if ( align == 2 )
      x = f.w - lw;
    return QPointF( x, f.ascent + i * f.lineSpacing );
  }

  // Joins all lines into one path in the label's frame, using the same origins as the drawText()
  // route in drawPlaced(), so both put the text in the same place.
  QPainterPath textPath( const OrvLabelPlacerFeature &f, int quadrant )
  {
    QPainterPath path;
    for ( int i = 0; i < f.lines.size(); ++i )
      path.addText( lineOrigin( f, quadrant, i ), f.style->font, f.lines.at( i ) );
    return path;
  }

  // Paints from the bottom up: shadow, shape, buffer, text. The buffer and shape outlines are
  // built first because the shadow may be cast from either. The painter must already be placed and
  // turned; labelAngle, in radians, says how far, so that parts fixed to the map can be turned
  // back. Callers that write the text themselves pass an empty path and withText false. The
  // composition mode is left at SourceOver.
  void drawComponents( QPainter *p, const OrvLabelStyle &st, const QPainterPath &path, const QRectF &box, double baseline, bool withText,
                       double labelAngle )
  {
    QPainterPath bufferPath;
    if ( st.bufferDraw && st.bufferPx > 0 )
    {
      QPainterPathStroker stroker;
      // The stroke is centred on the glyph outline, so half its width falls inside: a buffer of 3
      // pixels needs a pen of 6.
      stroker.setWidth( 2 * st.bufferPx );
      stroker.setJoinStyle( st.bufferJoin );
      stroker.setCapStyle( Qt::RoundCap );
      bufferPath = stroker.createStroke( path );
      // The stroke alone is a band along the outline. Uniting it with the text fills the glyphs'
      // insides too, which the no-fill option leaves open.
      if ( !st.bufferNoFill )
        bufferPath = bufferPath.united( path );
    }
    QPainterPath shapePath;
    QRectF svgRect;
    double svgTurn = 0;
    if ( st.shapeDraw )
    {
      QRectF r = box;
      // A fixed size is the shape's full width and height, centred on the box. Otherwise the size
      // is a margin on each side: a 100 by 20 box with a size of (5, 3) becomes 110 by 26. A fixed
      // size that is not positive in both directions is also handled as a margin.
      if ( st.shapeSizeType == OrvPalLayerSettings::SizeFixed && st.shapeSizePx.x() > 0 && st.shapeSizePx.y() > 0 )
        r = QRectF( box.center().x() - st.shapeSizePx.x() / 2, box.center().y() - st.shapeSizePx.y() / 2, st.shapeSizePx.x(), st.shapeSizePx.y() );
      else
        r = box.adjusted( -st.shapeSizePx.x(), -st.shapeSizePx.y(), st.shapeSizePx.x(), st.shapeSizePx.y() );
      if ( st.shapeType == OrvPalLayerSettings::ShapeSquare || st.shapeType == OrvPalLayerSettings::ShapeCircle )
      {
        // Squares and circles take the longer side for both, so the box still fits inside.
        const double side = std::max( r.width(), r.height() );
        r = QRectF( r.center().x() - side / 2, r.center().y() - side / 2, side, side );
      }
      // Moved before the turn below, which goes about the moved centre, so the shape's own
      // rotation does not change where the offset puts it. The offset is in the painter's frame
      // and so turns with the label.
      r.translate( st.shapeOffsetPx );
      if ( st.shapeType == OrvPalLayerSettings::ShapeEllipse || st.shapeType == OrvPalLayerSettings::ShapeCircle )
      {
        // The ellipse holds the box: its axes are the box's times the square root of two.
        const QPointF c = r.center();
        // With half axes of w/√2 and h/√2, a box corner at (w/2, h/2) gives 1/2 + 1/2 = 1 and lies
        // exactly on the ellipse.
        const double k = std::sqrt( 2.0 );
        r = QRectF( c.x() - r.width() * k / 2, c.y() - r.height() * k / 2, r.width() * k, r.height() * k );
        shapePath.addEllipse( r );
      }
      else
        shapePath.addRoundedRect( r, st.shapeRadiiPx.x(), st.shapeRadiiPx.y() );
      svgRect = r;
      // The shape turns with the label, by its own angle more, or keeps its own angle on the map.
      double turn = 0;
      if ( st.shapeRotationType == OrvPalLayerSettings::RotationOffset )
        turn = st.shapeRotation;
      else if ( st.shapeRotationType == OrvPalLayerSettings::RotationFixed )
        turn = st.shapeRotation - labelAngle;
      svgTurn = turn;
      if ( turn != 0 )
      {
        // The transform acts on points in the reverse order of these calls: the centre goes to the
        // origin, the shape turns, and the centre goes back.
        const QPointF c = r.center();
        QTransform t;
        t.translate( c.x(), c.y() );
        t.rotateRadians( turn );
        t.translate( -c.x(), -c.y() );
        shapePath = t.map( shapePath );
      }
    }

    if ( st.shadowDraw )
    {
      QPainterPath shadow;
      // A shadow asked for under a part that is not drawn falls back to the text path. The default
      // case takes the lowest part there is: shape, then buffer, then text.
      switch ( st.shadowUnder )
      {
        case OrvPalLayerSettings::ShadowText:
          shadow = path;
          break;
        case OrvPalLayerSettings::ShadowBuffer:
          shadow = bufferPath.isEmpty() ? path : bufferPath;
          break;
        case OrvPalLayerSettings::ShadowShape:
          shadow = shapePath.isEmpty() ? path : shapePath;
          break;
        default:
          shadow = !shapePath.isEmpty() ? shapePath : ( !bufferPath.isEmpty() ? bufferPath : path );
          break;
      }
      if ( st.shadowScale != 1.0 )
      {
        // Scaled about its own centre, so the shadow grows evenly in all directions instead of
        // drifting away from the origin.
        const QPointF c = shadow.boundingRect().center();
        QTransform t;
        t.translate( c.x(), c.y() );
        t.scale( st.shadowScale, st.shadowScale );
        t.translate( -c.x(), -c.y() );
        shadow = t.map( shadow );
      }
      p->save();
      p->setCompositionMode( st.shadowBlendMode );
      // The painter turns with the label: a global offset is turned back.
      double dx = st.shadowDx, dy = st.shadowDy;
      if ( st.shadowOffsetGlobal && labelAngle != 0 )
      {
        // This rotates the offset by -labelAngle. For a label turned by 90 degrees, an offset of
        // (0, 5) becomes (5, 0), which the turned painter shows as 5 pixels down again.
        const double ca = std::cos( labelAngle ), sa = std::sin( labelAngle );
        dx = st.shadowDx * ca + st.shadowDy * sa;
        dy = -st.shadowDx * sa + st.shadowDy * ca;
      }
      p->translate( dx, dy );
      // A soft edge: the shape widened in fading steps.
      const int steps = std::clamp( static_cast<int>( st.shadowRadiusPx ), 0, 8 );
      for ( int i = steps; i > 0; --i )
      {
        QColor c = st.shadowColor;
        c.setAlphaF( c.alphaF() / ( steps + 1 ) );
        p->strokePath( shadow, QPen( c, 2.0 * i * st.shadowRadiusPx / steps, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin ) );
      }
      p->fillPath( shadow, st.shadowColor );
      p->restore();
    }
    // For a picture, shapePath is merely the rectangle it is fitted to. It tells that there is a
    // shape and can cast the shadow, but is not filled itself.
    if ( !shapePath.isEmpty() && st.shapeType == OrvPalLayerSettings::ShapeSVG )
    {
      // The picture fills the shape's width, keeping its proportions, centred
      // on the shape and turned as the shape is; its colour parameters take
      // the shape's fill and border.
      const QRectF r = svgRect;
      bool fits = true;
      // A width below 1 or above 4000 pixels asks the cache for no image, and the null image then
      // skips the drawing.
      const QImage picture = r.width() >= 1 && r.width() <= 4000
                               ? OrvSvgCache::instance()->svgAsImage( st.shapeSvgPath, r.width(), st.shapeFillColor, st.shapeBorderColor,
                                                                      st.shapeBorderPx, 1.0, 1.0, fits )
                               : QImage();
      if ( !picture.isNull() && picture.width() > 0 )
      {
        // The height follows from the width: a 50 by 25 image on a shape 100 wide is drawn 50
        // high, whatever the shape's own height.
        const double h = r.width() * picture.height() / picture.width();
        p->save();
        p->setCompositionMode( st.shapeBlendMode );
        p->translate( r.center() );
        p->rotate( svgTurn * 180.0 / kPi );
        p->drawImage( QRectF( -r.width() / 2, -h / 2, r.width(), h ), picture );
        p->restore();
      }
    }
    else if ( !shapePath.isEmpty() )
    {
      p->setCompositionMode( st.shapeBlendMode );
      p->fillPath( shapePath, st.shapeFillColor );
      if ( st.shapeBorderPx > 0 )
        p->strokePath( shapePath, QPen( st.shapeBorderColor, st.shapeBorderPx, Qt::SolidLine, Qt::FlatCap, st.shapeJoin ) );
    }
    if ( !bufferPath.isEmpty() )
    {
      p->setCompositionMode( st.bufferBlendMode );
      p->fillPath( bufferPath, st.bufferColor );
    }
    // The modes above were set without saving the painter, so the default is put back here for
    // callers that leave without text, and again after the text.
    p->setCompositionMode( QPainter::CompositionMode_SourceOver );
    if ( !withText )
      return;
    p->setCompositionMode( st.blendMode );
    p->fillPath( path, st.textColor );
    if ( st.font.underline() || st.font.strikeOut() )
    {
      // addText() leaves out the decorations.
      const QFontMetricsF fm( st.font );
      // The decorations span the inked width of the path and are at least one pixel thick, so they
      // do not fade away at small sizes.
      const QRectF br = path.boundingRect();
      if ( st.font.underline() )
        p->fillRect( QRectF( br.left(), baseline + fm.underlinePos(), br.width(), std::max( 1.0, fm.lineWidth() ) ), st.textColor );
      if ( st.font.strikeOut() )
        p->fillRect( QRectF( br.left(), baseline - fm.strikeOutPos(), br.width(), std::max( 1.0, fm.lineWidth() ) ), st.textColor );
    }
    p->setCompositionMode( QPainter::CompositionMode_SourceOver );
  }
}

// Draws one placed label by one of three routes: straight text, glyphs along a line written as
// text, or glyphs along a line joined into a path. Features without a style, such as those from
// registerDiagramFeature(), are passed over.
void OrvPalLabeling::drawPlaced( QPainter *painter, const OrvPlacedLabel &placed )
{
  const OrvLabelPlacerFeature &placedFeature = mPlacer->features().at( placed.feature );
  if ( !placedFeature.style )
    return;
  // Direction symbols point the way the line runs under the text: the
  // right one when the text reads along the line, else the left one.
  OrvLabelPlacerFeature withSymbols;
  if ( placedFeature.directionSymbols && !placedFeature.lines.isEmpty() )
  {
    // The symbols go into a copy, since the placer's feature is constant and the choice depends on
    // this one placement.
    withSymbols = placedFeature;
    // Upside down text on a reversed line reads along it again, so equal flags mean "along"
    // whether both are set or neither is.
    const bool along = placed.pos.upsideDown == withSymbols.directionReverse;
    const QString symbol = along ? withSymbols.directionRight : withSymbols.directionLeft;
    QStringList &lines = withSymbols.lines;
    switch ( withSymbols.directionPlacement )
    {
      case OrvPalLayerSettings::SymbolAbove:
        // The symbol replaces the whole first line, or the last one for SymbolBelow, so that line
        // has to be one kept for the symbol and not text.
        lines.first() = symbol;
        break;
      case OrvPalLayerSettings::SymbolBelow:
        lines.last() = symbol;
        break;
      default:
        if ( along )
          lines.last() += symbol;
        else
          lines.first().prepend( symbol );
        break;
    }
  }
  const OrvLabelPlacerFeature &f = placedFeature.directionSymbols ? withSymbols : placedFeature;
  const OrvLabelStyle &st = *f.style;
  if ( mDrawLabelRectOnly )
  {
    painter->save();
    painter->setPen( QPen( st.textColor, 1 ) );
    painter->setBrush( Qt::NoBrush );
    painter->drawPolygon( placed.outline );
    painter->restore();
    return;
  }
  painter->save();
  // No glyphs means a straight label. It is drawn in its own frame, while the two glyph routes
  // below work directly in output coordinates.
  if ( placed.pos.glyphs.isEmpty() )
  {
    // Read from last to first: the label's middle is moved to the origin, turned there, then
    // carried to its placed centre. After this, (0, 0) is the label's top left corner, as
    // lineOrigin() expects.
    painter->translate( placed.pos.center );
    painter->rotate( placed.pos.angle * 180.0 / kPi );
    painter->translate( -f.w / 2, -f.h / 2 );
    const QRectF box( 0, 0, f.w, f.h );
    const QFont &font = st.font;
    // Buffer and shadow are made from the text's outline, so either one rules out this shortcut.
    if ( !st.bufferDraw && !st.shadowDraw && qFuzzyIsNull( placed.pos.angle ) && font.letterSpacing() == 0 && font.wordSpacing() == 0
         && font.capitalization() == QFont::MixedCase )
    {
      // Upright text with nothing drawn around its outline: written with
      // the painter's cached glyphs rather than filled as outlines (which
      // alone follow the font's spacing and case as its metrics do).
      drawComponents( painter, st, QPainterPath(), box, f.ascent, false, placed.pos.angle );
      painter->setCompositionMode( st.blendMode );
      painter->setFont( st.font );
      painter->setPen( st.textColor );
      for ( int i = 0; i < f.lines.size(); ++i )
        painter->drawText( lineOrigin( f, placed.pos.quadrant, i ), f.lines.at( i ) );
    }
    else
      drawComponents( painter, st, textPath( f, placed.pos.quadrant ), box, f.ascent, true, placed.pos.angle );
  }
  else if ( !st.bufferDraw && !st.shadowDraw && !st.font.underline() && !st.font.strikeOut() )
  {
    // Along the line with nothing drawn around the outline: each glyph
    // written as text turned to its place, which vector outputs keep as
    // text rather than as the glyph's outline.
    drawComponents( painter, st, QPainterPath(), placed.outline.boundingRect(), QFontMetricsF( st.font ).ascent(), false );
    painter->setCompositionMode( st.blendMode );
    painter->setFont( st.font );
    painter->setPen( st.textColor );
    // Kept once, before the loop, since setTransform() replaces the painter's transform. Building
    // each glyph's transform from this base stops one glyph's turn from adding to the next. In t *
    // base the glyph is turned and moved first, and the painter's own transform follows.
    const QTransform base = painter->transform();
    for ( const OrvLabelGlyph &g : placed.pos.glyphs )
    {
      QTransform t;
      t.translate( g.pos.x(), g.pos.y() );
      t.rotate( g.angle * 180.0 / kPi );
      painter->setTransform( t * base );
      painter->drawText( QPointF( 0, 0 ), g.text );
    }
  }
  else
  {
    // Along the line: all glyphs as one path in output coordinates.
    QPainterPath path;
    // With one path for the whole label, the buffer and shadow are made for all glyphs together,
    // not glyph by glyph over their neighbours.
    for ( const OrvLabelGlyph &g : placed.pos.glyphs )
    {
      QPainterPath gp;
      gp.addText( QPointF( 0, 0 ), st.font, g.text );
      QTransform t;
      t.translate( g.pos.x(), g.pos.y() );
      t.rotate( g.angle * 180.0 / kPi );
      path.addPath( t.map( gp ) );
    }
    drawComponents( painter, st, path, placed.outline.boundingRect(), QFontMetricsF( st.font ).ascent() );
  }
  painter->restore();
}

// Draws the shape alone, centred on the component's centre plus its offset. The temporary engine
// serves to call styleFor(), and the style is copied so that the other parts can be switched off.
void OrvPalLabeling::drawLabelBackground( OrvRenderContext &context, OrvLabelComponent component, const OrvPalLayerSettings &tmpLyr )
{
  QPainter *p = context.painter();
  if ( !p || !p->isActive() || !tmpLyr.shapeDraw )
    return;
  OrvPalLabeling engine;
  const OrvLabelStylePtr st = engine.styleFor( tmpLyr, context );
  const double w = component.size().x(), h = component.size().y();
  QRectF box( -w / 2, -h / 2, w, h );
  OrvLabelStyle only = *st;
  only.shadowDraw = false;
  only.bufferDraw = false;
  only.textColor = Qt::transparent;
  p->save();
  p->translate( component.center().x() + component.offset().x(), component.center().y() + component.offset().y() );
  // QPainter turns clockwise for positive angles, so the negation makes a positive component
  // rotation turn counterclockwise. The buffer and shadow functions below do the same.
  if ( component.useRotation() )
    p->rotate( -( component.rotation() + component.rotationOffset() ) );
  drawComponents( p, only, QPainterPath(), box, 0.0, false );
  p->restore();
}

// Draws the buffer of the component's text, whose baseline starts at the component's origin. The
// text itself is made transparent, and an empty text draws nothing.
void OrvPalLabeling::drawLabelBuffer( OrvRenderContext &context, const OrvLabelComponent &component, const OrvPalLayerSettings &tmpLyr )
{
  QPainter *p = context.painter();
  if ( !p || !p->isActive() || component.text().isEmpty() )
    return;
  OrvPalLabeling engine;
  OrvLabelStyle st = *engine.styleFor( tmpLyr, context );
  // The size alone decides here: the buffer is drawn even when the settings have bufferDraw off.
  st.bufferDraw = tmpLyr.bufferSize > 0;
  st.shadowDraw = false;
  st.shapeDraw = false;
  st.textColor = Qt::transparent;
  QPainterPath path;
  path.addText( QPointF( 0, 0 ), st.font, component.text() );
  p->save();
  p->translate( component.origin().x(), component.origin().y() );
  if ( component.useRotation() )
    p->rotate( -component.rotation() );
  drawComponents( p, st, path, path.boundingRect(), 0.0 );
  p->restore();
}

void OrvPalLabeling::drawLabelShadow( OrvRenderContext &context, const OrvLabelComponent &component, const OrvPalLayerSettings &tmpLyr )
{
  QPainter *p = context.painter();
  if ( !p || !p->isActive() )
    return;
  OrvPalLabeling engine;
  OrvLabelStyle st = *engine.styleFor( tmpLyr, context );
  st.shadowDraw = true;
  // With shapeDraw off, drawComponents() has no shape path and casts the shadow from the path it
  // is given. The caller's outline, text or rectangle, thus takes the shape's place.
  st.shadowUnder = OrvPalLayerSettings::ShadowShape;
  st.bufferDraw = false;
  st.shapeDraw = false;
  st.textColor = Qt::transparent;
  const double w = component.size().x(), h = component.size().y();
  QPainterPath shape;
  // Text starts at the lower left corner of the component's box, with the baseline on the bottom
  // edge. Without text, the box itself casts the shadow.
  if ( !component.text().isEmpty() )
    shape.addText( QPointF( -w / 2, h / 2 ), st.font, component.text() );
  else
    shape.addRect( QRectF( -w / 2, -h / 2, w, h ) );
  p->save();
  p->translate( component.center().x(), component.center().y() );
  if ( component.useRotation() )
    p->rotate( -component.rotation() );
  st.shapeDraw = false;
  drawComponents( p, st, shape, shape.boundingRect(), h / 2 );
  p->restore();
}
