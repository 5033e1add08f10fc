#ifndef ORVCONSTANTS_H
#define ORVCONSTANTS_H

#include <QString>

#include "runtime/orvo_core_export.h"

//! Length of "+ellps=" in a PROJ definition.
const int ELLPS_PREFIX_LEN = 7;
//! Length of "+lat_1=" in a PROJ definition.
const int LAT_PREFIX_LEN = 7;
//! Length of "+proj=" in a PROJ definition.
const int PROJ_PREFIX_LEN = 6;
//! First internal id given to a user-defined CRS.
const int USER_CRS_START_ID = 100000;
//! Internal id of the WGS 84 geographic CRS in the CRS database.
const long GEOCRS_ID = 3452;
//! PostGIS SRID of the WGS 84 geographic CRS.
const long GEOSRID = 4326;
//! EPSG code of the WGS 84 geographic CRS.
const long GEO_EPSG_CRS_ID = 4326;

const double DEFAULT_LINE_WIDTH = 0.26;
const double DEFAULT_POINT_SIZE = 2.0;
const double DEFAULT_SEGMENT_EPSILON = 1e-8;
const double MINIMUM_POINT_SIZE = 0.1;

//! PROJ definition of the WGS 84 geographic CRS.
extern ORVO_CORE_EXPORT const QString GEOPROJ4;
//! WKT definition of the WGS 84 geographic CRS.
extern ORVO_CORE_EXPORT const QString GEOWKT;
//! Authority id of the WGS 84 geographic CRS.
extern ORVO_CORE_EXPORT const QString GEO_EPSG_CRS_AUTHID;
//! The text that stands for "no CRS".
extern ORVO_CORE_EXPORT const QString GEO_NONE;
//! The default list of map scales offered for a project, comma separated.
extern ORVO_CORE_EXPORT const QString PROJECT_SCALES;

#endif
