/*
 * Defines the shared texts for the WGS 84 geographic CRS, the "no CRS" marker and the default map
 * scales.
 */
#include "runtime/orvconstants.h"

const QString GEOPROJ4 = QStringLiteral( "+proj=longlat +datum=WGS84 +no_defs" );

// Adjacent literals join into one string, so each piece brings its own commas and brackets.
const QString GEOWKT = QStringLiteral(
  "GEOGCS[\"WGS 84\","
  "DATUM[\"WGS_1984\","
  "SPHEROID[\"WGS 84\",6378137,298.257223563,AUTHORITY[\"EPSG\",\"7030\"]],"
  "AUTHORITY[\"EPSG\",\"6326\"]],"
  "PRIMEM[\"Greenwich\",0,AUTHORITY[\"EPSG\",\"8901\"]],"
  "UNIT[\"degree\",0.0174532925199433,AUTHORITY[\"EPSG\",\"9122\"]],"
  "AXIS[\"Latitude\",NORTH],AXIS[\"Longitude\",EAST],"
  "AUTHORITY[\"EPSG\",\"4326\"]]" );

const QString GEO_EPSG_CRS_AUTHID = QStringLiteral( "EPSG:4326" );

const QString GEO_NONE = QStringLiteral( "NONE" );

// The comma ending the first piece keeps 1:25000 and 1:10000 apart after joining.
const QString PROJECT_SCALES = QStringLiteral(
  "1:1000000,1:500000,1:250000,1:100000,1:50000,1:25000,"
  "1:10000,1:5000,1:2500,1:1000" );
