/*
 * Answers queries for color schemes from a palette text held in memory, with lines of the form
 * name-count-colors. The text is read from disk on first use unless setBrewerString() has supplied
 * it before, and the list functions parse it afresh on each call.
 */
#include "symbology/symbols/orvcolorbrewerpalette.h"

#include "app/orvapplication.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace
{
  // Guards the two variables below.
  QMutex sPaletteMutex;
  // Kept apart from the text, so that a failed read, which leaves the text empty, is not repeated
  // on each call.
  bool sLoaded = false;
  QByteArray sPalette;

  QByteArray readPaletteFile()
  {
    const QStringList candidates { OrvApplication::pkgDataPath() + QStringLiteral( "/resources/colorbrewer-schemes.txt" ),
                                   OrvApplication::buildOutputPath() + QStringLiteral( "/share/orvo/resources/colorbrewer-schemes.txt" ) };
    for ( const QString &path : candidates )
    {
      QFile f( path );
      // The shipped file is small; anything huge is not a palette.
      if ( f.size() > ( 4 << 20 ) || !f.open( QIODevice::ReadOnly ) )
        continue;
      return f.readAll();
    }
    return QByteArray();
  }

  // The lines of the palette that have exactly three fields.
  QList<QStringList> paletteLines()
  {
    const QString text = QString::fromLatin1( OrvColorBrewerPalette::brewerString() );
    QList<QStringList> lines;
    for ( const QString &line : text.split( '\n' ) )
    {
      const QStringList fields = line.split( '-' );
      // Names containing a hyphen yield more fields and are dropped, as are blank lines.
      if ( fields.size() == 3 )
        lines << fields;
    }
    return lines;
  }
}

QByteArray OrvColorBrewerPalette::brewerString()
{
  QMutexLocker locker( &sPaletteMutex );
  if ( !sLoaded )
  {
    sPalette = readPaletteFile();
    sLoaded = true;
  }
  // The copy is made before the lock is released.
  return sPalette;
}

void OrvColorBrewerPalette::setBrewerString( const QByteArray &text )
{
  QMutexLocker locker( &sPaletteMutex );
  sPalette = text;
  // Detach now, so the kept text never shares a caller's buffer.
  sPalette.detach();
  // Stops a later brewerString() from replacing this text with the file's.
  sLoaded = true;
}

QStringList OrvColorBrewerPalette::listSchemes()
{
  QStringList names;
  // A scheme has a line for each variant, so repeats are skipped.
  for ( const QStringList &fields : paletteLines() )
    if ( !names.contains( fields.at( 0 ) ) )
      names << fields.at( 0 );
  return names;
}

QList<int> OrvColorBrewerPalette::listSchemeVariants( const QString &schemeName )
{
  QList<int> variants;
  for ( const QStringList &fields : paletteLines() )
    if ( fields.at( 0 ) == schemeName )
      variants << fields.at( 1 ).toInt();
  return variants;
}

QList<QColor> OrvColorBrewerPalette::listSchemeColors( const QString &schemeName, int colors )
{
  QList<QColor> result;
  for ( const QStringList &fields : paletteLines() )
  {
    // The count must match exactly; otherwise the list stays empty.
    if ( fields.at( 0 ) != schemeName || fields.at( 1 ).toInt() != colors )
      continue;
    for ( const QString &piece : fields.at( 2 ).split( ' ' ) )
      result << OrvSymbolLayerV2Utils::parseColor( piece );
  }
  return result;
}
