/*
 * Counts the pixels of each distinct colour, divides the colours into at most 256 boxes, and
 * writes an image whose pixels are box numbers. The boxes are index ranges of one shared list that
 * cover it without gaps or overlaps, and splitting a box reorders its own range only, so the other
 * boxes stay valid. Both passes over the pixels must turn a pixel into its key in the same way, or
 * the final lookup would miss.
 */
#include "server/orvwmspalette.h"

#include <algorithm>
#include <vector>

#include <QHash>
#include <QVector>

namespace
{
  struct Colour
  {
    QRgb rgba;
    quint64 count;
  };

  // Numbers the channels 0 to 3 in the order red, green, blue, alpha, the order in which qRgba()
  // later takes their means.
  int channel( QRgb c, int which )
  {
    switch ( which )
    {
      case 0:
        return qRed( c );
      case 1:
        return qGreen( c );
      case 2:
        return qBlue( c );
      default:
        return qAlpha( c );
    }
  }

  //! A box of the colour space: the colours [begin, end) of the list.
  struct Box
  {
    int begin;
    int end;
    quint64 pixels = 0;
    int widest = 0;
    int range = 0;

    void measure( const std::vector<Colour> &colours )
    {
      int lo[4] = { 255, 255, 255, 255 }, hi[4] = { 0, 0, 0, 0 };
      pixels = 0;
      for ( int i = begin; i < end; ++i )
      {
        pixels += colours[i].count;
        for ( int k = 0; k < 4; ++k )
        {
          lo[k] = std::min( lo[k], channel( colours[i].rgba, k ) );
          hi[k] = std::max( hi[k], channel( colours[i].rgba, k ) );
        }
      }
      // Starting below 0 lets a box of a single colour get range 0 with channel 0 as its widest.
      // An empty box keeps -1.
      range = -1;
      for ( int k = 0; k < 4; ++k )
      {
        if ( hi[k] - lo[k] > range )
        {
          range = hi[k] - lo[k];
          widest = k;
        }
      }
    }
  };
}

QImage OrvWmsPalette::indexed( const QImage &image )
{
  const QImage source = image.convertToFormat( QImage::Format_ARGB32 );
  QHash<QRgb, quint64> counts;
  for ( int y = 0; y < source.height(); ++y )
  {
    const QRgb *line = reinterpret_cast<const QRgb *>( source.constScanLine( y ) );
    for ( int x = 0; x < source.width(); ++x )
    {
      // Every fully transparent pixel is the same colour.
      ++counts[qAlpha( line[x] ) == 0 ? 0u : line[x]];
    }
  }
  std::vector<Colour> colours;
  colours.reserve( counts.size() );
  for ( auto it = counts.constBegin(); it != counts.constEnd(); ++it )
    colours.push_back( { it.key(), it.value() } );

  // Median cut: the box with the widest spread (weighted by its pixels) is
  // split at the pixel median of its widest channel, until there are 256.
  std::vector<Box> boxes;
  Box all{ 0, static_cast<int>( colours.size() ) };
  all.measure( colours );
  boxes.push_back( all );
  while ( boxes.size() < 256 )
  {
    int chosen = -1;
    double best = 0;
    for ( int b = 0; b < static_cast<int>( boxes.size() ); ++b )
    {
      const Box &box = boxes[b];
      const double score = static_cast<double>( box.range ) * static_cast<double>( box.pixels );
      // A box needs two colours to be split into two non-empty ones. Distinct colours differ in
      // some channel, so an image of up to 256 colours is split until each has its own box.
      if ( box.end - box.begin > 1 && box.range > 0 && score > best )
      {
        best = score;
        chosen = b;
      }
    }
    if ( chosen < 0 )
      break;
    Box box = boxes[chosen];
    const int k = box.widest;
    std::sort( colours.begin() + box.begin, colours.begin() + box.end, [k]( const Colour &a, const Colour &b ) { return channel( a.rgba, k ) < channel( b.rgba, k ); } );
    quint64 seen = 0;
    int split = box.begin + 1;
    // Stops before the last colour so that the upper box gets at least one. Example: counts 5, 1,
    // 1, 1 make 8 pixels; after the first colour 5 * 2 >= 8, so it is alone in the lower box.
    for ( int i = box.begin; i < box.end - 1; ++i )
    {
      seen += colours[i].count;
      split = i + 1;
      if ( seen * 2 >= box.pixels )
        break;
    }
    Box low{ box.begin, split };
    Box high{ split, box.end };
    low.measure( colours );
    high.measure( colours );
    // The lower half takes the old slot and the upper one a new number, so the count grows by one
    // per round and box numbers fit a uchar.
    boxes[chosen] = low;
    boxes.push_back( high );
  }

  // Each box's colour is the mean of its pixels.
  QVector<QRgb> palette;
  QHash<QRgb, uchar> index;
  for ( int b = 0; b < static_cast<int>( boxes.size() ); ++b )
  {
    const Box &box = boxes[b];
    double sum[4] = { 0, 0, 0, 0 };
    for ( int i = box.begin; i < box.end; ++i )
    {
      for ( int k = 0; k < 4; ++k )
        sum[k] += static_cast<double>( channel( colours[i].rgba, k ) ) * colours[i].count;
      index.insert( colours[i].rgba, static_cast<uchar>( b ) );
    }
    // The count is 0 just for an image without pixels; the 1 avoids a division by zero.
    const double n = box.pixels > 0 ? static_cast<double>( box.pixels ) : 1.0;
    palette << qRgba( qRound( sum[0] / n ), qRound( sum[1] / n ), qRound( sum[2] / n ), qRound( sum[3] / n ) );
  }

  QImage out( source.size(), QImage::Format_Indexed8 );
  if ( out.isNull() )
    return out;
  out.setColorTable( palette );
  out.setDotsPerMeterX( image.dotsPerMeterX() );
  out.setDotsPerMeterY( image.dotsPerMeterY() );
  for ( int y = 0; y < source.height(); ++y )
  {
    const QRgb *line = reinterpret_cast<const QRgb *>( source.constScanLine( y ) );
    // QHash::value() gives 0 for an unknown key, so a key formed differently from the counting
    // pass would silently take the first palette entry.
    uchar *target = out.scanLine( y );
    for ( int x = 0; x < source.width(); ++x )
      target[x] = index.value( qAlpha( line[x] ) == 0 ? 0u : line[x] );
  }
  return out;
}
