#ifndef ORVFEATURE_H
#define ORVFEATURE_H

#include <QList>
#include <QMetaType>
#include <QVariant>

#include "feature/orvfield.h"
#include "feature/orvfields.h"
#include "geometry/orvgeometry.h"
#include "runtime/orvo_core_export.h"
#include "runtime/orvwatchedvalue.h"
#include "runtime/orvtypes.h"

/**
 * One feature: an id, its attribute values, the fields that name them and
 * a validity flag.
 *
 * The field list is a member of the feature: a pointer from fields() stays
 * good for the life of the feature.
 */
class ORVO_CORE_EXPORT OrvFeature : public OrvWatchedValue
{
  public:
    OrvFeature( OrvFeatureId id = 0 );
    OrvFeature( const OrvFields &fields, OrvFeatureId id = 0 );
    OrvFeature( const OrvFeature &rhs );
    OrvFeature &operator=( const OrvFeature &rhs );
    virtual ~OrvFeature();

    /**
     * Exchanges the contents of this feature and \a other, sharing nothing
     * between them afterwards: each one's field list keeps its address.
     * \note not available in Python bindings
     */
    void swap( OrvFeature &other ) noexcept;

    OrvFeatureId id() const;
    void setFeatureId( OrvFeatureId id );

    OrvAttributes attributes() const;
    void setAttributes( const OrvAttributes &attrs );
    //! Sets the number of attributes, each a null value.
    void initAttributes( int fieldCount );

    /**
     * Stores \a value at \a field. Refused (false, nothing stored) when the
     * index is outside the attribute vector.
     */
    bool setAttribute( int field, const QVariant &value );
    //! Stores \a value under the field named \a name; false when there is none.
    bool setAttribute( const QString &name, const QVariant &value );
    //! Removes the attribute at \a field (the value vector shrinks).
    void deleteAttribute( int field );
    //! Clears the attribute of the field named \a name to null; false when there is none.
    bool deleteAttribute( const QString &name );

    QVariant attribute( int fieldIdx ) const;
    //! The attribute at \a fieldIdx without a copy; null when the index is out of range.
    const QVariant *attributeData( int fieldIdx ) const
    {
      return fieldIdx >= 0 && fieldIdx < mAttributes.size() ? mAttributes.constData() + fieldIdx : nullptr;
    }
    QVariant attribute( const QString &name ) const;
    //! Index of the field named \a fieldName in the feature's fields, or -1.
    int fieldNameIndex( const QString &fieldName ) const;

    const OrvFields *fields() const;
    OrvFields *fields();
    void setFields( const OrvFields &fields, bool initAttributes = true );

    bool isValid() const;
    void setValid( bool validity );

    /**
     * The feature's geometry, null when it has none. The geometry is a
     * member of the feature: the pointer stays good for the life of the
     * feature, whatever geometry is set later.
     */
    OrvGeometry *geometry();
    const OrvGeometry *constGeometry() const;
    //! A copy of the geometry that the caller owns (null when none); the feature keeps none.
    OrvGeometry *geometryAndOwnership();
    //! Sets a copy of \a geometry (an empty one removes the geometry).
    void setGeometry( const OrvGeometry &geometry );
    //! Takes over \a geometry (null removes the geometry).
    void setGeometry( OrvGeometry *geometry );
    /**
     * Sets the geometry read from \a length bytes of WKB at \a wkb. The
     * bytes are copied; the caller keeps them.
     */
    void setGeometryAndOwnership( const unsigned char *wkb, int length );

    /**
     * Calls \a visit( value ) with each attribute value, when this feature
     * alone holds its attributes (a copy shares them until one of the two
     * changes): what an embedding runtime's collector counts as kept alive
     * by the feature. Returns the first non-zero answer of \a visit.
     */
    template<typename F> int visitOwnValues( F visit ) const
    {
      if ( !mAttributes.isDetached() )
        return 0;
      for ( const QVariant &value : mAttributes )
      {
        if ( const int r = visit( value ) )
          return r;
      }
      return 0;
    }

    //! Sets the attributes whose value \a drop( value ) answers true for to null.
    template<typename F> void dropValues( F drop )
    {
      for ( int i = 0; i < mAttributes.size(); ++i )
      {
        if ( drop( mAttributes.at( i ) ) )
          mAttributes[i] = QVariant();
      }
    }

  private:
    OrvFeatureId mId = 0;
    OrvAttributes mAttributes;
    OrvFields mFields;
    bool mValid = false;
    OrvGeometry mGeometry;
};

Q_DECLARE_METATYPE( OrvFeature )

typedef QList<OrvFeature> OrvFeatureList;

#endif
