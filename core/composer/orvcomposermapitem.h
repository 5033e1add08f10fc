#ifndef ORVCOMPOSERMAPITEM_H
#define ORVCOMPOSERMAPITEM_H

#include <QList>
#include <QPointer>

#include <memory>

#include "composer/orvcomposerobject.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvsymbolv2.h"

class QPainter;
class OrvComposerMap;

/**
 * Something a map draws over its content (a grid, an overview): a layout
 * object with a name, a unique id, an enabled flag and its map.
 */
class ORVO_CORE_EXPORT OrvComposerMapItem : public OrvComposerObject
{
    Q_OBJECT

  public:
    OrvComposerMapItem( const QString &name, OrvComposerMap *map );
    ~OrvComposerMapItem() override;

    //! Draws the item onto \a painter, in the map item's millimetres.
    virtual void draw( QPainter *painter ) = 0;

    //! Writes the item's name, id and enabled flag into \a elem.
    bool writeXML( QDomElement &elem, QDomDocument &doc ) const override;
    bool readXML( const QDomElement &itemElem, const QDomDocument &doc ) override;

    virtual void setComposerMap( OrvComposerMap *map );
    virtual OrvComposerMap *composerMap() const;
    QString id() const { return mUuid; }
    virtual void setName( const QString &name ) { mName = name; }
    virtual QString name() const { return mName; }
    virtual void setEnabled( const bool enabled ) { mEnabled = enabled; }
    virtual bool enabled() const { return mEnabled; }
    //! Whether drawing needs effects a vector output cannot keep (blend modes).
    virtual bool usesAdvancedEffects() const { return false; }

  protected:
    //! A context that draws symbols onto \a painter in millimetres of the map item, as vectors.
    OrvRenderContext symbolContext( QPainter *painter ) const;
    //! Writes \a symbol (when there is one) as a \a tag element under \a elem.
    static void writeSymbol( const QString &tag, OrvSymbolV2 *symbol, QDomElement &elem, QDomDocument &doc );
    //! Reads the symbol of the \a tag element under \a elem into \a target when it is a T; else \a target stays.
    template<class T>
    static void readSymbol( const QString &tag, const QDomElement &elem, std::unique_ptr<T> &target )
    {
      const QDomElement symbolElem = elem.firstChildElement( tag ).firstChildElement( QStringLiteral( "symbol" ) );
      if ( symbolElem.isNull() )
        return;
      std::unique_ptr<OrvSymbolV2> symbol( OrvSymbolLayerV2Utils::loadSymbol( symbolElem ) );
      if ( T *typed = dynamic_cast<T *>( symbol.get() ) )
      {
        symbol.release();
        target.reset( typed );
      }
    }

    QString mName;
    QPointer<OrvComposerMap> mComposerMap;
    QString mUuid;
    bool mEnabled = true;
};

/**
 * The ordered items of one kind of a map (its grids, its overviews), drawn
 * bottom first. The stack owns its items. A copy holds copies of the items
 * (read from their XML by the kind's stack), never the same ones.
 */
class ORVO_CORE_EXPORT OrvComposerMapItemStack
{
  public:
    explicit OrvComposerMapItemStack( OrvComposerMap *map );
    OrvComposerMapItemStack( const OrvComposerMapItemStack &other );
    OrvComposerMapItemStack &operator=( const OrvComposerMapItemStack & ) = delete;
    virtual ~OrvComposerMapItemStack();

    int size() const { return mItems.size(); }
    //! Writes each item's element under \a elem.
    virtual bool writeXML( QDomElement &elem, QDomDocument &doc ) const;
    //! Replaces the items by those written under \a elem.
    virtual bool readXML( const QDomElement &elem, const QDomDocument &doc ) = 0;
    void drawItems( QPainter *painter );
    bool containsAdvancedEffects() const;

    // The access of the item kinds' stacks (protected members of the bindings).
    //! Adds \a item on top; the stack owns it (a null item or one held already is ignored).
    void addItem( OrvComposerMapItem *item );
    void removeItem( const QString &itemId );
    void moveItemUp( const QString &itemId );
    void moveItemDown( const QString &itemId );
    const OrvComposerMapItem *constItem( const QString &itemId ) const;
    OrvComposerMapItem *item( const QString &itemId ) const;
    //! The item at \a index, null outside 0 .. size() - 1.
    OrvComposerMapItem *item( const int index ) const;
    OrvComposerMapItem &operator[]( int index );
    QList<OrvComposerMapItem *> asList() const { return mItems; }
    void removeItems();

  protected:
    //! The items that are T, in order.
    template<class T>
    QList<T *> itemsOf() const
    {
      QList<T *> list;
      for ( OrvComposerMapItem *i : mItems )
      {
        if ( T *typed = qobject_cast<T *>( i ) )
          list << typed;
      }
      return list;
    }
    //! Replaces the items by the T written as \a tag elements under \a elem.
    template<class T>
    bool readItemsOf( const QString &tag, const QDomElement &elem, const QDomDocument &doc )
    {
      removeItems();
      bool ok = true;
      for ( QDomElement e = elem.firstChildElement( tag ); !e.isNull(); e = e.nextSiblingElement( tag ) )
      {
        T *item = new T( e.attribute( QStringLiteral( "name" ) ), mComposerMap );
        ok = item->readXML( e, doc ) && ok;
        mItems.append( item );
      }
      return ok;
    }
    //! Takes copies of \a other's items, through their XML (readXML() of the final class).
    void copyItems( const OrvComposerMapItemStack &other );

    OrvComposerMap *mComposerMap = nullptr;
    QList<OrvComposerMapItem *> mItems;
};

#endif
