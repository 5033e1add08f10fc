#ifndef ORVSYMBOLOGYV2CONVERSION_H
#define ORVSYMBOLOGYV2CONVERSION_H

#include <QString>
#include <Qt>

#include "runtime/orvo_core_export.h"
#include "types/orvo.h"

class QDomNode;
class OrvFeatureRendererV2;

/**
 * Reads the symbology that older project files keep beside a layer (the
 * "singlesymbol", "graduatedsymbol", "uniquevalue" and "continuoussymbol"
 * elements, with pen and brush styles stored by name) into the current
 * renderers, and names pen and brush styles as those files do.
 */
class ORVO_CORE_EXPORT OrvSymbologyV2Conversion
{
  public:
    //! A new renderer for the old symbology below layerNode; null when it holds none that can be read.
    static OrvFeatureRendererV2 *readOldRenderer( const QDomNode &layerNode, Orvo::GeometryType geomType );

    static QString penStyle2QString( Qt::PenStyle penstyle );
    //! The style named (SolidLine when the name is unknown).
    static Qt::PenStyle qString2PenStyle( const QString &string );
    static QString brushStyle2QString( Qt::BrushStyle brushstyle );
    //! The style named (SolidPattern when the name is unknown).
    static Qt::BrushStyle qString2BrushStyle( const QString &string );
};

#endif
