#include "runtime/orvxmlutils.h"

#include <QDomDocument>
#include <QMetaType>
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
