#include "runtime/orvxmlutils.h"

#include <QDomDocument>
#include <QMetaType>
#include <QTextStream>
#include <QXmlStreamReader>

namespace
{
  // Documents and elements travel by value through queued connections and
  // to Python slots, which get a copy (sharing the nodes) that outlives the
  // signal instead of the emitter's own object.
  const int xmlMetaTypeIds[] = { qRegisterMetaType<QDomDocument>( "QDomDocument" ), qRegisterMetaType<QDomElement>( "QDomElement" ),
                                 qRegisterMetaType<QDomNode>( "QDomNode" ) };
}

namespace
{
  // Reads the whole document and stops at the first element nested deeper
  // than the limit (or at a document type declaration, when \a refuseDtd);
  // other faults stop the reader too.
  void checkDepth( QXmlStreamReader &reader, bool refuseDtd )
  {
    int depth = 0;
    while ( !reader.atEnd() )
    {
      reader.readNext();
      if ( refuseDtd && reader.isDTD() )
      {
        reader.raiseError( OrvXmlUtils::dtdError() );
        return;
      }
      if ( reader.isStartElement() )
      {
        if ( ++depth > OrvXmlUtils::MAX_ELEMENT_DEPTH )
        {
          reader.raiseError( OrvXmlUtils::depthError() );
          return;
        }
      }
      else if ( reader.isEndElement() )
        --depth;
    }
  }

  template <typename Text>
  bool setContentChecked( QDomDocument &doc, const Text &xml, bool namespaceProcessing, QString *errorMsg, int *errorLine, int *errorColumn, bool refuseDtd = false )
  {
    // Namespaces are the DOM parser's business (it may be asked to ignore
    // them). Any other fault stops the pass before the end, and the depth of
    // the rest is unknown: such a document is refused too, with the fault.
    QXmlStreamReader reader( xml );
    reader.setNamespaceProcessing( false );
    checkDepth( reader, refuseDtd );
    if ( reader.hasError() )
    {
      doc.clear();
      if ( errorMsg )
        *errorMsg = reader.errorString();
      if ( errorLine )
        *errorLine = static_cast<int>( reader.lineNumber() );
      if ( errorColumn )
        *errorColumn = static_cast<int>( reader.columnNumber() );
      return false;
    }
    return doc.setContent( xml, namespaceProcessing, errorMsg, errorLine, errorColumn );
  }
}

QString OrvXmlUtils::dtdError()
{
  return QStringLiteral( "A document type declaration is not read in a request" );
}

bool OrvXmlUtils::setRequestContent( QDomDocument &doc, const QString &xml, QString *errorMsg )
{
  return setContentChecked( doc, xml, true, errorMsg, nullptr, nullptr, true );
}

QString OrvXmlUtils::depthError()
{
  return QStringLiteral( "XML nested too deeply (more than %1 levels)" ).arg( MAX_ELEMENT_DEPTH );
}

bool OrvXmlUtils::setContent( QDomDocument &doc, const QByteArray &xml, bool namespaceProcessing, QString *errorMsg, int *errorLine, int *errorColumn )
{
  return setContentChecked( doc, xml, namespaceProcessing, errorMsg, errorLine, errorColumn );
}

bool OrvXmlUtils::setContent( QDomDocument &doc, const QString &xml, bool namespaceProcessing, QString *errorMsg, int *errorLine, int *errorColumn )
{
  return setContentChecked( doc, xml, namespaceProcessing, errorMsg, errorLine, errorColumn );
}

QString OrvXmlUtils::safeText( const QString &text )
{
  QString out = text;
  const int size = text.size();
  for ( int i = 0; i < size; ++i )
  {
    const ushort u = text.at( i ).unicode();
    if ( ( u >= 0x20 && u < 0xD800 ) || u == 0x09 || u == 0x0A || u == 0x0D || ( u >= 0xE000 && u < 0xFFFE ) )
      continue;
    if ( QChar::isHighSurrogate( u ) && i + 1 < size && QChar::isLowSurrogate( text.at( i + 1 ).unicode() ) )
    {
      ++i;
      continue;
    }
    // The first replacement detaches out from text.
    out[i] = QChar::ReplacementCharacter;
  }
  return out;
}

QString OrvXmlUtils::toString( const QDomNode &node, int indent )
{
  // The DOM adds no character of its own that XML cannot hold, and writes
  // those of the nodes raw where it may write any character (a document
  // declaring UTF-8 or no encoding, as all written here do): they are
  // replaced in the text.
  if ( node.isDocument() )
    return safeText( node.toDocument().toString( indent ) );
  QString text;
  {
    QTextStream stream( &text );
    node.save( stream, indent );
  }
  return safeText( text );
}

QByteArray OrvXmlUtils::toByteArray( const QDomNode &node, int indent )
{
  return toString( node, indent ).toUtf8();
}
