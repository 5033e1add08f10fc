#ifndef ORVCOMPOSERPICTURE_H
#define ORVCOMPOSERPICTURE_H

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QSizeF>

#include <memory>

#include "composer/orvcomposeritem.h"

class QSvgRenderer;
class OrvComposerMap;

/**
 * A layout item showing a picture: an SVG file (drawn as vectors at any
 * size, its fill, outline and outline width parameters substituted) or a
 * raster image, read from a path, from an http(s) URL through the network
 * access manager, or from a data-defined source. The picture is placed in
 * the frame by a resize mode and an anchor, may be rotated, and can follow
 * the rotation of a map (a north arrow). A picture that cannot be read is
 * drawn as a placeholder and never stops an export.
 */
class ORVO_CORE_EXPORT OrvComposerPicture : public OrvComposerItem
{
    Q_OBJECT

  public:
    enum ResizeMode
    {
      Zoom,
      Stretch,
      Clip,
      ZoomResizeFrame,
      FrameToImageSize,
    };

    enum Mode
    {
      SVG,
      RASTER,
      Unknown,
    };

    enum NorthMode
    {
      GridNorth = 0,
      TrueNorth,
    };

    explicit OrvComposerPicture( OrvComposition *composition );
    ~OrvComposerPicture() override;

    int type() const override { return ComposerPicture; }
    void paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget ) override;

    //! Reads the picture at \a path (a file, or an http or https URL).
    void setPicturePath( const QString &path );
    QString picturePath() const { return mSourcePath; }
    //! Deprecated form of setPicturePath().
    void setPictureFile( const QString &path ) { setPicturePath( path ); }
    QString pictureFile() const { return picturePath(); }

    void setSceneRect( const QRectF &rectangle ) override;
    bool writeXML( QDomElement &elem, QDomDocument &doc ) const override;
    bool readXML( const QDomElement &itemElem, const QDomDocument &doc ) override;

    //! Deprecated: the picture's rotation.
    void setRotation( double r ) override;
    double pictureRotation() const { return mPictureRotation; }
    virtual void setPictureRotation( double r );

    //! Follows the rotation of the map whose id() is \a composerMapId (-1 for none).
    void setRotationMap( int composerMapId );
    int rotationMap() const;
    /**
     * Follows the map that the XML read last named, now that it may be
     * there: the composition's reader calls it once all items are read.
     */
    void linkRotationMap();
    bool useRotationMap() const { return !mRotationMap.isNull(); }

    NorthMode northMode() const { return mNorthMode; }
    void setNorthMode( NorthMode mode );
    double northOffset() const { return mNorthOffset; }
    void setNorthOffset( double offset );

    ResizeMode resizeMode() const { return mResizeMode; }
    virtual void setResizeMode( ResizeMode mode );
    ItemPositionMode pictureAnchor() const { return mPictureAnchor; }
    void setPictureAnchor( ItemPositionMode anchor );

    QColor svgFillColor() const { return mSvgFillColor; }
    void setSvgFillColor( const QColor &color );
    QColor svgBorderColor() const { return mSvgBorderColor; }
    void setSvgBorderColor( const QColor &color );
    double svgBorderWidth() const { return mSvgBorderWidth; }
    void setSvgBorderWidth( double width );

    Mode mode() const { return mMode; }

    //! Reads the picture again from its source (the data-defined one evaluated in \a context).
    void refreshPicture( const OrvExpressionContext *context = nullptr );
    //! Fits the frame to the picture in the ZoomResizeFrame and FrameToImageSize modes.
    void recalculateSize();

    // Deprecated: the picture source as an expression (see the PictureSource property).
    QString pictureExpression() const { return mPictureExpr; }
    virtual void setPictureExpression( const QString &expression );
    bool usePictureExpression() const { return mUsePictureExpression; }
    virtual void setUsePictureExpression( bool useExpression );

    // Deprecated rotation helpers, at the picture's rotation.
    bool imageSizeConsideringRotation( double &width, double &height ) const;
    bool cornerPointOnRotatedAndScaledRect( double &x, double &y, double width, double height ) const;
    void sizeChangedByRotation( double &width, double &height );

    //! The picture's own size in millimetres (the placeholder's when it could not be read).
    QSizeF pictureSize() const;

    //! Longest wait for a picture from the network, in milliseconds ("Network/timeout" of the settings caps it).
    static const int MAX_NETWORK_WAIT;

  public slots:
    void refreshDataDefinedProperty( DataDefinedProperty property = AllProperties, const OrvExpressionContext *context = nullptr ) override;

  signals:
    void pictureRotationChanged( double newRotation );

  private slots:
    //! Turns the picture with its rotation map.
    void updateMapRotation();

  private:
    void init();
    //! The source to read: the data-defined one when active, else the path.
    QString evaluatedSource( const OrvExpressionContext *context ) const;
    void loadPicture( const QString &path );
    bool loadData( const QByteArray &data, const QString &nameHint );
    QByteArray fetchRemote( const QString &url ) const;
    QRectF boundedImageRect( double deviceWidth, double deviceHeight ) const;
    QRectF boundedSvgRect( double deviceWidth, double deviceHeight ) const;
    QPointF pictureShiftForAnchor( const QSizeF &size ) const;

    QString mSourcePath;
    QString mLoadedSource;
    Mode mMode = Unknown;
    QImage mImage;
    std::unique_ptr<QSvgRenderer> mSvg;
    QByteArray mSvgData;
    bool mLoadFailed = false;
    QSizeF mDefaultSvgSize;
    double mPictureWidth = 0;
    double mPictureHeight = 0;
    double mPictureRotation = 0;
    QPointer<OrvComposerMap> mRotationMap;
    int mRotationMapId = -1;
    //! The map id of the XML read, not linked yet.
    int mPendingRotationMapId = -1;
    NorthMode mNorthMode = GridNorth;
    double mNorthOffset = 0;
    //! The angle from grid to true north last found at the map's centre, used while it cannot be found.
    double mTrueNorthBearing = 0;
    ResizeMode mResizeMode = Zoom;
    ItemPositionMode mPictureAnchor = UpperLeft;
    QColor mSvgFillColor = QColor( 255, 255, 255 );
    QColor mSvgBorderColor = QColor( 0, 0, 0 );
    double mSvgBorderWidth = 0.2;
    QString mPictureExpr;
    bool mUsePictureExpression = false;
    QMetaObject::Connection mMapRotationConnection;
};

#endif
