#ifndef ORVOGRURI_H
#define ORVOGRURI_H

#include <QString>

/**
 * The data source of the ogr provider: a path, optionally followed by
 * "|layername=NAME" or "|layerid=N", "|subset=<where clause>" and
 * "|geometrytype=Point". The subset takes the rest of the text, so it may
 * hold "|" itself.
 */
struct OrvOgrUri
{
  QString path;
  QString layerName;
  int layerId = -1;
  QString subset;
  QString geometryType;

  static OrvOgrUri parse( const QString &uri );
  QString toString() const;
};

#endif
