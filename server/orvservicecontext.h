#ifndef ORVSERVICECONTEXT_H
#define ORVSERVICECONTEXT_H

#include <QMap>
#include <QString>

#include "server/orvrequestparameters.h"

class OrvAccessControl;
class OrvBufferRequestHandler;
class OrvCapabilitiesCache;
class OrvRequestAccess;

/**
 * What a service needs of the request being served.
 */
struct OrvServiceContext
{
  //! The project file (its real path).
  QString configPath;
  //! The version of the project the request reads (OrvConfigCache): what is kept of the answer is kept under it.
  quint64 projectVersion = 0;
  //! The request's parameters, names upper-cased.
  QMap<QString, QString> parameters;
  //! The same parameters, read and checked within the project's request limits.
  OrvRequestParameters request;
  OrvBufferRequestHandler *handler = nullptr;
  OrvCapabilitiesCache *capabilitiesCache = nullptr;
  /**
   * The server's access control; null when no access-control filter is
   * registered. The project parsers (cached per access control) answer from
   * it which layers are published to the request; everything that reads or
   * writes a layer's features or fields goes through the views of access.
   */
  const OrvAccessControl *accessControl = nullptr;
  //! The request's views of the layers (never null while a service runs).
  OrvRequestAccess *access = nullptr;
  //! The URL clients use for later requests (with the MAP parameter of this one).
  QString serviceUrl;

  QString parameter( const QString &name ) const { return parameters.value( name ); }
};

#endif
