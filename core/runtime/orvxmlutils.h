#ifndef ORVXMLUTILS_H
#define ORVXMLUTILS_H

#include <QByteArray>
#include <QString>

#include "runtime/orvo_core_export.h"

class QDomDocument;
class QDomNode;

/**
 * Reading XML that comes from outside into a DOM, and writing XML out. The
 * DOM parser follows element nesting on the stack, so a document nested a
 * few ten thousand levels deep would overflow it: every document is first
 * read by a streaming pass that refuses deeper nesting than any real
 * document has. The DOM writes whatever text its nodes hold, and XML 1.0
 * cannot hold every character: documents are written through toString()
 * or toByteArray() here, which replace those characters, so that what is
 * written can always be read back.
 */
namespace OrvXmlUtils
{
  //! Deepest nesting of elements accepted in a document read from outside.
  const int MAX_ELEMENT_DEPTH = 1000;

  //! The message refusing a document nested deeper than MAX_ELEMENT_DEPTH.
  ORVO_CORE_EXPORT QString depthError();

  /**
   * Most attributes (namespace declarations included) accepted on one
   * element of a document read from outside. Parsers check the names of an
   * element's attributes against each other, in time that grows with the
   * square of their number: past the bound a document is refused, read in
   * one linear pass before any parser sees it.
   */
  const int MAX_ATTRIBUTES = 256;

  //! The message refusing a document with an element of more than MAX_ATTRIBUTES attributes.
  ORVO_CORE_EXPORT QString attributesError();

  /**
   * Whether every element of the XML text has at most MAX_ATTRIBUTES
   * attributes, in one pass over the text that reads no more than its
   * markup (comments, processing instructions, sections of character data
   * and quoted values are skipped; a byte array may be in any encoding
   * that writes markup characters as ASCII does, UTF-16 included). When
   * one has more, false, with the character (byte) offset of its start in
   * \a offset.
   */
  ORVO_CORE_EXPORT bool attributeCountsFit( const QByteArray &xml, qint64 *offset = nullptr );
  ORVO_CORE_EXPORT bool attributeCountsFit( const QString &xml, qint64 *offset = nullptr );

  /**
   * Fills doc from the XML text as QDomDocument::setContent() does, after a
   * streaming pass has read the whole document and checked the element
   * nesting. A document nested too deeply is refused: false, doc left
   * empty, depthError() as the message and the position of the first
   * element too deep. So is one with an element of more attributes than
   * MAX_ATTRIBUTES (attributesError(), the position of its start). So is a document that the streaming pass cannot read
   * to its end, with the fault it found (the depth of the rest is unknown).
   */
  ORVO_CORE_EXPORT bool setContent( QDomDocument &doc, const QByteArray &xml, bool namespaceProcessing,
                                    QString *errorMsg = nullptr, int *errorLine = nullptr, int *errorColumn = nullptr );
  ORVO_CORE_EXPORT bool setContent( QDomDocument &doc, const QString &xml, bool namespaceProcessing,
                                    QString *errorMsg = nullptr, int *errorLine = nullptr, int *errorColumn = nullptr );

  /**
   * The text of an XML document given as bytes, decoded as XML says: by
   * its byte order mark (UTF-8, UTF-16 or UTF-32 in either byte order),
   * the order of the bytes of its first characters (UTF-16 and UTF-32
   * without a mark), or the encoding its XML declaration names (any that
   * Qt's codecs know, ISO-8859-1 and windows-1252 among them); UTF-8
   * otherwise, and where the declared encoding is unknown or would not
   * read the declaration itself. The mark is not part of the text.
   */
  ORVO_CORE_EXPORT QString documentText( const QByteArray &bytes );

  //! The message refusing a document type declaration in a request.
  ORVO_CORE_EXPORT QString dtdError();

  /**
   * Fills doc, with namespaces, from XML that a request brought (a body, a
   * parameter of a service request) as setContent() does, and refuses
   * besides a document with a document type declaration: a request declares
   * no entities, so none is expanded and nothing outside is read. The
   * caller bounds the text's size.
   */
  ORVO_CORE_EXPORT bool setRequestContent( QDomDocument &doc, const QString &xml, QString *errorMsg = nullptr );

  /**
   * \a text with each character that XML 1.0 cannot hold (control
   * characters other than tab, line feed and carriage return, lone
   * surrogates, U+FFFE and U+FFFF) replaced by U+FFFD. Text without such
   * characters comes back unchanged (the same shared string).
   */
  ORVO_CORE_EXPORT QString safeText( const QString &text );

  /**
   * \a node (a document, or an element with its children) as
   * QDomDocument::toString() and QDomNode::save() write it, indenting by
   * \a indent, with each character XML 1.0 cannot hold replaced by U+FFFD
   * wherever it stood (names, values, text, comments). A node that holds no
   * such character is written exactly as the DOM writes it.
   */
  ORVO_CORE_EXPORT QString toString( const QDomNode &node, int indent = 1 );

  //! toString() in UTF-8, as QDomDocument::toByteArray() gives it.
  ORVO_CORE_EXPORT QByteArray toByteArray( const QDomNode &node, int indent = 1 );
}

#endif
