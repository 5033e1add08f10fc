/*
 * Upgrades a project document in place by running the steps in a table, each tagged with the
 * version whose form it produces. The version to start from is the one given to the constructor,
 * not one read from the document. After the steps, updateRevision() stamps the target version on
 * the root and remembers it, so a second call with the same version runs no step. dump() applies
 * the same selection rule against the build's own version and only prints.
 */
#include "layers/orvprojectfiletransform.h"
#include "layers/orvlayerfiles_p.h"

#include <QTextStream>

#include "types/orvo.h"

namespace
{
  void gatherLayers( QDomDocument &doc )
  {
    QDomElement root = doc.documentElement();
    QDomElement layers = root.firstChildElement( QStringLiteral( "projectlayers" ) );
    if ( layers.isNull() )
    {
      layers = doc.createElement( QStringLiteral( "projectlayers" ) );
      root.appendChild( layers );
    }
    // The search restarts at the root because moving an element breaks its sibling chain.
    // Appending in the order found keeps the layer order, and moved layers are no longer direct
    // children, so the loop ends.
    for ( QDomElement e = root.firstChildElement( QStringLiteral( "maplayer" ) ); !e.isNull();
          e = root.firstChildElement( QStringLiteral( "maplayer" ) ) )
      layers.appendChild( root.removeChild( e ) );
    // An existing title element wins; the attribute is dropped in either case.
    if ( root.hasAttribute( QStringLiteral( "projectname" ) ) && root.firstChildElement( QStringLiteral( "title" ) ).isNull() )
    {
      QDomElement title = doc.createElement( QStringLiteral( "title" ) );
      title.appendChild( doc.createTextNode( root.attribute( QStringLiteral( "projectname" ) ) ) );
      root.insertBefore( title, root.firstChild() );
    }
    root.removeAttribute( QStringLiteral( "projectname" ) );
  }

  struct Step
  {
    OrvProjectVersion to;
    const char *what;
    void ( *apply )( QDomDocument & );
  };

  // Steps run in table order, so entries must stay in ascending version order.
  const Step STEPS[] = {
    { OrvProjectVersion( 0, 1, 0 ), "layers gathered in projectlayers; title as an element", gatherLayers },
  };
}

OrvProjectVersion OrvProjectFileTransform::currentVersion()
{
  return OrvProjectVersion( Orvo::ORVO_VERSION );
}

bool OrvProjectFileTransform::updateRevision( const OrvProjectVersion &version )
{
  QDomElement root = mDom.documentElement();
  if ( root.tagName() != OrvLayerFiles::projectTag() || mCurrentVersion > version )
    return false;
  for ( const Step &step : STEPS )
  {
    // The start is exclusive and the target inclusive: going from 0.0.9 to 0.1.0 runs the 0.1.0
    // step, while a document already at 0.1.0 skips it.
    if ( mCurrentVersion < step.to && step.to <= version )
      step.apply( mDom );
  }
  root.setAttribute( QStringLiteral( "version" ), version.text() );
  mCurrentVersion = version;
  return true;
}

void OrvProjectFileTransform::dump()
{
  QTextStream out( stdout );
  out << "Project document version " << mCurrentVersion.text() << ", this version writes " << currentVersion().text() << "\n";
  for ( const Step &step : STEPS )
  {
    if ( mCurrentVersion < step.to && step.to <= currentVersion() )
      out << "  to " << step.to.text() << ": " << step.what << "\n";
  }
  out.flush();
}
