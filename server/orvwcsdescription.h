#ifndef ORVWCSDESCRIPTION_H
#define ORVWCSDESCRIPTION_H

#include <QDomDocument>
#include <QString>

class OrvWCSProjectParser;

/**
 * The coverage service's descriptions: the service part of its
 * capabilities and the coverage offerings.
 */
namespace OrvWcsDescription
{
  void service( const OrvWCSProjectParser &parser, QDomElement &parentElement, QDomDocument &doc );
  //! Brief offerings of every coverage, or (with \a full) the full offerings of \a names (comma-separated; empty for all).
  void contentMetadata( const OrvWCSProjectParser &parser, QDomElement &parentElement, QDomDocument &doc, const QString &names, bool full );
}

#endif
