#ifndef ORVFILEPATHCONTEXT_H
#define ORVFILEPATHCONTEXT_H

#include <QString>

#include "runtime/orvo_core_export.h"

/**
 * The folder that the relative file paths of a document refer to while the
 * document is written or read on this thread: a project's folder, or a
 * style file's. Symbol files (SVG markers and fills, images) are written
 * relative to it, as data sources are, and read back against it. Made on
 * the stack around the writing or reading; the one it replaced is back
 * when it goes. No folder (the default) keeps paths as they are.
 */
class ORVO_CORE_EXPORT OrvFilePathContext
{
  public:
    explicit OrvFilePathContext( const QString &baseDirectory );
    ~OrvFilePathContext();
    OrvFilePathContext( const OrvFilePathContext & ) = delete;
    OrvFilePathContext &operator=( const OrvFilePathContext & ) = delete;

    //! The folder of the document being written or read on this thread; empty when there is none.
    static QString baseDirectory();
    //! \a path as it is written: relative to the folder ("./a.svg", "../b.svg") when it is an absolute local file path and there is a folder.
    static QString writePath( const QString &path );
    //! \a path as it is read: a "./" or "../" path against the folder when there is one, else unchanged.
    static QString readPath( const QString &path );
    /**
     * \a path as it is written to a document of the folder \a baseDirectory:
     * an absolute local file path relative to it ("./a.svg", "../b.svg");
     * URLs, inline data, GDAL's virtual file systems (/vsi...) and paths
     * another root holds stay as they are, as does every path when the
     * folder is empty.
     */
    static QString writePath( const QString &path, const QString &baseDirectory );
    /**
     * A picture file (SVG or image) as it is written: its name when it lies
     * in one of the SVG search paths (OrvApplication::svgPaths()), else
     * as writePath() writes it.
     */
    static QString writeSymbolPath( const QString &path );
    //! \a path as it is read from a document of the folder \a baseDirectory: a "./" or "../" path against it.
    static QString readPath( const QString &path, const QString &baseDirectory );

  private:
    QString mPrevious;
};

#endif
