// The vector layer's styles kept in its data source, through the style
// functions its provider library exports.
#include "vector/orvvectorlayer.h"

#include <QDomDocument>

#include "providers/orvproviderplugin.h"
#include "providers/orvproviderregistry.h"
#include "runtime/orvxmlutils.h"

namespace
{
  // Looks up a function exported by the provider library and casts it to F. The cast checks
  // nothing, so F must match the signature the library exports under that name. Null also stands
  // for a layer without a data provider, so callers test one pointer before calling.
  template <typename F>
  F *styleFunction( const OrvVectorLayer *layer, const char *name )
  {
    if ( !layer->dataProvider() )
      return nullptr;
    return reinterpret_cast<F *>( OrvProviderRegistry::instance()->function( layer->providerType(), QString::fromLatin1( name ) ) );
  }

  // Words the error for a null styleFunction result and tells its causes apart: type "abc" with
  // "list styles" gives "The abc provider cannot list styles".
  QString unsupported( const OrvVectorLayer *layer, const QString &what )
  {
    if ( !layer->dataProvider() )
      return QStringLiteral( "The layer has no data provider" );
    return QStringLiteral( "The %1 provider cannot %2" ).arg( layer->providerType(), what );
  }
}

void OrvVectorLayer::saveStyleToDatabase( const QString &name, const QString &description, bool useAsDefault,
    const QString &uiFileContent, QString &msgError )
{
  auto *save = styleFunction<OrvProviderSaveStyleFunction>( this, "saveStyle" );
  if ( !save )
  {
    msgError = unsupported( this, QStringLiteral( "store styles" ) );
    return;
  }
  QString error;
  QDomDocument styleDoc;
  exportNamedStyle( styleDoc, error );
  // A failed export ends here, before the provider is called, so nothing is stored.
  if ( !error.isEmpty() )
  {
    msgError = error;
    return;
  }
  QDomDocument sldDoc;
  exportSldStyle( sldDoc, error );
  // A renderer without an SLD form still stores its own style document.
  const QString sld = error.isEmpty() ? OrvXmlUtils::toString( sldDoc ) : QString();
  // Drops any message left by the SLD export, which would otherwise be reported as the reason for
  // a failed save.
  error.clear();
  if ( save( source(), OrvXmlUtils::toString( styleDoc ), sld, name, description, uiFileContent, useAsDefault, error ) )
    msgError.clear();
  else
    msgError = error.isEmpty() ? QStringLiteral( "The style could not be stored" ) : error;
}

int OrvVectorLayer::listStylesInDatabase( QStringList &ids, QStringList &names, QStringList &descriptions, QString &msgError )
{
  auto *list = styleFunction<OrvProviderListStylesFunction>( this, "listStyles" );
  if ( !list )
  {
    msgError = unsupported( this, QStringLiteral( "list styles" ) );
    return -1;
  }
  return list( source(), ids, names, descriptions, msgError );
}

QString OrvVectorLayer::getStyleFromDatabase( const QString &styleId, QString &msgError )
{
  auto *get = styleFunction<OrvProviderGetStyleByIdFunction>( this, "getStyleById" );
  if ( !get )
  {
    msgError = unsupported( this, QStringLiteral( "read stored styles" ) );
    return QString();
  }
  return get( source(), styleId, msgError );
}

QString OrvVectorLayer::loadNamedStyle( const QString &theURI, bool &theResultFlag )
{
  return loadNamedStyle( theURI, theResultFlag, false );
}

QString OrvVectorLayer::loadNamedStyle( const QString &theURI, bool &theResultFlag, bool loadFromLocalDb )
{
  theResultFlag = false;
  // The data source is asked only for the layer's own style URI or source, and only when
  // loadFromLocalDb is false, which is what the two-argument overload passes.
  const bool defaultStyle = theURI == styleURI() || theURI == source();
  auto *load = !loadFromLocalDb && defaultStyle ? styleFunction<OrvProviderLoadStyleFunction>( this, "loadStyle" ) : nullptr;
  if ( load )
  {
    QString error;
    const QString styleXml = load( source(), error );
    // An empty result falls through to the base class, and its error text is not reported. A style
    // that was found but cannot be applied returns its error instead, with no fallback.
    if ( !styleXml.isEmpty() )
    {
      theResultFlag = applyNamedStyle( styleXml, error );
      if ( !theResultFlag )
        return error;
      return QStringLiteral( "Style loaded from the data source" );
    }
  }
  return OrvMapLayer::loadNamedStyle( theURI, theResultFlag );
}

bool OrvVectorLayer::applyNamedStyle( const QString &namedStyle, QString &errorMsg )
{
  QDomDocument doc( QStringLiteral( "orvo" ) );
  QString message;
  int line = 0, column = 0;
  if ( !OrvXmlUtils::setContent( doc, namedStyle, false, &message, &line, &column ) )
  {
    errorMsg = QStringLiteral( "%1 at line %2 column %3" ).arg( message ).arg( line ).arg( column );
    return false;
  }
  // Both failures return before styleChanged() is emitted, so listeners hear only of a style that
  // was imported.
  if ( !importNamedStyle( doc, errorMsg ) )
    return false;
  emit styleChanged();
  return true;
}
