#ifndef ORVCOMPOSERITEMTABLELAYOUT_H
#define ORVCOMPOSERITEMTABLELAYOUT_H

#include <QDomDocument>
#include <QDomElement>
#include <type_traits>

#include "composer/orvcomposerattributetablev2.h"
#include "composer/orvcomposertable.h"

/**
 * The frame table that lays out, draws and (for attribute tables) reads the
 * rows of a table item. It has no frames: the item draws it whole and takes
 * its size. Its rows are those of the item's getFeatureAttributes(), and it
 * keeps its state in a child element of the item's XML element.
 */
template<class Base> class OrvComposerItemTableLayout : public Base
{
  public:
    OrvComposerItemTableLayout( OrvComposition *composition, OrvComposerTable *item )
      : Base( composition, false )
      , mItem( item )
    {
      // The item owns the table, not the composition.
      QObject::setParent( nullptr );
    }

    //! The rows Base reads itself (for the item's getFeatureAttributes()).
    bool baseTableContents( OrvComposerTableContents &contents )
    {
      if constexpr ( std::is_base_of<OrvComposerAttributeTableV2, Base>::value )
        return Base::getTableContents( contents );
      contents.clear();
      return false;
    }

    bool getTableContents( OrvComposerTableContents &contents ) override
    {
      return mItem->itemRows( contents );
    }

    void addFrame( OrvComposerFrame *frame, bool recalcFrameSizes = true ) override
    {
      Q_UNUSED( frame )
      Q_UNUSED( recalcFrameSizes )
    }

    void recalculateFrameSizes() override
    {
      // The item shows the whole table: it takes the table's new size.
      if ( !mAdjusting )
      {
        mAdjusting = true;
        mItem->adjustFrameToSize();
        mAdjusting = false;
      }
    }

    bool writeXML( QDomElement &elem, QDomDocument &doc, bool ignoreFrames = false ) const override
    {
      Q_UNUSED( ignoreFrames )
      QDomElement tableElem = doc.createElement( QStringLiteral( "itemTable" ) );
      const bool ok = Base::writeXML( tableElem, doc, true );
      elem.appendChild( tableElem );
      return ok;
    }

    bool readXML( const QDomElement &itemElem, const QDomDocument &doc, bool ignoreFrames = false ) override
    {
      Q_UNUSED( ignoreFrames )
      QDomElement tableElem = itemElem.firstChildElement( QStringLiteral( "itemTable" ) );
      if constexpr ( std::is_base_of<OrvComposerAttributeTableV2, Base>::value )
        tableElem = tableElem.firstChildElement( QStringLiteral( "ComposerAttributeTableV2" ) );
      if ( tableElem.isNull() )
        return false;
      return Base::readXML( tableElem, doc, true );
    }

  private:
    OrvComposerTable *mItem = nullptr;
    bool mAdjusting = false;
};

#endif
