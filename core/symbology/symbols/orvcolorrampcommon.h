#ifndef ORVCOLORRAMPCOMMON_H
#define ORVCOLORRAMPCOMMON_H

#include <QColor>
#include <QString>

// Helpers shared by the ramps: text forms of colours in property maps.
namespace OrvColorRampText
{
  //! "r,g,b,a".
  QString encodeColor( const QColor &color );
  //! Reads "r,g,b" or "r,g,b,a" (components clamped to 0..255); an invalid colour otherwise.
  QColor decodeColor( const QString &text );
  //! Parses a whole number from a property; def when missing or malformed.
  int toInt( const QString &text, int def );
  //! Parses a real number; def when missing, malformed or not finite.
  double toDouble( const QString &text, double def );
}

#endif
