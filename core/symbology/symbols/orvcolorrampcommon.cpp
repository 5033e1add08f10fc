/*
 * Converts colours and numbers to and from the text of property maps; malformed text gives an
 * invalid colour or the caller's default, with no error raised.
 */
#include "symbology/symbols/orvcolorrampcommon.h"

#include <QStringList>
#include <cmath>

namespace OrvColorRampText
{
  QString encodeColor( const QColor &color )
  {
    return QStringLiteral( "%1,%2,%3,%4" ).arg( color.red() ).arg( color.green() ).arg( color.blue() ).arg( color.alpha() );
  }

  QColor decodeColor( const QString &text )
  {
    const QStringList parts = text.split( ',' );
    if ( parts.size() < 3 || parts.size() > 4 )
      return QColor();
    int c[4] = { 0, 0, 0, 255 };
    for ( int i = 0; i < parts.size(); ++i )
    {
      bool ok = false;
      const int v = parts.at( i ).trimmed().toInt( &ok );
      if ( !ok )
        return QColor();
      // Numbers out of range are clamped, not refused: "300,-5,10" gives 255, 0, 10 with alpha
      // left at 255, while "a,0,0" has already returned an invalid colour.
      c[i] = qBound( 0, v, 255 );
    }
    return QColor( c[0], c[1], c[2], c[3] );
  }

  int toInt( const QString &text, int def )
  {
    bool ok = false;
    const int v = text.trimmed().toInt( &ok );
    return ok ? v : def;
  }

  double toDouble( const QString &text, double def )
  {
    bool ok = false;
    const double v = text.trimmed().toDouble( &ok );
    return ok && std::isfinite( v ) ? v : def;
  }
}
