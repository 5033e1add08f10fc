#ifndef ORVOPTIONALEXPRESSION_H
#define ORVOPTIONALEXPRESSION_H

#include <QDomElement>

#include "expressions/orvexpression.h"
#include "runtime/orvo_core_export.h"

//! An expression with an enabled flag: a setting that may be switched off.
class ORVO_CORE_EXPORT OrvOptionalExpression
{
  public:
    //! Disabled, with an empty expression.
    OrvOptionalExpression() = default;
    //! Enabled, holding \a expression.
    OrvOptionalExpression( const OrvExpression &expression ) : mEnabled( true ), mData( expression ) {}
    OrvOptionalExpression( const OrvExpression &expression, bool enabled ) : mEnabled( enabled ), mData( expression ) {}

    bool enabled() const { return mEnabled; }
    void setEnabled( bool enabled ) { mEnabled = enabled; }
    OrvExpression data() const { return mData; }
    void setData( const OrvExpression &expression ) { mData = expression; }

    bool operator==( const OrvOptionalExpression &other ) const { return mEnabled == other.mEnabled && mData == other.mData; }

    //! Writes the flag as the attribute "enabled" and the expression text as the element's text.
    void writeXml( QDomElement &element );
    void readXml( const QDomElement &element );

    // Read directly by the bindings.
    bool mEnabled = false;
    OrvExpression mData;
};

#endif
