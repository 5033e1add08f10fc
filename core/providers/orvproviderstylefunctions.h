#ifndef ORVPROVIDERSTYLEFUNCTIONS_H
#define ORVPROVIDERSTYLEFUNCTIONS_H

#include <QString>
#include <QStringList>

#include "providers/orvlayerstyletarget.h"
#include "providers/orvproviderplugin.h"

/**
 * Exports the four style storage functions of a provider plug-in whose
 * styles live in its data source, from a class with the static members
 * save( uri, record, error ), loadDefault( uri, error ),
 * list( uri, ids, names, descriptions, error ) and byId( uri, id, error ).
 */
#define ORVO_PROVIDER_STYLE_FUNCTIONS( Store ) \
  ORVO_PROVIDER_EXPORT bool saveStyle( const QString &uri, const QString &qmlStyle, const QString &sldStyle, \
                                       const QString &styleName, const QString &styleDescription, \
                                       const QString &uiFileContent, bool useAsDefault, QString &errCause ) \
  { \
    OrvLayerStyleRecord style; \
    style.name = styleName; \
    style.description = styleDescription; \
    style.styleXml = qmlStyle; \
    style.sld = sldStyle; \
    style.ui = uiFileContent; \
    style.useAsDefault = useAsDefault; \
    return Store::save( uri, style, errCause ); \
  } \
  ORVO_PROVIDER_EXPORT QString loadStyle( const QString &uri, QString &errCause ) \
  { \
    return Store::loadDefault( uri, errCause ); \
  } \
  ORVO_PROVIDER_EXPORT int listStyles( const QString &uri, QStringList &ids, QStringList &names, \
                                       QStringList &descriptions, QString &errCause ) \
  { \
    return Store::list( uri, ids, names, descriptions, errCause ); \
  } \
  ORVO_PROVIDER_EXPORT QString getStyleById( const QString &uri, const QString &styleId, QString &errCause ) \
  { \
    return Store::byId( uri, styleId, errCause ); \
  }

#endif
