#ifndef ORVSTRINGUTILS_H
#define ORVSTRINGUTILS_H

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>

#include "runtime/orvo_core_export.h"

/**
 * One replacement rule: a text and what replaces it, optionally matched
 * case-sensitively and only as a whole word.
 */
class ORVO_CORE_EXPORT OrvStringReplacement
{
  public:
    OrvStringReplacement( const QString &match, const QString &replacement, bool caseSensitive = false, bool wholeWordOnly = false );

    QString match() const { return mMatch; }
    QString replacement() const { return mReplacement; }
    bool caseSensitive() const { return mCaseSensitive; }
    bool wholeWordOnly() const { return mWholeWordOnly; }

    QString process( const QString &input ) const;

    bool operator==( const OrvStringReplacement &other ) const
    {
      return mMatch == other.mMatch && mReplacement == other.mReplacement && mCaseSensitive == other.mCaseSensitive && mWholeWordOnly == other.mWholeWordOnly;
    }
    bool operator!=( const OrvStringReplacement &other ) const { return !( *this == other ); }

    //! The rule as string properties ("match", "replace", "caseSensitive", "wholeWord").
    QMap<QString, QString> properties() const;
    static OrvStringReplacement fromProperties( const QMap<QString, QString> &properties );

  private:
    QString mMatch;
    QString mReplacement;
    bool mCaseSensitive;
    bool mWholeWordOnly;
    QRegularExpression mRx;
};

/**
 * An ordered list of replacement rules, applied one after another.
 */
class ORVO_CORE_EXPORT OrvStringReplacementCollection
{
  public:
    OrvStringReplacementCollection( const QList<OrvStringReplacement> &replacements = QList<OrvStringReplacement>() )
      : mReplacements( replacements )
    {}

    QList<OrvStringReplacement> replacements() const { return mReplacements; }
    void setReplacements( const QList<OrvStringReplacement> &replacements ) { mReplacements = replacements; }

    QString process( const QString &input ) const;

    //! Writes one "replacement" child element per rule into elem.
    void writeXml( QDomElement &elem, QDomDocument &doc ) const;
    //! Replaces the rules by the "replacement" children of elem.
    void readXml( const QDomElement &elem );

  private:
    QList<OrvStringReplacement> mReplacements;
};

/**
 * Text utilities: capitalisation, edit distances, the longest common
 * substring, Soundex codes and turning URLs and e-mail addresses into links.
 */
class ORVO_CORE_EXPORT OrvStringUtils
{
  public:
    enum Capitalization
    {
      MixedCase = 0,
      AllUppercase = 1,
      AllLowercase = 2,
      ForceFirstLetterToCapital = 4,
    };

    static QString capitalize( const QString &string, Capitalization capitalization );
    //! Edit distance (insertions, deletions, substitutions).
    static int levenshteinDistance( const QString &string1, const QString &string2, bool caseSensitive = false );
    static QString longestCommonSubstring( const QString &string1, const QString &string2, bool caseSensitive = false );
    //! Positions at which the strings differ; -1 when their lengths differ.
    static int hammingDistance( const QString &string1, const QString &string2, bool caseSensitive = false );
    //! The American Soundex code (a letter and three digits), "" for a text without letters.
    static QString soundex( const QString &string );
    //! Wraps URLs and e-mail addresses in HTML links; *foundLinks tells whether there were any.
    static QString insertLinks( const QString &string, bool *foundLinks = nullptr );
};

#endif
