/*
 * Supplies named colour lists to pickers from GPL palette files, from the user settings and from
 * one list in memory shared by the whole process. Each fetch reads its storage anew, so scheme
 * objects hold no colours themselves and a clone sees the same list as its source. The context and
 * base colour arguments are ignored throughout. File-backed schemes reach their file through
 * gplFilePath() for reading and writing alike, and an empty path there means there is no file to
 * use.
 */
#include "symbology/symbols/orvcolorscheme.h"

#include "app/orvapplication.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryFile>

#include <cstdio>
#include <QSettings>

bool OrvColorScheme::setColors( const OrvNamedColorList &, const QString &, const QColor & )
{
  return false;
}

// ---- OrvGplColorScheme

OrvNamedColorList OrvGplColorScheme::fetchColors( const QString &, const QColor & )
{
  const QString path = gplFilePath();
  if ( path.isEmpty() )
    return OrvNamedColorList();
  QFile file( path );
  bool ok = false;
  QString name;
  return OrvSymbolLayerV2Utils::importColorsFromGpl( file, ok, name );
}

bool OrvGplColorScheme::setColors( const OrvNamedColorList &colors, const QString &, const QColor & )
{
  if ( !isEditable() )
    return false;
  const QString path = gplFilePath();
  // mkpath() also succeeds when the folder exists already, so the first save creates the folder
  // and later ones pass straight through.
  if ( path.isEmpty() || !QDir().mkpath( QFileInfo( path ).absolutePath() ) )
    return false;
  // Written to a temporary file beside the palette and renamed over it.
  QTemporaryFile tmp( path + QStringLiteral( ".XXXXXX" ) );
  if ( !tmp.open() || !OrvSymbolLayerV2Utils::saveColorsToGpl( tmp, schemeName(), colors ) )
    return false;
  tmp.close();
  // The C function is used because QFile::rename() refuses a target that exists. It replaces the
  // old palette in one step, but only within one file system, hence the temporary file in the
  // palette's own folder.
  if ( ::rename( QFile::encodeName( tmp.fileName() ).constData(), QFile::encodeName( path ).constData() ) != 0 )
    return false;
  // Each failing return above leaves auto-removal on, so the destructor of tmp deletes the
  // unfinished file. After the rename nothing is left to remove.
  tmp.setAutoRemove( false );
  return true;
}

// ---- OrvUserColorScheme

QString OrvUserColorScheme::palettesDir()
{
  return OrvApplication::orvoSettingsDirPath() + QStringLiteral( "palettes" );
}

OrvUserColorScheme::OrvUserColorScheme( const QString &filename )
  : mFilename( filename )
{
  // In a constructor the virtual call runs this class's own version, which needs mFilename to be
  // set by the initialiser list already.
  QFile file( gplFilePath() );
  bool ok = false;
  QString name;
  if ( !gplFilePath().isEmpty() && file.exists() )
    OrvSymbolLayerV2Utils::importColorsFromGpl( file, ok, name );
  // The import above serves only to learn the name; its colours are dropped. A palette without a
  // name takes it from the file: "my.blue.gpl" gives "my.blue".
  mName = name.isEmpty() ? QFileInfo( filename ).completeBaseName() : name;
}

QString OrvUserColorScheme::gplFilePath()
{
  // A bare file name only: a scheme never reaches outside the palettes folder.
  if ( mFilename.isEmpty() || mFilename.contains( '/' ) || mFilename.contains( '\\' ) || mFilename == QLatin1String( ".." ) || mFilename == QLatin1String( "." ) )
    return QString();
  return palettesDir() + '/' + mFilename;
}

OrvUserColorScheme *OrvUserColorScheme::clone() const
{
  OrvUserColorScheme *c = new OrvUserColorScheme( mFilename );
  // The constructor has just taken the name from the file again, so a name given with setName()
  // has to be carried over by hand.
  c->mName = mName;
  return c;
}

OrvColorScheme::SchemeFlags OrvUserColorScheme::flags() const
{
  OrvColorScheme::SchemeFlags f = ShowInColorDialog;
  QSettings settings;
  // The setting lists scheme names, not file names, so the answer follows mName: after setName()
  // the new name is the one looked up.
  if ( settings.value( QStringLiteral( "colors/showInMenuList" ) ).toStringList().contains( mName ) )
    f |= ShowInColorButtonMenu;
  return f;
}

bool OrvUserColorScheme::erase()
{
  const QString path = gplFilePath();
  return !path.isEmpty() && QFile::remove( path );
}

void OrvUserColorScheme::setShowSchemeInMenu( bool show )
{
  QSettings settings;
  QStringList names = settings.value( QStringLiteral( "colors/showInMenuList" ) ).toStringList();
  // Removing the name first keeps the list free of duplicates when it is added again, and is the
  // whole job when show is false.
  names.removeAll( mName );
  if ( show )
    names << mName;
  settings.setValue( QStringLiteral( "colors/showInMenuList" ), names );
}

// ---- OrvRecentColorScheme

QString OrvRecentColorScheme::schemeName() const
{
  return QCoreApplication::translate( "QObject", "Recent colors" );
}

OrvNamedColorList OrvRecentColorScheme::fetchColors( const QString &, const QColor & )
{
  QSettings settings;
  const QList<QVariant> stored = settings.value( QStringLiteral( "colors/recent" ) ).toList();
  OrvNamedColorList colors;
  for ( const QVariant &v : stored )
  {
    const QColor c = v.value<QColor>();
    // A stored entry that does not convert to a colour comes out as an invalid QColor and is left
    // out.
    if ( c.isValid() )
      colors << qMakePair( c, OrvSymbolLayerV2Utils::colorToName( c ) );
  }
  return colors;
}

OrvRecentColorScheme *OrvRecentColorScheme::clone() const
{
  return new OrvRecentColorScheme();
}

void OrvRecentColorScheme::addRecentColor( const QColor &color )
{
  if ( !color.isValid() )
    return;
  // The colour without its transparency: recent colours are opaque.
  QColor opaque = color;
  opaque.setAlpha( 255 );
  QSettings settings;
  QList<QVariant> stored = settings.value( QStringLiteral( "colors/recent" ) ).toList();
  // Runs backwards so that a removal does not shift entries still to be visited. Together with the
  // prepend below it moves a known colour to the front: with A, B, C stored, adding C gives C, A,
  // B.
  for ( int i = stored.size() - 1; i >= 0; --i )
    if ( stored.at( i ).value<QColor>() == opaque )
      stored.removeAt( i );
  stored.prepend( opaque );
  while ( stored.size() > 20 )
    stored.removeLast();
  settings.setValue( QStringLiteral( "colors/recent" ), stored );
}

// ---- OrvCustomColorScheme

QString OrvCustomColorScheme::schemeName() const
{
  return QCoreApplication::translate( "QObject", "Standard colors" );
}

OrvNamedColorList OrvCustomColorScheme::fetchColors( const QString &, const QColor & )
{
  QSettings settings;
  // The presence of the key decides, not the length of the list: a user who stored an empty list
  // gets an empty list back, not the defaults.
  if ( !settings.contains( QStringLiteral( "colors/palettecolors" ) ) )
  {
    // Until the user changes them: a small set of distinct colours.
    OrvNamedColorList defaults;
    const char *codes[] = { "#000000", "#ffffff", "#a6cee3", "#1f78b4", "#b2df8a", "#33a02c", "#fb9a99", "#e31a1c", "#fdbf6f", "#ff7f00", "#cab2d6", "#6a3d9a" };
    for ( const char *code : codes )
      defaults << qMakePair( QColor( QLatin1String( code ) ), QString() );
    return defaults;
  }
  const QList<QVariant> colors = settings.value( QStringLiteral( "colors/palettecolors" ) ).toList();
  const QList<QVariant> names = settings.value( QStringLiteral( "colors/palettecolornames" ) ).toList();
  OrvNamedColorList list;
  for ( int i = 0; i < colors.size(); ++i )
  {
    const QColor c = colors.at( i ).value<QColor>();
    // Colours and names are matched by index. Where the name list is shorter, names.value( i )
    // gives a null variant and so an empty name.
    if ( c.isValid() )
      list << qMakePair( c, names.value( i ).toString() );
  }
  return list;
}

bool OrvCustomColorScheme::setColors( const OrvNamedColorList &colors, const QString &, const QColor & )
{
  // fetchColors() pairs these two lists by position, so they must be filled in step and stored
  // together.
  QList<QVariant> values, names;
  for ( const QPair<QColor, QString> &c : colors )
  {
    values << c.first;
    names << c.second;
  }
  QSettings settings;
  settings.setValue( QStringLiteral( "colors/palettecolors" ), values );
  settings.setValue( QStringLiteral( "colors/palettecolornames" ), names );
  return true;
}

OrvCustomColorScheme *OrvCustomColorScheme::clone() const
{
  return new OrvCustomColorScheme();
}

// ---- OrvProjectColorScheme

namespace
{
  // Guards sProjectColors, which all project scheme objects share; each access to the list has to
  // take it.
  QMutex sProjectColorsMutex;
  OrvNamedColorList sProjectColors;
}

QString OrvProjectColorScheme::schemeName() const
{
  return QCoreApplication::translate( "QObject", "Project colors" );
}

OrvNamedColorList OrvProjectColorScheme::fetchColors( const QString &, const QColor & )
{
  QMutexLocker locker( &sProjectColorsMutex );
  // The copy is made while the lock is held, so the caller's list does not change when another
  // thread stores new colours.
  return sProjectColors;
}

bool OrvProjectColorScheme::setColors( const OrvNamedColorList &colors, const QString &, const QColor & )
{
  QMutexLocker locker( &sProjectColorsMutex );
  sProjectColors = colors;
  return true;
}

OrvProjectColorScheme *OrvProjectColorScheme::clone() const
{
  return new OrvProjectColorScheme();
}
