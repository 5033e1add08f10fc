#ifndef ORVAPPLICATION_H
#define ORVAPPLICATION_H

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QIcon>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QRegExp>
#include <QStringList>

#include "runtime/orvo_core_export.h"

/**
 * The application object of scripts that use the core library outside the
 * desktop program. It knows where the core's files are (the prefix layout
 * <prefix>/lib and <prefix>/share/orvo, user data in the XDG data folder),
 * starts and stops the libraries the core is built on, and keeps the
 * process-wide switches (GDAL drivers to skip, the thread limit, the theme).
 */
class ORVO_CORE_EXPORT OrvApplication : public QApplication
{
    Q_OBJECT

  public:
    static const char *ORVO_ORGANIZATION_NAME;
    static const char *ORVO_ORGANIZATION_DOMAIN;
    static const char *ORVO_APPLICATION_NAME;

    enum endian_t
    {
      XDR = 0, //!< big endian
      NDR = 1, //!< little endian
    };

    //! argc is kept by reference for the object's whole life, as is argv.
    OrvApplication(int &argc, char **argv, bool GUIenabled,
                   const QString &customConfigPath = QString(),
                   const QString &platformName = QStringLiteral("desktop"));
    ~OrvApplication() override;

    bool event(QEvent *event) override;
    bool notify(QObject *receiver, QEvent *event) override;

    //! Sets up the paths, PROJ, GDAL/OGR and the CRS database.
    static void initOrvo();
    //! Closes the data sets the core still holds; GDAL's and PROJ's process-wide state is left to the process.
    static void exitOrvo();
    static void registerOgrDrivers();

    //! Creates the user's settings folder and database; on failure writes why into errorMessage.
    static bool createDB(QString *errorMessage = nullptr);
    static bool createThemeFolder();

    void emitSettingsChanged();

    static QString activeThemePath();
    static QString appIconPath();
    static QString authorsFilePath();
    static QString buildOutputPath() { return sBuildOutputPath; }
    static QString buildSourcePath() { return sBuildSourcePath; }
    static QString contributorsFilePath();
    static QString defaultStyleV2Path();
    static QString defaultThemePath();
    static QString defaultThemesFolder();
    static QString developersMapFilePath();
    static QString donorsFilePath();
    static QString helpAppPath();
    static QString i18nPath();
    static QString iconsPath();
    static QString libexecPath();
    static QString libraryPath();
    static QString licenceFilePath();
    static QString osName();
    static QString pkgDataPath();
    static QString platform();
    static QString pluginPath();
    static QString prefixPath();
    static QString orvoAuthDbFilePath();
    static QString orvoMasterDbFilePath();
    static QString orvoSettingsDirPath();
    static QString orvoUserDbFilePath();
    static QString reportStyleSheet();
    static QString showSettings();
    static QString splashPath();
    static QString sponsorsFilePath();
    static QString srsDbFilePath();
    static QString themeName();
    static QString translatorsFilePath();
    static QString userFullName();
    static QString userLoginName();
    static QString userStyleV2Path();
    static QString userThemesFolder();

    static QStringList composerTemplatePaths();
    static QStringList svgPaths();
    static QStringList skippedGdalDrivers() { return sGdalSkipList; }
    static QMap<QString, QString> systemEnvVars() { return sSystemEnvVars; }
    static QHash<QString, QString> uiThemes();

    static QString absolutePathToRelativePath(const QString &aPath, const QString &targetPath);
    static QString relativePathToAbsolutePath(const QString &rpath, const QString &targetPath);
    static QString iconPath(const QString &iconFile);
    static QIcon getThemeIcon(const QString &name);
    static QPixmap getThemePixmap(const QString &name);
    static QRegExp shortNameRegExp();
    static endian_t endian();

    static bool isRunningFromBuildDir() { return sRunningFromBuildDir; }
    static int maxThreads() { return sMaxThreads; }
    static void setMaxThreads(int maxThreads);

    static void setAuthDbDirPath(const QString &authDbDirPath);
    static void setPkgDataPath(const QString &pkgDataPath);
    static void setPluginPath(const QString &pluginPath);
    static void setThemeName(const QString &themeName);
    static void setUITheme(const QString &themeName);
    static void setDefaultSvgPaths(const QStringList &paths);
    static void setPrefixPath(const QString &prefixPath, bool useDefaultPaths = false);
    static void setFileOpenEventReceiver(QObject *receiver);

    static void skipGdalDriver(const QString &driver);
    static void restoreGdalDriver(const QString &driver);
    static void applyGdalSkippedDrivers();

  signals:
    void settingsChanged();

  private:
    static void initPaths(const QString &customConfigPath);

    static QString sPrefixPath;
    static QString sPluginPath;
    static QString sPkgDataPath;
    static QString sLibraryPath;
    static QString sLibexecPath;
    static QString sThemeName;
    static QString sConfigPath;
    static QString sAuthDbDirPath;
    static QString sPlatformName;
    static QStringList sDefaultSvgPaths;
    static QStringList sGdalSkipList;
    static QMap<QString, QString> sSystemEnvVars;
    static QString sBuildOutputPath;
    static QString sBuildSourcePath;
    static bool sRunningFromBuildDir;
    static int sMaxThreads;
    static QPointer<QObject> sFileOpenEventReceiver;
    static QStringList sPendingFileOpens;
};

#endif
