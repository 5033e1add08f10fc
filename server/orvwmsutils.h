#ifndef ORVWMSUTILS_H
#define ORVWMSUTILS_H

#include <QDomDocument>
#include <QMap>
#include <QStringList>

#include "crs/orvcoordinatereferencesystem.h"
#include "types/orvrectangle.h"

class OrvMapLayer;
class OrvVectorLayer;

/**
 * Helpers the services share to write OGC documents.
 */
namespace OrvWmsUtils
{
  //! Appends <name>text</name> to \a parent.
  void appendText( QDomDocument &doc, QDomElement &parent, const QString &name, const QString &text );

  /**
   * Appends the CRS (SRS for WMS 1.1.1) elements of \a crsList, the
   * geographic bounding box and one BoundingBox per CRS of \a extent (in
   * \a extentCrs) to \a parent. WMS 1.3.0 boxes follow the axis order of
   * their CRS (latitude first for EPSG:4326).
   */
  void appendCrsAndBoxes( QDomDocument &doc, QDomElement &parent, const QString &version, const QStringList &crsList,
                          const OrvCoordinateReferenceSystem &extentCrs, const OrvRectangle &extent );

  /**
   * Widens the geographic box and each BoundingBox of the WMS layer element
   * \a layer to hold those of its child layers, CRS by CRS.
   */
  void holdChildBoxes( QDomDocument &doc, QDomElement &layer );

  /**
   * \a extent of \a from in \a to, its edges densified; where a point of
   * them cannot be transformed (a pole in Mercator), the part of \a extent
   * within the area of use of \a to. Empty when nothing can be transformed.
   */
  OrvRectangle transformed( const OrvRectangle &extent, const OrvCoordinateReferenceSystem &from, const OrvCoordinateReferenceSystem &to );

  //! \a url followed by the query \a parameters ('?' or '&' as \a url needs).
  QString withParameters( const QString &url, const QString &parameters );

  QString percentEncoded( const QString &text );

  //! The name a style of a layer's style manager is published under ("default" for the unnamed one).
  QString styleName( const QString &managerName );
  //! The published names of \a layer's styles, at least "default".
  QStringList styleNames( OrvMapLayer *layer );
  //! The style manager's name of the published style \a name of \a layer; null when it has none.
  QString managerStyleName( OrvMapLayer *layer, const QString &name );

  //! Prefixes the links of \a doc that start with a query ("?...") with \a url.
  void completeLinks( QDomDocument &doc, const QString &url );

  //! A number as the shortest text that reads back exactly.
  QString number( double value );

  /**
   * The version of the map service a request of \a parameters (names
   * upper-cased) is answered in: 1.1.1 for a VERSION below 1.3.0, 1.3.0 for
   * 1.3.0 and later; without VERSION, 1.1.1 for WMTVER=1.1.1, else 1.3.0.
   */
  QString negotiatedVersion( const QMap<QString, QString> &parameters );

  /**
   * \a xml with the document type declaration of \a root from the DTD at
   * \a dtd, after its XML declaration (WMS 1.1.1 documents name their DTD);
   * \a declarations, when given, are its internal subset.
   */
  QByteArray withDocumentType( const QByteArray &xml, const QByteArray &root, const QByteArray &dtd, const QByteArray &declarations = QByteArray() );

  /**
   * Declares the xlink namespace on each element of \a doc that has an
   * xlink attribute, where WMS 1.1.1's DTD fixes it (on OnlineResource,
   * not on the root).
   */
  void declareLinkNamespaceWhereUsed( QDomDocument &doc );
}

#endif
