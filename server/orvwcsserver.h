#ifndef ORVWCSSERVER_H
#define ORVWCSSERVER_H

#include "server/orvservicecontext.h"

class OrvWCSProjectParser;

/**
 * The coverage service (WCS 1.0.0) for one request.
 */
class OrvWcsServer
{
  public:
    explicit OrvWcsServer( OrvServiceContext &context );
    void executeRequest();

  private:
    OrvServiceContext &mContext;
    OrvWCSProjectParser *mParser = nullptr;
};

#endif
