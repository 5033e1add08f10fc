#ifndef ORVOUTLINEDMARKER_H
#define ORVOUTLINEDMARKER_H

#include "symbology/symbollayers/orvsymbollayerv2.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

/**
 * A marker layer whose outline width has a unit and a map unit scale of its
 * own, which the layer's output unit and map unit scale set along with the
 * marker's size and offset. \a Base is the marker layer class below it
 * (OrvMarkerSymbolLayerV2 or one of its kinds).
 */
template<class Base>
class OrvOutlinedMarker : public Base
{
  public:
    using Base::Base;

    double outlineWidth() const { return mOutlineWidth; }
    void setOutlineWidth( double width ) { mOutlineWidth = width; }
    OrvSymbolV2::OutputUnit outlineWidthUnit() const { return mOutlineWidthUnit; }
    void setOutlineWidthUnit( OrvSymbolV2::OutputUnit unit ) { mOutlineWidthUnit = unit; }
    const OrvMapUnitScale &outlineWidthMapUnitScale() const { return mOutlineWidthMapUnitScale; }
    void setOutlineWidthMapUnitScale( const OrvMapUnitScale &scale ) { mOutlineWidthMapUnitScale = scale; }

    void setOutputUnit( OrvSymbolV2::OutputUnit unit ) override
    {
      Base::setOutputUnit( unit );
      mOutlineWidthUnit = unit;
    }

    OrvSymbolV2::OutputUnit outputUnit() const override
    {
      const OrvSymbolV2::OutputUnit unit = Base::outputUnit();
      return unit == mOutlineWidthUnit ? unit : OrvSymbolV2::Mixed;
    }

    void setMapUnitScale( const OrvMapUnitScale &scale ) override
    {
      Base::setMapUnitScale( scale );
      mOutlineWidthMapUnitScale = scale;
    }

    OrvMapUnitScale mapUnitScale() const override
    {
      const OrvMapUnitScale scale = Base::mapUnitScale();
      return scale == mOutlineWidthMapUnitScale ? scale : OrvMapUnitScale();
    }

  protected:
    //! Reads the outline width's unit and map unit scale from a layer's properties, where they are given.
    void readOutlineWidthUnit( const OrvStringMap &props )
    {
      if ( props.contains( QStringLiteral( "outline_width_unit" ) ) )
        mOutlineWidthUnit = OrvSymbolLayerV2Utils::decodeOutputUnit( props.value( QStringLiteral( "outline_width_unit" ) ) );
      if ( props.contains( QStringLiteral( "outline_width_map_unit_scale" ) ) )
        mOutlineWidthMapUnitScale = OrvSymbolLayerV2Utils::decodeMapUnitScale( props.value( QStringLiteral( "outline_width_map_unit_scale" ) ) );
    }

    //! Writes the outline width with its unit and map unit scale into a layer's properties.
    void writeOutlineWidth( OrvStringMap &props ) const
    {
      props[ QStringLiteral( "outline_width" ) ] = QString::number( mOutlineWidth, 'g', 17 );
      props[ QStringLiteral( "outline_width_unit" ) ] = OrvSymbolLayerV2Utils::encodeOutputUnit( mOutlineWidthUnit );
      props[ QStringLiteral( "outline_width_map_unit_scale" ) ] = OrvSymbolLayerV2Utils::encodeMapUnitScale( mOutlineWidthMapUnitScale );
    }

    double mOutlineWidth = 0.0;
    OrvSymbolV2::OutputUnit mOutlineWidthUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mOutlineWidthMapUnitScale;
};

#endif
