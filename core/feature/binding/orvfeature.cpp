#include "sipAPI_core.h"

bool orvoAttributeValue( PyObject *obj, QVariant &out )
{
    if ( obj == Py_None )
    {
        out = QVariant( QVariant::Int );
        return true;
    }
    return orvoToVariant( obj, out, nullptr, SIP_NOT_NONE );
}

int orvoAttributeIndex( const OrvFeature &feature, const QString &name )
{
    const int index = feature.fieldNameIndex( name );
    if ( index == -1 )
        orvoNameKeyError( name );
    return index;
}

bool orvoHasAttribute( const OrvFeature &feature, int index )
{
    return orvoKeyIndex( index, feature.attributes().size() );
}

OrvoRecycledWrappers &orvoRecycledFeatures()
{
    static OrvoRecycledWrappers features( sipType_OrvFeature );
    return features;
}

PyObject *orvoOwnGeometry( OrvFeature *feature, PyObject *self )
{
    OrvGeometry *g = feature->geometry();
    if ( !g )
    {
        Py_INCREF( Py_None );
        return Py_None;
    }
    // The wrapper made for the geometry of a feature a loop read into
    // before points at the same place.
    OrvoRecycledWrappers &features = orvoRecycledFeatures();
    PyObject *kept = features.part( self );
    if ( kept && sipGetAddress( reinterpret_cast<sipSimpleWrapper *>( kept ) ) == g )
    {
        Py_INCREF( kept );
        return kept;
    }
    PyObject *obj = sipConvertFromType( g, sipType_OrvGeometry, nullptr );
    // The geometry's wrapper keeps the feature alive as its user object,
    // which the collector visits, and reads as deleted once the feature does.
    orvoHolderView( obj, self );
    if ( obj )
        features.attach( self, obj );
    return obj;
}
