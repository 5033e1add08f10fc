#ifndef ORVGPSINFORMATION_H
#define ORVGPSINFORMATION_H

#include <QChar>
#include <QDateTime>
#include <QList>
#include <QMetaType>

#include "runtime/orvo_core_export.h"

//! One satellite as a receiver reports it (GSV), and whether the fix uses it (GSA).
class ORVO_CORE_EXPORT OrvSatelliteInfo
{
  public:
    int id = 0;
    bool inUse = false;
    int elevation = 0;
    int azimuth = 0;
    int signal = 0;
};

/**
 * What a receiver last reported: position (degrees, elevation in metres),
 * speed (km/h) and direction (degrees from true north), dilutions of
 * precision, accuracies (metres, from GST), time, fix and satellites.
 */
class ORVO_CORE_EXPORT OrvGPSInformation
{
  public:
    double latitude = 0;
    double longitude = 0;
    double elevation = 0;
    double speed = 0;
    double direction = 0;
    QList<OrvSatelliteInfo> satellitesInView;
    double pdop = 0;
    double hdop = 0;
    double vdop = 0;
    double hacc = 0;
    double vacc = 0;
    QDateTime utcDateTime;
    QChar fixMode;
    int fixType = 0;
    int quality = 0;
    int satellitesUsed = 0;
    QChar status;
    QList<int> satPrn;
    bool satInfoComplete = false;
};

Q_DECLARE_METATYPE( OrvGPSInformation )

#endif
