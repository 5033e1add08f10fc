#ifndef ORVLAYERTREENODE_H
#define ORVLAYERTREENODE_H

#include <QDomElement>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include "runtime/orvo_core_export.h"
#include "layers/orvobjectcustomproperties.h"

/**
 * A node of a layer tree: a group (OrvLayerTreeGroup) or a layer
 * (OrvLayerTreeLayer). A node owns its children and has at most one parent;
 * the tree never holds a node twice and never holds a node inside its own
 * subtree.
 *
 * A node forwards the signals of its children, so whoever listens to the
 * root hears of every change in the tree; the first argument says which
 * node changed.
 */
class ORVO_CORE_EXPORT OrvLayerTreeNode : public QObject
{
    Q_OBJECT

  public:
    enum NodeType
    {
      NodeGroup,
      NodeLayer
    };

    explicit OrvLayerTreeNode( NodeType t );
    ~OrvLayerTreeNode() override;

    NodeType nodeType() const { return mNodeType; }
    //! The group holding this node, null for a root.
    OrvLayerTreeNode *parent() const { return mParent; }
    QList<OrvLayerTreeNode *> children() const { return mChildren; }

    //! Whether this node is \a node or lies in its subtree.
    bool isInSubtreeOf( const OrvLayerTreeNode *node ) const;

    virtual QString name() const = 0;
    virtual void setName( const QString &name ) = 0;
    //! Appends this node as a child element of \a parentElement.
    virtual void writeXML( QDomElement &parentElement ) = 0;
    virtual QString dump() const = 0;
    //! A deep copy without a parent; the caller owns it.
    virtual OrvLayerTreeNode *clone() const = 0;

    /**
     * A new node (group or layer, as the element says) read from
     * \a element, or null when the element is neither; the caller owns it.
     * With \a looseMatch, layers attach to loaded layers by source, name
     * and provider when no layer has their id.
     */
    static OrvLayerTreeNode *readXML( QDomElement &element, bool looseMatch = false );
    //! Whether \a state is one of Qt's three check states (Unchecked, PartiallyChecked, Checked).
    static bool isCheckState( int state ) { return state == Qt::Unchecked || state == Qt::PartiallyChecked || state == Qt::Checked; }

    bool isExpanded() const { return mExpanded; }
    void setExpanded( bool expanded );

    void setCustomProperty( const QString &key, const QVariant &value );
    QVariant customProperty( const QString &key, const QVariant &defaultValue = QVariant() ) const;
    void removeCustomProperty( const QString &key );
    QStringList customProperties() const;

    //! Removes \a node from this node's children without deleting it; false when it is not a child.
    bool takeChild( OrvLayerTreeNode *node );

    //! Whether \a nodes can all become children of this node (none null
    //! counted): each without a parent, none holding this node, none twice.
    bool canAdoptChildren( const QList<OrvLayerTreeNode *> &nodes, QString *why = nullptr ) const;

  signals:
    void willAddChildren( OrvLayerTreeNode *node, int indexFrom, int indexTo );
    void addedChildren( OrvLayerTreeNode *node, int indexFrom, int indexTo );
    void willRemoveChildren( OrvLayerTreeNode *node, int indexFrom, int indexTo );
    void removedChildren( OrvLayerTreeNode *node, int indexFrom, int indexTo );
    void visibilityChanged( OrvLayerTreeNode *node, Qt::CheckState state );
    void customPropertyChanged( OrvLayerTreeNode *node, const QString &key );
    void expandedChanged( OrvLayerTreeNode *node, bool expanded );
    void nameChanged( OrvLayerTreeNode *node, const QString &name );

  protected:
    OrvLayerTreeNode( const OrvLayerTreeNode &other );

    //! Reads what every node kind keeps: expanded state and custom properties.
    void readCommonXML( QDomElement &element );
    void writeCommonXML( QDomElement &element );

    /**
     * Inserts \a nodes (null ones skipped) at \a index (clamped to the
     * child list). Refuses the whole list, changing nothing, unless
     * canAdoptChildren() accepts it; the node owns what it accepts.
     */
    bool insertChildrenPrivate( int index, QList<OrvLayerTreeNode *> nodes );
    //! Removes \a count children from \a from (clipped to the list), deleting them with \a destroy.
    void removeChildrenPrivate( int from, int count, bool destroy = true );

    NodeType mNodeType;
    bool mExpanded = true;
    QList<OrvLayerTreeNode *> mChildren;
    OrvLayerTreeNode *mParent = nullptr;
    OrvObjectCustomProperties mProperties;

  private:
    void connectChild( OrvLayerTreeNode *node );
    OrvLayerTreeNode &operator=( const OrvLayerTreeNode & ) = delete;
};

#endif
