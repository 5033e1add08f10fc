#ifndef ORVEDITFORMCONFIG_H
#define ORVEDITFORMCONFIG_H

#include <QDomNode>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include "vector/orvattributeeditorelement.h"
#include "feature/orvfields.h"
#include "runtime/orvo_core_export.h"

//! The settings of one field's editor widget.
typedef QVariantMap OrvEditorWidgetConfig;

/**
 * How a vector layer's attribute form looks and behaves: its layout
 * (generated, tabs of attribute editor elements, or a UI file), the editor
 * widget of each field, per-field flags and expressions, the Python code
 * that sets the form up, and whether the form is shown after a feature is
 * added. Per-field settings are kept by field name, so they follow a field
 * whose index changes.
 */
class ORVO_CORE_EXPORT OrvEditFormConfig : public QObject
{
    Q_OBJECT

  public:
    enum EditorLayout
    {
      GeneratedLayout = 0,
      TabLayout = 1,
      UiFileLayout = 2,
    };

    enum FeatureFormSuppress
    {
      SuppressDefault = 0,
      SuppressOn = 1,
      SuppressOff = 2,
    };

    enum PythonInitCodeSource
    {
      CodeSourceNone = 0,
      CodeSourceFile = 1,
      CodeSourceDialog = 2,
      CodeSourceEnvironment = 3,
    };

    //! A named group of fields in a tab.
    struct GroupData
    {
      GroupData() {}
      GroupData( const QString &name, const QList<QString> &fields )
        : mName( name )
        , mFields( fields )
      {}
      QString mName;
      QList<QString> mFields;
    };

    //! A tab: its fields and groups.
    struct TabData
    {
      TabData() {}
      TabData( const QString &name, const QList<QString> &fields, const QList<GroupData> &groups )
        : mName( name )
        , mFields( fields )
        , mGroups( groups )
      {}
      QString mName;
      QList<QString> mFields;
      QList<GroupData> mGroups;
    };

    explicit OrvEditFormConfig( QObject *parent = nullptr );
    ~OrvEditFormConfig() override {}

    //! Appends a top-level element (see OrvAttributeEditorContainer::holdElement()).
    void addTab( OrvAttributeEditorElement *data ) { OrvAttributeEditorContainer::holdElement( this, mAttributeEditorElements, data ); }
    QList<OrvAttributeEditorElement *> tabs() const { return mAttributeEditorElements; }
    void clearTabs() { mAttributeEditorElements.clear(); }
    //! A new element (with its subtree) read from \a elem, with \a parent as its QObject parent; null for an unknown tag.
    OrvAttributeEditorElement *attributeEditorElementFromDomElement( QDomElement &elem, QObject *parent );

    EditorLayout layout() const { return mEditorLayout; }
    void setLayout( EditorLayout editorLayout ) { mEditorLayout = editorLayout; }
    QString uiForm() const { return mUiFormPath; }
    void setUiForm( const QString &ui );
    FeatureFormSuppress suppress() const { return mSuppressForm; }
    void setSuppress( FeatureFormSuppress s ) { mSuppressForm = s; }

    QString initFunction() const { return mInitFunction; }
    void setInitFunction( const QString &function ) { mInitFunction = function; }
    QString initFilePath() const { return mInitFilePath; }
    void setInitFilePath( const QString &filePath ) { mInitFilePath = filePath; }
    QString initCode() const { return mInitCode; }
    void setInitCode( const QString &code ) { mInitCode = code; }
    PythonInitCodeSource initCodeSource() const { return mInitCodeSource; }
    void setInitCodeSource( PythonInitCodeSource initCodeSource ) { mInitCodeSource = initCodeSource; }

    //! The editor widget of a field; "TextEdit" when none was set.
    QString widgetType( int fieldIdx ) const;
    QString widgetType( const QString &fieldName ) const;
    void setWidgetType( int attrIdx, const QString &widgetType );
    OrvEditorWidgetConfig widgetConfig( int fieldIdx ) const;
    OrvEditorWidgetConfig widgetConfig( const QString &widgetName ) const;
    void setWidgetConfig( int attrIdx, const OrvEditorWidgetConfig &config );
    bool removeWidgetConfig( int fieldIdx );
    bool removeWidgetConfig( const QString &widgetName );

    bool readOnly( int idx ) const;
    void setReadOnly( int idx, bool readOnly = true );
    bool notNull( int fieldidx ) const;
    void setNotNull( int idx, bool notnull = true );
    bool labelOnTop( int idx ) const;
    void setLabelOnTop( int idx, bool onTop );
    QString expression( int idx ) const;
    void setExpression( int idx, const QString &str );
    QString expressionDescription( int idx ) const;
    void setExpressionDescription( int idx, const QString &descr );

    //! Reads the configuration from a layer's XML node, replacing the current one.
    void readXml( const QDomNode &node );
    //! Writes the configuration into a layer's XML node.
    void writeXml( QDomNode &node ) const;

    //! The fields the per-field accessors that take an index refer to (the layer sets them).
    void setFields( const OrvFields &fields ) { mFields = fields; }
    OrvFields fields() const { return mFields; }

  private:
    QString fieldName( int idx ) const;

    QList<OrvAttributeEditorElement *> mAttributeEditorElements;
    QList<TabData> mTabs;
    QMap<QString, QString> mConstraints;
    QMap<QString, QString> mConstraintsDescription;
    QSet<QString> mReadOnly;
    QSet<QString> mLabelOnTop;
    QSet<QString> mNotNull;
    QMap<QString, QString> mWidgetTypes;
    QMap<QString, OrvEditorWidgetConfig> mWidgetConfigs;
    EditorLayout mEditorLayout = GeneratedLayout;
    QString mUiFormPath;
    QString mInitFunction;
    QString mInitFilePath;
    PythonInitCodeSource mInitCodeSource = CodeSourceNone;
    QString mInitCode;
    FeatureFormSuppress mSuppressForm = SuppressDefault;
    OrvFields mFields;
};

#endif
