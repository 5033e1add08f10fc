#ifndef ORVNMEACONNECTION_H
#define ORVNMEACONNECTION_H

#include <QByteArray>

#include "gps/orvgpsconnection.h"
#include "gps/orvnmeasatellitetable.h"

/**
 * Reads NMEA 0183 sentences (GGA, RMC, GSV, VTG, GSA, GST from any talker)
 * from its device. A sentence whose checksum does not match, a line longer
 * than an NMEA line can be, and bytes that are no sentence are dropped.
 * Satellites of every constellation the receiver reports are kept; a
 * sentence that says the receiver has no fix (RMC status V, GGA quality 0,
 * VTG mode N) updates status, quality and time but not the position, speed
 * or direction, which stay at the last fix.
 */
class ORVO_CORE_EXPORT OrvNMEAConnection : public OrvGPSConnection
{
    Q_OBJECT

  public:
    explicit OrvNMEAConnection( QIODevice *dev );

    //! Parses the sentences of a block of text (for callers that read the device themselves).
    void processBytes( const QByteArray &data );

  protected slots:
    void parseData() override;

  protected:
    void clearLastGPSInformation() override;

    //! Parses the complete lines of the buffer, keeping what is left of the last.
    void processStringBuffer();
    void processGGASentence( const char *data, int len );
    void processRMCSentence( const char *data, int len );
    void processGSVSentence( const char *data, int len );
    void processVTGSentence( const char *data, int len );
    void processGSASentence( const char *data, int len );
    void processGSTSentence( const char *data, int len );

    QByteArray mStringBuffer;

  private:
    //! Dispatches one line; true when it was a sentence that changed the information.
    bool processSentence( const QByteArray &line );

    OrvNmeaSatelliteTable mSatellites;
};

#endif
