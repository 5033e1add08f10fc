#ifndef ORVSYMBOLUNITS_H
#define ORVSYMBOLUNITS_H

// The units and scale methods of symbols, shared by symbols, symbol layers
// and their utilities; OrvSymbolV2 takes them into its own scope.
namespace OrvSymbolV2Unit
{
  enum OutputUnit
  {
    MM = 0,
    MapUnit,
    Mixed,
    Pixel,
    Percentage,
  };

  enum ScaleMethod
  {
    ScaleArea,
    ScaleDiameter
  };
}

#endif
