#include "sipAPI_core.h"

#include "layertree/orvlayertreegroup.h"

bool orvoGroupTakeNodes( PyObject *group, OrvLayerTreeGroup *cpp, int index, const QList<void *> &nodes, const QList<PyObject *> &wrappers )
{
    QList<OrvLayerTreeNode *> list;
    for ( void *p : nodes )
        list << reinterpret_cast<OrvLayerTreeNode *>( p );
    QString why;
    if ( cpp->canAdoptChildren( list, &why ) )
    {
        for ( OrvLayerTreeNode *node : list )
        {
            // A node held by another QObject (a project's root, say) cannot get a second owner.
            if ( node && static_cast<QObject *>( node )->parent() )
                why = QStringLiteral( "the node belongs to another owner" );
        }
    }
    if ( !why.isEmpty() )
    {
        PyErr_SetString( PyExc_ValueError, why.toUtf8().constData() );
        return false;
    }
    cpp->insertChildNodes( index, list );
    for ( PyObject *w : wrappers )
    {
        if ( w && w != Py_None )
            orvoGiveToHolder(w, group);
    }
    return true;
}
