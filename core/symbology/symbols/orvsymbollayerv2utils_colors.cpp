// Colour lists: GPL palette files, MIME data and previews.
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <QRegularExpression>
#include <QTextStream>

namespace
{
  // A palette larger than this is not one (the format has one colour a line).
  const qint64 MAX_GPL_BYTES = 16 << 20;
}

// Leaves ok false when the file can't be opened, is too large or lacks the palette header. Past
// the header ok becomes true even if no colour line is found. The name argument is written only
// when a Name: line occurs, so the caller's value survives otherwise.
OrvNamedColorList OrvSymbolLayerV2Utils::importColorsFromGpl( QFile &file, bool &ok, QString &name )
{
  ok = false;
  OrvNamedColorList colors;
  if ( !file.isOpen() && !file.open( QIODevice::ReadOnly ) )
    return colors;
  if ( file.size() > MAX_GPL_BYTES )
    return colors;
  QTextStream in( &file );
  in.setCodec( "UTF-8" );
  QString line = in.readLine();
  if ( !line.startsWith( QLatin1String( "GIMP Palette" ) ) )
    return colors;

  // The fourth group must start with white space, so "255 128 0 Orange" yields 255, 128, 0 and a
  // label, while "255 128 0x" is no match and is skipped.
  static const QRegularExpression colorRx( QStringLiteral( "^\\s*(\\d+)\\s+(\\d+)\\s+(\\d+)(\\s.*)?$" ) );
  while ( !in.atEnd() )
  {
    line = in.readLine();
    if ( line.startsWith( QLatin1String( "Name:" ) ) )
    {
      name = line.mid( 5 ).trimmed();
      continue;
    }
    if ( line.startsWith( '#' ) || line.startsWith( QLatin1String( "Columns:" ) ) || line.trimmed().isEmpty() )
      continue;
    const QRegularExpressionMatch m = colorRx.match( line );
    if ( !m.hasMatch() )
      continue;
    const int r = m.captured( 1 ).toInt(), g = m.captured( 2 ).toInt(), b = m.captured( 3 ).toInt();
    if ( r > 255 || g > 255 || b > 255 )
      continue;
    QString label = m.captured( 4 ).trimmed();
    // A name of the form "#rrggbb" is the colour's own code, no label.
    if ( label.size() == 7 && label.startsWith( '#' ) && QColor( label ) == QColor( r, g, b ) )
      label.clear();
    colors << qMakePair( QColor( r, g, b ), label );
  }
  ok = true;
  return colors;
}

bool OrvSymbolLayerV2Utils::saveColorsToGpl( QFile &file, const QString &paletteName, OrvNamedColorList colors )
{
  if ( !file.isOpen() && !file.open( QIODevice::WriteOnly | QIODevice::Truncate ) )
    return false;
  QTextStream out( &file );
  out.setCodec( "UTF-8" );
  out << "GIMP Palette\n";
  QString name = paletteName;
  // A line break inside the name would start a new line in the file and break the header.
  name.replace( '\n', ' ' ).replace( '\r', ' ' );
  if ( !name.isEmpty() )
    out << "Name: " << name << '\n';
  out << "#\n";
  for ( const QPair<QColor, QString> &c : qAsConst( colors ) )
  {
    if ( !c.first.isValid() )
      continue;
    QString label = c.second;
    label.replace( '\n', ' ' ).replace( '\r', ' ' );
    // Numbers are padded to three places, so 5, 40, 255 becomes "  5  40 255". The label goes in
    // last, so a "%1" inside it is not taken for a placeholder.
    out << QStringLiteral( "%1 %2 %3 %4\n" ).arg( c.first.red(), 3 ).arg( c.first.green(), 3 ).arg( c.first.blue(), 3 ).arg( label );
  }
  // The stream buffers its text. Without the flush a failed write would not yet show in the status
  // read next.
  out.flush();
  return out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
}
