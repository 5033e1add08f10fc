#ifndef ORVO_BINDING_LABELING_ORVDIAGRAMLAYERSETTINGS_H
#define ORVO_BINDING_LABELING_ORVDIAGRAMLAYERSETTINGS_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

// Stores p (borrowed, may be null) in a pointer member of a diagram layer
// settings record. An object the record owned is handed to its Python
// object when it has one, else deleted. A record that Python owns keeps the
// Python object of p alive under key; a record of a native owner (a layer's)
// takes a copy of p instead, so it never points at an object that may go.
template<typename T, typename Owned, typename Release, typename SetOwned, typename SetMember, typename Copy>
void orvoStoreLayerSettingsMember( PyObject *record, PyObject *value, T *p, const sipTypeDef *td, int key,
                                   Owned owned, Release release, SetOwned setOwned, SetMember setMember, Copy copy )
{
    T *o = owned();
    if ( o && o == p )
        return;
    if ( o )
    {
        if ( PyObject *w = sipGetPyObject( o, td ) )
        {
            release();
            sipTransferBack( w );
        }
        else
            setOwned( nullptr );
    }
    if ( !p || !record || sipIsPyOwned( reinterpret_cast<sipSimpleWrapper *>( record ) ) )
    {
        setMember( p );
        if ( record )
            sipKeepReference( record, key, value );
    }
    else
        setOwned( copy( p ) );
}

#endif
