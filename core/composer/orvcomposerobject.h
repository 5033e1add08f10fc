#ifndef ORVCOMPOSEROBJECT_H
#define ORVCOMPOSEROBJECT_H

#include <QDomDocument>
#include <QDomElement>
#include <QMap>
#include <QObject>
#include <QVariant>

#include "runtime/orvo_core_export.h"
#include "expressions/orvexpressioncontext.h"
#include "layers/orvobjectcustomproperties.h"

class OrvComposition;
class OrvDataDefined;
class OrvExpressionContext;

/**
 * The base of every object of a print layout: its link to the composition,
 * its data-defined properties and custom properties, and their XML form.
 */
class ORVO_CORE_EXPORT OrvComposerObject : public QObject
{
    Q_OBJECT

  public:
    enum DataDefinedProperty
    {
      NoProperty = 0,
      AllProperties,
      TestProperty,
      PresetPaperSize,
      PaperWidth,
      PaperHeight,
      NumPages,
      PaperOrientation,
      PageNumber,
      PositionX,
      PositionY,
      ItemWidth,
      ItemHeight,
      ItemRotation,
      Transparency,
      BlendMode,
      ExcludeFromExports,
      MapRotation,
      MapScale,
      MapXMin,
      MapYMin,
      MapXMax,
      MapYMax,
      MapAtlasMargin,
      MapLayers,
      MapStylePreset,
      PictureSource,
      SourceUrl,
    };

    enum PropertyValueType
    {
      EvaluatedValue = 0,
      OriginalValue,
    };

    explicit OrvComposerObject( OrvComposition *composition );
    ~OrvComposerObject() override;

    OrvComposition *composition() const { return mComposition; }

    //! Writes the data-defined and custom properties into \a elem.
    virtual bool writeXML( QDomElement &elem, QDomDocument &doc ) const;
    //! Reads what writeXML() wrote under \a itemElem.
    virtual bool readXML( const QDomElement &itemElem, const QDomDocument &doc );

    //! The property's definition (owned by this object), null when none is set.
    OrvDataDefined *dataDefinedProperty( DataDefinedProperty property ) const;
    void setDataDefinedProperty( DataDefinedProperty property, bool active, bool useExpression, const QString &expression, const QString &field );
    //! The properties set, by property (owned by this object).
    QMap<DataDefinedProperty, OrvDataDefined *> dataDefinedProperties() const { return mDataDefinedProperties; }

    void setCustomProperty( const QString &key, const QVariant &value );
    QVariant customProperty( const QString &key, const QVariant &defaultValue = QVariant() ) const;
    void removeCustomProperty( const QString &key );
    QStringList customProperties() const;

    //! The name of \a property in XML, empty for none.
    static QString propertyXmlName( DataDefinedProperty property );
    static DataDefinedProperty propertyFromXmlName( const QString &name );

    //! A new context (the caller owns it): global, project and composition scopes.
    virtual OrvExpressionContext *createExpressionContext() const;

  public slots:
    virtual void repaint();
    virtual void refreshDataDefinedProperty( DataDefinedProperty property = AllProperties, const OrvExpressionContext *context = nullptr );

  signals:
    void itemChanged();

  protected:
    OrvComposition *mComposition = nullptr;
    QMap<DataDefinedProperty, OrvDataDefined *> mDataDefinedProperties;
    OrvObjectCustomProperties mCustomProperties;

    /**
     * Evaluates the property in \a context (a new context of this object
     * when \a context has no scope) into \a expressionValue; false when the
     * property is not set, inactive or fails.
     */
    bool dataDefinedEvaluate( DataDefinedProperty property, QVariant &expressionValue, const OrvExpressionContext &context = OrvExpressionContext() ) const;
};

#endif
