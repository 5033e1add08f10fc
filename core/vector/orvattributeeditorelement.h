#ifndef ORVATTRIBUTEEDITORELEMENT_H
#define ORVATTRIBUTEEDITORELEMENT_H

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QObject>
#include <QString>

#include "runtime/orvo_core_export.h"
#include "expressions/orvoptionalexpression.h"
#include "layers/orvrelation.h"

class OrvRelationManager;

/**
 * A node of the tree that describes a layer's attribute form: a container
 * (a tab or a group box), a field or a relation editor. An element belongs
 * to its QObject parent. The lists that hold elements (a container's
 * children, a form's tabs) become the parent of an element that has none,
 * and drop an element once it is destroyed.
 */
class ORVO_CORE_EXPORT OrvAttributeEditorElement : public QObject
{
    Q_OBJECT

  public:
    enum AttributeEditorType
    {
      AeTypeContainer,
      AeTypeField,
      AeTypeRelation,
      AeTypeInvalid,
    };

    OrvAttributeEditorElement( AttributeEditorType type, const QString &name, QObject *parent = nullptr )
      : QObject( parent )
      , mType( type )
      , mName( name )
    {}
    ~OrvAttributeEditorElement() override {}

    QString name() const { return mName; }
    AttributeEditorType type() const { return mType; }
    bool showLabel() const;
    void setShowLabel( bool showLabel );

    //! The element as a new XML element of \a doc, children included.
    QDomElement toDomElement( QDomDocument &doc ) const;

  protected:
    //! Writes what is particular to the kind into \a elem.
    virtual void saveConfiguration( QDomElement &elem ) const = 0;
    //! The tag of the kind's XML element.
    virtual QString typeIdentifier() const = 0;

    AttributeEditorType mType;
    QString mName;
    bool mShowLabel = true;
};

//! A tab or group box holding further elements.
class ORVO_CORE_EXPORT OrvAttributeEditorContainer : public OrvAttributeEditorElement
{
    Q_OBJECT

  public:
    OrvAttributeEditorContainer( const QString &name, QObject *parent )
      : OrvAttributeEditorElement( AeTypeContainer, name, parent )
    {}
    ~OrvAttributeEditorContainer() override {}

    //! Appends \a element, which \a holder keeps in \a list: \a holder becomes its parent when it has none, and it leaves \a list when destroyed. Null is ignored.
    static void holdElement( QObject *holder, QList<OrvAttributeEditorElement *> &list, OrvAttributeEditorElement *element );

    //! Appends \a element (see holdElement()).
    virtual void addChildElement( OrvAttributeEditorElement *element );
    virtual void setIsGroupBox( bool isGroupBox ) { mIsGroupBox = isGroupBox; }
    virtual bool isGroupBox() const { return mIsGroupBox; }
    QList<OrvAttributeEditorElement *> children() const { return mChildren; }
    //! The elements of type \a type in the whole subtree, depth first.
    virtual QList<OrvAttributeEditorElement *> findElements( AttributeEditorType type ) const;
    void setName( const QString &name );
    int columnCount() const;
    void setColumnCount( int columnCount );
    OrvOptionalExpression visibilityExpression() const;
    void setVisibilityExpression( const OrvOptionalExpression &visibilityExpression );

  private:
    void saveConfiguration( QDomElement &elem ) const override;
    QString typeIdentifier() const override;

    bool mIsGroupBox = true;
    QList<OrvAttributeEditorElement *> mChildren;
    int mColumnCount = 1;
    OrvOptionalExpression mVisibilityExpression;
};

//! A field of the layer, by index.
class ORVO_CORE_EXPORT OrvAttributeEditorField : public OrvAttributeEditorElement
{
    Q_OBJECT

  public:
    OrvAttributeEditorField( const QString &name, int idx, QObject *parent )
      : OrvAttributeEditorElement( AeTypeField, name, parent )
      , mIdx( idx )
    {}
    ~OrvAttributeEditorField() override {}

    int idx() const { return mIdx; }

  private:
    void saveConfiguration( QDomElement &elem ) const override;
    QString typeIdentifier() const override;

    int mIdx;
};

//! An editor of the features related to the form's feature through a relation.
class ORVO_CORE_EXPORT OrvAttributeEditorRelation : public OrvAttributeEditorElement
{
    Q_OBJECT

  public:
    OrvAttributeEditorRelation( const QString &name, const QString &relationId, QObject *parent )
      : OrvAttributeEditorElement( AeTypeRelation, name, parent )
      , mRelationId( relationId )
    {}
    OrvAttributeEditorRelation( const QString &name, const OrvRelation &relation, QObject *parent )
      : OrvAttributeEditorElement( AeTypeRelation, name, parent )
      , mRelationId( relation.id() )
      , mRelation( relation )
    {}
    ~OrvAttributeEditorRelation() override {}

    QString relationId() const { return mRelationId; }
    const OrvRelation &relation() const { return mRelation; }
    //! Looks the relation up by its id in \a relManager; false when it is not there (or there is no manager).
    bool init( OrvRelationManager *relManager );
    bool showLinkButton() const;
    void setShowLinkButton( bool showLinkButton );
    bool showUnlinkButton() const;
    void setShowUnlinkButton( bool showUnlinkButton );

  private:
    void saveConfiguration( QDomElement &elem ) const override;
    QString typeIdentifier() const override;

    QString mRelationId;
    OrvRelation mRelation;
    bool mShowLinkButton = true;
    bool mShowUnlinkButton = true;
};

#endif
