#ifndef ORVCOLORSCHEME_H
#define ORVCOLORSCHEME_H

#include <QColor>
#include <QFlags>
#include <QList>
#include <QPair>
#include <QString>

#include "runtime/orvo_core_export.h"

typedef QList<QPair<QColor, QString>> OrvNamedColorList;

/**
 * A named source of colours for colour pickers: a list of colours, each
 * with a name, for a context and a base colour. Editable schemes store a
 * new list with setColors().
 */
class ORVO_CORE_EXPORT OrvColorScheme
{
  public:
    enum SchemeFlag
    {
      ShowInColorDialog = 0x01,
      ShowInColorButtonMenu = 0x02,
      ShowInAllContexts = ShowInColorDialog | ShowInColorButtonMenu
    };
    Q_DECLARE_FLAGS( SchemeFlags, SchemeFlag )

    OrvColorScheme() = default;
    virtual ~OrvColorScheme() = default;

    virtual QString schemeName() const = 0;
    virtual SchemeFlags flags() const { return ShowInColorDialog; }
    virtual OrvNamedColorList fetchColors( const QString &context = QString(), const QColor &baseColor = QColor() ) = 0;
    virtual bool isEditable() const { return false; }
    //! Stores colours; false for a scheme that stores nothing (the base).
    virtual bool setColors( const OrvNamedColorList &colors, const QString &context = QString(), const QColor &baseColor = QColor() );
    virtual OrvColorScheme *clone() const = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( OrvColorScheme::SchemeFlags )

/**
 * A scheme backed by a palette file in the GPL format ("GIMP Palette"
 * header, "Name:" line, then "r g b name" lines), whose path the kind gives.
 * Writing goes to a temporary file renamed over the palette, so a failed
 * write leaves the old palette as it was.
 */
class ORVO_CORE_EXPORT OrvGplColorScheme : public OrvColorScheme
{
  public:
    OrvNamedColorList fetchColors( const QString &context = QString(), const QColor &baseColor = QColor() ) override;
    bool setColors( const OrvNamedColorList &colors, const QString &context = QString(), const QColor &baseColor = QColor() ) override;

  protected:
    virtual QString gplFilePath() = 0;
};

/**
 * A palette of the user's, kept as a GPL file in the palettes folder of
 * the user's profile (the settings folder under the XDG data folder).
 */
class ORVO_CORE_EXPORT OrvUserColorScheme : public OrvGplColorScheme
{
  public:
    //! The scheme of the palette file of that name in the user's palettes folder (a bare file name; no folders).
    OrvUserColorScheme( const QString &filename );

    QString schemeName() const override { return mName; }
    OrvUserColorScheme *clone() const override;
    bool isEditable() const override { return true; }
    SchemeFlags flags() const override;
    void setName( const QString &name ) { mName = name; }
    //! Removes the palette file.
    bool erase();
    //! Whether colour buttons offer the scheme in their menu (a user setting).
    void setShowSchemeInMenu( bool show );

    //! The user's palettes folder.
    static QString palettesDir();

  protected:
    QString mName;
    QString mFilename;
    QString gplFilePath() override;
};

//! The colours chosen lately (kept in the user's settings, newest first).
class ORVO_CORE_EXPORT OrvRecentColorScheme : public OrvColorScheme
{
  public:
    OrvRecentColorScheme() = default;
    QString schemeName() const override;
    SchemeFlags flags() const override { return ShowInAllContexts; }
    OrvNamedColorList fetchColors( const QString &context = QString(), const QColor &baseColor = QColor() ) override;
    OrvRecentColorScheme *clone() const override;
    //! Puts colour first in the recent colours (at most 20 are kept).
    static void addRecentColor( const QColor &color );
};

//! The standard colours of the user's settings, with a built-in list until the user changes them.
class ORVO_CORE_EXPORT OrvCustomColorScheme : public OrvColorScheme
{
  public:
    OrvCustomColorScheme() = default;
    QString schemeName() const override;
    SchemeFlags flags() const override { return ShowInAllContexts; }
    OrvNamedColorList fetchColors( const QString &context = QString(), const QColor &baseColor = QColor() ) override;
    bool isEditable() const override { return true; }
    bool setColors( const OrvNamedColorList &colors, const QString &context = QString(), const QColor &baseColor = QColor() ) override;
    OrvCustomColorScheme *clone() const override;
};

/**
 * The colours of the current project. They live with the running
 * application (shared by every project colour scheme) until a project
 * stores them.
 */
class ORVO_CORE_EXPORT OrvProjectColorScheme : public OrvColorScheme
{
  public:
    OrvProjectColorScheme() = default;
    QString schemeName() const override;
    SchemeFlags flags() const override { return ShowInAllContexts; }
    OrvNamedColorList fetchColors( const QString &context = QString(), const QColor &baseColor = QColor() ) override;
    bool isEditable() const override { return true; }
    bool setColors( const OrvNamedColorList &colors, const QString &context = QString(), const QColor &baseColor = QColor() ) override;
    OrvProjectColorScheme *clone() const override;
};

#endif
