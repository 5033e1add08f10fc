#ifndef ORVLAYERTREEGROUP_H
#define ORVLAYERTREEGROUP_H

#include <QHash>
#include <QVector>

#include "layertree/orvlayertreenode.h"

class OrvMapLayer;
class OrvLayerTreeLayer;

/**
 * A named group of layer tree nodes with a three-state check: checked when
 * every child is, unchecked when none is, partly checked otherwise.
 * Checking or unchecking the group does the same to all its children. In a
 * mutually exclusive group at most one child is checked at a time.
 */
class ORVO_CORE_EXPORT OrvLayerTreeGroup : public OrvLayerTreeNode
{
    Q_OBJECT

  public:
    explicit OrvLayerTreeGroup( const QString &name = QString(), Qt::CheckState checked = Qt::Checked );
    OrvLayerTreeGroup( const OrvLayerTreeGroup &other );

    QString name() const override { return mName; }
    void setName( const QString &n ) override;

    //! A new group, inside this one, at the end or at \a index; the tree owns it.
    OrvLayerTreeGroup *insertGroup( int index, const QString &name );
    OrvLayerTreeGroup *addGroup( const QString &name );
    //! A new node for \a layer, inside this group; null for a null layer.
    OrvLayerTreeLayer *insertLayer( int index, OrvMapLayer *layer );
    OrvLayerTreeLayer *addLayer( OrvMapLayer *layer );

    /**
     * Takes the nodes into the group. A node that already has a parent, or
     * that holds this group, is refused: the call then changes nothing and
     * returns false (null nodes are skipped).
     */
    bool insertChildNodes( int index, const QList<OrvLayerTreeNode *> &nodes );
    bool insertChildNode( int index, OrvLayerTreeNode *node );
    bool addChildNode( OrvLayerTreeNode *node );

    //! Removes and deletes \a node if it is a child of this group.
    void removeChildNode( OrvLayerTreeNode *node );
    //! Removes and deletes every node of \a layer in this group's subtree.
    void removeLayer( OrvMapLayer *layer );
    void removeChildren( int from, int count );
    //! Removes the groups of the subtree that hold no layer.
    void removeChildrenGroupWithoutLayers();
    void removeAllChildren();

    //! The first layer node of the subtree with \a layerId, or null.
    OrvLayerTreeLayer *findLayer( const QString &layerId ) const;
    //! Every layer node of the subtree, depth first.
    QList<OrvLayerTreeLayer *> findLayers() const;
    QStringList findLayerIds() const;
    //! The first group of the subtree named \a name, or null.
    OrvLayerTreeGroup *findGroup( const QString &name );

    static OrvLayerTreeGroup *readXML( QDomElement &element, bool looseMatch = false );
    //! The tag of a group's element, and so of a whole tree's.
    static QString xmlTag() { return QStringLiteral( "layer-tree-group" ); }
    void writeXML( QDomElement &parentElement ) override;
    //! Reads the child nodes of \a element into this group.
    void readChildrenFromXML( QDomElement &element, bool looseMatch = false );

    QString dump() const override;
    OrvLayerTreeGroup *clone() const override;

    Qt::CheckState isVisible() const { return mChecked; }
    void setVisible( Qt::CheckState state );

    bool isMutuallyExclusive() const { return mMutuallyExclusive; }
    /**
     * With \a enabled, keeps only one child checked: the one at
     * \a initialChildIndex, or else the first checked child.
     */
    void setIsMutuallyExclusive( bool enabled, int initialChildIndex = -1 );

  protected slots:
    void layerDestroyed();
    //! A node of the subtree changed its check state.
    void nodeVisibilityChanged( OrvLayerTreeNode *node );

  protected:
    //! Sets the group's state from its children's.
    void updateVisibilityFromChildren();
    //! Gives every child the group's state (unless it is partly checked).
    void updateChildVisibility();
    //! Checks only the exclusive child, if the group is checked.
    void updateChildVisibilityMutuallyExclusive();

    QString mName;
    Qt::CheckState mChecked;
    bool mChangingChildVisibility = false;
    bool mMutuallyExclusive = false;
    int mMutuallyExclusiveChildIndex = -1;

  private:
    void init();
    void childrenAdded( int from, int to );
    void childrenRemoved( int from, int to );
    void setChildVisible( OrvLayerTreeNode *child, Qt::CheckState state );
    static Qt::CheckState nodeState( const OrvLayerTreeNode *node );
    void collectLayers( QList<OrvLayerTreeLayer *> &layers ) const;
    //! Counts (\a sign 1) or stops counting (-1) the state \a state of a child.
    void countState( Qt::CheckState state, int sign );
    //! Counts the child's present state in place of the one last counted (and notes it at \a index when given).
    void recount( const OrvLayerTreeNode *child, int index = -1 );
    //! Where \a child is among the children, looked for from where it was last seen.
    int childIndex( const OrvLayerTreeNode *child );
    //! Gives the child at \a index the state the mutually exclusive child (or another) has.
    void setMutuallyExclusiveChild( int index );
    //! As updateChildVisibilityMutuallyExclusive(), given that only the children at \a changed may need it.
    void updateMutuallyExclusiveChildren( QVector<int> changed );

    struct ChildState
    {
      Qt::CheckState state;
      int at;  //!< where the child was last seen
    };
    //! The children's states as last counted, and how many are checked and unchecked.
    QHash<const OrvLayerTreeNode *, ChildState> mChildStates;
    int mCheckedChildren = 0;
    int mUncheckedChildren = 0;
};

#endif
