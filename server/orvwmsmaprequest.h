#ifndef ORVWMSMAPREQUEST_H
#define ORVWMSMAPREQUEST_H

#include <QStringList>

#include "rendering/orvmapsettings.h"
#include "server/orvservicecontext.h"

class OrvWMSConfigParser;

/**
 * The map a GetMap or GetFeatureInfo request describes, read from its
 * parameters: the CRS (one the project publishes), the extent (BBOX in the
 * axis order of the version), the size within the project's limits, the
 * DPI, and the project's layers drawn for the published names.
 */
class OrvWmsMapRequest
{
  public:
    //! \a names the published layer (or group) names, bottom first; \a styles their styles.
    OrvWmsMapRequest( const OrvServiceContext &context, const OrvWMSConfigParser &parser, const QString &version,
                      const QStringList &names, const QStringList &styles );

    //! The map's settings: its first layer is drawn on top.
    OrvMapSettings &settings() { return mSettings; }
    const OrvMapSettings &settings() const { return mSettings; }

    //! The largest width and height of a map when the project sets none.
    static const int DEFAULT_MAX_SIZE = 4096;

  private:
    OrvCoordinateReferenceSystem crs( const OrvServiceContext &context, bool v130 ) const;

    OrvMapSettings mSettings;
};

#endif
