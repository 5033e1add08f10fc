#ifndef ORVBROWSERSCAN_H
#define ORVBROWSERSCAN_H

#include <QSet>
#include <QString>
#include <QStringList>

#include "runtime/orvo_core_export.h"

/**
 * How the browser looks at files, from the user's settings ("browser/..."),
 * read once per listing. A listing on a worker installs its copy for that
 * thread (OrvBrowserScanScope), so that the item providers it calls see the same one.
 */
struct ORVO_CORE_EXPORT OrvBrowserScan
{
  enum Depth
  {
    None,      //!< not shown (archives only)
    Basic,     //!< judged by the file name's extension
    Full,      //!< opened, to show the layers inside
  };

  Depth items = Basic;       //!< "browser/scanItemsInBrowser": "extension" or "contents"
  Depth archives = Basic;    //!< "browser/scanZipInBrowser": "no", "basic" or "full"
  QStringList hiddenPaths;   //!< "browser/hiddenPaths"
  //! Whether the listing is inside an archive (archives there are not opened).
  bool inArchive = false;

  //! The settings in force on this thread: those of the running listing, else the user's.
  static OrvBrowserScan current();
  //! The user's settings, read now.
  static OrvBrowserScan fromSettings();

  //! At most this many entries of a directory or an archive are listed.
  static const int MAX_ENTRIES = 100000;
  //! Files inside archives larger than this (unpacked) are not opened.
  static const qint64 MAX_ARCHIVE_MEMBER_SIZE = qint64( 1 ) << 31;
};

//! Installs a listing's settings for the current thread while it lives.
class ORVO_CORE_EXPORT OrvBrowserScanScope
{
  public:
    explicit OrvBrowserScanScope( const OrvBrowserScan &scan );
    ~OrvBrowserScanScope();
    OrvBrowserScanScope( const OrvBrowserScanScope & ) = delete;
    OrvBrowserScanScope &operator=( const OrvBrowserScanScope & ) = delete;

  private:
    const OrvBrowserScan *mPrevious;
    OrvBrowserScan mScan;
};

/**
 * The file names the GDAL/OGR drivers claim, by lower-case extension, and
 * the files that belong to another one beside them (sidecars).
 */
namespace OrvBrowserFiles
{
  //! The extension that decides the kind of \a fileName (lower case: "shp", "tar.gz"), empty when none.
  ORVO_CORE_EXPORT QString extension( const QString &fileName );
  ORVO_CORE_EXPORT bool isVectorExtension( const QString &ext );
  //! Vector formats of which one file may hold several layers.
  ORVO_CORE_EXPORT bool isMultiLayerExtension( const QString &ext );
  ORVO_CORE_EXPORT bool isRasterExtension( const QString &ext );
  ORVO_CORE_EXPORT bool isArchive( const QString &fileName );
  ORVO_CORE_EXPORT bool isProject( const QString &fileName );
  //! Whether \a fileName only serves another file of \a names (the names of one directory).
  ORVO_CORE_EXPORT bool isSidecar( const QString &fileName, const QSet<QString> &names );
}

#endif // ORVBROWSERSCAN_H
