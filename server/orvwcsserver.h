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

    //! The largest coverage across and down when the project sets no "WCS/MaxSize".
    static const int DEFAULT_MAX_SIZE = 4096;

  private:
    void getCoverage();

    OrvServiceContext &mContext;
    OrvWCSProjectParser *mParser = nullptr;
};

#endif
