/*
 * The three strings are fixed at construction: the class has only getters.
 */
#include "providers/orvprovidermetadata.h"

OrvProviderMetadata::OrvProviderMetadata( const QString &_key, const QString &_description, const QString &_library )
  : mKey( _key )
  , mDescription( _description )
  , mLibrary( _library )
{
}
