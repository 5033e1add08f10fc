#ifndef ORVXMLVALUEUTILS_H
#define ORVXMLVALUEUTILS_H

#include <QDomDocument>
#include <QDomElement>

#include "types/orvo.h"
#include "runtime/orvo_core_export.h"
#include "types/orvrectangle.h"

/**
 * Map units and rectangles to and from XML elements (OrvXmlUtils in
 * Python; the C++ OrvXmlUtils reads documents from outside safely). Numbers are written as
 * the shortest text that reads back to the same double, so a rectangle
 * survives a save and load unchanged.
 */
class ORVO_CORE_EXPORT OrvXmlValueUtils
{
  public:
    //! The unit named by the element's text; UnknownUnit when it names none.
    static Orvo::UnitType readMapUnits( const QDomElement &element );
    //! The rectangle of an element written by writeRectangle(); missing or
    //! unreadable coordinates read as 0.
    static OrvRectangle readRectangle( const QDomElement &element );

    //! A new "units" element of \a doc naming the unit.
    static QDomElement writeMapUnits( Orvo::UnitType units, QDomDocument &doc );
    //! A new "extent" element of \a doc with xmin, ymin, xmax and ymax children.
    static QDomElement writeRectangle( const OrvRectangle &rect, QDomDocument &doc );

    //! The shortest text that reads back (QString::toDouble) as exactly \a value.
    static QString formatDouble( double value );
};

#endif
