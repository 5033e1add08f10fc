#ifndef ORVGMLCOORDINATES_H
#define ORVGMLCOORDINATES_H

#include <QString>
#include <QVector>

#include "runtime/orvo_core_export.h"
#include "crs/orvcoordinatereferencesystem.h"

/**
 * Reading of GML coordinates and CRS names, shared by the GML feature
 * reader and the GML geometry conversions (and the map server's reading of
 * the geometries of transactions).
 */
namespace OrvGmlCoordinates
{
  /**
   * Appends the numbers of \a text, split at white space and at the
   * coordinate and tuple separators \a cs and \a ts. False when a part is
   * not a finite number.
   */
  bool readNumbers( const QString &text, QVector<double> &out, const QString &cs = QString(), const QString &ts = QString() );

  //! The CRS of an srsName (EPSG:n, URN, OGC URL or the old epsg.xml#n form).
  ORVO_CORE_EXPORT OrvCoordinateReferenceSystem crsFromSrsName( const QString &srsName );

  //! True for a CRS name (URN or URL form) whose axis order must be honoured.
  bool honoursAxisOrder( const QString &srsName );

  //! True when coordinates given with \a srsName come latitude (northing) first.
  ORVO_CORE_EXPORT bool swapsAxes( const QString &srsName );
}

#endif
