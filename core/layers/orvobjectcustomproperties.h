#ifndef ORVOBJECTCUSTOMPROPERTIES_H
#define ORVOBJECTCUSTOMPROPERTIES_H

#include <QDomDocument>
#include <QDomNode>
#include <QMap>
#include <QStringList>
#include <QVariant>

#include <iterator>

#include "runtime/orvo_core_export.h"

/**
 * Key/value properties that plug-ins and scripts attach to an object (a
 * layer, a project), kept with it in its XML.
 *
 * Written as
 *   <customproperties><property key="k" value="v" type="QString"/>...</customproperties>
 * with list values as <value> children; a value is read back with its type.
 */
class ORVO_CORE_EXPORT OrvObjectCustomProperties
{
  public:
    OrvObjectCustomProperties() = default;

    void setValue( const QString &key, const QVariant &value );
    //! The stored value, or \a defaultValue when \a key has none.
    QVariant value( const QString &key, const QVariant &defaultValue = QVariant() ) const;
    void remove( const QString &key );
    QStringList keys() const { return mMap.keys(); }
    bool contains( const QString &key ) const { return mMap.contains( key ); }

    /**
     * Calls \a visit( value ) with each value, when these properties alone
     * hold their map (a copy shares it until one of the two changes): what
     * an embedding runtime's collector counts as kept alive by them.
     * Returns the first non-zero answer of \a visit.
     */
    template<typename F> int visitOwnValues( F visit ) const
    {
      if ( !mMap.isDetached() )
        return 0;
      for ( auto it = mMap.cbegin(); it != mMap.cend(); ++it )
      {
        if ( const int r = visit( it.value() ) )
          return r;
      }
      return 0;
    }

    //! Removes the properties whose value \a drop( value ) answers true for.
    template<typename F> void dropValues( F drop )
    {
      for ( auto it = mMap.begin(); it != mMap.end(); )
        it = drop( it.value() ) ? mMap.erase( it ) : std::next( it );
    }

    /**
     * Reads the "customproperties" child of \a parentNode. With a prefix
     * only the keys starting with it are replaced; without one every stored
     * property is replaced by those read.
     */
    void readXml( const QDomNode &parentNode, const QString &keyStartsWith = QString() );
    //! Replaces any "customproperties" child of \a parentNode by the current properties.
    void writeXml( QDomNode &parentNode, QDomDocument &doc ) const;

    /**
     * The keys whose values name a picture file (a label's SVG background):
     * written relative to the document's folder (OrvFilePathContext) and
     * read back against it.
     */
    static const QStringList &pictureFileKeys();

  private:
    QMap<QString, QVariant> mMap;
};

#endif
