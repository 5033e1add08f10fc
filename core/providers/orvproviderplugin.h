#ifndef ORVPROVIDERPLUGIN_H
#define ORVPROVIDERPLUGIN_H

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "types/orvo.h"

class OrvCoordinateReferenceSystem;
class OrvDataProvider;
class OrvFields;

/**
 * The functions a provider plug-in library exports, by name, with C
 * linkage (declare each with ORVO_PROVIDER_EXPORT). The registry loads
 * every library of its directory that exports the first four.
 *
 * Required:
 *   QString providerKey();                       the key ("memory", "ogr"...)
 *   QString description();                       one line for users
 *   bool isProvider();                           true
 *   OrvDataProvider *classFactory( const QString *uri );
 *                                                a new provider the caller owns
 *
 * Optional (the registry's answer is empty when they are missing):
 *   int dataCapabilities();                      OrvDataProvider::DataCapability bits
 *   QString fileVectorFilters();                 file dialog filters, ";;"-separated
 *   QString fileRasterFilters();
 *   QString databaseDrivers();
 *   QString directoryDrivers();
 *   QString protocolDrivers();
 *   QVariantMap decodeUri( const QString &uri ); the URI's parts by name
 *   QString encodeUri( const QVariantMap &parts );
 *   int createEmptyLayer( const QString &uri, const OrvFields &fields, Orvo::WkbType wkbType,
 *                         const OrvCoordinateReferenceSystem &srs, bool overwrite,
 *                         QMap<int, int> *oldToNewAttrIdxMap, QString *errorMessage,
 *                         const QMap<QString, QVariant> *options );
 *                                                0 on success, else an error code
 *   OrvProviderImportTarget *createImportTarget( const QString &uri, const OrvFields &fields,
 *                         Orvo::WkbType wkbType, const OrvCoordinateReferenceSystem &srs,
 *                         bool overwrite, QMap<int, int> *oldToNewAttrIdxMap, int *errorCode,
 *                         QString *errorMessage, const QMap<QString, QVariant> *options );
 *                                                a new layer filled in one transaction
 *                                                (see orvproviderimporttarget.h)
 *
 * Optional, for providers that keep styles in their data source (see
 * orvproviderstylefunctions.h, which exports all four):
 *   bool saveStyle( const QString &uri, const QString &qmlStyle, const QString &sldStyle,
 *                   const QString &styleName, const QString &styleDescription,
 *                   const QString &uiFileContent, bool useAsDefault, QString &errCause );
 *   QString loadStyle( const QString &uri, QString &errCause );
 *                                                the layer's default style document
 *   int listStyles( const QString &uri, QStringList &ids, QStringList &names,
 *                   QStringList &descriptions, QString &errCause );
 *                                                how many listed styles are the layer's; -1 on error
 *   QString getStyleById( const QString &uri, const QString &styleId, QString &errCause );
 */

#define ORVO_PROVIDER_EXPORT extern "C" __attribute__( ( visibility( "default" ) ) )

typedef QString OrvProviderKeyFunction();
typedef QString OrvProviderDescriptionFunction();
typedef bool OrvProviderIsProviderFunction();
typedef OrvDataProvider *OrvProviderClassFactoryFunction( const QString *uri );
typedef int OrvProviderDataCapabilitiesFunction();
typedef QString OrvProviderFiltersFunction();
typedef QVariantMap OrvProviderDecodeUriFunction( const QString &uri );
typedef QString OrvProviderEncodeUriFunction( const QVariantMap &parts );
typedef int OrvProviderCreateEmptyLayerFunction( const QString &uri, const OrvFields &fields, Orvo::WkbType wkbType,
    const OrvCoordinateReferenceSystem &srs, bool overwrite,
    QMap<int, int> *oldToNewAttrIdxMap, QString *errorMessage,
    const QMap<QString, QVariant> *options );

typedef bool OrvProviderSaveStyleFunction( const QString &uri, const QString &qmlStyle, const QString &sldStyle,
    const QString &styleName, const QString &styleDescription,
    const QString &uiFileContent, bool useAsDefault, QString &errCause );
typedef QString OrvProviderLoadStyleFunction( const QString &uri, QString &errCause );
typedef int OrvProviderListStylesFunction( const QString &uri, QStringList &ids, QStringList &names,
    QStringList &descriptions, QString &errCause );
typedef QString OrvProviderGetStyleByIdFunction( const QString &uri, const QString &styleId, QString &errCause );

#endif
