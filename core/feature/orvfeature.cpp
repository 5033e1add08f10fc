/*
 * Holds a feature's values, fields and geometry as plain members, so copying and swapping work
 * member by member. Access by name first looks the name up in the field list and then uses the
 * index on the attribute vector. The two can differ in length, so indexes are checked against the
 * vector, not the fields. An empty geometry member stands for no geometry, and the accessors turn
 * it into a null pointer.
 */
#include "feature/orvfeature.h"

#include <utility>

OrvFeature::OrvFeature( OrvFeatureId id )
  : mId( id )
{
}

OrvFeature::OrvFeature( const OrvFields &fields, OrvFeatureId id )
  : mId( id )
  , mFields( fields )
{
  initAttributes( fields.count() );
}

OrvFeature::OrvFeature( const OrvFeature &rhs ) = default;

OrvFeature &OrvFeature::operator=( const OrvFeature &rhs )
{
  // Member-wise, so the field list keeps its address.
  mId = rhs.mId;
  mAttributes = rhs.mAttributes;
  mFields = rhs.mFields;
  mValid = rhs.mValid;
  mGeometry = rhs.mGeometry;
  return *this;
}

OrvFeature::~OrvFeature() = default;

void OrvFeature::swap( OrvFeature &other ) noexcept
{
  std::swap( mId, other.mId );
  mAttributes.swap( other.mAttributes );
  mFields.swap( other.mFields );
  std::swap( mValid, other.mValid );
  mGeometry.swap( other.mGeometry );
}

OrvFeatureId OrvFeature::id() const { return mId; }
void OrvFeature::setFeatureId( OrvFeatureId id ) { mId = id; }
OrvAttributes OrvFeature::attributes() const { return mAttributes; }
void OrvFeature::setAttributes( const OrvAttributes &attrs ) { mAttributes = attrs; }

void OrvFeature::initAttributes( int fieldCount )
{
  // Clearing first makes each value null; resize() alone would keep the old ones. A count of zero
  // or less leaves the vector empty.
  mAttributes.clear();
  if ( fieldCount > 0 )
    mAttributes.resize( fieldCount );
}

bool OrvFeature::setAttribute( int field, const QVariant &value )
{
  if ( field < 0 || field >= mAttributes.size() )
    return false;
  mAttributes[field] = value;
  return true;
}

bool OrvFeature::setAttribute( const QString &name, const QVariant &value )
{
  // An unknown name gives index -1, which the overload by index refuses.
  return setAttribute( fieldNameIndex( name ), value );
}

void OrvFeature::deleteAttribute( int field )
{
  if ( field >= 0 && field < mAttributes.size() )
    mAttributes.remove( field );
}

bool OrvFeature::deleteAttribute( const QString &name )
{
  const int idx = fieldNameIndex( name );
  if ( idx < 0 || idx >= mAttributes.size() )
    return false;
  // The null keeps the old value's type (an Int 5 becomes a null Int), and the vector keeps its
  // length, unlike removal by index.
  mAttributes[idx] = QVariant( mAttributes.at( idx ).type() );
  return true;
}

QVariant OrvFeature::attribute( int fieldIdx ) const
{
  if ( fieldIdx < 0 || fieldIdx >= mAttributes.size() )
    return QVariant();
  return mAttributes.at( fieldIdx );
}

QVariant OrvFeature::attribute( const QString &name ) const
{
  return attribute( fieldNameIndex( name ) );
}

int OrvFeature::fieldNameIndex( const QString &fieldName ) const { return mFields.fieldNameIndex( fieldName ); }

const OrvFields *OrvFeature::fields() const { return &mFields; }
OrvFields *OrvFeature::fields() { return &mFields; }

// The flag hides the method of the same name, hence the this-> below. When it is false, the old
// values stay as they are, even if their number no longer matches the fields.
void OrvFeature::setFields( const OrvFields &fields, bool initAttributes )
{
  mFields = fields;
  if ( initAttributes )
    this->initAttributes( fields.count() );
}

bool OrvFeature::isValid() const { return mValid; }
void OrvFeature::setValid( bool validity ) { mValid = validity; }

OrvGeometry *OrvFeature::geometry()
{
  return mGeometry.isEmpty() ? nullptr : &mGeometry;
}

const OrvGeometry *OrvFeature::constGeometry() const
{
  return mGeometry.isEmpty() ? nullptr : &mGeometry;
}

OrvGeometry *OrvFeature::geometryAndOwnership()
{
  if ( mGeometry.isEmpty() )
    return nullptr;
  OrvGeometry *g = new OrvGeometry( mGeometry );
  // Emptying the member in place keeps earlier geometry() pointers valid, though they now see an
  // empty geometry.
  mGeometry = OrvGeometry();
  return g;
}

void OrvFeature::setGeometry( const OrvGeometry &geometry )
{
  mGeometry = geometry;
}

void OrvFeature::setGeometry( OrvGeometry *geometry )
{
  // The content is copied into the member before the argument is deleted, so the argument must
  // have been allocated with new.
  mGeometry = geometry ? *geometry : OrvGeometry();
  delete geometry;
}

void OrvFeature::setGeometryAndOwnership( const unsigned char *wkb, int length )
{
  OrvGeometry g;
  if ( wkb && length > 0 )
    g.fromWkb( wkb, length );
  mGeometry = g;
}
