#ifndef ORVMAPLAYERSTYLEMANAGER_H
#define ORVMAPLAYERSTYLEMANAGER_H

#include <QDomElement>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "runtime/orvo_core_export.h"

class OrvMapLayer;

/**
 * One style of a layer, kept as the text of the layer's style document
 * (OrvMapLayer::exportNamedStyle()).
 */
class ORVO_CORE_EXPORT OrvMapLayerStyle
{
  public:
    OrvMapLayerStyle() = default;
    explicit OrvMapLayerStyle( const QString &xmlData );

    void clear() { mXmlData.clear(); }
    bool isValid() const { return !mXmlData.isEmpty(); }
    QString xmlData() const { return mXmlData; }

    //! Captures the current style of \a layer; a null layer leaves the style as it is.
    void readFromLayer( OrvMapLayer *layer );
    //! Applies the style to \a layer; an invalid style or a null layer changes nothing.
    void writeToLayer( OrvMapLayer *layer ) const;

    //! Reads the style document held as the first child element of \a styleElement.
    void readXml( const QDomElement &styleElement );
    //! Appends the style document to \a styleElement.
    void writeXml( QDomElement &styleElement ) const;

  private:
    QString mXmlData;
};

/**
 * The named styles of one layer and which of them is current. The style
 * named "" is the layer's default one. The manager never owns its layer and
 * forgets it when the layer is deleted.
 */
class ORVO_CORE_EXPORT OrvMapLayerStyleManager : public QObject
{
    Q_OBJECT

  public:
    explicit OrvMapLayerStyleManager( OrvMapLayer *layer );
    ~OrvMapLayerStyleManager() override;

    //! The layer, or null once it was deleted.
    OrvMapLayer *layer() const;

    //! Back to one default style, current, with no data.
    void reset();

    void readXml( const QDomElement &mgrElement );
    void writeXml( QDomElement &mgrElement ) const;

    QStringList styles() const { return mStyles.keys(); }
    //! A copy of the named style; the current one as the layer has it now.
    OrvMapLayerStyle style( const QString &name ) const;

    bool addStyle( const QString &name, const OrvMapLayerStyle &style );
    bool addStyleFromLayer( const QString &name );
    bool removeStyle( const QString &name );
    bool renameStyle( const QString &name, const QString &newName );

    QString currentStyle() const { return mCurrentStyle; }
    bool setCurrentStyle( const QString &name );

    /**
     * Puts a style in place until restoreOverrideStyle(): the name of a
     * stored style, or the text of a style document.
     */
    bool setOverrideStyle( const QString &styleDef );
    bool restoreOverrideStyle();

  signals:
    void currentStyleChanged( const QString &currentName );
    void styleRenamed( const QString &oldName, const QString &newName );
    void styleRemoved( const QString &name );
    void styleAdded( const QString &name );

  private:
    QPointer<OrvMapLayer> mLayer;
    QMap<QString, OrvMapLayerStyle> mStyles;
    QString mCurrentStyle;
    OrvMapLayerStyle *mOverriddenOriginal = nullptr;
};

#endif
