#ifndef ORVWMSCAPABILITIES_H
#define ORVWMSCAPABILITIES_H

#include <QByteArray>

#include "server/orvservicecontext.h"

class OrvWMSConfigParser;

/**
 * The capabilities document of the map service (WMS 1.1.1 or 1.3.0), kept
 * in the server's capabilities cache under the project file's time and
 * size, the version, the service URL and the access control's cache key
 * (not cached when the access control gives none).
 */
class OrvWmsCapabilities
{
  public:
    OrvWmsCapabilities( const OrvServiceContext &context, const OrvWMSConfigParser &parser, const QString &version );

    //! The document's bytes; \a contentType its MIME type.
    QByteArray document( QString &contentType ) const;

  private:
    const OrvServiceContext &mContext;
    const OrvWMSConfigParser &mParser;
    QString mVersion;
};

#endif
