#ifndef ORVOGCUTILS_H
#define ORVOGCUTILS_H

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QString>

#include "expressions/orvexpression.h"
#include "geometry/orvgeometry.h"
#include "runtime/orvo_core_export.h"
#include "types/orvrectangle.h"

/**
 * Conversions between the system's objects and the XML of the OGC
 * standards: GML boxes and envelopes, OGC filter encoding (1.0) of
 * expressions, and the colour of an SLD fill. Elements are built as DOM
 * nodes; no text of a caller is ever pasted into XML or expression text.
 */
class ORVO_CORE_EXPORT OrvOgcUtils
{
  public:
    //! The geometry of GML 2 or 3 text; null when it cannot be read. Axes follow x (easting, longitude) first.
    static OrvGeometry *geometryFromGML( const QString &xmlString );
    //! The geometry of a GML geometry element; null when it cannot be read.
    static OrvGeometry *geometryFromGML( const QDomNode &geometryNode );
    //! The geometry as GML ("GML2" or "GML3"); a null element for no geometry.
    static QDomElement geometryToGML( const OrvGeometry *geometry, QDomDocument &doc, const QString &format, int precision = 17 );
    //! The geometry as GML 2.
    static QDomElement geometryToGML( const OrvGeometry *geometry, QDomDocument &doc, int precision = 17 );

    //! A GML 2 Box (coordinates or coord children); a null rectangle when it cannot be read.
    static OrvRectangle rectangleFromGMLBox( const QDomNode &boxNode );
    //! A GML 3 Envelope (lowerCorner/upperCorner, pos or coordinates); a null rectangle when it cannot be read.
    static OrvRectangle rectangleFromGMLEnvelope( const QDomNode &envelopeNode );
    //! A GML 2 Box; a null element for no rectangle.
    static QDomElement rectangleToGMLBox( const OrvRectangle *box, QDomDocument &doc, int precision = 17 );
    //! A GML 3 Envelope; a null element for no rectangle.
    static QDomElement rectangleToGMLEnvelope( const OrvRectangle *env, QDomDocument &doc, int precision = 17 );

    //! The colour of an SLD Fill element (fill and fill-opacity parameters); invalid when it has none.
    static QColor colorFromOgcFill( const QDomElement &fillElement );

    /**
     * The expression of an OGC filter (encoding 1.0 or 1.1): a Filter element
     * or one of its operators. Spatial operators test the feature's geometry;
     * feature ids select by $id. Null when the filter cannot be read.
     */
    static OrvExpression *expressionFromOgcFilter( const QDomElement &element );
    //! An ogc:Filter element for the expression; a null element and the reason in errorMessage when it cannot be expressed.
    static QDomElement expressionToOgcFilter( const OrvExpression &exp, QDomDocument &doc, QString *errorMessage = nullptr );
    //! The expression of an OGC expression element (Literal, PropertyName, Add... or Function); null when it cannot be read.
    static OrvExpression *expressionFromOgcExpression( const QDomElement &element );
    //! An OGC expression element (Literal, PropertyName, Add... or Function).
    static QDomElement expressionToOgcExpression( const OrvExpression &exp, QDomDocument &doc, QString *errorMessage = nullptr );
};

#endif
