#ifndef ORVMIMEDATAUTILS_H
#define ORVMIMEDATAUTILS_H

#include <QList>
#include <QString>
#include <QStringList>

#include "runtime/orvo_core_export.h"

class QMimeData;
class OrvLayerItem;

/**
 * Layers dragged or copied between views: each as a record of what opens
 * it (layer kind, provider key, name, data source URI), carried in a
 * QMimeData under the type "application/x-vnd.orvo.uri".
 */
class ORVO_CORE_EXPORT OrvMimeDataUtils
{
  public:
    struct ORVO_CORE_EXPORT Uri
    {
      //! The record of \a layer; an empty one for null.
      explicit Uri( OrvLayerItem *layer );
      //! Reads the text data() wrote; an empty record when it is no such text.
      explicit Uri( QString &encData );

      //! The record as one line of text.
      QString data() const;

      QString layerType;    //!< "vector", "raster" or "plugin"
      QString providerKey;
      QString name;
      QString uri;
      QStringList supportedCrs;
      QStringList supportedFormats;
    };
    typedef QList<Uri> UriList;

    //! New mime data holding \a layers (the caller owns it).
    static QMimeData *encodeUriList( const UriList &layers );
    //! Whether \a data holds a list of layer records; false for null.
    static bool isUriList( const QMimeData *data );
    //! The records in \a data; none for null or data of another kind (or damaged).
    static UriList decodeUriList( const QMimeData *data );
};

#endif // ORVMIMEDATAUTILS_H
