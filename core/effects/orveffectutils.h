#ifndef ORVEFFECTUTILS_H
#define ORVEFFECTUTILS_H

#include <algorithm>
#include <cmath>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>

#include "types/orvmapunitscale.h"
#include "runtime/orvo_core_export.h"
#include "symbology/symbols/orvsymbolunits.h"
#include "runtime/orvtypes.h"

class OrvPaintEffect;

/**
 * Reading and writing the settings that many paint effects share, in the
 * properties maps of the effects, and drawing an effect's image.
 */
namespace OrvEffectUtils
{
  //! The largest blur level an effect keeps (a larger one, set or read, is stored as this).
  const int MAX_BLUR_LEVEL = 256;
  //! The farthest an effect draws from its source, in painter units: a shadow's offset, a glow's spread.
  const double MAX_REACH = 1024.0;

  //! \a level, at most MAX_BLUR_LEVEL.
  inline int cappedBlurLevel( int level ) { return std::min( level, MAX_BLUR_LEVEL ); }
  //! A distance in painter units within -MAX_REACH .. MAX_REACH (not a number: 0), so the images it sizes stay small.
  inline double cappedReach( double d ) { return std::isnan( d ) ? 0.0 : std::max( -MAX_REACH, std::min( d, MAX_REACH ) ); }

  //! Writes the enabled state and the draw mode of \a effect into \a props.
  ORVO_CORE_EXPORT void writeBase( const OrvPaintEffect &effect, OrvStringMap &props );
  //! Reads what writeBase() wrote (missing keys leave the effect as it is).
  ORVO_CORE_EXPORT void readBase( OrvPaintEffect &effect, const OrvStringMap &props );

  ORVO_CORE_EXPORT double readDouble( const OrvStringMap &props, const QString &key, double defaultValue );
  ORVO_CORE_EXPORT int readInt( const OrvStringMap &props, const QString &key, int defaultValue );
  ORVO_CORE_EXPORT QPainter::CompositionMode readBlendMode( const OrvStringMap &props, QPainter::CompositionMode defaultValue );
  ORVO_CORE_EXPORT QColor readColor( const OrvStringMap &props, const QString &key, const QColor &defaultValue );
  ORVO_CORE_EXPORT OrvSymbolV2Unit::OutputUnit readUnit( const OrvStringMap &props, const QString &key, OrvSymbolV2Unit::OutputUnit defaultValue );
  ORVO_CORE_EXPORT OrvMapUnitScale readMapUnitScale( const OrvStringMap &props, const QString &key );

  //! Draws \a image at \a offset with the opacity left by \a transparency (0 to 1) and the blend mode.
  ORVO_CORE_EXPORT void drawImage( QPainter &painter, const QImage &image, QPointF offset, double transparency, QPainter::CompositionMode blendMode );

  //! A copy of \a image in which every pixel has \a color and the alpha of the image (times the colour's alpha).
  ORVO_CORE_EXPORT QImage colorizedAlpha( const QImage &image, const QColor &color );
  //! \a image with its alpha inverted (what was transparent becomes opaque) and its colours set to \a color.
  ORVO_CORE_EXPORT QImage invertedAlpha( const QImage &image, const QColor &color );
}

#endif
