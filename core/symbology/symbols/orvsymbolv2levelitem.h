#ifndef ORVSYMBOLV2LEVELITEM_H
#define ORVSYMBOLV2LEVELITEM_H

#include <QList>

#include "runtime/orvo_core_export.h"

class OrvSymbolV2;

//! One symbol layer of one symbol (not owned): the unit in which symbol levels are given.
class ORVO_CORE_EXPORT OrvSymbolV2LevelItem
{
  public:
    OrvSymbolV2LevelItem( OrvSymbolV2 *symbol, int layer )
      : mSymbol( symbol )
      , mLayer( layer )
    {}
    OrvSymbolV2 *symbol() const { return mSymbol; }
    int layer() const { return mLayer; }

  protected:
    OrvSymbolV2 *mSymbol;
    int mLayer;
};

typedef QList<OrvSymbolV2LevelItem> OrvSymbolV2Level;
typedef QList<OrvSymbolV2Level> OrvSymbolV2LevelOrder;

#endif
