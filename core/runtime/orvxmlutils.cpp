#include "runtime/orvxmlutils.h"

#include <algorithm>
#include <cstring>

#include <QDomDocument>
#include <QMetaType>
#include <QRegularExpression>
#include <QTextCodec>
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
  /**
   * The offset of the first start tag in \a text with more than
   * MAX_ATTRIBUTES attributes, or -1. Each '=' of a start tag outside its
   * quoted values stands for one attribute. Units of value zero are passed
   * over, so that bytes of UTF-16 read as the characters they hold.
   */
  template <typename Unit>
  qint64 crowdedElement( const Unit *text, qint64 size )
  {
    enum State { Text, TagOpen, StartTag, Value, EndTag, Bang, BangDash, Comment, CData, Declaration, Instruction };
    State state = Text;
    static const char cdata[] = "[CDATA[";
    int matched = 0;      // characters of "[CDATA[" after "<!", or of an end marker
    ushort quote = 0;     // the quote of a value (in a start tag or a declaration)
    int brackets = 0;     // of a declaration's internal subset
    int attributes = 0;
    qint64 tagStart = 0;
    // A declaration (a document type's, with its internal subset in
    // brackets) ends at a '>' outside its quotes and brackets.
    const auto declaration = [&]( ushort c )
    {
      if ( quote )
      {
        if ( c == quote )
          quote = 0;
      }
      else if ( c == '"' || c == '\'' )
        quote = c;
      else if ( c == '[' )
        ++brackets;
      else if ( c == ']' )
        --brackets;
      else if ( c == '>' && brackets <= 0 )
        state = Text;
    };
    for ( qint64 i = 0; i < size; ++i )
    {
      const ushort c = static_cast<ushort>( text[i] );
      if ( c == 0 )
        continue;
      switch ( state )
      {
        case Text:
          if ( c == '<' )
          {
            state = TagOpen;
            tagStart = i;
          }
          break;
        case TagOpen:
          if ( c == '!' )
          {
            state = Bang;
            matched = 0;
          }
          else if ( c == '?' )
          {
            state = Instruction;
            matched = 0;
          }
          else if ( c == '/' )
            state = EndTag;
          else
          {
            state = StartTag;
            attributes = 0;
            if ( c == '>' )
              state = Text;
          }
          break;
        case StartTag:
          if ( c == '"' || c == '\'' )
          {
            state = Value;
            quote = c;
          }
          else if ( c == '=' )
          {
            if ( ++attributes > OrvXmlUtils::MAX_ATTRIBUTES )
              return tagStart;
          }
          else if ( c == '>' )
            state = Text;
          break;
        case Value:
          if ( c == quote )
            state = StartTag;
          break;
        case EndTag:
          if ( c == '>' )
            state = Text;
          break;
        case Bang:
          // "<!--" opens a comment, "<![CDATA[" character data, anything
          // else a declaration.
          if ( matched == 0 && c == '-' )
            state = BangDash;
          else if ( c == static_cast<ushort>( cdata[matched] ) )
          {
            if ( ++matched == 7 )
            {
              state = CData;
              matched = 0;
            }
          }
          else
          {
            state = Declaration;
            brackets = 0;
            quote = 0;
            declaration( c );
          }
          break;
        case BangDash:
          if ( c == '-' )
          {
            state = Comment;
            matched = 0;
          }
          else
          {
            state = Declaration;
            brackets = 0;
            quote = 0;
            declaration( c );
          }
          break;
        case Comment:
          // Ends at "-->".
          if ( c == '-' )
            matched = std::min( matched + 1, 2 );
          else
          {
            if ( c == '>' && matched == 2 )
              state = Text;
            matched = 0;
          }
          break;
        case CData:
          // Ends at "]]>".
          if ( c == ']' )
            matched = std::min( matched + 1, 2 );
          else
          {
            if ( c == '>' && matched == 2 )
              state = Text;
            matched = 0;
          }
          break;
        case Instruction:
          // Ends at "?>".
          if ( c == '>' && matched )
            state = Text;
          matched = c == '?';
          break;
        case Declaration:
          declaration( c );
          break;
      }
    }
    return -1;
  }

  //! The line and column (from 1) of \a offset in \a text, counting units other than zero.
  template <typename Unit>
  void position( const Unit *text, qint64 offset, int *line, int *column )
  {
    int l = 1, col = 1;
    for ( qint64 i = 0; i < offset; ++i )
    {
      if ( text[i] == '\n' )
      {
        ++l;
        col = 1;
      }
      else if ( text[i] != 0 )
        ++col;
    }
    if ( line )
      *line = l;
    if ( column )
      *column = col;
  }

  const unsigned char *unitsOf( const QByteArray &xml ) { return reinterpret_cast<const unsigned char *>( xml.constData() ); }
  const ushort *unitsOf( const QString &xml ) { return xml.utf16(); }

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
    // Both parsers compare each attribute of an element with the others:
    // elements with very many are refused before either reads them.
    const qint64 crowded = crowdedElement( unitsOf( xml ), xml.size() );
    if ( crowded >= 0 )
    {
      doc.clear();
      if ( errorMsg )
        *errorMsg = OrvXmlUtils::attributesError();
      if ( errorLine || errorColumn )
        position( unitsOf( xml ), crowded, errorLine, errorColumn );
      return false;
    }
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

QString OrvXmlUtils::documentText( const QByteArray &bytes )
{
  const auto startsWith = [&bytes]( const char *prefix, int size )
  {
    return bytes.size() >= size && memcmp( bytes.constData(), prefix, size ) == 0;
  };
  const auto decode = [&bytes]( const char *codecName, int skip )
  {
    QTextCodec *codec = QTextCodec::codecForName( codecName );
    QTextCodec::ConverterState state( QTextCodec::IgnoreHeader );
    return codec->toUnicode( bytes.constData() + skip, bytes.size() - skip, &state );
  };
  // Marks, UTF-32 before UTF-16 (whose little-endian mark begins UTF-32's).
  if ( startsWith( "\xEF\xBB\xBF", 3 ) )
    return QString::fromUtf8( bytes.constData() + 3, bytes.size() - 3 );
  if ( startsWith( "\xFF\xFE\x00\x00", 4 ) )
    return decode( "UTF-32LE", 4 );
  if ( startsWith( "\x00\x00\xFE\xFF", 4 ) )
    return decode( "UTF-32BE", 4 );
  if ( startsWith( "\xFF\xFE", 2 ) )
    return decode( "UTF-16LE", 2 );
  if ( startsWith( "\xFE\xFF", 2 ) )
    return decode( "UTF-16BE", 2 );
  // Without a mark, a document starts with '<'.
  if ( startsWith( "<\x00\x00\x00", 4 ) )
    return decode( "UTF-32LE", 0 );
  if ( startsWith( "\x00\x00\x00<", 4 ) )
    return decode( "UTF-32BE", 0 );
  if ( startsWith( "<\x00", 2 ) )
    return decode( "UTF-16LE", 0 );
  if ( startsWith( "\x00<", 2 ) )
    return decode( "UTF-16BE", 0 );
  if ( startsWith( "<?xml", 5 ) )
  {
    const int end = bytes.indexOf( "?>" );
    if ( end > 0 )
    {
      static const QRegularExpression encoding( QStringLiteral( "\\sencoding\\s*=\\s*([\"'])([A-Za-z][A-Za-z0-9._-]*)\\1" ) );
      const QRegularExpressionMatch m = encoding.match( QString::fromLatin1( bytes.constData(), end ) );
      if ( m.hasMatch() )
      {
        const QByteArray name = m.captured( 2 ).toLatin1();
        QTextCodec *codec = QTextCodec::codecForName( name );
        // A codec of two or more bytes a character (a declaration of
        // UTF-16 in text of single bytes) would not read its own
        // declaration: such text is read as UTF-8.
        if ( codec && codec->mibEnum() != 106 && codec->toUnicode( bytes.constData(), 5 ) == QLatin1String( "<?xml" ) )
        {
          QTextCodec::ConverterState state( QTextCodec::IgnoreHeader );
          return codec->toUnicode( bytes.constData(), bytes.size(), &state );
        }
      }
    }
  }
  return QString::fromUtf8( bytes.constData(), bytes.size() );
}

QString OrvXmlUtils::attributesError()
{
  return QStringLiteral( "XML element with too many attributes (more than %1)" ).arg( MAX_ATTRIBUTES );
}

bool OrvXmlUtils::attributeCountsFit( const QByteArray &xml, qint64 *offset )
{
  const qint64 at = crowdedElement( unitsOf( xml ), xml.size() );
  if ( offset )
    *offset = at;
  return at < 0;
}

bool OrvXmlUtils::attributeCountsFit( const QString &xml, qint64 *offset )
{
  const qint64 at = crowdedElement( unitsOf( xml ), xml.size() );
  if ( offset )
    *offset = at;
  return at < 0;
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
