#ifndef ORVSTRINGMAPXML_H
#define ORVSTRINGMAPXML_H

#include <QDomDocument>
#include <QDomElement>

#include "runtime/orvo_core_export.h"
#include "runtime/orvtypes.h"

/**
 * A string map kept in XML as the "prop" children of an element, each with
 * the key in "k" and the value in "v": the form symbol layers and paint
 * effects store their properties in.
 */
namespace OrvStringMapXml
{
  //! The map held by the "prop" children of \a element.
  ORVO_CORE_EXPORT OrvStringMap read( const QDomElement &element );
  //! Appends one "prop" child to \a element per entry of \a map.
  ORVO_CORE_EXPORT void write( const OrvStringMap &map, QDomDocument &doc, QDomElement &element );
}

#endif
