#ifndef ORVSERVER_H
#define ORVSERVER_H

#include <QByteArray>
#include <QPair>
#include <QString>

#include "server/orvo_server_export.h"

class OrvServerInterfaceImpl;

/**
 * The map server: answers OGC requests (WMS, WFS, WCS) given as query
 * strings, from the project named by MAP= or the configured project file.
 *
 * A project named by MAP must lie in one of the project folders given by
 * the request variable ORVO_SERVER_PROJECT_DIRS (folders separated by ':';
 * see putenv()), or beside the configured project file: a relative name is
 * looked up in each folder, an absolute one must be inside one, names with
 * ".." are refused, and symbolic links are followed before the check. The
 * configured file is the interface's configFilePath(), else the variable
 * ORVO_SERVER_PROJECT_FILE.
 *
 * Requests are served one at a time in a process (the layers and render
 * jobs of a project are shared), beside the filters of others; run several
 * processes to serve in parallel.
 */
class ORVO_SERVER_EXPORT OrvServer
{
  public:
    OrvServer();
    ~OrvServer();

    //! Sets up the class-wide state (server interface, caches); runs once, later calls do nothing.
    static bool init();

    //! Answers \a queryString with the pair of the response's header lines and its body.
    QPair<QByteArray, QByteArray> handleRequest( const QString &queryString = QString() );

    /**
     * Answers a POST: \a queryString with \a body, the bytes that arrived,
     * as its REQUEST_BODY (one the query string names is left out), as
     * handleRequest() answers the query string that carries the body.
     */
    QPair<QByteArray, QByteArray> handleRequest( const QString &queryString, const QByteArray &body );

    /**
     * Sets a request variable (what a web server would pass in the
     * environment). Set on a thread that works for a request (in a filter),
     * it is that request's alone; set outside requests, it is every request's.
     */
    void putenv( const QString &var, const QString &val );

    //! The server interface; null before init().
    static OrvServerInterfaceImpl *serverInterface();

  private:
    QPair<QByteArray, QByteArray> answer( const QString &queryString, const QByteArray *body );
};

#endif
