#ifndef ORVCONFIGCACHE_H
#define ORVCONFIGCACHE_H

#include <memory>
#include <vector>

#include <QDateTime>
#include <QDomDocument>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QRecursiveMutex>
#include <QStringList>

#include "runtime/orvworkhandover.h"
#include "server/orvserverprojectparser.h"

#include "server/orvo_server_export.h"

class OrvAccessControl;
class OrvWCSProjectParser;
class OrvWFSProjectParser;
class OrvWMSConfigParser;
class OrvWMSProjectParser;

/**
 * The parsers of the project files the server reads, per path and service,
 * made on first use and read again when the file changes (its time or size).
 *
 * Parsers are never deleted while the process runs, so a parser handed out
 * (to Python among others) stays a valid object. Each time a file is read
 * anew its parsers answer for a new version of the project (a document and
 * the layers made of it; see OrvServerProjectParser); a dropped entry's
 * parsers answer for an empty project. At most MAX_PROJECTS projects are
 * kept read: the entry used least recently is emptied when another one is
 * read, and read again on its next use.
 *
 * A file is read whole into memory and parsed from there; one that is not
 * a whole project (a program is writing it) leaves the project read before
 * in place, and error() says why. While a RequestScope lives (a request is
 * answered), each file is looked at once in it, at its first use, and the
 * parsers answer for the version read then until the request ends, on its
 * thread and on the threads that work for it, however the file changes and
 * whatever other requests read meanwhile: the version is kept while a
 * request reads it. Outside requests the parsers answer for the version
 * read last. A request nested in another's filter looks at the file again.
 */
class ORVO_SERVER_EXPORT OrvConfigCache : public QObject
{
    Q_OBJECT

  public:
    static const int MAX_PROJECTS = 40;

    static OrvConfigCache *instance();

    /**
     * The project parser of \a filePath; null when the file cannot be read
     * as a project. \a version, when given, is set to the version of the
     * project the parsers answer for: it changes each time the file is read
     * anew, so what is made of one version is told from what is made of another.
     */
    OrvServerProjectParser *serverConfiguration( const QString &filePath, quint64 *version = nullptr );
    OrvWCSProjectParser *wcsConfiguration( const QString &filePath, const OrvAccessControl *accessControl );
    OrvWFSProjectParser *wfsConfiguration( const QString &filePath, const OrvAccessControl *accessControl );
    OrvWMSConfigParser *wmsConfiguration( const QString &filePath, const OrvAccessControl *accessControl, const QMap<QString, QString> &parameterMap = QMap<QString, QString>() );

    //! Empties the entry of \a filePath: the next use reads the file again.
    void removeEntry( const QString &filePath );

    //! Why the last read of \a filePath failed; empty when it did not.
    QString error( const QString &filePath ) const;

    //! The time of one request: see the class.
    class ORVO_SERVER_EXPORT RequestScope
    {
      public:
        RequestScope();
        ~RequestScope();
        RequestScope( const RequestScope & ) = delete;
        RequestScope &operator=( const RequestScope & ) = delete;

        //! The files looked at in one request.
        struct Record;

      private:
        //! The record is the thread's while the scope lives.
        const OrvThreadStateScope<Record> mCurrent;
    };

  private:
    OrvConfigCache() = default;
    struct Entry;
    //! One version of a project.
    struct Read;
    /**
     * The entry of \a filePath, read again when the file changed (within a
     * request, the first time only), and in \a read the version the caller
     * reads; null when it cannot be read.
     */
    Entry *entry( const QString &filePath, Read *read = nullptr );
    //! Reads the file of \a e (whose state is \a info) as a new version, unless it is not a whole project.
    void load( const QString &path, Entry &e, const QFileInfo &info );
    //! Empties the entry of the normalised \a path.
    void unload( const QString &path );

    QHash<QString, Entry *> mEntries;
    //! The normalised paths of the entries kept read, least recently used first.
    QStringList mOrder;
    class Locked;
    mutable QRecursiveMutex mMutex;
    //! How many times this thread holds mMutex (read with it held).
    int mLockDepth = 0;
    //! The versions let go while the lock is held: see Locked.
    std::vector<std::shared_ptr<const OrvServerProjectParser::Version>> mRetired;
    //! The version the next read of a file gives.
    quint64 mNextVersion = 1;
};

#endif
