#ifndef ORVPNGTEXTCHUNKS_H
#define ORVPNGTEXTCHUNKS_H

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVector>

/**
 * The text chunks of a PNG file made of an image's text keys, byte for byte
 * as Qt's writer has libpng make them: the keys in their order, each key's
 * first 79 characters as a Latin-1 keyword (spaces and characters a keyword
 * cannot hold made single spaces, none at either end), its text up to the
 * first null character; Latin-1 text without control characters as tEXt,
 * any other as UTF-8 iTXt (language "UTF-8", the whole key as the
 * translated keyword), either compressed (zTXt, compressed iTXt) when the
 * text has 40 characters or more, by zlib's default level with the window
 * as small as the text allows.
 */
class OrvPngTextChunks
{
  public:
    //! A chunk: its type and its data.
    struct Chunk
    {
      const char *type;
      QByteArray data;
    };

    /**
     * The chunks of \a image's text keys in the order they are written;
     * false, and the reason in \a error, if a key makes no keyword (Qt's
     * writer fails then too).
     */
    static bool make( const QImage &image, QVector<Chunk> &chunks, QString *error = nullptr );
};

#endif // ORVPNGTEXTCHUNKS_H
