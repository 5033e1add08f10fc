#ifndef ORVDATADEFINED_H
#define ORVDATADEFINED_H

#include <QDomDocument>
#include <QDomElement>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "orvo_core_export.h"
#include "orvtypes.h"

/**
 * A property whose value is taken per feature from an attribute field or
 * from an expression instead of being fixed: whether it is active, whether
 * the expression or the field is used, the expression text and the field
 * name.
 */
class ORVO_CORE_EXPORT OrvDataDefined
{
  public:
    OrvDataDefined( bool active = false, bool useexpr = false, const QString &expr = QString(), const QString &field = QString() );

    /**
     * From one text: a field name (bare, or in double quotes) makes an
     * active field property; anything else an active expression. An
     * empty text gives an inactive property.
     */
    explicit OrvDataDefined( const QString &string );

    OrvDataDefined( const OrvDataDefined &other );
    OrvDataDefined &operator=( const OrvDataDefined &other );
    virtual ~OrvDataDefined();

    //! True when nothing was set: inactive, no expression and no field.
    bool hasDefaultValues() const;

    bool isActive() const { return mActive; }
    void setActive( bool active ) { mActive = active; }
    bool useExpression() const { return mUseExpression; }
    void setUseExpression( bool use ) { mUseExpression = use; }
    QString expressionString() const { return mExpressionString; }
    void setExpressionString( const QString &expr );
    QString field() const { return mField; }
    void setField( const QString &field ) { mField = field; }

    //! The expression text when the expression is used, else the field name.
    QString expressionOrField() const;

    //! Sets a named value the expression can read.
    void insertExpressionParam( const QString &key, const QVariant &param );
    QMap<QString, QVariant> expressionParams() const { return mExpressionParams; }

    //! Keys "<baseName>active", "useexpr", "expression" and "field".
    OrvStringMap toMap( const QString &baseName = QString() ) const;
    //! A new property from toMap()'s keys; null when \a map has none of them.
    static OrvDataDefined *fromMap( const OrvStringMap &map, const QString &baseName = QString() );

    QDomElement toXmlElement( QDomDocument &document, const QString &elementName ) const;
    //! Reads what toXmlElement() wrote; false for a null element.
    bool setFromXmlElement( const QDomElement &element );

    bool operator==( const OrvDataDefined &other ) const;
    bool operator!=( const OrvDataDefined &other ) const;

  private:
    bool mActive = false;
    bool mUseExpression = false;
    QString mExpressionString;
    QString mField;
    QMap<QString, QVariant> mExpressionParams;
};

#endif
