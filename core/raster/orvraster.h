#ifndef ORVRASTER_H
#define ORVRASTER_H

#include <QString>

#include "types/orvo.h"
#include "runtime/orvo_core_export.h"

/**
 * The enumerations the raster classes share, and conversions of cell
 * values and contrast enhancement limits.
 */
class ORVO_CORE_EXPORT OrvRaster
{
  public:
    enum ColorInterpretation
    {
      UndefinedColorInterpretation = 0,
      GrayIndex = 1,
      PaletteIndex = 2,
      RedBand = 3,
      GreenBand = 4,
      BlueBand = 5,
      AlphaBand = 6,
      HueBand = 7,
      SaturationBand = 8,
      LightnessBand = 9,
      CyanBand = 10,
      MagentaBand = 11,
      YellowBand = 12,
      BlackBand = 13,
      YCbCr_YBand = 14,
      YCbCr_CbBand = 15,
      YCbCr_CrBand = 16,
      ContinuousPalette = 17,
    };

    enum IdentifyFormat
    {
      IdentifyFormatUndefined = 0,
      IdentifyFormatValue = 1,
      IdentifyFormatText = 1 << 1,
      IdentifyFormatHtml = 1 << 2,
      IdentifyFormatFeature = 1 << 3,
    };

    enum RasterPyramidsFormat
    {
      PyramidsGTiff = 0,
      PyramidsInternal = 1,
      PyramidsErdas = 2,
    };

    enum RasterBuildPyramids
    {
      PyramidsFlagNo = 0,
      PyramidsFlagYes = 1,
      PyramidsCopyExisting = 2,
    };

    enum RasterProgressType
    {
      ProgressHistogram = 0,
      ProgressPyramids = 1,
      ProgressStatistics = 2,
    };

    enum DrawingStyle
    {
      UndefinedDrawingStyle = 0,
      SingleBandGray = 1,
      SingleBandPseudoColor = 2,
      PalettedColor = 3,
      PalettedSingleBandGray = 4,
      PalettedSingleBandPseudoColor = 5,
      PalettedMultiBandColor = 6,
      MultiBandSingleBandGray = 7,
      MultiBandSingleBandPseudoColor = 8,
      MultiBandColor = 9,
      SingleBandColorDataStyle = 10,
    };

    enum ContrastEnhancementLimits
    {
      ContrastEnhancementNone = 0,
      ContrastEnhancementMinMax = 1,
      ContrastEnhancementStdDev = 2,
      ContrastEnhancementCumulativeCut = 3,
    };

    //! "NoEnhancement", "MinMax", "StdDev" or "CumulativeCut".
    static QString contrastEnhancementLimitsAsString( ContrastEnhancementLimits limits );
    //! The inverse of contrastEnhancementLimitsAsString(); ContrastEnhancementNone for other texts.
    static ContrastEnhancementLimits contrastEnhancementLimitsFromString( const QString &limits );

    /**
     * The value nearest to \a value that a cell of \a dataType can hold:
     * clamped to the type's range and rounded for integer types.
     */
    static double representableValue( double value, Orvo::DataType dataType );
};

#endif
