#include "sipAPI_core.h"

#include "layertree/orvlayertreegroup.h"

bool orvoGroupTakeNodes( PyObject *group, OrvLayerTreeGroup *cpp, int index, const QList<void *> &nodes, const QList<PyObject *> &wrappers )
{
    // A node that a group or another QObject (a project's root, say) holds
    // is copied for this group, by the one hand-over rule.
    QList<OrvLayerTreeNode *> list;
    QVector<OrvoOffer> offers;
    for ( int i = 0; i < nodes.size(); ++i )
    {
        OrvLayerTreeNode *node = reinterpret_cast<OrvLayerTreeNode *>( nodes.at( i ) );
        // The group itself or a group above it is refused, not copied.
        if ( node && cpp->isInSubtreeOf( node ) )
        {
            PyErr_SetString( PyExc_ValueError, "a node cannot be placed inside itself" );
            return false;
        }
        const bool held = node && ( node->parent() || static_cast<QObject *>( node )->parent() );
        list << node;
        offers << orvo_detail::offer( node, wrappers.value( i ), held ? OrvoOffer::Held : OrvoOffer::ByWrapper );
    }
    if ( !orvoPrepareOffers( group, offers.data(), offers.size() ) )
        return false;
    for ( int i = 0; i < list.size(); ++i )
        list[i] = static_cast<OrvLayerTreeNode *>( offers.at( i ).offered );
    QString why;
    orvo_detail::giveTo( group, offers.data(), offers.size(), [&] {
        if ( !cpp->canAdoptChildren( list, &why ) )
            return false;
        cpp->insertChildNodes( index, list );
        return true;
    } );
    if ( !why.isEmpty() )
    {
        PyErr_SetString( PyExc_ValueError, why.toUtf8().constData() );
        return false;
    }
    return true;
}
