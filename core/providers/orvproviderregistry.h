#ifndef ORVPROVIDERREGISTRY_H
#define ORVPROVIDERREGISTRY_H

#include <QDir>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "runtime/orvo_core_export.h"
#include "providers/orvproviderplugin.h"

class QLibrary;
class QWidget;
class OrvDataProvider;
class OrvProviderMetadata;

/**
 * The one registry of data providers. Providers are plug-in libraries
 * (see orvproviderplugin.h) loaded from the library directory: by default
 * "orvo/providers" beside the core library, which is <prefix>/lib/orvo/providers
 * once installed and <build>/lib/orvo/providers in a build tree. Loaded
 * libraries stay loaded for the life of the process, since providers they
 * made may still be in use.
 */
class ORVO_CORE_EXPORT OrvProviderRegistry
{
  public:
    /**
     * The registry, made on the first call: from \a pluginPath when given
     * then (a later path is ignored), else from the default directory.
     */
    static OrvProviderRegistry *instance( const QString &pluginPath = QString() );

    virtual ~OrvProviderRegistry();

    //! The library file of the provider \a providerKey; empty when unknown.
    QString library( const QString &providerKey ) const;
    //! A list of the providers, one a line (an HTML list with \a asHtml).
    QString pluginList( bool asHtml = false ) const;
    QDir libraryDirectory() const;
    //! Loads the providers of \a path (those of the earlier directory stay registered).
    void setLibraryDirectory( const QDir &path );

    /**
     * A new provider of \a providerKey for the data source \a dataSource,
     * owned by the caller; null for an unknown key.
     */
    OrvDataProvider *provider( const QString &providerKey, const QString &dataSource );
    //! The provider's OrvDataProvider::DataCapability bits; 0 when unknown.
    int providerCapabilities( const QString &providerKey ) const;
    //! The provider's data source selection widget, when it has one.
    QWidget *selectWidget( const QString &providerKey, QWidget *parent = nullptr, Qt::WindowFlags fl = Qt::WindowFlags() );
    //! The address of the function \a functionName the provider library exports; null when none.
    void *function( const QString &providerKey, const QString &functionName );
    //! The provider's library (kept by the registry); null when unknown.
    QLibrary *providerLibrary( const QString &providerKey ) const;

    QStringList providerList() const;
    //! The provider's record (kept by the registry); null when unknown.
    const OrvProviderMetadata *providerMetadata( const QString &providerKey ) const;

    virtual QString fileVectorFilters() const;
    virtual QString fileRasterFilters() const;
    virtual QString databaseDrivers() const;
    virtual QString directoryDrivers() const;
    virtual QString protocolDrivers() const;

    void registerGuis( QWidget *widget );

    //! The parts of \a uri by name, as the provider reads it; empty when the provider cannot tell.
    QVariantMap decodeUri( const QString &providerKey, const QString &uri );
    //! The URI made of \a parts; empty when the provider cannot make one.
    QString encodeUri( const QString &providerKey, const QVariantMap &parts );

    /**
     * \a uri of the provider \a providerKey as a document of the folder
     * \a baseDirectory holds it: the file it names (the "path" of its
     * parts) and those of the sources it embeds (the "source" of each map
     * of its "layers") relative to the folder, as OrvFilePathContext
     * writes them. A URI the provider cannot take apart, or that names no
     * local file, comes back unchanged, as does every URI when the folder
     * is empty. A source without a provider (\a providerKey empty) is a
     * path, optionally followed by "|" and options.
     */
    QString relativeUri( const QString &providerKey, const QString &uri, const QString &baseDirectory );
    //! \a uri as relativeUri() wrote it, its relative files read against \a baseDirectory.
    QString absoluteUri( const QString &providerKey, const QString &uri, const QString &baseDirectory );
    /**
     * Creates an empty layer through the provider's createEmptyLayer; -1 with
     * an error message when the provider has none.
     */
    int createEmptyLayer( const QString &providerKey, const QString &uri, const OrvFields &fields, Orvo::WkbType wkbType,
                          const OrvCoordinateReferenceSystem &srs, bool overwrite, QMap<int, int> *oldToNewAttrIdxMap,
                          QString *errorMessage, const QMap<QString, QVariant> *options );

    //! The default library directory: orvo/providers beside the core library.
    static QString defaultLibraryDirectory();

  private:
    explicit OrvProviderRegistry( const QString &pluginPath );
    OrvProviderRegistry( const OrvProviderRegistry & ) = delete;
    OrvProviderRegistry &operator=( const OrvProviderRegistry & ) = delete;

    void init();
    //! \a uri with each file its parts name passed through \a convert; unchanged when none changed.
    QString convertedUri( const QString &providerKey, const QString &uri, QString ( *convert )( const QString &, const QString & ),
                          const QString &baseDirectory );
    QString joinedFilters( const char *functionName, const QString &separator ) const;

    struct Entry
    {
      OrvProviderMetadata *metadata;
      QLibrary *library;
    };

    mutable QMutex mMutex;
    QDir mLibraryDirectory;
    QMap<QString, Entry> mProviders;
};

#endif
