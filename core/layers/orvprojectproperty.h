#ifndef ORVPROJECTPROPERTY_H
#define ORVPROJECTPROPERTY_H

#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QHash>
#include <QStringList>
#include <QVariant>

#include "runtime/orvo_core_export.h"

class OrvPropertyKey;
class OrvPropertyValue;

/**
 * A node of a project's property tree: a key holding named children, or a
 * value holding one variant.
 *
 * In XML a key is an element named after it holding its children, and a
 * value an element named after it with a "type" attribute. A name that is
 * not a plain XML name is written as <orvo-key name="..."> instead.
 */
class ORVO_CORE_EXPORT OrvProperty
{
  public:
    OrvProperty() = default;
    OrvProperty( const OrvProperty & ) = default;
    virtual ~OrvProperty();

    virtual void dump( int tabs = 0 ) const = 0;
    virtual bool isKey() const = 0;
    virtual bool isValue() const = 0;
    virtual bool isLeaf() const = 0;
    virtual bool readXML( QDomNode &keyNode ) = 0;
    virtual bool writeXML( const QString &nodeName, QDomElement &element, QDomDocument &document ) = 0;
    virtual QVariant value() const = 0;

    //! Called with every property as it is destroyed (for bindings that
    //! hand out pointers to nodes they do not own); null for none.
    using DestructionObserver = void ( * )( OrvProperty * );
    static void setDestructionObserver( DestructionObserver observer );

    //! The element name that \a name is written under, and the name read back from an element.
    static QString elementName( const QString &name );
    static QString nameOfElement( const QDomElement &element );

  private:
    static DestructionObserver sDestructionObserver;
};

class ORVO_CORE_EXPORT OrvPropertyValue : public OrvProperty
{
  public:
    OrvPropertyValue() = default;
    explicit OrvPropertyValue( const QVariant &value )
      : mValue( value )
    {}

    void dump( int tabs = 0 ) const override;
    bool isKey() const override { return false; }
    bool isValue() const override { return true; }
    bool isLeaf() const override { return true; }
    bool readXML( QDomNode &keyNode ) override;
    bool writeXML( const QString &nodeName, QDomElement &element, QDomDocument &document ) override;
    QVariant value() const override { return mValue; }

    int count() const { return 0; }
    //! A value has no entries: both lists are left as they are.
    void entryList( QStringList &keyName, QStringList &entries ) const { Q_UNUSED( keyName ) Q_UNUSED( entries ) }

  private:
    QVariant mValue;
};

class ORVO_CORE_EXPORT OrvPropertyKey : public OrvProperty
{
  public:
    explicit OrvPropertyKey( const QString &name = QString( "" ) );
    //! A copy owns copies of the children, never the same ones.
    OrvPropertyKey( const OrvPropertyKey &other );
    OrvPropertyKey &operator=( const OrvPropertyKey &other );
    ~OrvPropertyKey() override;

    QString name() const { return mName; }
    void setName( const QString &name ) { mName = name; }

    //! The value of the child value named like the key, if any.
    QVariant value() const override;

    //! Replaces any child \a keyName by a new empty key and returns it.
    OrvPropertyKey *addKey( const QString &keyName );
    //! Replaces any child \a name by a new value and returns it.
    OrvPropertyValue *setValue( const QString &name, const QVariant &value );
    OrvPropertyValue *setValue( const QVariant &value ) { return setValue( name(), value ); }
    //! Deletes the child \a keyName, if there is one.
    void removeKey( const QString &keyName );
    OrvProperty *find( const QString &propertyName ) const { return mProperties.value( propertyName ); }

    void dump( int tabs = 0 ) const override;
    bool isKey() const override { return true; }
    bool isValue() const override { return false; }
    //! No children, or one value.
    bool isLeaf() const override;
    bool readXML( QDomNode &keyNode ) override;
    bool writeXML( const QString &nodeName, QDomElement &element, QDomDocument &document ) override;

    int count() const { return mProperties.count(); }
    bool isEmpty() const { return mProperties.isEmpty(); }

    //! Appends the names of the value children to \a entries.
    void entryList( QStringList &entries ) const;
    //! Appends the names of the key children to \a entries.
    void subkeyList( QStringList &entries ) const;

    //! Empties the name and deletes the children.
    virtual void clear()
    {
      mName = QString( "" );
      clearKeys();
    }
    //! Deletes every child.
    virtual void clearKeys();

  private:
    void copyChildrenOf( const OrvPropertyKey &other );

    QString mName;
    QHash<QString, OrvProperty *> mProperties;
};

#endif
