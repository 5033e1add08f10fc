#ifndef ORVERROR_H
#define ORVERROR_H

#include <QList>
#include <QString>

#include "runtime/orvo_core_export.h"

/**
 * One error message with the tag (usually the reporting component), and
 * the source file, function and line that produced it.
 */
class ORVO_CORE_EXPORT OrvErrorMessage
{
  public:
    enum Format
    {
      Text = 0,
      Html = 1,
    };

    OrvErrorMessage()
      : mLine( 0 )
    {}

    OrvErrorMessage( const QString &theMessage, const QString &theTag = QString(), const QString &theFile = QString(),
                     const QString &theFunction = QString(), int theLine = 0 );

    QString message() const { return mMessage; }
    QString tag() const { return mTag; }
    QString file() const { return mFile; }
    QString function() const { return mFunction; }
    int line() const { return mLine; }

  private:
    QString mMessage;
    QString mTag;
    QString mFile;
    QString mFunction;
    int mLine;
};

/**
 * An ordered list of error messages.
 */
class ORVO_CORE_EXPORT OrvError
{
  public:
    OrvError() {}
    OrvError( const QString &theMessage, const QString &theTag );

    void append( const QString &theMessage, const QString &theTag );
    void append( const OrvErrorMessage &theMessage );

    bool isEmpty() const { return mMessageList.isEmpty(); }
    void clear() { mMessageList.clear(); }

    /**
     * Every message, oldest first: in Text one line each, "tag: message"
     * with the source place when known; in Html a list with the texts
     * escaped.
     */
    QString message( OrvErrorMessage::Format theFormat = OrvErrorMessage::Html ) const;

    //! The latest message in one line of plain text; empty when there is none.
    QString summary() const;

    QList<OrvErrorMessage> messageList() const { return mMessageList; }

  private:
    QList<OrvErrorMessage> mMessageList;
};

#endif
