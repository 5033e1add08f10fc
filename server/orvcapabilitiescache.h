#ifndef ORVCAPABILITIESCACHE_H
#define ORVCAPABILITIESCACHE_H

#include <QDomDocument>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QStringList>

#include "server/orvo_server_export.h"

/**
 * Capabilities documents the services made, filed under the project path
 * and a key (service, version, the access control's cache key), so that a
 * document is not rebuilt for every request. The cache keeps copies of the
 * documents it is given: at most MAX_DOCUMENTS per project and
 * MAX_PROJECTS projects, the least recently used going first. The documents
 * of a project path that names a file are dropped once the file changes
 * (its time or size).
 */
class ORVO_SERVER_EXPORT OrvCapabilitiesCache : public QObject
{
    Q_OBJECT

  public:
    static const int MAX_PROJECTS = 40;
    static const int MAX_DOCUMENTS = 10;

    OrvCapabilitiesCache() = default;

    //! The document filed under \a configFilePath and \a key, owned by the cache; null when there is none.
    const QDomDocument *searchCapabilitiesDocument( const QString &configFilePath, const QString &key );
    //! Files a copy of \a doc (null is ignored).
    void insertCapabilitiesDocument( const QString &configFilePath, const QString &key, const QDomDocument *doc );
    //! Drops every document of \a configFilePath.
    void removeCapabilitiesDocument( const QString &configFilePath );

  private:
    struct Project
    {
      QHash<QString, QDomDocument> documents;
      //! The keys of the documents, least recently used first.
      QStringList order;
      //! The project file's time and size when the first document was filed.
      QPair<qint64, qint64> stamp;
    };
    //! The documents of \a configFilePath, marked as just used; null when there are none (or the file changed).
    Project *project( const QString &configFilePath );

    QHash<QString, Project> mProjects;
    //! The project paths, least recently used first.
    QStringList mOrder;
    QMutex mMutex;
};

#endif
