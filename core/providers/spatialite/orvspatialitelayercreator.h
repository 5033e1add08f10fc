#ifndef ORVSPATIALITELAYERCREATOR_H
#define ORVSPATIALITELAYERCREATOR_H

#include <QMap>
#include <QString>

#include "orvo.h"

class OrvCoordinateReferenceSystem;
class OrvFields;

//! Makes new tables with a geometry column in SpatiaLite databases.
class OrvSpatialiteLayerCreator
{
  public:
    /**
     * Creates the table of \a uri (and the database file when it does not
     * exist) with an integer key column, the fields, geometry type and CRS
     * given; 0 on success, else an error code with \a errorMessage set.
     * All in one transaction: a failure leaves the database as it was, and
     * removes a file made for it. An existing table is replaced only with
     * \a overwrite.
     */
    static int createEmptyLayer( const QString &uri, const OrvFields &fields, Orvo::WkbType wkbType,
                                 const OrvCoordinateReferenceSystem &srs, bool overwrite,
                                 QMap<int, int> *oldToNewAttrIdxMap, QString *errorMessage );
};

#endif
