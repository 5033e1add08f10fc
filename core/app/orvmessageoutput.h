#ifndef ORVMESSAGEOUTPUT_H
#define ORVMESSAGEOUTPUT_H

#include <QObject>
#include <QString>

#include "runtime/orvo_core_export.h"

/**
 * Shows a message to the user: a title, a text (plain or HTML) that may be
 * built piece by piece, and the call that shows it.
 */
class ORVO_CORE_EXPORT OrvMessageOutput
{
  public:
    enum MessageType
    {
      MessageText = 0,
      MessageHtml = 1,
    };

    virtual ~OrvMessageOutput() = default;

    virtual void setMessage( const QString &message, MessageType msgType ) = 0;
    virtual void appendMessage( const QString &message ) = 0;
    virtual void setTitle( const QString &title ) = 0;
    virtual void showMessage( bool blocking = true ) = 0;

    //! Shows a message with a new output of the factory, which is deleted afterwards.
    static void showMessage( const QString &title, const QString &message, MessageType msgType );

    //! A new output made by the installed factory (the console output by default).
    static OrvMessageOutput *createMessageOutput();

    typedef OrvMessageOutput *( *Factory )();
    static void setMessageOutputCreator( Factory creator );
};

/**
 * Message output to the standard error stream: the title, then the text
 * (HTML turned into plain text). Emits destroyed() once the message is shown.
 */
class ORVO_CORE_EXPORT OrvMessageOutputConsole : public QObject, public OrvMessageOutput
{
    Q_OBJECT

  public:
    OrvMessageOutputConsole();

    void setMessage( const QString &message, MessageType msgType ) override;
    void appendMessage( const QString &message ) override;
    void setTitle( const QString &title ) override;
    void showMessage( bool blocking = true ) override;

  signals:
    void destroyed();

  private:
    QString mMessage;
    QString mTitle;
    MessageType mMsgType = MessageText;
};

#endif
