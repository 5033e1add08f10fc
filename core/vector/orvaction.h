#ifndef ORVACTION_H
#define ORVACTION_H

#include <QIcon>
#include <QString>

#include "runtime/orvo_core_export.h"

/**
 * An action a user can run on a feature: a command line, Python code or a
 * URL in which [% expression %] parts are replaced by values of the
 * feature. Built whole, then only read.
 */
class ORVO_CORE_EXPORT OrvAction
{
  public:
    enum ActionType
    {
      Generic,
      GenericPython,
      Mac,
      Windows,
      Unix,
      OpenUrl,
    };

    OrvAction( ActionType type, const QString &name, const QString &action, bool capture )
      : mType( type )
      , mName( name )
      , mAction( action )
      , mCaptureOutput( capture )
    {}

    OrvAction( ActionType type, const QString &name, const QString &action, const QString &icon, bool capture,
               const QString &shortTitle = QString() )
      : mType( type )
      , mName( name )
      , mShortTitle( shortTitle )
      , mIcon( icon )
      , mAction( action )
      , mCaptureOutput( capture )
    {}

    OrvAction( ActionType type, const QString &name, const QString &action, const QString &icon, bool capture,
               bool showInAttributeTable, const QString &shortTitle = QString() )
      : mType( type )
      , mName( name )
      , mShortTitle( shortTitle )
      , mIcon( icon )
      , mAction( action )
      , mCaptureOutput( capture )
      , mShowInAttributeTable( showInAttributeTable )
    {}

    QString name() const { return mName; }
    QString shortTitle() const { return mShortTitle; }
    QString iconPath() const { return mIcon; }
    QIcon icon() const { return QIcon( mIcon ); }
    QString action() const { return mAction; }
    ActionType type() const { return mType; }
    bool capture() const { return mCaptureOutput; }
    bool showInAttributeTable() const { return mShowInAttributeTable; }

    //! Whether the action can run on this system (a command of another system's kind cannot).
    bool runable() const;

  private:
    ActionType mType;
    QString mName;
    QString mShortTitle;
    QString mIcon;
    QString mAction;
    bool mCaptureOutput;
    bool mShowInAttributeTable = true;
};

#endif
