#ifndef ORVDATADEFINED_H
#define ORVDATADEFINED_H

#include <functional>

#include <QDomDocument>
#include <QDomElement>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "runtime/orvo_core_export.h"
#include "runtime/orvtypes.h"

class OrvExpression;
class OrvExpressionContext;
class OrvFields;

/**
 * A property whose value is taken per feature from an attribute field or
 * from an expression instead of being fixed: whether it is active, whether
 * the expression or the field is used, the expression text and the field
 * name.
 *
 * For expression properties the object keeps a parsed expression of its
 * own, made by prepareExpression() (or copied from the expression it was
 * built from). Once made, that expression lives as long as the property:
 * later changes of the text re-parse it in place.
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

    /**
     * An active expression property with the text of \a expression, which
     * is copied (the caller keeps its own). A null \a expression gives an
     * inactive property with no expression.
     */
    explicit OrvDataDefined( const OrvExpression *expression );

    OrvDataDefined( const OrvDataDefined &other );
    OrvDataDefined &operator=( const OrvDataDefined &other );
    virtual ~OrvDataDefined();

    //! True when nothing was set: inactive, no expression and no field.
    bool hasDefaultValues() const;

    bool isActive() const { return mActive; }
    void setActive( bool active ) { mActive = active; }
    bool useExpression() const { return mUseExpression; }
    //! Switching between expression and field asks for a new prepareExpression().
    void setUseExpression( bool use );
    QString expressionString() const { return mExpressionString; }
    //! Sets the text; an expression already made is re-parsed, not replaced.
    void setExpressionString( const QString &expr );
    QString field() const { return mField; }
    void setField( const QString &field ) { mField = field; }

    //! The expression text when the expression is used, else the field name.
    QString expressionOrField() const;

    /**
     * The property's own parsed expression, or null while none was made
     * (see prepareExpression()). Owned by the property.
     */
    OrvExpression *expression() const { return mExpression; }

    //! True once prepareExpression() succeeded for the current text.
    bool expressionIsPrepared() const { return mExpressionPrepared; }

    /**
     * Parses the expression text (when the property uses its expression)
     * and prepares it against \a context. False when the property does
     * not use an expression, the text is empty, it does not parse or its
     * preparation fails.
     */
    bool prepareExpression( const OrvExpressionContext &context );
    //! As above, preparing against \a fields.
    bool prepareExpression( const OrvFields &fields );

    /**
     * The attribute columns the property reads: those of its expression
     * (prepared against \a context first when it was not) or its field.
     */
    QStringList referencedColumns( const OrvExpressionContext &context );
    //! As above, preparing against \a fields.
    QStringList referencedColumns( const OrvFields &fields );

    /**
     * Sets a named value for the expression. The value of "scale" is the
     * map scale the expression is evaluated at (see OrvExpression::scale()).
     */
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
    //! Makes (or re-parses) the own expression from the current text.
    OrvExpression *parsedExpression();
    void applyExpressionParams();
    void expressionTextChanged();
    //! Parses the expression and runs \a prepare on it; the result of prepareExpression().
    bool prepareWith( const std::function<bool( OrvExpression * )> &prepare );
    //! Columns of the current expression, or the field.
    QStringList currentColumns() const;

    bool mActive = false;
    bool mUseExpression = false;
    QString mExpressionString;
    QString mField;
    QMap<QString, QVariant> mExpressionParams;
    OrvExpression *mExpression = nullptr;
    bool mExpressionPrepared = false;
};

#endif
