#ifndef ORVCPTCITYARCHIVE_H
#define ORVCPTCITYARCHIVE_H

#include <QMap>
#include <QString>
#include <QVector>

#include "runtime/orvo_core_export.h"
#include "runtime/orvtypes.h"

class OrvCptCityDataItem;

#define DEFAULT_CPTCITY_ARCHIVE "cpt-city-orvo-min"

/**
 * An archive of cpt-city gradients: a folder tree of SVG gradient files
 * with DESC.xml (description) and COPYING.xml (terms) files, and
 * selection files under selections/. The archive shows itself as a tree
 * of data items: one per top folder (root items) and one per selection.
 * A registry keeps the archives by name, one of them the default.
 */
class ORVO_CORE_EXPORT OrvCptCityArchive
{
  public:
    OrvCptCityArchive( const QString &archiveName = DEFAULT_CPTCITY_ARCHIVE, const QString &baseDir = QString() );
    ~OrvCptCityArchive();

    OrvCptCityArchive( const OrvCptCityArchive & ) = delete;
    OrvCptCityArchive &operator=( const OrvCptCityArchive & ) = delete;

    QString baseDir() const;
    //! The folder of the named archive: the CptCity/baseDir setting, else the shipped archives' folder.
    static QString baseDir( QString archiveName );
    static QString defaultBaseDir();
    void setBaseDir( const QString &dirName ) { mBaseDir = dirName; }

    //! The copying or description file that serves path: the nearest one in its folder or above, up to the base folder.
    QString copyingFileName( const QString &dirName ) const;
    QString descFileName( const QString &dirName ) const;
    static QString findFileName( const QString &target, const QString &startDir, const QString &baseDir );
    //! Authors, licence and source of a COPYING.xml ("authors", "license/informal", "license/year", "license/text", "license/url", "src/link").
    static OrvStringMap copyingInfo( const QString &fileName );
    //! Name, full name and description of a DESC.xml ("name", "full", "description").
    static OrvStringMap description( const QString &fileName );

    QString archiveName() const { return mArchiveName; }
    //! True when the archive has no gradient folder.
    bool isEmpty();

    QVector<OrvCptCityDataItem *> rootItems() const { return mRootItems; }
    QVector<OrvCptCityDataItem *> selectionItems() const { return mSelectionItems; }

    //! Registers the archives found in the archives' folder (only the default one unless loadAll).
    static void initArchives( bool loadAll = false );
    static void initArchive( const QString &archiveName, const QString &archiveBaseDir );
    static void initDefaultArchive();
    //! Deletes every registered archive.
    static void clearArchives();
    static OrvCptCityArchive *defaultArchive();
    static QMap<QString, OrvCptCityArchive *> archiveRegistry();
    //! Whether archive is an archive that exists now (not one deleted since).
    static bool exists( const OrvCptCityArchive *archive );

  protected:
    QString mArchiveName;
    QString mBaseDir;
    QVector<OrvCptCityDataItem *> mRootItems;
    QVector<OrvCptCityDataItem *> mSelectionItems;

  private:
    void buildItems();
};

#endif
