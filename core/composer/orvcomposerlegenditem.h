#ifndef ORVCOMPOSERLEGENDITEM_H
#define ORVCOMPOSERLEGENDITEM_H

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QStandardItem>

#include "runtime/orvo_core_export.h"
#include "layertree/orvcomposerlegendstyle.h"

class OrvSymbolV2;

/**
 * A row of the item-based legend model: a group, a layer or a
 * classification entry, drawn in a legend text style, with a text the user
 * may set in place of the generated one. Items write themselves (and their
 * children) to XML and read themselves back.
 */
class ORVO_CORE_EXPORT OrvComposerLegendItem : public QStandardItem
{
  public:
    enum ItemType
    {
      GroupItem = QStandardItem::UserType,
      LayerItem,
      SymbologyV2Item,
      RasterSymbolItem,
      StyleItem,
    };

    explicit OrvComposerLegendItem( OrvComposerLegendStyle::Style s = OrvComposerLegendStyle::Undefined );
    OrvComposerLegendItem( const QString &text, OrvComposerLegendStyle::Style s = OrvComposerLegendStyle::Undefined );
    OrvComposerLegendItem( const QIcon &icon, const QString &text, OrvComposerLegendStyle::Style s = OrvComposerLegendStyle::Undefined );
    //! A copy of the item's data, flags, style and user text (children are not copied).
    OrvComposerLegendItem( const OrvComposerLegendItem &other );
    ~OrvComposerLegendItem() override;

    QStandardItem *clone() const override = 0;
    virtual void writeXML( QDomElement &elem, QDomDocument &doc ) const = 0;
    virtual void readXML( const QDomElement &itemElem, bool xServerAvailable = true ) = 0;
    virtual ItemType itemType() const = 0;

    OrvComposerLegendStyle::Style style() const { return mStyle; }
    void setStyle( OrvComposerLegendStyle::Style s ) { mStyle = s; }

    virtual QString userText() const { return mUserText; }
    virtual void setUserText( const QString &text ) { mUserText = text; }

    //! A new item of the kind an element written by writeXML() names (null for another tag); the caller owns it.
    static OrvComposerLegendItem *fromXmlTag( const QString &tagName );

  protected:
    OrvComposerLegendItem &operator=( const OrvComposerLegendItem &other );
    //! Writes every legend item among the children under \a elem.
    void writeXMLChildren( QDomElement &elem, QDomDocument &doc ) const;
    //! Writes the common attributes (text, user text, style) to \a elem.
    void writeCommonXML( QDomElement &elem ) const;
    //! Reads the common attributes and the children written by writeXMLChildren().
    void readCommonXML( const QDomElement &elem, bool xServerAvailable );

    OrvComposerLegendStyle::Style mStyle = OrvComposerLegendStyle::Undefined;
    QString mUserText;
};

//! A group of the legend.
class ORVO_CORE_EXPORT OrvComposerGroupItem : public OrvComposerLegendItem
{
  public:
    OrvComposerGroupItem();
    explicit OrvComposerGroupItem( const QString &text );
    OrvComposerGroupItem( const OrvComposerGroupItem &other ) = default;
    OrvComposerGroupItem &operator=( const OrvComposerGroupItem &other ) = default;

    QStandardItem *clone() const override;
    void writeXML( QDomElement &elem, QDomDocument &doc ) const override;
    void readXML( const QDomElement &itemElem, bool xServerAvailable = true ) override;
    ItemType itemType() const override { return GroupItem; }
};

//! A layer of the legend; its children are its classification entries.
class ORVO_CORE_EXPORT OrvComposerLayerItem : public OrvComposerLegendItem
{
  public:
    OrvComposerLayerItem();
    explicit OrvComposerLayerItem( const QString &text );
    OrvComposerLayerItem( const OrvComposerLayerItem &other ) = default;
    OrvComposerLayerItem &operator=( const OrvComposerLayerItem &other ) = default;

    QStandardItem *clone() const override;
    void writeXML( QDomElement &elem, QDomDocument &doc ) const override;
    void readXML( const QDomElement &itemElem, bool xServerAvailable = true ) override;
    ItemType itemType() const override { return LayerItem; }

    void setLayerID( const QString &id ) { mLayerID = id; }
    QString layerID() const { return mLayerID; }
    void setShowFeatureCount( bool show ) { mShowFeatureCount = show; }
    bool showFeatureCount() const { return mShowFeatureCount; }

    //! Hides the layer's title when a single entry stands for the layer, shows it as a subgroup otherwise.
    void setDefaultStyle( double scaleDenominator = -1, const QString &rule = QString() );

  private:
    QString mLayerID;
    bool mShowFeatureCount = false;
};

//! A classification entry drawn with a symbol, which the item owns.
class ORVO_CORE_EXPORT OrvComposerSymbolV2Item : public OrvComposerLegendItem
{
  public:
    OrvComposerSymbolV2Item();
    explicit OrvComposerSymbolV2Item( const QString &text );
    OrvComposerSymbolV2Item( const QIcon &icon, const QString &text );
    //! The copy holds a clone of \a other's symbol.
    OrvComposerSymbolV2Item( const OrvComposerSymbolV2Item &other );
    OrvComposerSymbolV2Item &operator=( const OrvComposerSymbolV2Item &other );
    ~OrvComposerSymbolV2Item() override;

    QStandardItem *clone() const override;
    void writeXML( QDomElement &elem, QDomDocument &doc ) const override;
    void readXML( const QDomElement &itemElem, bool xServerAvailable = true ) override;
    ItemType itemType() const override { return SymbologyV2Item; }

    //! Takes \a s over (null for none); the symbol held before is deleted.
    void setSymbolV2( OrvSymbolV2 *s );
    OrvSymbolV2 *symbolV2() const { return mSymbolV2; }

  private:
    OrvSymbolV2 *mSymbolV2 = nullptr;
};

//! A classification entry of a raster layer: a colour.
class ORVO_CORE_EXPORT OrvComposerRasterSymbolItem : public OrvComposerLegendItem
{
  public:
    OrvComposerRasterSymbolItem();
    explicit OrvComposerRasterSymbolItem( const QString &text );
    OrvComposerRasterSymbolItem( const QIcon &icon, const QString &text );
    OrvComposerRasterSymbolItem( const OrvComposerRasterSymbolItem &other ) = default;
    OrvComposerRasterSymbolItem &operator=( const OrvComposerRasterSymbolItem &other ) = default;

    QStandardItem *clone() const override;
    void writeXML( QDomElement &elem, QDomDocument &doc ) const override;
    void readXML( const QDomElement &itemElem, bool xServerAvailable = true ) override;
    ItemType itemType() const override { return RasterSymbolItem; }

    void setLayerID( const QString &id ) { mLayerID = id; }
    QString layerID() const { return mLayerID; }
    void setColor( const QColor &c ) { mColor = c; }
    QColor color() const { return mColor; }

  private:
    QString mLayerID;
    QColor mColor;
};

#endif
