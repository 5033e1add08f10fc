#ifndef ORVNMEASATELLITETABLE_H
#define ORVNMEASATELLITETABLE_H

#include <QByteArray>
#include <QList>
#include <QMap>

#include "gps/orvgpsinformation.h"

/**
 * The satellites a multi-constellation receiver reports in NMEA: those in
 * view (GSV), kept per talker and signal, and those the fix uses (GSA), kept
 * per satellite system. Each report replaces only its own constellation's
 * part; the record gets the union.
 *
 * Receivers number the satellites of each system from 1 (NMEA 4.10), so the
 * record numbers Galileo, BeiDou and QZSS as gpsd does, to keep every number
 * unique: Galileo 301-336, BeiDou 401-463, QZSS 193-202. GPS, SBAS and
 * GLONASS keep their NMEA numbers.
 */
class OrvNmeaSatelliteTable
{
  public:
    /**
     * One GSV sentence of a talker ("GP", "GL", "GA"...): message index of
     * total, its satellites (as the sentence numbers them) and the NMEA 4.10
     * signal id (empty when the sentence has none).
     */
    void addInView( const QByteArray &talker, const QByteArray &signal, int index, int total, const QList<OrvSatelliteInfo> &satellites );

    /**
     * One GSA sentence: the satellites it says the fix uses, the talker, the
     * NMEA 4.10 system id (0 when the sentence has none) and whether the fix
     * is there at all (fix type 2 or 3).
     */
    void addInUse( const QByteArray &talker, int systemId, bool fix, const QList<int> &used );

    //! Any sentence but a GSA: the next GSA starts a new run.
    void endOfUseRun() { mUseRunLength = -1; }

    //! Writes the union into the record's satellite list, PRN list and completeness.
    void fill( OrvGPSInformation &info ) const;

    void clear();

  private:
    //! Satellites in view of one talker and signal, as its last GSV cycle gave them.
    struct Cycle
    {
      QList<OrvSatelliteInfo> satellites;
      int expected = 0;
      int received = 0;
    };

    //! Key order is first seen: the record lists constellations as the receiver does.
    QList<QByteArray> mInViewOrder;
    QMap<QByteArray, Cycle> mInView;
    QList<QByteArray> mInUseOrder;
    QMap<QByteArray, QList<int>> mInUse;
    //! Position of the last GSA in a run of GSA sentences (-1: none yet).
    int mUseRunLength = -1;
};

#endif
