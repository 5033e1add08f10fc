#ifndef ORVWFSSERVER_H
#define ORVWFSSERVER_H

#include "server/orvservicecontext.h"

class OrvWFSProjectParser;

/**
 * The feature service (WFS 1.0.0 and 1.1.0) for one request.
 */
class OrvWfsServer
{
  public:
    explicit OrvWfsServer( OrvServiceContext &context );
    void executeRequest();

  private:
    OrvServiceContext &mContext;
    OrvWFSProjectParser *mParser = nullptr;
};

#endif
