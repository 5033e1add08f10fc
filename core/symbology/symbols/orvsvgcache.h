#ifndef ORVSVGCACHE_H
#define ORVSVGCACHE_H

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMultiHash>
#include <QObject>
#include <QPicture>
#include <QRecursiveMutex>
#include <QSizeF>
#include <QString>

#include "runtime/orvo_core_export.h"

/**
 * One rendering of an SVG file with its parameters. The entry owns its
 * image and picture; a copy has copies of them and no neighbours in a list.
 */
class ORVO_CORE_EXPORT OrvSvgCacheEntry
{
  public:
    OrvSvgCacheEntry();
    OrvSvgCacheEntry( const QString &file, double size, double outlineWidth, double widthScaleFactor, double rasterScaleFactor,
                      const QColor &fill, const QColor &outline, const QString &lookupKey = QString() );
    OrvSvgCacheEntry( const OrvSvgCacheEntry &other );
    OrvSvgCacheEntry &operator=( const OrvSvgCacheEntry &other ) = delete;
    ~OrvSvgCacheEntry();

    QString file;
    QString lookupKey;
    double size = 0.0;
    double outlineWidth = 0.0;
    double widthScaleFactor = 1.0;
    double rasterScaleFactor = 1.0;
    QSizeF viewboxSize;
    QColor fill;
    QColor outline;
    QImage *image = nullptr;
    QPicture *picture = nullptr;
    QByteArray svgContent;
    OrvSvgCacheEntry *nextEntry = nullptr;
    OrvSvgCacheEntry *previousEntry = nullptr;

    //! Same file, size, widths, scale factors and colours.
    bool operator==( const OrvSvgCacheEntry &other ) const;
    //! Bytes held: the SVG text, the image and the picture.
    int dataSize() const;
};

/**
 * SVG files rendered as images and pictures with their parameters
 * substituted: the values of attributes written "param(fill)",
 * "param(fill-opacity)", "param(outline)", "param(outline-opacity)" and
 * "param(outline-width)" (optionally followed by a default) are replaced by
 * the colours and width asked for. A file that is missing, unreadable,
 * larger than 10 MB or not valid SVG renders as a placeholder (a grey
 * square with a red cross), never as nothing. Renderings are kept, least
 * recently used first out, up to about 20 MB. Thread safe.
 *
 * The size is the width of the rendering (height after the SVG's aspect),
 * in pixels for images and in painter units for pictures; the outline
 * width times widthScaleFactor is the stroke width in the same units; an
 * image is drawn rasterScaleFactor times larger.
 */
class ORVO_CORE_EXPORT OrvSvgCache : public QObject
{
    Q_OBJECT
  public:
    static OrvSvgCache *instance();

    explicit OrvSvgCache( QObject *parent = nullptr );
    ~OrvSvgCache() override;

    //! The rendering as an image; fitsInCache tells whether it was kept (large images are not).
    QImage svgAsImage( const QString &file, double size, const QColor &fill, const QColor &outline, double outlineWidth,
                       double widthScaleFactor, double rasterScaleFactor, bool &fitsInCache );
    QPicture svgAsPicture( const QString &file, double size, const QColor &fill, const QColor &outline, double outlineWidth,
                           double widthScaleFactor, double rasterScaleFactor, bool forceVectorOutput = false );
    //! The SVG text with its parameters substituted.
    QByteArray svgContent( const QString &file, double size, const QColor &fill, const QColor &outline, double outlineWidth,
                           double widthScaleFactor, double rasterScaleFactor );
    QSizeF svgViewboxSize( const QString &file, double size, const QColor &fill, const QColor &outline, double outlineWidth,
                           double widthScaleFactor, double rasterScaleFactor );

    //! Which parameters the file has, with the defaults written after them.
    void containsParams( const QString &path, bool &hasFillParam, QColor &defaultFillColor, bool &hasOutlineParam, QColor &defaultOutlineColor,
                         bool &hasOutlineWidthParam, double &defaultOutlineWidth ) const;
    void containsParams( const QString &path, bool &hasFillParam, bool &hasDefaultFillParam, QColor &defaultFillColor,
                         bool &hasOutlineParam, bool &hasDefaultOutlineColor, QColor &defaultOutlineColor,
                         bool &hasOutlineWidthParam, bool &hasDefaultOutlineWidth, double &defaultOutlineWidth ) const;
    void containsParams( const QString &path, bool &hasFillParam, bool &hasDefaultFillParam, QColor &defaultFillColor,
                         bool &hasFillOpacityParam, bool &hasDefaultFillOpacity, double &defaultFillOpacity,
                         bool &hasOutlineParam, bool &hasDefaultOutlineColor, QColor &defaultOutlineColor,
                         bool &hasOutlineWidthParam, bool &hasDefaultOutlineWidth, double &defaultOutlineWidth,
                         bool &hasOutlineOpacityParam, bool &hasDefaultOutlineOpacity, double &defaultOutlineOpacity ) const;

    //! The bytes of an SVG file (a path, or "base64:" followed by the encoded file); empty when it cannot be read or is over 10 MB.
    QByteArray getImageData( const QString &path ) const;

    //! Copies of what cacheEntry() and insertSVG() give, owned by the caller: a copy stays valid whatever the cache drops.
    OrvSvgCacheEntry *cacheEntryCopy( const QString &file, double size, const QColor &fill, const QColor &outline, double outlineWidth,
                                      double widthScaleFactor, double rasterScaleFactor );
    OrvSvgCacheEntry *insertSVGCopy( const QString &file, double size, const QColor &fill, const QColor &outline, double outlineWidth,
                                     double widthScaleFactor, double rasterScaleFactor );

    //! Bytes the cache may hold before it drops the least recently used renderings.
    static const long MAXIMUM_SIZE = 20000000;

  signals:
    void statusChanged( const QString &statusQString );

  protected:
    //! A new entry for the parameters, rendered and put in the list (the cache owns it).
    OrvSvgCacheEntry *insertSVG( const QString &file, double size, const QColor &fill, const QColor &outline, double outlineWidth,
                                 double widthScaleFactor, double rasterScaleFactor );
    void replaceParamsAndCacheSvg( OrvSvgCacheEntry *entry );
    void cacheImage( OrvSvgCacheEntry *entry );
    void cachePicture( OrvSvgCacheEntry *entry, bool forceVectorOutput = false );
    //! The entry for the parameters, made when there is none (the cache owns it).
    OrvSvgCacheEntry *cacheEntry( const QString &file, double size, const QColor &fill, const QColor &outline, double outlineWidth,
                                  double widthScaleFactor, double rasterScaleFactor );
    void trimToMaximumSize();
    //! Unlinks entry from the list (an entry not in this cache's list is left alone).
    void takeEntryFromList( OrvSvgCacheEntry *entry );

  private:
    bool owns( const OrvSvgCacheEntry *entry ) const;
    void touch( OrvSvgCacheEntry *entry );

    QMultiHash<QString, OrvSvgCacheEntry *> mEntryLookup;
    long mTotalSize = 0;
    OrvSvgCacheEntry *mLeastRecentEntry = nullptr;
    OrvSvgCacheEntry *mMostRecentEntry = nullptr;
    mutable QRecursiveMutex mMutex;
};

#endif
