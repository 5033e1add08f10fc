#ifndef ORVACTIONMANAGER_H
#define ORVACTIONMANAGER_H

#include <QDomDocument>
#include <QDomNode>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "vector/orvaction.h"
#include "feature/orvfeature.h"
#include "runtime/orvo_core_export.h"
#include "runtime/orvtypes.h"

class OrvExpressionContext;
class OrvExpressionContextScope;
class OrvVectorLayer;

/**
 * The actions of a vector layer and how they are run.
 *
 * An action's text holds [% expression %] parts, evaluated against the
 * feature. A value never changes what runs: a command is split into its
 * arguments before the values go in, so each value stays inside the
 * argument it was written in and no shell reads it (a value inside the
 * script of "sh -c" reaches the script as a positional parameter); Python
 * code gets each value as a Python literal (or escaped for the string
 * literal it stands in); a URL gets its values percent-encoded.
 */
class ORVO_CORE_EXPORT OrvActionManager
{
  public:
    explicit OrvActionManager( OrvVectorLayer *layer )
      : mLayer( layer )
    {}

    void addAction( OrvAction::ActionType type, const QString &name, const QString &action, bool capture = false );
    void addAction( OrvAction::ActionType type, const QString &name, const QString &action, const QString &icon, bool capture = false );
    void addAction( const OrvAction &action );
    void removeAction( int index );
    void clearActions();
    QList<OrvAction> listActions() const { return mActions; }
    int size() const { return mActions.size(); }
    //! The action at \a idx; \a idx must lie in 0..size()-1.
    const OrvAction &at( int idx ) const { return mActions.at( idx ); }
    OrvAction operator[]( int idx ) const { return mActions[idx]; }
    OrvVectorLayer *layer() const { return mLayer; }
    //! The default action's index, -1 when none is set or the stored one no longer exists.
    int defaultAction() const { return mDefaultAction < 0 || mDefaultAction >= size() ? -1 : mDefaultAction; }
    void setDefaultAction( int actionNumber ) { mDefaultAction = actionNumber; }

    //! Runs action \a index on \a feat, expressions evaluated in \a context.
    void doAction( int index, const OrvFeature &feat, const OrvExpressionContext &context,
                   const QMap<QString, QVariant> *substitutionMap = nullptr );
    //! Runs action \a index on \a feat; "$currfield" is the value of field \a defaultValueIndex.
    void doAction( int index, const OrvFeature &feat, int defaultValueIndex, const OrvExpressionContextScope &scope );
    void doAction( int index, const OrvFeature &feat, const QMap<QString, QVariant> *substitutionMap );

    //! \a action with %fieldname replaced by the attribute values (and %% by the clicked one), for display.
    QString expandAction( QString action, const OrvAttributeMap &attributes, uint defaultValueIndex );
    //! \a action with its [% expression %] parts replaced by their values on \a feat, for display.
    QString expandAction( const QString &action, OrvFeature &feat, const QMap<QString, QVariant> *substitutionMap = nullptr );

    bool writeXML( QDomNode &layer_node, QDomDocument &doc ) const;
    bool readXML( const QDomNode &layer_node );

    /**
     * What running \a action on the feature of \a context would start: the
     * program and its arguments of a command, the code of a Python action,
     * the URL of a URL action (one item). Empty when the action cannot run
     * (its text does not split into arguments, say).
     */
    static QStringList preparedAction( const OrvAction &action, const OrvExpressionContext &context,
                                       const QMap<QString, QVariant> *substitutionMap = nullptr );

  private:
    void runAction( const OrvAction &action, const OrvExpressionContext &context, const QMap<QString, QVariant> *substitutionMap );

    QList<OrvAction> mActions;
    OrvVectorLayer *mLayer = nullptr;
    int mDefaultAction = -1;
};

#endif
