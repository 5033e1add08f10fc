#ifndef ORVCONDITIONALSTYLE_H
#define ORVCONDITIONALSTYLE_H

#include <QColor>
#include <QDomDocument>
#include <QDomNode>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QVariant>

#include "runtime/orvo_core_export.h"

class OrvExpressionContext;
class OrvConditionalStyle;
class OrvSymbolV2;

typedef QList<OrvConditionalStyle> OrvConditionalStyles;

/**
 * The look of an attribute table row or cell whose value matches a rule:
 * an expression in which @value is the value tested.
 *
 * A style owns its symbol: setting one stores a copy, and copies of the
 * style copy it too. (The symbol members live with the symbols, in
 * orvconditionalstylesymbol.cpp.)
 */
class ORVO_CORE_EXPORT OrvConditionalStyle
{
  public:
    OrvConditionalStyle();
    explicit OrvConditionalStyle( const QString &rule );
    OrvConditionalStyle( const OrvConditionalStyle &other );
    OrvConditionalStyle &operator=( const OrvConditionalStyle &other );
    ~OrvConditionalStyle();

    //! Whether \a value matches the rule in \a context (with @value set to it); an empty rule matches nothing.
    bool matches( const QVariant &value, OrvExpressionContext &context ) const;
    //! A preview of the style: its text colour and font on its background.
    QPixmap renderPreview() const;
    void setName( const QString &value ) { mName = value; mValid = true; }
    void setRule( const QString &value ) { mRule = value; mValid = true; }
    void setBackgroundColor( const QColor &value ) { mBackColor = value; mValid = true; }
    void setTextColor( const QColor &value ) { mTextColor = value; mValid = true; }
    void setFont( const QFont &value ) { mFont = value; mValid = true; }
    //! Stores a copy of \a symbol (none for null); the caller keeps \a symbol.
    void setSymbol( OrvSymbolV2 *symbol );
    //! The style's own symbol; null when it has none.
    OrvSymbolV2 *symbol() const { return mSymbol; }
    //! Gives up the symbol to the caller; the style has none afterwards.
    OrvSymbolV2 *takeSymbol();
    QString displayText() const;
    QString name() const { return mName; }
    //! The style's icon: a small preview of its symbol; empty without one.
    QPixmap icon() const { return QPixmap::fromImage( iconImage() ); }
    QColor backgroundColor() const { return mBackColor; }
    QColor textColor() const { return mTextColor; }
    bool validBackgroundColor() const;
    bool validTextColor() const;
    QFont font() const { return mFont; }
    QString rule() const { return mRule; }
    bool isValid() const { return mValid; }

    //! The styles of \a styles that \a value matches, in order.
    static QList<OrvConditionalStyle> matchingConditionalStyles( const QList<OrvConditionalStyle> &styles, const QVariant &value, OrvExpressionContext &context );
    //! The first style that \a value matches; an invalid style when none does.
    static OrvConditionalStyle matchingConditionalStyle( const QList<OrvConditionalStyle> &styles, const QVariant &value, OrvExpressionContext &context );
    //! One style combining \a styles: each colour from the first style that has a valid one, the font of the first style.
    static OrvConditionalStyle compressStyles( const QList<OrvConditionalStyle> &styles );

    //! Appends the style to \a node as a "style" element.
    bool writeXml( QDomNode &node, QDomDocument &doc ) const;
    //! Reads the style from a "style" element.
    bool readXml( const QDomNode &node );

  private:
    //! A preview of the symbol, 16 pixels square; null without a symbol.
    QImage iconImage() const;
    //! Appends the symbol's element to the style element \a style.
    void writeSymbolXml( QDomElement &style, QDomDocument &doc ) const;
    //! Reads the symbol from the style element \a style (none when it has no symbol element).
    void readSymbolXml( const QDomElement &style );

    bool mValid = false;
    QString mName;
    QString mRule;
    OrvSymbolV2 *mSymbol = nullptr;
    QFont mFont;
    QColor mBackColor;
    QColor mTextColor;
};

/**
 * The conditional styles of a layer's attribute table: styles of whole rows
 * and styles of the cells of each field.
 */
class ORVO_CORE_EXPORT OrvConditionalLayerStyles
{
  public:
    OrvConditionalLayerStyles() {}

    QList<OrvConditionalStyle> rowStyles() const { return mRowStyles; }
    void setRowStyles( const QList<OrvConditionalStyle> &styles ) { mRowStyles = styles; }
    void setFieldStyles( const QString &fieldName, const QList<OrvConditionalStyle> &styles );
    QList<OrvConditionalStyle> fieldStyles( const QString &fieldName );

    //! Reads the styles from a layer's XML node.
    bool readXml( const QDomNode &node );
    //! Writes the styles into a layer's XML node.
    bool writeXml( QDomNode &node, QDomDocument &doc ) const;

  private:
    QHash<QString, QList<OrvConditionalStyle>> mFieldStyles;
    QList<OrvConditionalStyle> mRowStyles;
};

#endif
