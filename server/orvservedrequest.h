#ifndef ORVSERVEDREQUEST_H
#define ORVSERVEDREQUEST_H

#include <QString>

#include <memory>

#include "runtime/orvworkhandover.h"

#include "server/orvo_server_export.h"

class OrvRequestHandler;

/**
 * The request a thread works for. The server makes one for each request it
 * answers, on the thread that answers it, and every thread that works for
 * that request (drawing, labeling, reading ahead: OrvWorkHandOver) has it
 * too; a thread that works for no request has none. It holds what is the
 * request's own: its handler and its variables (what a web server passes
 * in the environment of that request).
 *
 * Requests nest: one that a filter of another asks for on the same thread
 * is the thread's until it is answered, then the other one is again.
 */
class ORVO_SERVER_EXPORT OrvServedRequest
{
  public:
    //! A request handled by \a handler, the calling thread's until the object goes.
    explicit OrvServedRequest( OrvRequestHandler *handler );
    ~OrvServedRequest();

    OrvServedRequest( const OrvServedRequest & ) = delete;
    OrvServedRequest &operator=( const OrvServedRequest & ) = delete;

    //! The handler of the calling thread's request; null when the thread works for none.
    static OrvRequestHandler *handler();

    //! Sets the handler of the calling thread's request; false when the thread works for none.
    static bool setHandler( OrvRequestHandler *handler );

    //! Sets a variable of the calling thread's request; false when the thread works for none.
    static bool setVariable( const QString &name, const QString &value );

    /**
     * Whether the calling thread's request has the variable \a name; its
     * value is written to \a value.
     */
    static bool variable( const QString &name, QString *value );

    struct State;

  private:
    std::shared_ptr<State> mState;
    //! The request is the thread's while it lives.
    const OrvThreadStateScope<State> mCurrent;
};

#endif
