// Builds the system CRS database (srs.db) from PROJ's database, at build
// time, so that neither a first script nor a test builds it on first use.
//
// usage: orvo_srs_db <output file>
//
// The database is written beside the output under a temporary name and moved
// into place once complete: a reader never sees a half-built file.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include "crs/orvcrsdatabase.h"

int main( int argc, char **argv )
{
  if ( argc != 2 )
  {
    std::fprintf( stderr, "usage: %s <output file>\n", argv[0] );
    return 2;
  }
  const QString out = QFileInfo( QString::fromLocal8Bit( argv[1] ) ).absoluteFilePath();
  const QString tmp = out + QStringLiteral( ".tmp" );
  QDir().mkpath( QFileInfo( out ).absolutePath() );
  QFile::remove( tmp );

  OrvCrsDatabase::setSrsDbFilePath( tmp );
  const int count = OrvCrsDatabase::sync();
  if ( count <= 0 )
  {
    std::fprintf( stderr, "%s: could not build %s from PROJ's database\n", argv[0], argv[1] );
    QFile::remove( tmp );
    return 1;
  }
  QFile::remove( out );
  if ( !QFile::rename( tmp, out ) )
  {
    std::fprintf( stderr, "%s: could not move the database to %s\n", argv[0], argv[1] );
    return 1;
  }
  std::printf( "%s: %d CRSs\n", argv[1], count );
  return 0;
}
