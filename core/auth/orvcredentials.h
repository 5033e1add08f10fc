#ifndef ORVCREDENTIALS_H
#define ORVCREDENTIALS_H

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>

#include "runtime/orvo_core_export.h"

/**
 * Where the core asks for user names, passwords and the master password.
 * One provider is installed at a time; get() answers from what was put()
 * before for a realm, and asks request() otherwise. The installed provider is
 * not owned: whoever installs it keeps it alive while it stays installed.
 */
class ORVO_CORE_EXPORT OrvCredentials
{
  public:
    virtual ~OrvCredentials();

    //! The installed provider, or null.
    static OrvCredentials *instance();

    bool get( const QString &realm, QString &username, QString &password, const QString &message = QString() );
    void put( const QString &realm, const QString &username, const QString &password );
    bool getMasterPassword( QString &password, bool stored = false );

    void lock();
    void unlock();
    QMutex *mutex() { return &mMutex; }

    //! Installs provider (null for none); the previous one is not deleted.
    static void setInstance( OrvCredentials *provider );

  protected:
    OrvCredentials();

    virtual bool request( const QString &realm, QString &username, QString &password, const QString &message = QString() ) = 0;
    virtual bool requestMasterPassword( QString &password, bool stored = false ) = 0;

  private:
    QMap<QString, QPair<QString, QString>> mCredentialCache;
    QMutex mMutex;
};

/**
 * Asks on the terminal: standard input and output, with echo off for
 * passwords. Without a terminal on standard input it answers false at once
 * and never blocks.
 */
class ORVO_CORE_EXPORT OrvCredentialsConsole : public QObject, public OrvCredentials
{
    Q_OBJECT

  public:
    OrvCredentialsConsole();

  signals:
    void destroyed();

  protected:
    bool request( const QString &realm, QString &username, QString &password, const QString &message = QString() ) override;
    bool requestMasterPassword( QString &password, bool stored = false ) override;
};

//! Answers every request with false: no credentials are ever supplied.
class ORVO_CORE_EXPORT OrvCredentialsNone : public QObject, public OrvCredentials
{
    Q_OBJECT

  public:
    OrvCredentialsNone();

  signals:
    void destroyed();

  protected:
    bool request( const QString &realm, QString &username, QString &password, const QString &message = QString() ) override;
    bool requestMasterPassword( QString &password, bool stored = false ) override;
};

#endif
