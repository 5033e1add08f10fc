#ifndef ORVLAYERFILES_P_H
#define ORVLAYERFILES_P_H

#include <QString>

#include "layers/orvmaplayer.h"

// What the readers and writers of layer and project files share (not part
// of the API).
namespace OrvLayerFiles
{
  //! The tag of a project document's root element.
  inline QString projectTag()
  {
    return QStringLiteral( "orvo-project" );
  }

  //! Whether a layer source names a file of this machine (not a URL, not a connection string).
  inline bool isLocalFileUri( const QString &uri )
  {
    const QString path = OrvMapLayer::sourcePath( uri );
    return !path.isEmpty() && !path.contains( QLatin1String( "://" ) ) && !path.contains( QLatin1Char( '=' ) );
  }
}

#endif
