#ifndef ORVMAPLAYERFACTORY_H
#define ORVMAPLAYERFACTORY_H

#include <QDomDocument>
#include <QDomElement>
#include <QString>

#include "runtime/orvo_core_export.h"

class OrvMapLayer;

/**
 * Makes map layers from their XML ("maplayer" elements) and writes them,
 * for projects and layer definitions. The kind of a layer is its element's
 * "type" attribute: plug-in layers ("plugin", with the plug-in type in
 * "name") come from the plug-in layer registry, the other kinds from the
 * makers their subsystems register here.
 */
class ORVO_CORE_EXPORT OrvMapLayerFactory
{
  public:
    //! Makes an empty layer of one kind, to be read from its XML.
    using Maker = OrvMapLayer *( * )();

    //! Registers the maker of layers whose "type" is \a typeName.
    static void registerLayerType( const QString &typeName, Maker maker );

    /**
     * A new layer read from \a layerElement, owned by the caller, with
     * relative file sources resolved against \a relativeBasePath. Null, with
     * \a error set, for an unknown kind; a layer that could not be read
     * (its source missing, its XML refused) is deleted and null returned,
     * with the reason in \a error.
     */
    static OrvMapLayer *createFromXml( const QDomElement &layerElement, const QString &relativeBasePath, QString &error );

    //! Writes \a layer as a new "maplayer" element of \a document, which is returned.
    static QDomElement writeToXml( OrvMapLayer *layer, QDomDocument &document, const QString &relativeBasePath );
};

#endif
